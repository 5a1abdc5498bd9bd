#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace keepora {

class IProcesses;
class LocalLineServer;

// One running program per working folder. The first start holds a lock file
// in the settings folder and listens on a local socket named after that
// folder; a second start on the same folder finds the lock held, asks the
// first to show its main window and ends. A lock left by a program that
// crashed is taken over, whatever process its id names now (see
// FindLockHolder). Programs on different working folders do not meet.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Claim
    {
        Owned,        // this process runs the folder now
        OtherRunning, // another process does; it was asked to come forward
        // Nothing can be written in the folder (read-only, or a full disk),
        // or the lock cannot be made: go on all the same, telling the user.
        Unwritable,
    };

    explicit SingleInstance(const IProcesses& processes, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes `settingsFolder` for this process, giving up a folder held
    // before. With OtherRunning, the holder has been asked to come forward;
    // problem() says why when it could not be, and with Unwritable why the
    // folder cannot be written.
    Claim claim(const QString& settingsFolder);
    // Another running Keepora holds `settingsFolder` (or may: one that cannot
    // be looked into).
    bool heldElsewhere(const QString& settingsFolder) const;
    void release();

    static QString LockPath(const QString& settingsFolder);
    // The name of the local socket of the process that holds `settingsFolder`
    // (in the folder of LocalSocketFolder).
    static QString ServerName(const QString& settingsFolder);
    // Why the last claim could not listen for a second start, or could not
    // ask the holder (its socket is another user's); empty when all went well.
    QString problem() const { return problem_; }

signals:
    // A second start on this folder asked for the main window.
    void showRequested();

private:
    void listen(const QString& settingsFolder);
    bool askHolderToShow(const QString& settingsFolder);
    Claim holderRuns(const QString& settingsFolder, qint64 processId, const QString& computer);
    Claim cannotWrite(const QString& settingsFolder);
    QString programName() const;

    const IProcesses& processes_;
    std::unique_ptr<QLockFile> lock_;
    LocalLineServer* server_ = nullptr;
    QString problem_;
};

} // namespace keepora
