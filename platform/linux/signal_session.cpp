/*
 * Carries termination signals out of the signal handler into the Qt event loop. The handler writes
 * one byte to a socket pair; the notifier on its other end wakes the loop, where onSignal emits
 * the query and then the end. The pair and both flags are process-wide, because a handler has no
 * object to reach.
 */
#include "platform/linux/signal_session.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace keepora {

namespace {
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_endsAtOnce = 0;
volatile std::sig_atomic_t g_endAsked = 0;

extern "C" void onTerminationSignal(int signal)
{
    if (g_endsAtOnce) ::_exit(0);
    // Set before the write, so setEndsAtOnce can see a request whose byte the loop has not read
    // yet.
    g_endAsked = 1;
    const char byte = static_cast<char>(signal);
    const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
}
} // namespace

SignalSession::SignalSession(QObject* parent) : ISession(parent)
{
    // Without a pair no handler is installed, and the signals keep their earlier effect.
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalSession::onSignal);
    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { Q_EMIT queryEndSession(); });
    }
}

SignalSession::~SignalSession()
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        std::signal(signal, SIG_DFL);
}

void SignalSession::setEndsAtOnce(bool endsAtOnce)
{
    g_endsAtOnce = endsAtOnce ? 1 : 0;
    if (endsAtOnce && g_endAsked) ::_exit(0);
}

void SignalSession::onSignal()
{
    char byte = 0;
    if (::read(g_pipe[0], &byte, 1) != 1) return;
    // Cleared before emitting, so a slot calling setEndsAtOnce(true) does not exit for this same
    // request.
    g_endAsked = 0;
    Q_EMIT queryEndSession();
    Q_EMIT endSession();
}

} // namespace keepora
