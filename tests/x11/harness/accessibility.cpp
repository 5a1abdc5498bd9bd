/*
 * Lets a test read and operate a running program through its accessibility tree, inside the test's
 * own X session. StartAccessibility brings up a session bus and the accessibility bus and sets the
 * variables that processes started later need, so it comes before the program under test. The
 * functions that take a process id hand it to a Python script, which reports back through its exit
 * code or JSON on standard output. The latency probe runs the same script in the background, so
 * that the test can work the program meanwhile. AccessibleCells starts nothing: it searches a view
 * already fetched.
 */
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
    // The daemon makes its socket some time after it starts; the launcher below needs a bus it can
    // already connect to.
    if (!WaitUntil([&] { return QFileInfo::exists(socket); }, 10000)) return false;
    x.setVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    x.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
            {QStringLiteral("--launch-immediately")});
    x.setVariable(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    x.setVariable(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The accessibility bus is up once it answers for its address.
    return WaitUntil(
        [&] {
            // With --print-reply, dbus-send waits for the answer, so exit code 0 means the service
            // replied and not just that the message was sent.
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
    const RunResult r =
        x.run(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(KEEPORA_SOURCE_DIR "/tests/x11/harness/atspi_view.py"),
               QString::number(pid)},
              20000);
    if (r.exitCode != 0) fprintf(stderr, "atspi_view failed: %s\n", r.err.constData());
    // Output that is not JSON parses to an empty array, so a failed run looks like an empty view
    // and a polling caller simply tries again.
    return QJsonDocument::fromJson(r.out).array();
}

namespace {
bool Act(const XSession& x, qint64 pid, const char* verb, const QString& name)
{
    const RunResult r =
        x.run(QStringLiteral("/usr/bin/python3"),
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

QList<int> AccessibleExtents(const XSession& x, qint64 pid, const QString& name)
{
    const RunResult r =
        x.run(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(KEEPORA_SOURCE_DIR "/tests/x11/harness/atspi_view.py"),
               QString::number(pid), QStringLiteral("where"), name},
              20000);
    QList<int> box;
    for (const QJsonValue& value : QJsonDocument::fromJson(r.out).array())
        box << value.toInt();
    // Exactly four numbers or nothing: [10, 20, 300, 40] is returned whole, while three numbers,
    // or output that does not parse, give an empty list.
    return box.size() == 4 ? box : QList<int>();
}

AccessibleLatencyProbe::AccessibleLatencyProbe(XSession& x, qint64 pid, double seconds)
    : process_(x.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(KEEPORA_SOURCE_DIR "/tests/x11/harness/atspi_view.py"),
                        QString::number(pid), QStringLiteral("latency"), QString::number(seconds)}))
{
    // Makes waitForReadyRead and readAll in waitUntilAsking follow standard error, where progress
    // is told; the JSON on standard output stays buffered for answers().
    process_->setReadChannel(QProcess::StandardError);
}

bool AccessibleLatencyProbe::waitUntilAsking(int timeoutMs)
{
    QByteArray said;
    return WaitUntil(
               [&] {
                   process_->waitForReadyRead(50);
                   said += process_->readAll();
                   // A script that has ended stops the wait early; the check after the wait then
                   // tells that from a real start.
                   return said.contains("measuring") || process_->state() == QProcess::NotRunning;
               },
               timeoutMs) &&
           said.contains("measuring");
}

// An empty list also stands for a script that failed or did not finish in time.
QList<AccessibleLatencyProbe::Answer> AccessibleLatencyProbe::answers(int timeoutMs)
{
    QList<Answer> all;
    if (!process_->waitForFinished(timeoutMs) || process_->exitCode() != 0) {
        fprintf(stderr, "atspi latency failed: %s\n", process_->readAllStandardError().constData());
        return all;
    }
    const QJsonArray samples = QJsonDocument::fromJson(process_->readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("samples"))
                                   .toArray();
    // Each sample is a pair of numbers, taken in order; a missing one reads as 0.
    for (const QJsonValue& sample : samples)
        all.append({sample.toArray().at(0).toDouble(), sample.toArray().at(1).toDouble()});
    return all;
}

QStringList AccessibleCells(const QJsonArray& view, const QString& name)
{
    for (const QJsonValue& value : view) {
        const QJsonObject object = value.toObject();
        // The first match that is showing wins, so a hidden table of the same name is passed over.
        if (object.value(QStringLiteral("name")).toString() == name &&
            object.contains(QStringLiteral("cells")) &&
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
