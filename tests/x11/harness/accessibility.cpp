#include "tests/x11/harness/accessibility.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace keepora::test {

bool StartAccessibility(XSession& x)
{
    QDir().mkpath(x.home() + QStringLiteral("/runtime"));
    const QString socket = x.home() + QStringLiteral("/runtime/session-bus");
    const QString address = QStringLiteral("unix:path=") + socket;
    x.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                            QStringLiteral("--address=") + address});
    if (!WaitUntil([&] { return QFileInfo::exists(socket); }, 10000))
        return false;
    x.setVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    x.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    x.setVariable(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    x.setVariable(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The accessibility bus is up once it answers for its address.
    return WaitUntil(
        [&] {
            return x.run(QStringLiteral("dbus-send"),
                         {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                          QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.a11y.Bus.GetAddress")},
                         3000)
                       .exitCode == 0;
        },
        10000);
}

QJsonArray AccessibleView(const XSession& x, qint64 pid)
{
    // Debian's own Python carries the AT-SPI binding, whatever python3 comes
    // first on the path.
    const RunResult r = x.run(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(KEEPORA_SOURCE_DIR "/tests/x11/harness/atspi_view.py"),
                               QString::number(pid)},
                              20000);
    if (r.exitCode != 0)
        fprintf(stderr, "atspi_view failed: %s\n", r.err.constData());
    return QJsonDocument::fromJson(r.out).array();
}

namespace {
bool Act(const XSession& x, qint64 pid, const char* verb, const QString& name)
{
    const RunResult r = x.run(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(KEEPORA_SOURCE_DIR "/tests/x11/harness/atspi_view.py"),
                               QString::number(pid), QString::fromLatin1(verb), name},
                              20000);
    if (r.exitCode != 0)
        fprintf(stderr, "atspi %s %s failed: %s\n", verb, qPrintable(name), r.err.constData());
    return r.exitCode == 0;
}
} // namespace

bool PressAccessible(const XSession& x, qint64 pid, const QString& name)
{
    return Act(x, pid, "press", name);
}

bool FocusAccessible(const XSession& x, qint64 pid, const QString& name)
{
    return Act(x, pid, "focus", name);
}

QJsonObject AccessibleLatency(const XSession& x, qint64 pid, double seconds)
{
    const RunResult r = x.run(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(KEEPORA_SOURCE_DIR "/tests/x11/harness/atspi_view.py"),
                               QString::number(pid), QStringLiteral("latency"), QString::number(seconds)},
                              int(seconds * 1000) + 30000);
    if (r.exitCode != 0)
        fprintf(stderr, "atspi latency failed: %s\n", r.err.constData());
    return QJsonDocument::fromJson(r.out).object();
}

QStringList AccessibleCells(const QJsonArray& view, const QString& name)
{
    for (const QJsonValue& value : view) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("name")).toString() == name && object.contains(QStringLiteral("cells")) &&
            object.value(QStringLiteral("showing")).toBool()) {
            QStringList cells;
            for (const QJsonValue& cell : object.value(QStringLiteral("cells")).toArray())
                cells << cell.toString();
            return cells;
        }
    }
    return {};
}

} // namespace keepora::test
