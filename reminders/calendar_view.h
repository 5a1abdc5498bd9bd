#pragma once

#include "reminders/scheduler_storage.h"

#include <QDate>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;

namespace keepora {

class DateNavigator;
class DayView;

// The "Logbook": the items on the days they were last used. A day view on a
// 5-minute scale beside a navigator of three months; every item an event at
// its LastUsed, drawn with its content-type icon. Selecting an event makes its
// item the grid's focused item, so the main window's actions work on it.
class TfrmCalendar : public QWidget
{
    Q_OBJECT
public:
    // The calendar bound to `storage` and showing today; `images` gives the
    // picture of a content type.
    static TfrmCalendar* CreateCal(SchedulerStorage& storage, std::function<QPixmap(int)> images,
                                   const QDate& today, QWidget* owner);

    DateNavigator* dateNavigator = nullptr;
    QLabel* dayCaption = nullptr;
    DayView* sCalendar = nullptr;
    QMenu* pmItem = nullptr;
    QAction* CopyToClipboard1 = nullptr;
    QAction* DeleteSelected1 = nullptr;
    QAction* OpenFileFolder1 = nullptr;

    // The main window's copy and delete actions, which the event menu follows.
    std::function<bool()> copyEnabled;
    std::function<bool()> deleteEnabled;

    // Shows `day` in the day view and the navigator.
    void showDay(const QDate& day);
    QDate shownDay() const;
    // Reads the shown day and the navigator's bold days again; keeps the
    // selected event when it is still on the day.
    void FullRefresh();
    qint32 selectedEventId() const;

    // Handlers.
    void sCalendarEventSelectionChanged();
    void umMyMessage();
    void sCalendarEventPopupMenuPopup(qint32 id);
    void sCalendarContentPopupMenuPopup();

Q_SIGNALS:
    // The main window's copy and delete actions follow the selection.
    void itemActionsEnabled(bool enabled);
    // An event was selected: the grid should focus its item.
    void focusItemRequested(qint32 id);
    void copyRequested();
    void deleteRequested();
    void openRequested(const QString& caption);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TfrmCalendar(SchedulerStorage& storage, std::function<QPixmap(int)> images, const QDate& today,
                 QWidget* owner);
    void updateBoldDays(const QDate& first, const QDate& last);

    SchedulerStorage& storage_;
    std::function<QPixmap(int)> images_;
    bool messagePosted_ = false;
    qint32 menuEvent_ = 0;
};

} // namespace keepora
