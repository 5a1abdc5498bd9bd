#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

class QSocketNotifier;

namespace keepora {

// The folder of the program's local sockets, where no other user can make a
// name: $XDG_RUNTIME_DIR when it is set and is the user's own private folder,
// else "keepora-<user id>" in the temporary folder, made private and checked
// to be the user's own folder (not a link). Empty, with the reason in
// `problem`, when neither can be had (another user made that folder first).
QString LocalSocketFolder(QString* problem = nullptr);

// The path of the local socket named `name` in that folder; empty, with the
// reason in `problem`, when there is no such folder.
QString LocalSocketPath(const QString& name, QString* problem = nullptr);

// A Unix-domain socket that takes short lines from other processes of the
// same user. Other users cannot reach it (its file is the user's alone) and
// are turned away if they do (the peer's user id is checked).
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

enum class LocalSend
{
    Sent,
    NoListener, // nobody listens there
    OtherUser,  // another user's program listens there: nothing was sent
    Failed,     // the bytes could not all be sent in time
};

// Sends `bytes` to the socket at `path` and closes the connection, once the
// listener is known to run as this user.
LocalSend SendToLocalSocket(const QString& path, const QByteArray& bytes, int timeoutMs);

} // namespace keepora
