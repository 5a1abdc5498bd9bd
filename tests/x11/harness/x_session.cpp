/*
 * Gives a test its own X display, with a window manager and a private home directory. The
 * constructor starts Xvfb, then icewm, and ready_ ends up true only when both came up. Programs
 * get their surroundings from environment(), which needs display_, so the server has to be up
 * before anything else runs. run() waits for a program and collects its output, while start()
 * leaves it running in programs_ until the destructor. The window helpers poll by calling run()
 * inside WaitUntil.
 */
#include "tests/x11/harness/x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <map>
#include <vector>

namespace keepora::test {

namespace {
// Every process below `pid` (a bus launcher's bus, a program's helpers):
// they would outlive the session otherwise.
std::vector<qint64> DescendantsOf(qint64 pid)
{
    // One pass over /proc records each process under its parent; the walk below then follows those
    // links down. If 10 started 11 and 11 started 12, asking for 10 finds 11 and 12, but not 10
    // itself.
    std::multimap<qint64, qint64> children;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        // A process may end between the listing and this open; it is simply left out.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const qsizetype end = line.lastIndexOf(')');
        // Skips the bracket and the space after it, so the fields begin at the state. "42 (a b) S
        // 7 ..." gives "S" and "7", and the parent is fields[1].
        const QList<QByteArray> fields = line.mid(end + 2).split(' ');
        if (fields.size() > 1) children.emplace(fields[1].toLongLong(), child);
    }
    std::vector<qint64> found;
    std::vector<qint64> pending{pid};
    while (!pending.empty()) {
        const qint64 parent = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}
} // namespace

// Checks the condition before the clock, so it is tried at least once even with a timeout of 0.
// The time is only looked at between tries: a slow condition can overrun the limit by its own
// length.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QThread::msleep(20);
    }
    return true;
}

QString BuiltProgram(const QString& name)
{
    return QStringLiteral(KEEPORA_BUILD_DIR "/app/") + name;
}

XSession::XSession()
{
    // XDG_RUNTIME_DIR points here, and programs expect that directory to exist and be open to its
    // owner alone.
    QDir(home_.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ready_ = startServer();
    if (!ready_) {
        fprintf(stderr, "XSession: could not start Xvfb\n");
        return;
    }
    ready_ = waitForWindowManager();
    if (!ready_) {
        fprintf(stderr, "XSession: window manager not ready on %s (icewm %s)\n",
                qPrintable(display_),
                wm_ && wm_->state() == QProcess::Running ? "running" : "not running");
        // Only gathers details for the failure message; ready_ stays false whatever these two
        // report.
        const RunResult r =
            run(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 3000);
        const RunResult t = run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^SystemTray$")},
            3000);
        fprintf(stderr, "xprop: %d %s %s\nxdotool: %d %s %s\n", r.exitCode, r.out.constData(),
                r.err.constData(), t.exitCode, t.out.constData(), t.err.constData());
    }
}

XSession::~XSession()
{
    for (auto& p : programs_) {
        if (p->state() != QProcess::NotRunning) {
            // Has to be collected before the kill: once the parent is dead its children are handed
            // to another process, and the link to them is lost.
            const std::vector<qint64> descendants = DescendantsOf(p->processId());
            p->kill();
            p->waitForFinished(3000);
            for (const qint64 pid : descendants)
                ::kill(pid_t(pid), SIGKILL);
        }
    }
    programs_.clear();
    // Runs after the test's programs are gone, window manager first and server last, so neither
    // loses its display early. Either pointer is null if the constructor never got that far.
    for (auto* p : {wm_.get(), xvfb_.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
}

bool XSession::startServer()
{
    // The server picks a free display number itself and tells it once it
    // listens: test programs running side by side never race for a number
    // (a lost race used to leave a test on another test's display).
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->setStandardErrorFile(QProcess::nullDevice());
    // "-displayfd 1" makes Xvfb write its display number to standard output, which is why only
    // standard error is discarded above.
    xvfb_->start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!xvfb_->waitForStarted(5000)) return false;
    QByteArray number;
    // The number can arrive in pieces, and only the newline shows it is whole: "1" followed by
    // "2\n" becomes ":12".
    while (!number.endsWith('\n')) {
        if (!xvfb_->waitForReadyRead(60000)) return false;
        number += xvfb_->readAllStandardOutput();
    }
    display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return xvfb_->state() == QProcess::Running;
}

bool XSession::waitForWindowManager()
{
    wm_ = std::make_unique<QProcess>();
    wm_->setProcessEnvironment(environment());
    wm_->setStandardOutputFile(QProcess::nullDevice());
    wm_->setStandardErrorFile(QProcess::nullDevice());
    wm_->start(QStringLiteral("icewm"), {});
    if (!wm_->waitForStarted(5000)) return false;
    // icewm is ready once it names itself on the root window and its tray
    // host ("SystemTray") exists; a program started earlier finds no tray.
    return WaitUntil(
        [&] {
            const RunResult r =
                run(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 3000);
            // Until the property is set, xprop prints a message without a window id, so the
            // second, later check isn't tried yet.
            if (!r.out.contains("window id")) return false;
            return run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--name"),
                        QStringLiteral("^SystemTray$")},
                       3000)
                       .exitCode == 0;
        },
        60000);
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Keeps programs off the desktop the tests were started from: no Wayland display to prefer,
    // and no authority file meant for another X server.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    // Applied last, so a test's own settings win over the ones above.
    for (const QString& name : extra_.keys())
        env.insert(name, extra_.value(name));
    return env;
}

RunResult XSession::run(const QString& program, const QStringList& args, int timeoutMs,
                        const QByteArray& input) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    RunResult result;
    // Returns the untouched default result when the program can't be started.
    if (!p.waitForStarted(5000)) return result;
    if (!input.isEmpty()) p.write(input);
    // Closes standard input even when there is none to send; a program that reads to the end of
    // its input would otherwise hang until the timeout.
    p.closeWriteChannel();
    result.finished = p.waitForFinished(timeoutMs);
    if (!result.finished) {
        p.kill();
        p.waitForFinished(2000);
    }
    // A program killed for overrunning counts as crashed and gets -1. Whatever it printed before
    // that is still returned.
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    return result;
}

QProcess* XSession::start(const QString& program, const QStringList& args,
                          const QString& workingDirectory)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment());
    if (!workingDirectory.isEmpty()) p->setWorkingDirectory(workingDirectory);
    p->start(program, args);
    p->waitForStarted(5000);
    // The session keeps ownership: the returned pointer is good until the destructor clears
    // programs_, and callers must not delete it. A program that failed to start is returned as
    // well, so its state tells whether it runs.
    programs_.push_back(std::move(p));
    return programs_.back().get();
}

QString XSession::waitForWindow(const QString& namePattern, int timeoutMs) const
{
    QString id;
    WaitUntil(
        [&] {
            const RunResult r = run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), namePattern},
                                    3000);
            const QList<QByteArray> ids = r.out.trimmed().split('\n');
            // Takes the first match when several windows fit: "123\n456" gives "123". The id is
            // reset on each try, so a timeout returns an empty string.
            id = r.exitCode == 0 && !ids.isEmpty() ? QString::fromLatin1(ids.first()) : QString();
            return !id.isEmpty();
        },
        timeoutMs);
    return id;
}

void XSession::screenshot(const QString& path) const
{
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
}

bool XSession::waitForStillWindow(const QString& window, int timeoutMs) const
{
    QByteArray before;
    return WaitUntil(
        [&] {
            const RunResult picture =
                run(QStringLiteral("import"),
                    {QStringLiteral("-window"), window, QStringLiteral("-depth"),
                     QStringLiteral("8"), QStringLiteral("rgb:-")});
            // Still means two captures in a row with identical raw pixels. The first one can never
            // match, because `before` is empty then, and the emptiness check stops two failed
            // captures from passing as equal.
            const bool still = picture.finished && !picture.out.isEmpty() && picture.out == before;
            before = picture.out;
            return still;
        },
        timeoutMs);
}

} // namespace keepora::test
