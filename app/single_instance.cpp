#include "app/single_instance.h"

#include "app/lock_holder.h"
#include "common/private_files.h"
#include "platform/linux/local_socket.h"
#include "settings/translate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QtDebug>

namespace keepora {

namespace {

constexpr auto kShowRequest = "show";
// The holder may be between taking the lock and listening.
constexpr int kConnectTries = 20;
constexpr unsigned long kConnectPauseMs = 100;
// Two starts that find the same stale lock both try to replace it; the one
// that loses finds the winner's lock on its next turn.
constexpr int kLockTurns = 3;

QString CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// Why nothing can be written in `folder` (a full disk, a read-only file
// system); empty when a file can be written there.
QString WriteProblem(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("Keepora.lock.probe-XXXXXX")));
    if (!probe.open()) return probe.errorString();
    if (probe.write("x", 1) != 1 || !probe.flush()) return probe.errorString();
    return {};
}

} // namespace

SingleInstance::SingleInstance(const IProcesses& processes, QObject* parent)
    : QObject(parent), processes_(processes)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::LockPath(const QString& settingsFolder)
{
    return QDir(settingsFolder).filePath(QStringLiteral("Keepora.lock"));
}

QString SingleInstance::ServerName(const QString& settingsFolder)
{
    const QByteArray hash = QCryptographicHash::hash(CanonicalFolder(settingsFolder).toUtf8(),
                                                     QCryptographicHash::Sha256);
    return QStringLiteral("keepora-") + QString::fromLatin1(hash.toHex().left(24));
}

void SingleInstance::release()
{
    problem_.clear();
    delete server_;
    server_ = nullptr;
    if (lock_) lock_->unlock();
    lock_.reset();
}

SingleInstance::Claim SingleInstance::claim(const QString& settingsFolder)
{
    release();
    const QString path = LockPath(settingsFolder);
    auto lock = std::make_unique<QLockFile>(path);
    // Only a holder that no longer runs makes a lock stale, however old it is.
    lock->setStaleLockTime(0);
    for (int turn = 0; turn < kLockTurns; ++turn) {
        if (lock->tryLock(0)) {
            // Like every file of the history, the lock is the user's alone.
            QFile::setPermissions(path, kPrivateFileMode);
            lock_ = std::move(lock);
            listen(settingsFolder);
            // The lock is small: room for it is no room for the history (a
            // full disk has room for one page again when a stale lock goes).
            if (!WriteProblem(settingsFolder).isEmpty()) return cannotWrite(settingsFolder);
            return Claim::Owned;
        }
        if (lock->error() != QLockFile::LockFailedError) return cannotWrite(settingsFolder);
        // Qt's lock fails alike for a live holder and for a stale lock it
        // could not replace: it needs a second file beside it for that, and
        // it takes any running Keepora under the named id for the holder.
        const LockHolder holder =
            FindLockHolder(path, processes_, QCoreApplication::applicationPid(), programName());
        if (holder.state != LockHolder::State::None)
            return holderRuns(settingsFolder, holder.processId, holder.computer);
        qInfo("Taking over the lock %s left by process %lld", qPrintable(path),
              static_cast<long long>(holder.processId));
        // The removal fails when another start took the lock meanwhile, or
        // when nothing can be written here.
        if (!lock->removeStaleLockFile() && !WriteProblem(settingsFolder).isEmpty())
            return cannotWrite(settingsFolder);
    }
    return cannotWrite(settingsFolder);
}

bool SingleInstance::heldElsewhere(const QString& settingsFolder) const
{
    QLockFile probe(LockPath(settingsFolder));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0) || probe.error() != QLockFile::LockFailedError) return false;
    return FindLockHolder(LockPath(settingsFolder), processes_, QCoreApplication::applicationPid(),
                          programName())
               .state != LockHolder::State::None;
}

QString SingleInstance::programName() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

SingleInstance::Claim SingleInstance::holderRuns(const QString& settingsFolder, qint64 processId,
                                                 const QString& computer)
{
    const QString lockPath = QDir::toNativeSeparators(LockPath(settingsFolder));
    if (!computer.isEmpty()) {
        problem_ =
            Translate(QStringLiteral("Keepora runs on this folder on the computer \"%1\", as its "
                                     "lock file \"%2\" says. If it does not, delete that file and "
                                     "start Keepora again."))
                .arg(computer, lockPath);
        qWarning("%s", qPrintable(problem_));
        return Claim::OtherRunning;
    }
    if (askHolderToShow(settingsFolder) || !problem_.isEmpty()) return Claim::OtherRunning;
    problem_ = Translate(QStringLiteral(
                             "Keepora already runs on this folder (process %1), but does not "
                             "answer, so its window cannot be brought forward. Switch to it, or "
                             "end it and start Keepora again. If it does not run, delete \"%2\"."))
                   .arg(processId)
                   .arg(lockPath);
    return Claim::OtherRunning;
}

SingleInstance::Claim SingleInstance::cannotWrite(const QString& settingsFolder)
{
    const QString why = WriteProblem(settingsFolder);
    if (why.isEmpty())
        problem_ = Translate(QStringLiteral("Keepora cannot make its lock file \"%1\", so a second "
                                            "start on this folder would not notice this one. It "
                                            "runs all the same."))
                       .arg(QDir::toNativeSeparators(LockPath(settingsFolder)));
    else
        problem_ = Translate(QStringLiteral("Keepora cannot write in its data folder \"%1\": %2. "
                                            "It runs all the same, but nothing it keeps can be "
                                            "saved until the folder can be written again."))
                       .arg(QDir::toNativeSeparators(settingsFolder), why);
    qWarning("%s", qPrintable(problem_));
    return Claim::Unwritable;
}

void SingleInstance::listen(const QString& settingsFolder)
{
    QString error;
    const QString path = LocalSocketPath(ServerName(settingsFolder), &error);
    // A socket left by a holder that crashed is replaced: the lock says the
    // folder is ours now.
    if (!path.isEmpty()) {
        server_ = new LocalLineServer(this);
        if (server_->listen(path, &error)) {
            // Anything else a client sends is ignored.
            connect(server_, &LocalLineServer::lineReceived, this, [this](const QByteArray& line) {
                if (line == kShowRequest) emit showRequested();
            });
            return;
        }
        delete server_;
        server_ = nullptr;
    }
    problem_ = Translate(QStringLiteral(
                             "A second start of Keepora on this folder cannot reach this one: %1"))
                   .arg(error);
    qWarning("%s", qPrintable(problem_));
}

bool SingleInstance::askHolderToShow(const QString& settingsFolder)
{
    QString error;
    const QString path = LocalSocketPath(ServerName(settingsFolder), &error);
    const QByteArray request = QByteArray(kShowRequest) + '\n';
    for (int attempt = 0; !path.isEmpty() && attempt < kConnectTries; ++attempt) {
        switch (SendToLocalSocket(path, request, 1000)) {
        case LocalSend::Sent:
            return true;
        case LocalSend::OtherUser:
            // Whatever listens there is not the holder: it hears nothing.
            problem_ =
                Translate(QStringLiteral("Keepora already runs on this folder, but the socket it "
                                         "would be asked through (%1) belongs to another user. "
                                         "Nothing was sent to it."))
                    .arg(path);
            qWarning("%s", qPrintable(problem_));
            return false;
        case LocalSend::NoListener:
        case LocalSend::Failed:
            break;
        }
        QThread::msleep(kConnectPauseMs);
    }
    if (path.isEmpty())
        problem_ =
            Translate(QStringLiteral("Keepora already runs on this folder and could not be asked "
                                     "to show its window: %1"))
                .arg(error);
    qWarning("Keepora already runs on %s but did not answer", qPrintable(settingsFolder));
    return false;
}

} // namespace keepora
