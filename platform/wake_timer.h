#pragma once

#include <QDateTime>
#include <QObject>

namespace keepora {

// Wakes the program at a moment of the wall clock, without polling in
// between. A wake is kept as a wall-clock moment: when the clock is set
// forward past it, it fires at once.
class IWakeTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IWakeTimer() override = default;

    // Arms the wake for `when` (any time zone); a moment already past fires
    // at once. A null date-time disarms.
    virtual void wakeAt(const QDateTime& when) = 0;

Q_SIGNALS:
    // The armed moment has come.
    void woke();
    // The wall clock was set, or the machine resumed from suspend: what is
    // due must be looked at again (the wake is disarmed after this).
    void clockChanged();
};

} // namespace keepora
