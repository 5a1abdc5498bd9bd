#include "platform/x11/clipboard_hand_over.h"

#include "platform/x11/client_pid.h"
#include "platform/x11/xcb_connection.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace keepora {

namespace {

struct Spawned
{
    pid_t pid = 0;
    int output = -1; // the read end of the keeper's standard output
};

// The keeper as a child of ours (it checks that the clipboard's owner is its
// parent), with nothing of ours but its standard output, a pipe to us.
Spawned SpawnKeeper(const QString& program)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (failed != 0) {
        ::close(pipeEnds[0]);
        return {};
    }
    return {pid, pipeEnds[0]};
}

} // namespace

ClipboardAtExit KeepClipboardAfterExit(const QString& keeperProgram, int timeoutMs)
{
    QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    xcb_connection_t* c = x11::QtConnection();
    if (!clipboard || !c || !clipboard->ownsClipboard()) return ClipboardAtExit::NotOwned;
    if (x11::SelectionOwner(c, "CLIPBOARD_MANAGER") != 0) return ClipboardAtExit::ManagerTakesIt;
    if (keeperProgram.isEmpty()) return ClipboardAtExit::NotKept;
    const Spawned keeper = SpawnKeeper(keeperProgram);
    if (keeper.pid <= 0) return ClipboardAtExit::NotKept;

    // The keeper reads the clipboard from us: our event loop must answer.
    // The main loop has ended (a new one would return at once), so events
    // are processed here until the keeper's word, its end or the time-out.
    QByteArray said;
    bool ended = false;
    QSocketNotifier output(keeper.output, QSocketNotifier::Read);
    QObject::connect(&output, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(keeper.output, buffer, sizeof buffer);
        if (n > 0) {
            said.append(buffer, n);
        } else if (n == 0 || errno != EINTR) {
            ended = true;
            output.setEnabled(false);
        }
    });
    QTimer wake; // the deadline is looked at even when nothing happens
    wake.start(20);
    const QDeadlineTimer deadline(timeoutMs);
    while (!said.contains('\n') && !ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeUserInputEvents);
    output.setEnabled(false);
    ::close(keeper.output);
    if (said.startsWith("kept\n")) return ClipboardAtExit::Kept;
    // Gave up or failed: a keeper still reading must not take the clipboard
    // over later; one that has ended is collected.
    if (!ended) ::kill(keeper.pid, SIGKILL);
    ::waitpid(keeper.pid, nullptr, 0);
    return ClipboardAtExit::NotKept;
}

} // namespace keepora
