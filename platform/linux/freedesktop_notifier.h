#pragma once

#include "platform/desktop_notifier.h"

namespace keepora {

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus.
class FreedesktopNotifier : public IDesktopNotifier
{
public:
    bool notify(const QString& summary, const QString& body) override;
};

} // namespace keepora
