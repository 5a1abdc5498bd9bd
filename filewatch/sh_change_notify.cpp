/*
 * Turns file-system notifications into calls of the handlers assigned to a TSHChangeNotify. One
 * table pairs each change code with its handler: Execute builds the event mask from it and
 * registers with the source, and handleNotification uses it to find whom to call. Files to be
 * reported again come back from the retry object through the same handleNotification. NotifyCount
 * is above zero only while registered; at zero, notifications are dropped and retries refused.
 * Handlers have to be assigned before Execute, since the mask is taken there.
 */
#include "filewatch/sh_change_notify.h"

#include "filewatch/quiet_file_retry.h"

#include <QDeadlineTimer>
#include <stdexcept>

namespace keepora {

namespace {

// The number the notifications are told apart by; one for the program.
int gMessageNumber = 0xC000 + 0x3F0;

// Which handler a change code goes to.
struct EventSlot
{
    quint32 code;
    // Exactly one of the two pointers is set in each row; Assigned and the final dispatch both
    // choose by testing for null.
    TOneParmEvent TSHChangeNotify::*one;
    TTwoParmEvent TSHChangeNotify::*two;
};

constexpr EventSlot kEvents[] = {
    {shcne::AssocChanged, nullptr, &TSHChangeNotify::OnAssocChanged},
    {shcne::Attributes, &TSHChangeNotify::OnAttributes, nullptr},
    {shcne::Create, &TSHChangeNotify::OnCreate, nullptr},
    {shcne::Delete, &TSHChangeNotify::OnDelete, nullptr},
    {shcne::DriveAdd, &TSHChangeNotify::OnDriveAdd, nullptr},
    {shcne::DriveAddGui, &TSHChangeNotify::OnDriveAddGUI, nullptr},
    {shcne::DriveRemoved, &TSHChangeNotify::OnDriveRemoved, nullptr},
    {shcne::MediaInserted, &TSHChangeNotify::OnMediaInserted, nullptr},
    {shcne::MediaRemoved, &TSHChangeNotify::OnMediaRemoved, nullptr},
    {shcne::MkDir, &TSHChangeNotify::OnMkDir, nullptr},
    {shcne::NetShare, &TSHChangeNotify::OnNetShare, nullptr},
    {shcne::NetUnshare, &TSHChangeNotify::OnNetUnshare, nullptr},
    {shcne::RenameFolder, nullptr, &TSHChangeNotify::OnRenameFolder},
    {shcne::RenameItem, nullptr, &TSHChangeNotify::OnRenameItem},
    {shcne::RmDir, &TSHChangeNotify::OnRmDir, nullptr},
    {shcne::ServerDisconnect, &TSHChangeNotify::OnServerDisconnect, nullptr},
    {shcne::UpdateDir, &TSHChangeNotify::OnUpdateDir, nullptr},
    {shcne::UpdateImage, &TSHChangeNotify::OnUpdateImage, nullptr},
    {shcne::UpdateItem, &TSHChangeNotify::OnUpdateItem, nullptr},
};

bool Assigned(const TSHChangeNotify& notify, const EventSlot& slot)
{
    return slot.one ? bool(notify.*slot.one) : bool(notify.*slot.two);
}

} // namespace

TSHChangeNotify::TSHChangeNotify(IFileChangeSource& source, QObject* owner)
    : QObject(owner), source_(source), clock_([] { return QDeadlineTimer::current().deadline(); })
{
    connect(&source_, &IFileChangeSource::notification, this, &TSHChangeNotify::handleNotification);
    retry_ = new QuietFileRetry(this);
    connect(retry_, &QuietFileRetry::quiet, this,
            [this](const QString& path) { handleNotification(shcne::UpdateItem, path, {}); });
}

TSHChangeNotify::~TSHChangeNotify()
{
    // The source is held by reference and may be called here, so it has to outlive this object.
    Stop();
}

void TSHChangeNotify::setMessageNo(int)
{
    gMessageNumber = 1024;
}

int TSHChangeNotify::SharedMessageNumber()
{
    return gMessageNumber;
}

quint32 TSHChangeNotify::eventMask() const
{
    quint32 mask = 0;
    for (const EventSlot& slot : kEvents)
        if (Assigned(*this, slot)) mask |= slot.code;
    return mask;
}

void TSHChangeNotify::Execute()
{
    // The old registration goes first even when no handler is left; the object then ends up
    // unregistered, without an exception.
    Stop();
    const quint32 mask = eventMask();
    if (mask == 0) return;
    QList<WatchEntry> entries = fFolders;
    if (entries.isEmpty()) {
        if (fHardDriveOnly) {
            for (const QString& mount : source_.localDiskMounts())
                entries.append(WatchEntry{mount, true});
        } else {
            entries.append(WatchEntry{QString(), true}); // the whole file system
        }
    }
    // An empty list, as when no local disk is found, fails in the same way as a refusal by the
    // source.
    if (!entries.isEmpty() && source_.start(entries, mask)) {
        NotifyCount = qint32(entries.size());
        return;
    }
    Stop();
    throw std::runtime_error("Could not register SHChangeNotify");
}

void TSHChangeNotify::Stop()
{
    // A second Stop, or the one after a failed start, does not reach the source.
    if (NotifyCount > 0) source_.stop();
    NotifyCount = 0;
    retry_->clear();
}

void TSHChangeNotify::ReportAgainWhenQuiet(const QString& path)
{
    if (NotifyCount > 0) retry_->add(path);
}

int TSHChangeNotify::QueryEndSession()
{
    // Without a handler the session may end; a veto leaves the registration running.
    bool canEnd = true;
    if (OnEndSessionQuery) OnEndSessionQuery(this, canEnd);
    if (!canEnd) return 0;
    Stop();
    return 1;
}

void TSHChangeNotify::handleNotification(quint32 code, const QString& path1, const QString& path2)
{
    // Changes from a stopped registration may still be on their way.
    if (NotifyCount == 0) return;
    code &= ~shcne::Interrupt;
    const EventSlot* slot = nullptr;
    for (const EventSlot& candidate : kEvents)
        if (candidate.code == code) slot = &candidate;
    // Changes without a handler leave before anything is recorded, so they do not break up a run
    // of repeats.
    if (!slot || !Assigned(*this, *slot)) return;
    const qint64 now = clock_();
    const bool repeat = code == PrevMsg && now - prevAt_ < kRepeatWindowMs &&
                        path1.compare(prevpath1, Qt::CaseInsensitive) == 0 &&
                        path2.compare(prevpath2, Qt::CaseInsensitive) == 0;
    // Repeats are recorded too, so the window runs from the latest one: the same change at 0, 40
    // and 80 ms is raised once, although 80 ms is beyond the window counted from the first.
    PrevMsg = code;
    prevpath1 = path1;
    prevpath2 = path2;
    prevAt_ = now;
    if (repeat) return;
    QString first = path1;
    QString second = path2;
    if (fTextCase == TTextCase::tcUppercase) {
        first = first.toUpper();
        second = second.toUpper();
    } else if (fTextCase == TTextCase::tcLowercase) {
        first = first.toLower();
        second = second.toLower();
    }
    if (slot->two)
        (this->*(slot->two))(this, code, first, second);
    else
        (this->*(slot->one))(this, code, first);
}

} // namespace keepora
