#pragma once

#include <QHash>
#include <QList>
#include <QObject>

namespace keepora {

class IClock;
class IWakeTimer;
class SchedulerStorage;

// Raises reminders: wakes exactly when the next set reminder falls due and
// looks again whenever reminders change, the clock is set or the machine
// resumes. Nothing runs between those moments. Each reminder is announced
// once per due time; one that stays set after it was announced is announced
// again at the next start.
class ReminderChecker : public QObject
{
    Q_OBJECT
public:
    ReminderChecker(SchedulerStorage& storage, IClock& clock, IWakeTimer& wake,
                    QObject* parent = nullptr);

    // Announces what is due now and arms the wake for the next one. Run at
    // start for the reminders that fell due while the program was closed.
    void check();
    // Stops for good (the program is closing).
    void stop();

Q_SIGNALS:
    // Reminders that have fallen due since the last announcement.
    void remindersDue(const QList<qint32>& ids);

private:
    SchedulerStorage& storage_;
    IClock& clock_;
    IWakeTimer& wake_;
    // ID -> due time (ms) announced.
    QHash<qint32, qint64> announced_;
    bool stopped_ = false;
};

} // namespace keepora
