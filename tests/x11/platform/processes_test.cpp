// The process list against real processes of this machine.
#include "platform/linux/linux_processes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

// Compares what LinuxProcesses reports with processes the tests know: the test program itself and
// sleep children they start. Running keeps a child alive for a scope, and Find picks an entry out
// of a list by id, giving nullopt if there is none. The tests look names up both in the list and
// by single id, as file names and as full paths, and expect an empty name once a process is gone.
std::optional<ProcessEntry> Find(const QList<ProcessEntry>& list, qint64 id)
{
    for (const ProcessEntry& entry : list)
        if (entry.id == id) return entry;
    return std::nullopt;
}

// Runs `program` until the end of the scope.
struct Running
{
    explicit Running(const QString& program)
    {
        // The argument is sleep's duration in seconds, long enough to outlast the checks.
        process.start(program, {QStringLiteral("30")});
        process.waitForStarted(5000);
    }
    ~Running()
    {
        process.kill();
        // Waiting also reaps the child, so no ended process lingers in the list.
        process.waitForFinished(3000);
    }
    QProcess process;
};

} // namespace

TEST(LinuxProcesses, ListsEveryProcessInIdOrderByItsExecutable)
{
    const LinuxProcesses processes;
    const Running sleep(QStringLiteral("sleep"));
    const qint64 sleepId = sleep.process.processId();
    const QString sleepPath = QFileInfo(QStringLiteral("/usr/bin/sleep")).canonicalFilePath();
    const qint64 self = QCoreApplication::applicationPid();
    const QString selfPath = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();

    struct Case
    {
        bool fullPaths;
        QString self;
        QString sleep;
    };
    for (const Case& c : {Case{false, QFileInfo(selfPath).fileName(), QStringLiteral("sleep")},
                          Case{true, selfPath, sleepPath}}) {
        SCOPED_TRACE(c.fullPaths ? "full paths" : "file names");
        QList<ProcessEntry> list;
        ASSERT_TRUE(processes.GetProcessList(list, c.fullPaths));
        ASSERT_GT(list.size(), 2);
        // Strictly rising ids also rule out duplicates: 5, 7, 7 fails at 7 < 7.
        for (qsizetype i = 1; i < list.size(); ++i)
            ASSERT_LT(list[i - 1].id, list[i].id);
        EXPECT_GT(list.front().id, 0);
        // Asserted first because the next line dereferences the result.
        ASSERT_TRUE(Find(list, self));
        EXPECT_EQ(Find(list, self)->name, c.self);
        ASSERT_TRUE(Find(list, sleepId));
        EXPECT_EQ(Find(list, sleepId)->name, c.sleep);
        EXPECT_EQ(processes.ProcessImageName(sleepId, c.fullPaths), c.sleep);
    }
}

TEST(LinuxProcesses, ExitedProcessHasNoName)
{
    const LinuxProcesses processes;
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 goneId = gone.processId();
    // Shows that the name was readable under this id, so the empty names below come from the exit.
    ASSERT_FALSE(processes.ProcessImageName(goneId, true).isEmpty());
    gone.kill();
    // Until it is reaped, a killed child keeps its id in /proc.
    gone.waitForFinished(3000);
    EXPECT_TRUE(processes.ProcessImageName(goneId, true).isEmpty());
    EXPECT_TRUE(processes.ProcessImageName(goneId, false).isEmpty());
    QList<ProcessEntry> list;
    ASSERT_TRUE(processes.GetProcessList(list, false));
    EXPECT_FALSE(Find(list, goneId));
    EXPECT_TRUE(processes.ProcessImageName(0, false).isEmpty());
    EXPECT_TRUE(processes.ProcessImageName(-1, false).isEmpty());
}

TEST(LinuxProcesses, ProgramDeletedWhileRunningKeepsItsName)
{
    // Package updates replace executables under running programs; the kernel
    // then marks the name, which must not become part of it.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("kurz-lebig"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    // Started before the file is removed, and declared after dir so that the process ends before
    // the directory is cleaned up.
    const Running running(copy);
    ASSERT_TRUE(QFile::remove(copy));
    const LinuxProcesses processes;
    // Linux shows the link as the path followed by " (deleted)"; the expected name is the path
    // alone.
    EXPECT_EQ(processes.ProcessImageName(running.process.processId(), true), copy);
    EXPECT_EQ(processes.ProcessImageName(running.process.processId(), false),
              QStringLiteral("kurz-lebig"));
}
