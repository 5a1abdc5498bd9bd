#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

class QSocketNotifier;

namespace keepora {

// The path of the local socket named `name`: in the temporary folder, as Qt's
// local sockets have it, so that programs of either kind find each other.
QString LocalSocketPath(const QString& name);

// A Unix-domain socket that takes short lines from other processes of the
// same user. Other users cannot reach it (its file is the user's alone) and
// would be turned away if they did.
class LocalLineServer final : public QObject
{
    Q_OBJECT
public:
    explicit LocalLineServer(QObject* parent = nullptr);
    ~LocalLineServer() override;

    // Listens at `path`, replacing whatever socket file was there; false,
    // with the reason in `error`, when it cannot.
    bool listen(const QString& path, QString* error = nullptr);
    void close();

signals:
    // A line a client sent, without its line end. Lines longer than
    // kLongestLine end that client's connection.
    void lineReceived(const QByteArray& line);

public:
    static constexpr int kLongestLine = 64;

private:
    void accept();
    void readFrom(int client);
    void drop(int client);

    struct Client
    {
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray pending;
    };
    int fd_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, Client> clients_;
};

// Sends `bytes` to the socket at `path` and closes the connection; false
// when nobody listens there or the bytes could not all be sent within
// `timeoutMs`.
bool SendToLocalSocket(const QString& path, const QByteArray& bytes, int timeoutMs);

} // namespace keepora
