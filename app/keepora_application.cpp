/*
 * Gives the application its name, version and icon, and wraps event delivery so that an exception
 * costs only the event being delivered.
 */
#include "app/keepora_application.h"

#include "platform/process.h"

#include <QIcon>
#include <exception>

namespace keepora {

KeeporaApplication::KeeporaApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Keepora"));
    setApplicationVersion(QStringLiteral("2.4.0"));
    setWindowIcon(QIcon(QStringLiteral(":/keepora/keepora.svg")));
    // The program lives in the tray; closing the window is not quitting.
    setQuitOnLastWindowClosed(false);
}

bool KeeporaApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportError(QStringLiteral("Unknown error"));
    }
    // The sender sees the event as unhandled, though the handler may have done part of its work
    // before throwing.
    return false;
}

} // namespace keepora
