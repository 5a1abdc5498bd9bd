#pragma once

#include <QStringList>

#include "platform/desktop_notifier.h"

namespace keepora {

class FakeDesktopNotifier : public IDesktopNotifier
{
public:
    bool notify(const QString& summary, const QString& body) override
    {
        notices.append(summary + QLatin1Char('|') + body);
        return serverRunning;
    }
    bool serverRunning = true;
    QStringList notices;
};

} // namespace keepora
