// Showing and hiding the window, and the end of the desktop session.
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
