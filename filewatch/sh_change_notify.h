#pragma once

#include "platform/file_changes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace keepora {

class QuietFileRetry;

enum class TTextCase
{
    tcAsIs = 0,
    tcUppercase = 1,
    tcLowercase = 2
};

class TSHChangeNotify;
using TOneParmEvent =
    std::function<void(TSHChangeNotify* sender, quint32 flags, const QString& path1)>;
using TTwoParmEvent = std::function<void(TSHChangeNotify* sender, quint32 flags,
                                         const QString& path1, const QString& path2)>;
using TEndSessionQueryEvent = std::function<void(TSHChangeNotify* sender, bool& canEndSession)>;

// Watches the file system for the kinds of change that have a handler and
// raises one event per change, dropping immediate repeats of the same change.
// The changes come from a platform source; this component decides what is
// asked for, where, and what reaches the handlers.
class TSHChangeNotify : public QObject
{
    Q_OBJECT
public:
    TSHChangeNotify(IFileChangeSource& source, QObject* owner = nullptr);
    ~TSHChangeNotify() override;

    // Registers for the changes whose events have handlers, replacing an
    // earlier registration. Throws std::runtime_error("Could not register
    // SHChangeNotify") when the system refuses, after having stopped.
    void Execute();
    // Ends the registration.
    void Stop();

    // The notification number shared by every instance. Assigning the
    // property sets it to 1024 whatever the value; reading gives the stored
    // default.
    int MessageNo() const { return foMessageNo; }
    void setMessageNo(int value);
    static int SharedMessageNumber();

    TTextCase TextCase() const { return fTextCase; }
    void setTextCase(TTextCase value) { fTextCase = value; }
    // Watch each local disk on its own instead of the whole file system.
    bool HardDriveOnly() const { return fHardDriveOnly; }
    void setHardDriveOnly(bool value) { fHardDriveOnly = value; }
    // Where to watch instead of the whole file system or the local disks;
    // empty for those.
    QList<WatchEntry> Folders() const { return fFolders; }
    void setFolders(const QList<WatchEntry>& folders) { fFolders = folders; }

    // The session is about to end: unless OnEndSessionQuery vetoes, the
    // registration ends. Returns the message result: 1 when the session may
    // end, else 0.
    int QueryEndSession();

    bool registered() const { return NotifyCount > 0; }
    // A notification like the last one counts as its repeat only this long
    // after it: the run of notifications one save causes arrives at once,
    // while the user's next save of the same file is a change to report.
    // Kept below the time a file-change source lets a file settle (it
    // reports one file at most once per settle time), so that a save made
    // right after the previous one was reported is never taken for a repeat.
    static constexpr qint64 kRepeatWindowMs = 50;
    // Milliseconds of a steady clock; tests set their own.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    // The event mask the handlers ask for.
    quint32 eventMask() const;
    // One notification as the platform sends it (the interrupt bit may be set).
    void handleNotification(quint32 code, const QString& path1, const QString& path2);
    // The file of a change could not be taken because it was written
    // meanwhile: once it has been quiet for a moment, it is reported again
    // as an update (see QuietFileRetry). Stop forgets it.
    void ReportAgainWhenQuiet(const QString& path);
    QuietFileRetry& quietRetry() { return *retry_; }

    TOneParmEvent OnAttributes;
    TOneParmEvent OnCreate;
    TOneParmEvent OnDelete;
    TOneParmEvent OnDriveAdd;
    TOneParmEvent OnDriveAddGUI;
    TOneParmEvent OnDriveRemoved;
    TOneParmEvent OnMediaInserted;
    TOneParmEvent OnMediaRemoved;
    TOneParmEvent OnMkDir;
    TOneParmEvent OnNetShare;
    TOneParmEvent OnNetUnshare;
    TOneParmEvent OnRmDir;
    TOneParmEvent OnServerDisconnect;
    TOneParmEvent OnUpdateDir;
    TOneParmEvent OnUpdateImage;
    TOneParmEvent OnUpdateItem;
    TTwoParmEvent OnAssocChanged;
    TTwoParmEvent OnRenameFolder;
    TTwoParmEvent OnRenameItem;
    TEndSessionQueryEvent OnEndSessionQuery;

private:
    IFileChangeSource& source_;
    QuietFileRetry* retry_ = nullptr;
    TTextCase fTextCase = TTextCase::tcAsIs;
    bool fHardDriveOnly = true;
    qint32 NotifyCount = 0;
    quint32 PrevMsg = 0;
    QString prevpath1;
    QString prevpath2;
    qint64 prevAt_ = 0;
    std::function<qint64()> clock_;
    qint32 foMessageNo = 36224;
    QList<WatchEntry> fFolders;
};

} // namespace keepora
