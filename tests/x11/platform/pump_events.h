#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace keepora::test {

// Like WaitUntil, but lets this program's own event loop run meanwhile, for
// conditions that only our own signals (clipboard changes, window state) make
// true. `longestStallMs`, when given, grows to the longest time one turn of
// the loop took: how long this thread was kept from its events.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs,
                      qint64* longestStallMs = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer turn;
    turn.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
        if (longestStallMs) *longestStallMs = qMax(*longestStallMs, turn.restart());
    }
    return true;
}

} // namespace keepora::test
