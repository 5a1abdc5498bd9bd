// The tray icon, the Active switch, showing and hiding the window, and the
// end of the desktop session.
#include "app/main_window.h"
#include "platform/prompts.h"
#include "platform/tray_icon.h"
#include "platform/window_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>

namespace keepora {

namespace {
constexpr int kTrayTipMaxLength = 127;
}

QString TfrmMain::trayTip() const
{
    const QString state =
        Translate(cbActive->isChecked() ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    return (QStringLiteral("Keepora - ") + state).left(kTrayTipMaxLength);
}

void TfrmMain::updateTrayTip()
{
    services_.tray->setTip(trayTip());
}

void TfrmMain::cbActiveClick()
{
    if (settings()) {
        settings()->setBool(keys::OrvantoActive, cbActive->isChecked());
        SaveSettings();
    }
    Active1->setChecked(cbActive->isChecked());
    updateTrayTip();
}

void TfrmMain::Active1Click()
{
    // The menu has already toggled its own check mark; the box follows it.
    cbActive->setChecked(Active1->isChecked());
    cbActiveClick();
}

void TfrmMain::bringToFront()
{
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMain::minimizeApplication()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TfrmMain::TrayLeftButtonDown()
{
    if (!isVisible() || isMinimized() || services_.windows->isWindowCovered(this)) {
        bringToFront();
        if (!(settings() && settings()->boolValue(keys::ShowTaskbarEntry)))
            services_.windows->setTaskbarEntryVisible(this, false);
    } else {
        minimizeApplication();
    }
}

void TfrmMain::TrayRightButtonDown(const QPoint& position)
{
    pmMain->popup(position);
}

void TfrmMain::ShowKeeporaWindow1Click()
{
    bringToFront();
    QCoreApplication::processEvents();
    if (!(settings() && settings()->boolValue(keys::ShowTaskbarEntry)))
        services_.windows->setTaskbarEntryVisible(this, false);
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) ApplicationEvents1Minimize();
}

void TfrmMain::ApplicationEvents1Minimize()
{
    // Reachable through the tray icon only. Without a tray host the taskbar
    // entry is the only way back, so it stays.
    if (services_.tray->isAvailable() && services_.tray->isShown())
        services_.windows->setTaskbarEntryVisible(this, false);
}

void TfrmMain::QueryEndSession()
{
    fCloseForUpdate = true;
}

void TfrmMain::EndSession()
{
    fCloseForUpdate = true;
    // Nobody is there to answer any more: no box may hold up the close,
    // neither one open now nor one the close itself would show.
    services_.prompts->setUnattended(true);
    services_.prompts->dismissOpen();
    closeProgram();
}

} // namespace keepora
