#pragma once

#include "session/program_feature.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QPoint;
class QTimer;

namespace keepora {

class IClock;
class IPrompts;
class ItemBrowser;
class NavigationPane;
class PreviewPane;
class ProgramSession;
class Settings;
struct PreviewContext;

// Browsing: the navigation pane (the search, the "Actions" and "Views"
// entries), the item browser with its card and table views, and the preview
// of the focused item. The controller makes these three widgets and the main
// window places them. It keeps which row is focused and shown, the table's
// saved layout and the day the "Last Used" groups were made on. The item
// actions it does not own (copying, opening, the item menu) it asks for by
// signal.
class BrowseController : public QObject, public ProgramFeature
{
    Q_OBJECT
public:
    struct Services
    {
        IClock& clock;
        IPrompts& prompts;
    };
    BrowseController(ProgramSession& session, const Services& services, QObject* parent = nullptr);
    ~BrowseController() override;

    NavigationPane* navigation() const;
    ItemBrowser* browser() const;
    PreviewPane* preview() const;

    // The navigation pane's entries. `withSender`: the user chose the view,
    // which is then stored as the one to start with.
    void SearchClick();
    void ClearClick();
    void DefaultViewClick(bool withSender);
    void ResearchViewClick(bool withSender);
    void SaveLayoutClick();
    void DefaultLayoutClick();
    // The table view's layout in the settings folder. Loading throws when
    // the stored layout cannot be read; the design layout then stays.
    void SaveGridLayout();
    void LoadGridLayout();
    // Enables or disables the "Actions" group; entries whose features have
    // not arrived stay disabled.
    void EnableActionGroup(bool enable);

    // The start: the preview's font, the view chosen last time and its first
    // row focused and shown.
    void showStartView();

    // The grid's events: the focused row changed (the preview follows), and
    // a mouse button went down on it (an edit in the preview is abandoned; a
    // right click asks for the item menu).
    void cxGrid1DBTableView1CellClick(Qt::MouseButton button);
    void cxGrid1MouseDown(bool withSender, Qt::MouseButton button, const QPoint& at,
                          bool onGroupRow);

    // Shows the focused row in the preview once the current handler has
    // returned; a burst of calls builds one preview.
    void RefreshPreview();
    void ResetPreview();
    // Shows the item with `id` in the preview, unless it is shown already.
    void previewItem(qint32 id);
    // Shows the item with `id` in the preview again, shown already or not.
    void previewItemAgain(qint32 id);
    // The id of the item the preview shows; 0 for none.
    qint32 previewedId() const { return previewedId_; }
    // Where and how a preview looks for the item's stored content.
    PreviewContext previewContext() const;

    // Focuses the first row of the view and shows it, unless it is focused
    // and shown already.
    void FocusFirstRecord();
    // The next FocusFirstRecord focuses the first row again: the rows changed.
    void forgetSelectedRow() { fCurrentSelectedRow = -1; }
    // Makes the item with `id` current and focused; a search that hides it is
    // cleared first, and with `endEdit` an edit in the preview ends unsaved.
    // False when the item no longer exists.
    bool focusItem(qint32 id, bool endEdit);

    // The stored date and time formats of the "Last Used" column.
    void applyBrowsingSettings();
    // The hourly look at the clock: on a new day the "Last Used" groups are
    // made again ("Today" becomes "Yesterday").
    void checkDay();

    void folderOpened() override;
    void settingsClosed(bool accepted) override;
    void closing() override;

signals:
    // A short result for the main window's status line; empty clears it.
    void status(const QString& text);
    // The preview's progress notices, when the user wants them, and their end.
    void noticeShown(const QString& text);
    void noticeClosed();
    // A right click on selected rows: the item menu at `at` (global).
    void itemMenuRequested(const QPoint& at);
    // A double click on a row, as "DoubleClickOption" says: copy the item to
    // the clipboard, or open it.
    void copyRequested();
    void openRequested();
    // A grid view was chosen: other views in its place (the calendar) give way.
    void gridViewChosen();

private:
    Settings* settings() const;
    void buildBrowsing();
    void connectPreview();
    void gridDoubleClick();
    void regroupForNewDay();

    ProgramSession& session_;
    Services services_;
    QPointer<PreviewPane> preview_;
    QPointer<NavigationPane> navigation_;
    QPointer<ItemBrowser> browser_;
    QTimer* dayTimer_ = nullptr;

    // The position of the focused row the preview follows; -1 for none.
    qint32 fCurrentSelectedRow = -1;
    // The table's layout as designed, for "Default Layout".
    QByteArray OriginalLayout;
    // The day of the month the "Last Used" groups were made on.
    int fCurrentDay = 0;
    // A view was opened since the start (the first switch always applies).
    bool viewChosen_ = false;
    // The id of the row whose content the preview shows; 0 for none.
    qint32 previewedId_ = 0;
    bool previewQueued_ = false;
};

} // namespace keepora
