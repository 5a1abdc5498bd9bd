/*
 * Appends each notice to a list as summary|body and returns `serverRunning`, so a refused notice
 * is recorded too.
 */
#pragma once

#include "platform/desktop_notifier.h"

#include <QStringList>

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
