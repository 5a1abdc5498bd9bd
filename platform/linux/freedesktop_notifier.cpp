#include "platform/linux/freedesktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace keepora {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
}

bool FreedesktopNotifier::notify(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // A server that runs, or one the bus starts on demand.
    const bool running = bus.interface()->isServiceRegistered(kService).value();
    if (!running && !bus.interface()->activatableServiceNames().value().contains(kService))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                       kService, QStringLiteral("Notify"));
    // The body is markup to some servers: the item's caption stays text.
    QString plain = body.toHtmlEscaped();
    call << QStringLiteral("Keepora") << uint(0) << QStringLiteral("appointment-soon") << summary
         << plain << QStringList()
         << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}} << int(-1);
    // Not waited for: the window is shown whatever the server answers.
    return bus.send(call);
}

} // namespace keepora
