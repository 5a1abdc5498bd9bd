#pragma once

#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace keepora::test {

// Asks `condition` every `intervalMs` until it holds or `timeoutMs` have
// passed; false when it never held. For conditions a thread of the test's
// own makes true, with no event loop to run.
inline bool PollUntil(const std::function<bool()>& condition, int timeoutMs, int intervalMs = 10)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QThread::msleep(intervalMs);
    }
    return true;
}

} // namespace keepora::test
