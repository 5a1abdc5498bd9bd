#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <unistd.h>

namespace keepora::test {

// A small file system of the test's own that can be filled to the last
// byte: a tmpfs mounted over `path` (made when missing). Mounting needs
// privileges: without them isMounted() is false, and the test skips.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& path, const QString& size = QStringLiteral("2m"))
        : path_(path)
    {
        QDir().mkpath(path);
        mounted_ =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path}) == 0;
    }
    ~SmallDisk()
    {
        // Lazily: a program that still holds a file there lets go later.
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path_});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }

    // Takes every byte that is left, with a file of its own.
    void fill()
    {
        QFile file(filler());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
        for (const qsizetype size : {64 * 1024, 4096, 1}) {
            const QByteArray block(size, 'x');
            while (file.write(block) == block.size()) {
            }
            file.unsetError();
        }
    }
    // Gives the room back.
    void free() { QFile::remove(filler()); }

private:
    QString filler() const { return QDir(path_).filePath(QStringLiteral(".test-filler")); }

    QString path_;
    bool mounted_ = false;
};

enum class Rerun
{
    NotNeeded,   // this process may mount
    Done,        // the test ran again where it may; its result is this one's
    Unavailable, // no user namespace of its own either
};

// Mounting needs privileges. Without them, runs the current test again in a
// user and mount namespace of its own, where this user may mount a tmpfs.
inline Rerun RerunWithMountRights()
{
    if (::geteuid() == 0) return Rerun::NotNeeded;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QStringLiteral("unshare"),
        {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
         QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
         QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!child.waitForFinished(600000)) return Rerun::Unavailable;
    const QByteArray output = child.readAll();
    if (output.startsWith("unshare: ")) return Rerun::Unavailable;
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return Rerun::Done;
}

} // namespace keepora::test

// At the start of a test that mounts a SmallDisk.
#define KEEPORA_WITH_MOUNT_RIGHTS()                                                                \
    switch (keepora::test::RerunWithMountRights()) {                                               \
    case keepora::test::Rerun::NotNeeded:                                                          \
        break;                                                                                     \
    case keepora::test::Rerun::Done:                                                               \
        return;                                                                                    \
    case keepora::test::Rerun::Unavailable:                                                        \
        GTEST_SKIP() << "mounting a small file system needs root or a user namespace";             \
    }
