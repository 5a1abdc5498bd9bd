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

Q_SIGNALS:
    void queryEndSession();
    void endSession();
};

} // namespace keepora
