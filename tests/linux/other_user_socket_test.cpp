// Local sockets and another local user, for real: a child process that has
// become "nobody" listens where a start of ours would send, or connects to
// our server, or made the socket folder first. Runs as root (to become
// another user); skipped otherwise.
#include "app/single_instance.h"
#include "platform/linux/linux_processes.h"
#include "platform/linux/local_socket.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keepora;

namespace {

constexpr int kWaitMs = 10000;

// A process of the user "nobody" running `work` (given the write end of a
// pipe to report on), which it ends with _exit.
class OtherUserProcess
{
public:
    explicit OtherUserProcess(const std::function<void(int report)>& work)
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::pipe(pipe_) != 0) return;
        uid_ = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipe_[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid_) != 0)
                ::_exit(90);
            work(pipe_[1]);
            ::_exit(0);
        }
        ::close(pipe_[1]);
    }
    ~OtherUserProcess()
    {
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::close(pipe_[0]);
    }
    bool started() const { return pid_ > 0; }
    uid_t uid() const { return uid_; }
    // The next number the process reported; -1 when none came in time.
    long long next()
    {
        pollfd ready{pipe_[0], POLLIN, 0};
        long long value = -1;
        if (::poll(&ready, 1, kWaitMs) == 1 &&
            ::read(pipe_[0], &value, sizeof value) == sizeof value)
            return value;
        return -1;
    }

private:
    pid_t pid_ = -1;
    uid_t uid_ = 0;
    int pipe_[2] = {-1, -1};
};

void Report(int fd, long long value)
{
    [[maybe_unused]] const ssize_t written = ::write(fd, &value, sizeof value);
}

sockaddr_un Address(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

class OtherUser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::getuid() != 0) GTEST_SKIP() << "becoming another user needs root";
        ASSERT_TRUE(::getpwnam("nobody")) << "no user \"nobody\"";
        // A shared temporary folder of our own, writable by all as /tmp is.
        ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    }
    QTemporaryDir shared;
};

// Sets an environment variable for the life of the object, or unsets it.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST_F(OtherUser, HisSocketIsNeverSpokenToAndHeIsTurnedAwayFromOurs)
{
    const QByteArray taken = QFile::encodeName(shared.filePath(QStringLiteral("taken")));
    OtherUserProcess listener([&](int report) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = Address(taken);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0)
            ::_exit(91);
        Report(report, 1); // listening
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, kWaitMs) != 1) ::_exit(92);
        const int client = ::accept(fd, nullptr, nullptr);
        long long received = 0;
        char buffer[64];
        for (ssize_t got; (got = ::read(client, buffer, sizeof buffer)) > 0;)
            received += got;
        Report(report, received);
    });
    ASSERT_TRUE(listener.started());
    ASSERT_EQ(listener.next(), 1) << "the other user's program did not listen";
    struct stat owner
    {
    };
    ASSERT_EQ(::stat(taken.constData(), &owner), 0);
    ASSERT_EQ(owner.st_uid, listener.uid());

    EXPECT_EQ(SendToLocalSocket(QFile::decodeName(taken), "show\n", 1000), LocalSend::OtherUser);
    EXPECT_EQ(listener.next(), 0) << "bytes reached the other user's program";

    // Our own server, made reachable for the other user as a socket in a
    // shared folder would be: he may connect, and is not heard.
    const QString ours = shared.filePath(QStringLiteral("ours"));
    LocalLineServer server;
    QString error;
    ASSERT_TRUE(server.listen(ours, &error)) << error.toStdString();
    ::chmod(QFile::encodeName(ours).constData(), 0666);
    QSignalSpy lines(&server, &LocalLineServer::lineReceived);
    const QByteArray oursNative = QFile::encodeName(ours);
    OtherUserProcess client([&](int report) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = Address(oursNative);
        const bool sent =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::write(fd, "show\n", 5) == 5;
        Report(report, sent ? 1 : 0);
        ::close(fd);
    });
    ASSERT_TRUE(client.started());
    ASSERT_EQ(client.next(), 1) << "the other user could not even connect: nothing was tested";
    // Both wait to be taken at once; what his brought is read, if at all,
    // in the same turns of the event loop as ours.
    ASSERT_EQ(SendToLocalSocket(ours, "mine\n", 1000), LocalSend::Sent);
    ASSERT_TRUE(lines.wait(kWaitMs));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QList<QByteArray> heard;
    for (const QList<QVariant>& line : lines)
        heard << line.first().toByteArray();
    EXPECT_EQ(heard, QList<QByteArray>{"mine"});
}

TEST_F(OtherUser, TheSocketFolderIsOnlyEverTheUsersOwn)
{
    const ScopedVariable tmp("TMPDIR", QFile::encodeName(shared.path()));
    const QString fallback = shared.filePath(QStringLiteral("keepora-0"));
    const QByteArray fallbackNative = QFile::encodeName(fallback);
    QTemporaryDir runtime;
    const passwd* nobody = ::getpwnam("nobody");
    auto ownedBy = [](const QString& path, uid_t uid, mode_t mode) {
        const QByteArray native = QFile::encodeName(path);
        return ::chown(native.constData(), uid, uid == 0 ? 0 : gid_t(-1)) == 0 &&
               ::chmod(native.constData(), mode) == 0;
    };
    auto reset = [&] {
        ::unlink(fallbackNative.constData());
        ::rmdir(fallbackNative.constData());
    };

    {
        SCOPED_TRACE("the runtime folder, private and ours");
        ASSERT_TRUE(ownedBy(runtime.path(), 0, 0700));
        const ScopedVariable xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        EXPECT_EQ(LocalSocketFolder(), QDir::cleanPath(runtime.path()));
    }
    {
        SCOPED_TRACE("a runtime folder of another user: our own folder in the temporary one");
        ASSERT_TRUE(ownedBy(runtime.path(), nobody->pw_uid, 0700));
        const ScopedVariable xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        EXPECT_EQ(LocalSocketFolder(), fallback);
        struct stat made
        {
        };
        ASSERT_EQ(::lstat(fallbackNative.constData(), &made), 0);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_uid, 0u);
        EXPECT_EQ(made.st_mode & 07777, 0700u);
        ASSERT_TRUE(ownedBy(runtime.path(), 0, 0700));
    }
    const ScopedVariable noXdg("XDG_RUNTIME_DIR", QByteArray());
    {
        SCOPED_TRACE("our own folder, made readable by others: narrowed");
        reset();
        ASSERT_EQ(::mkdir(fallbackNative.constData(), 0755), 0);
        ASSERT_TRUE(ownedBy(fallback, 0, 0755));
        EXPECT_EQ(LocalSocketFolder(), fallback);
        EXPECT_EQ(QFileInfo(fallback).permissions() & 0x0077, 0);
    }
    {
        SCOPED_TRACE("the name taken by another user first");
        reset();
        OtherUserProcess squatter(
            [&](int report) { Report(report, ::mkdir(fallbackNative.constData(), 0777)); });
        ASSERT_TRUE(squatter.started());
        ASSERT_EQ(squatter.next(), 0);
        QString problem;
        EXPECT_EQ(LocalSocketFolder(&problem), QString());
        EXPECT_TRUE(problem.contains(fallback)) << problem.toStdString();

        // A program of ours on a folder tells the user it cannot be reached,
        // and a second start tells why it cannot reach the first.
        QTemporaryDir settings;
        const LinuxProcesses processes;
        SingleInstance first(processes);
        EXPECT_EQ(first.claim(settings.path()), SingleInstance::Claim::Owned);
        EXPECT_TRUE(first.problem().contains(fallback)) << first.problem().toStdString();
        SingleInstance second(processes);
        EXPECT_EQ(second.claim(settings.path()), SingleInstance::Claim::OtherRunning);
        EXPECT_TRUE(second.problem().contains(fallback)) << second.problem().toStdString();
        // Nothing of ours was made in his folder.
        EXPECT_TRUE(QDir(fallback).isEmpty());
    }
    {
        SCOPED_TRACE("a link where the folder belongs");
        reset();
        ASSERT_EQ(
            ::symlink(QFile::encodeName(runtime.path()).constData(), fallbackNative.constData()),
            0);
        QString problem;
        EXPECT_EQ(LocalSocketFolder(&problem), QString());
        EXPECT_FALSE(problem.isEmpty());
    }
    reset();
}
