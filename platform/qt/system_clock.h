/*
 * Reads the system's current local date and time at each call.
 */
#pragma once

#include "platform/clock.h"

namespace keepora {

class SystemClock : public IClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace keepora
