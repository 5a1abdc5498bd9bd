/*
 * Puts the current time behind an interface, so implementations can be exchanged.
 */
#pragma once

#include <QDateTime>

namespace keepora {

class IClock
{
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
};

} // namespace keepora
