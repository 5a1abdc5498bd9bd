#include "app/single_instance.h"

#include "common/private_files.h"
#include "platform/linux/local_socket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtDebug>

namespace keepora {

namespace {

constexpr auto kShowRequest = "show";
// The holder may be between taking the lock and listening.
constexpr int kConnectTries = 20;
constexpr unsigned long kConnectPauseMs = 100;

QString CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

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
    delete server_;
    server_ = nullptr;
    if (lock_) lock_->unlock();
    lock_.reset();
}

SingleInstance::Claim SingleInstance::claim(const QString& settingsFolder)
{
    release();
    auto lock = std::make_unique<QLockFile>(LockPath(settingsFolder));
    // Only a holder that no longer runs makes a lock stale, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        // Like every file of the history, the lock is the user's alone.
        QFile::setPermissions(LockPath(settingsFolder), kPrivateFileMode);
        lock_ = std::move(lock);
        listen(settingsFolder);
        return Claim::Owned;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        qWarning("Cannot make the lock %s; going on without it",
                 qPrintable(LockPath(settingsFolder)));
        return Claim::Failed;
    }
    if (!askHolderToShow(settingsFolder))
        qWarning("Keepora already runs on %s but did not answer", qPrintable(settingsFolder));
    return Claim::OtherRunning;
}

void SingleInstance::listen(const QString& settingsFolder)
{
    const QString path = LocalSocketPath(ServerName(settingsFolder));
    // A socket left by a holder that crashed is replaced: the lock says the
    // folder is ours now.
    server_ = new LocalLineServer(this);
    QString error;
    if (!server_->listen(path, &error)) {
        qWarning("Cannot listen on %s: %s", qPrintable(path), qPrintable(error));
        return;
    }
    // Anything else a client sends is ignored.
    connect(server_, &LocalLineServer::lineReceived, this, [this](const QByteArray& line) {
        if (line == kShowRequest) emit showRequested();
    });
}

bool SingleInstance::askHolderToShow(const QString& settingsFolder)
{
    const QString path = LocalSocketPath(ServerName(settingsFolder));
    const QByteArray request = QByteArray(kShowRequest) + '\n';
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        if (SendToLocalSocket(path, request, 1000)) return true;
        QThread::msleep(kConnectPauseMs);
    }
    return false;
}

} // namespace keepora
