#pragma once

#include "platform/wake_timer.h"

class QSocketNotifier;

namespace keepora {

// A wall-clock wake on a timerfd: an absolute CLOCK_REALTIME timer that the
// kernel cancels whenever the clock is set (TFD_TIMER_CANCEL_ON_SET), which
// also happens when the machine resumes from suspend. logind's
// PrepareForSleep signal on the system bus, where it exists, reports a
// resume as well. Between wakes nothing runs.
class TimerFdWakeTimer : public IWakeTimer
{
    Q_OBJECT
public:
    explicit TimerFdWakeTimer(QObject* parent = nullptr);
    ~TimerFdWakeTimer() override;

    void wakeAt(const QDateTime& when) override;
    // False when the kernel refused a timerfd (the wake then never fires).
    bool valid() const { return fd_ >= 0; }

private Q_SLOTS:
    void prepareForSleep(bool starting);

private:
    void readExpiry();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace keepora
