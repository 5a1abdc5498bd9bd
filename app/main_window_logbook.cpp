// The main window's side of the Logbook: opening the calendar in place of the
// grid, the grid following the calendar's selection, and the event menu's
// actions.
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/model/item_model.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "common/folders.h"
#include "platform/clock.h"
#include "reminders/calendar_view.h"
#include "reminders/date_navigator.h"
#include "reminders/open_target.h"
#include "reminders/scheduler_storage.h"
#include "settings/translate.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>

namespace keepora {

namespace {
const QString kCopy = QStringLiteral("Copy To Clipboard");
const QString kDelete = QStringLiteral("Delete Selected");
} // namespace

TfrmCalendar* TfrmMain::calendar() const
{
    return qobject_cast<TfrmCalendar*>(frmCal.data());
}

void TfrmMain::dxNavBar1LogbookClick()
{
    if (!settings() || closing()) return;
    for (QPointer<QWidget>* view : {&frmWiz, &frmImageSlider})
        if (*view) (*view)->deleteLater();
    browse_.EnableActionGroup(false);
    if (frmCal) return;

    // The calendar takes the place of the grid and the preview at once.
    setUpdatesEnabled(false);
    TfrmCalendar* cal = TfrmCalendar::CreateCal(
        *storage_, [this](int type) { return browse_.browser()->model().iconPicture(type); },
        services_.clock->now().toLocalTime().date(), leftSplitter);
    frmCal = cal;
    cal->copyEnabled = [this] { return browse_.navigation()->entry(kCopy)->isEnabled(); };
    cal->deleteEnabled = [this] { return browse_.navigation()->entry(kDelete)->isEnabled(); };
    connect(cal, &TfrmCalendar::itemActionsEnabled, this, [this](bool enabled) {
        browse_.navigation()->entry(kCopy)->setEnabled(enabled);
        browse_.navigation()->entry(kDelete)->setEnabled(enabled);
    });
    connect(cal, &TfrmCalendar::focusItemRequested, this, &TfrmMain::calendarFocusItem);
    connect(cal, &TfrmCalendar::copyRequested, this,
            [this] { dxNavBar1CopyClipboardClick(false); });
    connect(cal, &TfrmCalendar::deleteRequested, this, [this] { dxNavBar1DeleteClick(); });
    connect(cal, &TfrmCalendar::openRequested, this, &TfrmMain::OpenFileFolder1Click);
    // The hourly day-change timer keeps the navigator's today in step.
    connect(Timer3, &QTimer::timeout, cal, [this, cal] {
        cal->dateNavigator->setToday(services_.clock->now().toLocalTime().date());
    });
    // Freed by another view: the grid and the preview come back.
    connect(cal, &QObject::destroyed, mainSplitter, [this] { mainSplitter->show(); });
    const QList<int> sizes = leftSplitter->sizes();
    leftSplitter->addWidget(cal);
    mainSplitter->hide();
    leftSplitter->setSizes({sizes.value(0), 0, sizes.value(1)});
    cal->show();
    // The keyboard moves from day to day.
    cal->dateNavigator->setFocus();
    setUpdatesEnabled(true);

    for (const char* entry : {"Save Layout", "Default Layout", "Export to Excel"})
        browse_.navigation()->entry(QLatin1String(entry))->setEnabled(false);
}

void TfrmMain::freeOtherViews()
{
    for (QPointer<QWidget>* view : {&frmCal, &frmWiz, &frmImageSlider})
        if (*view) (*view)->deleteLater();
}

void TfrmMain::calendarFocusItem(qint32 id)
{
    if (!settings() || closing()) return;
    // A missing item leaves the table on its first row.
    session_.items().first();
    if (!session_.items().locate(id)) return;
    browse_.browser()->locate(id);
}

void TfrmMain::calendarAfterDeletion()
{
    TfrmCalendar* cal = calendar();
    if (!cal) return;
    cal->FullRefresh();
    if (cal->isVisible()) {
        browse_.navigation()->entry(kCopy)->setEnabled(false);
        browse_.navigation()->entry(kDelete)->setEnabled(false);
    }
}

void TfrmMain::OpenFileFolder1Click(const QString& caption)
{
    if (!settings() || closing()) return;
    const QUrl target = OpenTargetFor(caption, session_.folders().workingFolder);
    if (target.isEmpty() || !openWithDesktop(target))
        cxLabel1->setText(Translate(QStringLiteral("Cannot open this item")));
}

} // namespace keepora
