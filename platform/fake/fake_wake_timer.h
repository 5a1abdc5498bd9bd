#pragma once

#include "platform/wake_timer.h"

namespace keepora {

// Records the armed moment; the test fires it or reports a clock change.
class FakeWakeTimer : public IWakeTimer
{
    Q_OBJECT
public:
    void wakeAt(const QDateTime& when) override
    {
        armed = when;
        ++armCount;
    }
    void fire() { Q_EMIT woke(); }
    void changeClock()
    {
        armed = QDateTime();
        Q_EMIT clockChanged();
    }

    QDateTime armed;
    int armCount = 0;
};

} // namespace keepora
