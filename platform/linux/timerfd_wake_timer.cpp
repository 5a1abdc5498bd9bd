#include "platform/linux/timerfd_wake_timer.h"

#include <QDBusConnection>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace keepora {

TimerFdWakeTimer::TimerFdWakeTimer(QObject* parent) : IWakeTimer(parent)
{
    fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readExpiry(); });
    }
    // Where logind runs, a resume is also told on the system bus.
    QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
}

TimerFdWakeTimer::~TimerFdWakeTimer()
{
    if (fd_ >= 0) ::close(fd_);
}

void TimerFdWakeTimer::wakeAt(const QDateTime& when)
{
    if (fd_ < 0) return;
    itimerspec alarm{};
    if (when.isValid()) {
        const qint64 ms = when.toMSecsSinceEpoch();
        alarm.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        alarm.it_value.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
        // Zero would disarm: a moment at (or before) the epoch is long past.
        if (alarm.it_value.tv_sec <= 0) alarm.it_value = {0, 1};
    }
    if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &alarm, nullptr) != 0 &&
        errno == ECANCELED) {
        // The clock was set since the last read: say so once the caller is done.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT clockChanged(); }, Qt::QueuedConnection);
    }
}

void TimerFdWakeTimer::readExpiry()
{
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
    if (got == sizeof expirations) {
        Q_EMIT woke();
    } else if (got < 0 && errno == ECANCELED) {
        // Disarmed by the kernel: nothing wakes until the owner re-arms.
        wakeAt(QDateTime());
        Q_EMIT clockChanged();
    }
}

void TimerFdWakeTimer::prepareForSleep(bool starting)
{
    if (!starting) Q_EMIT clockChanged();
}

} // namespace keepora
