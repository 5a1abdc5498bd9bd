// One running program per working folder, with the real program on a
// private desktop: a second start brings the first forward and ends, a lock
// left by a killed program is taken over, and two folders run side by side.
// A start after a lock was left behind always ends in a window or a message,
// whatever the lock names and whether the folder can be written.
#include "tests/x11/app/keepora_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>
#include <csignal>
#include <gtest/gtest.h>

using namespace keepora::test;

namespace {

QByteArray WindowState(const XSession& x, const QString& window)
{
    return x
        .run(QStringLiteral("xprop"),
             {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
        .out;
}

QString ActiveWindow(const XSession& x)
{
    return QString::fromLatin1(
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).out.trimmed());
}

// The visible windows of process `pid` whose name matches `pattern`.
QString WindowOf(const XSession& x, qint64 pid, const QString& pattern)
{
    // xdotool matches any one of its conditions unless told "--all".
    return QString::fromLatin1(
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
               QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), pattern},
              3000)
            .out.trimmed()
            .split('\n')
            .value(0));
}

// How a start ended: with its main window, after messages (each answered),
// or by ending.
struct StartOutcome
{
    bool window = false;
    int messages = 0;
    QByteArray said; // the error output, where every message is echoed
    bool ended = false;
    int exitCode = -1;
};

StartOutcome FollowStart(XSession& x, QProcess* program)
{
    StartOutcome outcome;
    WaitUntil(
        [&] {
            // Read as it comes: nothing else runs this process's events.
            program->waitForReadyRead(20);
            outcome.said += program->readAllStandardError();
            if (program->state() == QProcess::NotRunning || program->waitForFinished(0)) {
                outcome.said += program->readAllStandardError();
                outcome.ended = true;
                outcome.exitCode = program->exitCode();
                return true;
            }
            if (!WindowOf(x, program->processId(), QStringLiteral("^Keepora 2.4.0$")).isEmpty()) {
                outcome.window = true;
                return true;
            }
            const QString box = WindowOf(x, program->processId(), QStringLiteral("^Keepora$"));
            if (!box.isEmpty()) {
                ++outcome.messages;
                x.run(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
                       QStringLiteral("key"), QStringLiteral("Return")});
                WaitUntil(
                    [&] {
                        return WindowOf(x, program->processId(), QStringLiteral("^Keepora$")) !=
                               box;
                    },
                    5000);
            }
            return false;
        },
        90000);
    // What was echoed before the window came may still be in the pipe.
    for (int read = 0; read < 10 && program->waitForReadyRead(50); ++read)
        outcome.said += program->readAllStandardError();
    return outcome;
}

// The lines a lock of this computer's names after its process id.
QByteArray LockTail()
{
    return "keepora\n" + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() +
           '\n' + QSysInfo::bootUniqueId() + '\n';
}

void WriteLock(const ProgramFolder& folder, qint64 pid)
{
    QFile lock(folder.settingsFolder() + QStringLiteral("/Keepora.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(QByteArray::number(pid) + '\n' + LockTail());
}

// Kills `program` as a crash would, if it still runs: the id of a process
// that ended is 0, which would name the whole process group.
void KillIfRunning(QProcess* program)
{
    if (program->state() == QProcess::NotRunning || program->processId() <= 0) return;
    ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
    program->waitForFinished(5000);
}

// A history in `folder` and the lock its program left when it was killed.
void KilledWithHistory(XSession& x, const ProgramFolder& folder, const QByteArray& copied)
{
    QProcess* program = StartKeepora(x, folder, {});
    ASSERT_NE(program, nullptr) << "Keepora did not start";
    CopyWithXclip(x, copied);
    ASSERT_EQ(WaitForItems(x, folder, 1).size(), 1);
    KillIfRunning(program);
    ASSERT_EQ(program->state(), QProcess::NotRunning);
    ASSERT_TRUE(QFileInfo::exists(folder.settingsFolder() + QStringLiteral("/Keepora.lock")));
}

// A file system of its own at `path`, as small as asked; unmounted at the end.
class SmallDisk
{
public:
    SmallDisk(const QString& path, const QString& size) : path_(path)
    {
        QDir().mkpath(path);
        mounted_ =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path}) == 0;
    }
    ~SmallDisk()
    {
        // Lazily: the programs that use it end with the desktop, afterwards.
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path_});
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() const
    {
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("remount,ro"), path_}) == 0;
    }
    // Writes a file until nothing more fits.
    bool fill() const
    {
        QFile filler(path_ + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(64 * 1024, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last block may have fitted in part: full once not a byte more does.
        return filler.write("f", 1) != 1;
    }

private:
    QString path_;
    bool mounted_ = false;
};

int RowsWithContent(const QJsonArray& rows, const QString& text)
{
    int count = 0;
    for (const QJsonValue& row : rows)
        // A text item ends each line with CR LF.
        count += row.toObject().value(QStringLiteral("TheContent")).toString() ==
                 text + QStringLiteral("\r\n");
    return count;
}

} // namespace

TEST(SingleInstance, SecondStartRaisesTheFirstAndEndsAStaleLockIsTakenOverOtherFoldersRunBeside)
{
    XSession x;
    ASSERT_TRUE(x.isReady()) << "no private X display";
    ProgramFolder folder;
    QString window;
    QProcess* first = StartKeepora(x, folder, {}, &window);
    ASSERT_NE(first, nullptr) << "Keepora did not start";
    CopyWithXclip(x, "before the second start");
    ASSERT_EQ(
        RowsWithContent(WaitForItems(x, folder, 1), QStringLiteral("before the second start")), 1);

    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(
        WaitUntil([&] { return WindowState(x, window).contains("_NET_WM_STATE_HIDDEN"); }, 5000));

    // The second start: the same program folder, so the same working folder.
    QElapsedTimer took;
    took.start();
    QProcess* second = x.start(folder.program(), {}, folder.path());
    ASSERT_TRUE(second->waitForFinished(20000)) << "the second start kept running";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().constData();
    std::fprintf(stderr, "second start ended after %lld ms\n",
                 static_cast<long long>(took.elapsed()));
    EXPECT_TRUE(
        WaitUntil([&] { return !WindowState(x, window).contains("_NET_WM_STATE_HIDDEN"); }, 5000))
        << "the first window stayed minimized";
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow(x) == window; }, 5000))
        << "active " << ActiveWindow(x).toStdString() << ", first " << window.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    // Only the first captures: a new copy is one row used once.
    CopyWithXclip(x, "after the second start");
    QJsonArray rows = WaitForItems(x, folder, 2);
    EXPECT_EQ(RowsWithContent(rows, QStringLiteral("after the second start")), 1);
    EXPECT_EQ(rows.size(), 2);
    for (const QJsonValue& row : rows)
        EXPECT_EQ(row.toObject().value(QStringLiteral("TimesUsed")).toInt(), 1);

    // A program that crashed leaves its lock behind; the next start takes it.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    first->waitForFinished(5000);
    ASSERT_TRUE(QFileInfo::exists(folder.settingsFolder() + QStringLiteral("/Keepora.lock")));
    QProcess* third = StartKeepora(x, folder, {});
    ASSERT_NE(third, nullptr) << "a stale lock kept Keepora from starting";
    EXPECT_EQ(Items(x, folder).size(), 2);

    // Another working folder runs beside it, and each keeps its own copies.
    ProgramFolder other;
    QProcess* beside = StartKeepora(x, other, {});
    ASSERT_NE(beside, nullptr) << "a program on another folder did not start";
    // The window found may be the first program's: wait for this one's own.
    // xdotool matches any one of its conditions unless told "--all".
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !x.run(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--all"),
                           QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(beside->processId()), QStringLiteral("--name"),
                           QStringLiteral("^Keepora 2.4.0$")},
                          3000)
                        .out.trimmed()
                        .isEmpty();
        },
        60000))
        << "the program on another folder showed no window";
    // Copied as soon as its window shows: both programs keep it.
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_EQ(beside->state(), QProcess::Running);
    CopyWithXclip(x, "seen by both");
    // A program that has just started may take a while on a busy machine.
    EXPECT_EQ(RowsWithContent(WaitForItems(x, folder, 3, 30000), QStringLiteral("seen by both")),
              1);
    EXPECT_EQ(RowsWithContent(WaitForItems(x, other, 1, 30000), QStringLiteral("seen by both")), 1)
        << beside->readAllStandardError().right(3000).constData();
}

// A lock naming this very process (its id taken again after a restart of the
// computer), or a Keepora that runs another folder: neither holds the folder,
// so the start takes the lock over and shows its window without a word.
TEST(SingleInstance, ALockNamingTheProgramItselfOrAKeeporaOnAnotherFolderIsTakenOver)
{
    XSession x;
    ASSERT_TRUE(x.isReady()) << "no private X display";
    ProgramFolder folder;
    KilledWithHistory(x, folder, "kept before the kill");

    // The lock names the process id the next start gets: the shell writes
    // its own id and then becomes the program.
    const QString lock = folder.settingsFolder() + QStringLiteral("/Keepora.lock");
    QFile tail(folder.path() + QStringLiteral("/lock-tail"));
    ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
    tail.write(LockTail());
    tail.close();
    QProcess* itself =
        x.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("echo $$ > \"$1\" && cat \"$2\" >> \"$1\" && exec \"$3\""),
                 QStringLiteral("sh"), lock, tail.fileName(), folder.program()},
                folder.path());
    StartOutcome outcome = FollowStart(x, itself);
    ASSERT_TRUE(outcome.window) << "exit code " << outcome.exitCode << ": "
                                << outcome.said.constData();
    EXPECT_EQ(outcome.messages, 0) << outcome.said.constData();
    CopyWithXclip(x, "kept after its own id");
    EXPECT_EQ(RowsWithContent(WaitForItems(x, folder, 2), QStringLiteral("kept after its own id")),
              1);
    KillIfRunning(itself);
    ASSERT_EQ(itself->state(), QProcess::NotRunning);

    // Now the lock names a Keepora that runs another folder.
    ProgramFolder other;
    QProcess* beside = StartKeepora(x, other, {});
    ASSERT_NE(beside, nullptr) << "Keepora did not start on the other folder";
    WriteLock(folder, beside->processId());
    QProcess* again = x.start(folder.program(), {}, folder.path());
    outcome = FollowStart(x, again);
    ASSERT_TRUE(outcome.window) << "exit code " << outcome.exitCode << ": "
                                << outcome.said.constData();
    EXPECT_EQ(outcome.messages, 0) << outcome.said.constData();
    EXPECT_EQ(beside->state(), QProcess::Running);
    CopyWithXclip(x, "kept by both");
    EXPECT_EQ(RowsWithContent(WaitForItems(x, folder, 3, 30000), QStringLiteral("kept by both")),
              1);
    EXPECT_EQ(RowsWithContent(WaitForItems(x, other, 1, 30000), QStringLiteral("kept by both")), 1);
}

// A lock left behind in a folder that cannot be written any more (its file
// system read-only, or full): the start says so and goes on with what the
// folder holds.
TEST(SingleInstance, ALockLeftInAFolderThatCannotBeWrittenEndsInAMessageAndTheWindow)
{
    XSession x;
    ASSERT_TRUE(x.isReady()) << "no private X display";
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        ProgramFolder folder;
        const SmallDisk disk(folder.dataFolder(), QStringLiteral("8m"));
        if (!disk.mounted()) GTEST_SKIP() << "a file system of its own needs mount (root)";
        KilledWithHistory(x, folder, "kept before the kill");
        ASSERT_TRUE(readOnly ? disk.makeReadOnly() : disk.fill());

        QProcess* program = x.start(folder.program(), {}, folder.path());
        const StartOutcome outcome = FollowStart(x, program);
        EXPECT_TRUE(outcome.window)
            << "exit code " << outcome.exitCode << ": " << outcome.said.constData();
        EXPECT_GE(outcome.messages, 1);
        EXPECT_TRUE(outcome.said.contains("Keepora cannot write in its data folder"))
            << outcome.said.constData();
        EXPECT_EQ(RowsWithContent(Items(x, folder), QStringLiteral("kept before the kill")), 1);
        KillIfRunning(program);
    }
}
