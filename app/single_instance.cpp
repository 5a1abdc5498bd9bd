#include "app/single_instance.h"

#include "common/private_files.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtDebug>

namespace keepora {

namespace {

constexpr auto kShowRequest = "show\n";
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
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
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
    const QString name = ServerName(settingsFolder);
    // A socket left by a holder that crashed; the lock says it is ours now.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        qWarning("Cannot listen on %s: %s", qPrintable(name), qPrintable(server_->errorString()));
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Anything else a client sends is ignored.
                while (socket->canReadLine()) {
                    if (socket->readLine(64) == kShowRequest) emit showRequested();
                }
                if (socket->bytesAvailable() > 64) socket->abort();
            });
        }
    });
}

bool SingleInstance::askHolderToShow(const QString& settingsFolder)
{
    const QString name = ServerName(settingsFolder);
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(1000)) {
            socket.write(kShowRequest);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
            return sent;
        }
        QThread::msleep(kConnectPauseMs);
    }
    return false;
}

} // namespace keepora
