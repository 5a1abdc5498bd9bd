#pragma once

#include <QString>

namespace keepora {

// A passing notice of the desktop (a bubble of the notification server).
class IDesktopNotifier
{
public:
    virtual ~IDesktopNotifier() = default;
    // False when the desktop has no notification server: the caller's own
    // window is then the only sign.
    virtual bool notify(const QString& summary, const QString& body) = 0;
};

} // namespace keepora
