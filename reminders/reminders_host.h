#pragma once

#include <QPixmap>
#include <QtGlobal>
#include <optional>

class QWidget;

namespace keepora {

// What reminders and the Logbook need of browsing: the table view's focused
// row, the grid's pictures, the grid following the calendar and the
// reminder window, the navigation pane's copy and delete, and the place of
// the grid and the preview that the calendar takes.
class IRemindersHost
{
public:
    // A row's Reminder cell as it reads: the row's item and the cell's value.
    struct ReminderCell
    {
        qint32 id = 0;
        int value = 0;
    };

    virtual ~IRemindersHost() = default;

    // The Reminder cell of the table view's focused row, even when the
    // column is scrolled out of sight or hidden; nothing while the cards are
    // shown or the focus is on a group row or nowhere.
    virtual std::optional<ReminderCell> focusedReminderCell() const = 0;
    // The picture the grid shows for a content type.
    virtual QPixmap contentTypePicture(int contentType) const = 0;
    // The grid focuses the row of the item with `id` (the item table is
    // already on it).
    virtual void focusGridRow(qint32 id) = 0;
    // The item with `id` is shown in the grid with the search cleared,
    // focused and previewed.
    virtual void showItem(qint32 id) = 0;
    // The view the grid had (the table or the cards) is chosen again and
    // takes back the place of the calendar.
    virtual void returnToGrid() = 0;
    // The Logbook was chosen: the other views that stand in for the grid
    // give way, and the item actions go off until the calendar selects one.
    virtual void enterLogbook() = 0;
    // `calendar` takes the place of the grid and the preview, which come
    // back once it is freed; choosing another view frees it.
    virtual void placeInsteadOfGrid(QWidget* calendar) = 0;
    // The navigation pane's "Copy To Clipboard" and "Delete Selected", which
    // the calendar's event menu follows and its selection sets.
    virtual bool copyEnabled() const = 0;
    virtual bool deleteEnabled() const = 0;
    virtual void setCopyAndDeleteEnabled(bool enabled) = 0;
    // Those two actions on the grid's focused and selected items.
    virtual void copyFocusedItem() = 0;
    virtual void deleteSelectedItems() = 0;
};

} // namespace keepora
