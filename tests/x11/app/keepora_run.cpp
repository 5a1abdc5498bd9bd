/*
 * Runs the real program in a throwaway folder and reads back what it did from outside. Settings
 * are written to disk before the process starts, copies reach it through a separate xclip process,
 * and results come from keepora-inspect's JSON or from X window queries. The program saves in its
 * own time, so callers poll through WaitForItems rather than read once.
 */
#include "tests/x11/app/keepora_run.h"

#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace keepora::test {

namespace {
// Only a program that hangs takes this long; the wait ends as soon as the
// window is there.
constexpr int kStartTimeoutMs = 90000;
} // namespace

ProgramFolder::ProgramFolder(const QString& programName, const QString& source)
{
    program_ = dir_.filePath(programName);
    QFile::copy(source.isEmpty() ? BuiltProgram(QStringLiteral("keepora")) : source, program_);
}

QProcess* StartKeepora(XSession& x, const ProgramFolder& folder, QStringList settings,
                       QString* window)
{
    // The section header comes first, so the key lands in [General] whichever section the caller's
    // lines ended in.
    settings << QStringLiteral("[General]") << QStringLiteral("FAQAdded=1");
    QDir().mkpath(folder.settingsFolder());
    if (!keepora::WriteScrambledText(settings, folder.settingsFolder() +
                                                   QStringLiteral("/OrvantoSettings.stm")))
        return nullptr;
    QProcess* program = x.start(folder.program(), {}, folder.path());
    // A loaded machine may take long to start a program: wait for the
    // window for as long as the program runs, not for a fixed time.
    QString id;
    WaitUntil(
        [&] {
            // The zero timeout makes this a single look per poll, so the exit checks below run
            // between looks. No event loop runs here, so waitForFinished(0) is what lets QProcess
            // notice that the program has ended; state() alone could go on saying Running.
            id = x.waitForWindow(QStringLiteral("^Keepora 2.4.0$"), 0);
            return !id.isEmpty() || program->state() == QProcess::NotRunning ||
                   program->waitForFinished(0);
        },
        kStartTimeoutMs);
    // Set on failure too, to an empty string.
    if (window) *window = id;
    if (id.isEmpty())
        fprintf(stderr, "Keepora did not start (%s): %s\n",
                program->state() == QProcess::NotRunning ? "it ended" : "no window yet",
                program->readAllStandardError().constData());
    return id.isEmpty() ? nullptr : program;
}

QJsonArray Items(const XSession& x, const ProgramFolder& folder)
{
    return Inspect(x, folder.dataFolder()).value(QStringLiteral("items")).toArray();
}

QJsonArray WaitForItems(const XSession& x, const ProgramFolder& folder, int count, int timeoutMs)
{
    QJsonArray found;
    WaitUntil(
        [&] {
            found = Items(x, folder);
            return found.size() >= count;
        },
        timeoutMs);
    // After a timeout this is the last reading, perhaps too short, and it may also hold more than
    // `count` items, so callers compare the size themselves.
    return found;
}

QProcess* CopyWithXclip(XSession& x, const QByteArray& data, const QString& type)
{
    QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-quiet")};
    if (!type.isEmpty()) args << QStringLiteral("-t") << type;
    QProcess* p = x.start(QStringLiteral("xclip"), args);
    p->write(data);
    // Each wait writes one piece of what the pipe takes; nothing else runs
    // this process's events.
    while (p->bytesToWrite() > 0 && p->waitForBytesWritten(3000)) {
    }
    // xclip reads its input to the end before it offers the data, so without this it would never
    // become the owner.
    p->closeWriteChannel();
    return p;
}

int MenusShowing(const XSession& x)
{
    const RunResult windows = x.run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--classname"), QStringLiteral("^keepora$")});
    int menus = 0;
    for (const QByteArray& id : windows.out.split('\n')) {
        if (id.trimmed().isEmpty()) continue;
        const QString info =
            QString::fromUtf8(x.run(QStringLiteral("xwininfo"),
                                    {QStringLiteral("-id"), QString::fromUtf8(id.trimmed())})
                                  .out);
        // Without a width line the capture is empty and converts to 0, so the window is not
        // counted; a width of 40 is left out, 41 counts.
        const QRegularExpression width(QStringLiteral("Width: (\\d+)"));
        if (info.contains(QStringLiteral("Override Redirect State: yes")) &&
            info.contains(QStringLiteral("Map State: IsViewable")) &&
            width.match(info).captured(1).toInt() > 40)
            ++menus;
    }
    return menus;
}

QJsonObject Inspect(const XSession& session, const QString& workingFolder)
{
    const RunResult r = session.run(BuiltProgram(QStringLiteral("keepora-inspect")),
                                    {QStringLiteral("--json"), workingFolder});
    // Output that is not a JSON object gives an empty object, which Items turns into an empty
    // array.
    return QJsonDocument::fromJson(r.out).object();
}

QString SettingsValue(const QJsonObject& inspected, const QString& section, const QString& key)
{
    const QStringList lines =
        inspected.value(QStringLiteral("settingsText")).toString().split(QLatin1Char('\n'));
    bool inSection = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'),
                                     Qt::CaseInsensitive) == 0;
            continue;
        }
        // Only the first '=' separates, so "Key=a=b" yields "a=b". The first match wins, and an
        // empty value looks the same as a missing key.
        if (inSection &&
            line.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1);
    }
    return QString();
}

} // namespace keepora::test
