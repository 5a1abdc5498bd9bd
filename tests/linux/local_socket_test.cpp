// The local line socket on a real Unix-domain socket: lines from a client
// arrive, the file is the user's alone, an over-long line ends its client
// without reaching the program, and a closed server leaves no file.
#include "platform/linux/local_socket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace keepora;

TEST(LocalLineServer, TakesLinesFromTheUserAndNothingTooLong)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines"));
    // A socket file left by a server that crashed: nobody listens, and it is
    // replaced.
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(SendToLocalSocket(path, "x\n", 200), LocalSend::NoListener)
        << "nobody listens on a stale socket";
    LocalLineServer server;
    QString error;
    ASSERT_TRUE(server.listen(path, &error)) << error.toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << "others cannot connect";

    QSignalSpy lines(&server, &LocalLineServer::lineReceived);
    ASSERT_EQ(SendToLocalSocket(path, "show\nsecond line\npartial", 1000), LocalSend::Sent);
    ASSERT_EQ(SendToLocalSocket(
                  path, QByteArray(LocalLineServer::kLongestLine + 1, 'a') + "\nshow\n", 1000),
              LocalSend::Sent);
    ASSERT_EQ(SendToLocalSocket(path, QByteArray(1000, 'b'), 1000),
              LocalSend::Sent); // no line end at all
    ASSERT_EQ(SendToLocalSocket(path, "last\n", 1000), LocalSend::Sent);
    QDeadlineTimer deadline(5000);
    while (lines.count() < 4 && !deadline.hasExpired())
        lines.wait(int(deadline.remainingTime()));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QStringList got;
    for (const QList<QVariant>& signal : lines)
        got << signal.at(0).toString();
    EXPECT_EQ(got, (QStringList{QStringLiteral("show"), QStringLiteral("second line"),
                                QStringLiteral("show"), QStringLiteral("last")}));

    server.close();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(SendToLocalSocket(path, "show\n", 200), LocalSend::NoListener);
}
