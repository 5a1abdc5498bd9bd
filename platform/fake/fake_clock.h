/*
 * Holds a time that stands still between reads; it moves only through advanceSeconds() or by
 * assigning `current`.
 */
#pragma once

#include "platform/clock.h"

namespace keepora {

class FakeClock : public IClock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)))
        : current(std::move(start))
    {
    }
    QDateTime now() const override { return current; }
    void advanceSeconds(qint64 seconds) { current = current.addSecs(seconds); }

    QDateTime current;
};

} // namespace keepora
