#pragma once

#include <QObject>

namespace keepora {

// The end of the desktop session (or of the process by a polite signal).
// `queryEndSession` asks whether the session may end; `endSession` says it ends.
class ISession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // While set, a polite end of the process (a logout's signal) ends it at
    // once instead of being told in the event loop: for a start that holds
    // nothing the disk does not have (the rows are being read), which would
    // otherwise only hear of the end once the start is through. An end asked
    // for before it was set ends the process when it is set.
    virtual void setEndsAtOnce(bool) {}

Q_SIGNALS:
    void queryEndSession();
    void endSession();
};

} // namespace keepora
