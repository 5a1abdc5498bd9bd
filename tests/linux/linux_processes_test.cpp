// The process checks a left lock is judged by, against real processes.
#include "platform/linux/linux_processes.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace keepora::test {
namespace {

TEST(LinuxProcesses, WhetherAProcessRunsAndHoldsAFileOpen)
{
    QTemporaryDir dir;
    const QString held = dir.filePath(QStringLiteral("held"));
    const QString other = dir.filePath(QStringLiteral("other"));
    for (const QString& path : {held, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The same file under a second name is still the file held.
    ASSERT_EQ(::link(QFile::encodeName(held).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("alias"))).constData()),
              0);
    LinuxProcesses processes;

    QProcess holder;
    // The script's $0 is the argument after it, the held path, which the shell opens on descriptor
    // 3. "ready" is printed only after that open, so the wait below cannot pass too early. exec
    // turns the shell into cat under the same pid with descriptor 3 still open, and cat then
    // blocks on its input.
    holder.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo ready; exec cat"), held});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    const qint64 pid = holder.processId();
    EXPECT_TRUE(processes.IsRunning(pid));
    EXPECT_EQ(processes.HasFileOpen(pid, held), std::optional<bool>(true));
    // A hard link shares the inode, so comparing path names alone would fail here.
    EXPECT_EQ(processes.HasFileOpen(pid, dir.filePath(QStringLiteral("alias"))),
              std::optional<bool>(true));
    EXPECT_EQ(processes.HasFileOpen(pid, other), std::optional<bool>(false));
    // A path that does not exist gives a definite false, not an empty optional.
    EXPECT_EQ(processes.HasFileOpen(pid, dir.filePath(QStringLiteral("missing"))),
              std::optional<bool>(false));

    QFile mine(other);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(processes.HasFileOpen(QCoreApplication::applicationPid(), other),
              std::optional<bool>(true));

    // End of input makes cat exit, and waitForFinished reaps it, so no zombie keeps the pid in
    // use.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_FALSE(processes.IsRunning(pid));
    EXPECT_EQ(processes.HasFileOpen(pid, held), std::optional<bool>(false));
    // kill() takes 0 and -1 as groups of processes, so neither may count as a running one.
    EXPECT_FALSE(processes.IsRunning(0));
    EXPECT_FALSE(processes.IsRunning(-1));
}

} // namespace
} // namespace keepora::test
