#include "app/single_instance.h"

#include "common/private_files.h"
#include "platform/linux/local_socket.h"
#include "settings/translate.h"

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
    problem_.clear();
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
    askHolderToShow(settingsFolder);
    return Claim::OtherRunning;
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
