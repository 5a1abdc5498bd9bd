#pragma once

#include "platform/session.h"

class QSocketNotifier;

namespace keepora {

// Turns the polite ends of a Linux session into session-end notices: SIGTERM
// and SIGHUP (sent by the session manager, systemd or a logout), SIGINT, and
// the X session manager's commit-data request.
class SignalSession : public ISession
{
    Q_OBJECT
public:
    explicit SignalSession(QObject* parent = nullptr);
    ~SignalSession() override;

    void setEndsAtOnce(bool endsAtOnce) override;

private:
    void onSignal();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace keepora
