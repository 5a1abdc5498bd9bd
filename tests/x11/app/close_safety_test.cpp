// The end of the session (SIGTERM) while the real program waits in a box of
// its own or for its capture sound: it ends at once and keeps every item.
#include "tests/test_files.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/sound_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUrl>
#include <gtest/gtest.h>

using namespace keepora::test;

namespace {

// A message box or question of the program: captioned with its bare name.
const QString kBox = QStringLiteral("^Keepora$");

// GoogleTest builds a new fixture for each test, so every test has its own X display, program
// folder and source folder, and no item list carries over.
class CloseSafety : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(x.isReady()) << "no private X display"; }

    void startKeepora(const QStringList& settings)
    {
        program = StartKeepora(x, folder, settings);
        ASSERT_NE(program, nullptr) << "Keepora did not start";
    }

    // The tests call this after the program has exited, so it shows what was really saved and not
    // what the program still held in memory.
    QStringList captions()
    {
        QStringList result;
        for (const QJsonValue& item : Items(x, folder))
            result << item.toObject().value(QStringLiteral("Caption")).toString();
        return result;
    }

    // SIGTERM, as a logout sends it: the program must be gone soon after,
    // whatever it was waiting for.
    void endSessionAndExpectExit()
    {
        // On Unix, QProcess::terminate() sends SIGTERM.
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(5000)) << "still running 5 s after SIGTERM";
        // A process killed by the signal's default action would be reported as CrashExit, so
        // NormalExit shows that the program handled SIGTERM and left by itself. The exit code
        // means something only in that case.
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
    }

    XSession x;
    ProgramFolder folder;
    QTemporaryDir sources;
    QProcess* program = nullptr;
};

} // namespace

TEST_F(CloseSafety, UnreadableItemListIsToldOnScreenAndASessionEndThenCloses)
{
    // The array starts with indeterminate bytes; the loop sets all 3000 of them to random values
    // from 0 to 255.
    QByteArray garbage(3000, Qt::Uninitialized);
    for (auto& b : garbage)
        b = char(QRandomGenerator::global()->bounded(256));
    // The garbage has to be in place before the program starts, since it is the item list the
    // program finds at startup.
    WriteFileBytes(folder.settingsFolder() + QStringLiteral("/ClipboardContainer.stm"), garbage);
    program = x.start(folder.program(), {}, folder.path());

    const QString box = x.waitForWindow(kBox);
    ASSERT_FALSE(box.isEmpty()) << "no message on screen";
    // The condition turns true when the box is gone, so a passing run waits the full second and
    // gets false.
    EXPECT_FALSE(WaitUntil([&] { return x.waitForWindow(kBox, 0).isEmpty(); }, 1000))
        << "the message went away by itself";
    endSessionAndExpectExit();

    // The part of the name after "unreadable-" is left open. Exactly one such file must exist and
    // match the garbage byte for byte, so the unreadable list is set aside whole.
    const QStringList aside =
        QDir(folder.settingsFolder())
            .entryList({QStringLiteral("ClipboardContainer.stm.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadFileBytes(folder.settingsFolder() + QLatin1Char('/') + aside.first()), garbage);
}

TEST_F(CloseSafety, SessionEndDuringTheSizeQuestionKeepsEveryEarlierItem)
{
    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("WarnLimit=1")});
    // This item must be saved before the large file is copied; otherwise the check at the end
    // would have no earlier item to find.
    CopyWithXclip(x, "copied before");
    ASSERT_EQ(WaitForItems(x, folder, 1).size(), 1);

    const QString big = sources.filePath(QStringLiteral("big.bin"));
    WriteFileBytes(big, QByteArray(2 * 1024 * 1024, 'b'));
    CopyWithXclip(x, QUrl::fromLocalFile(big).toEncoded() + "\r\n",
                  QStringLiteral("text/uri-list"));
    // Only an open box proves that the signal arrives during the question and not in an idle
    // program.
    ASSERT_FALSE(x.waitForWindow(kBox).isEmpty()) << "the size question did not open";
    endSessionAndExpectExit();

    // The file still in question leaves no trace: it is neither in the list nor copied into the
    // data folder.
    EXPECT_EQ(captions(), QStringList{QStringLiteral("copied before")});
    EXPECT_FALSE(QFileInfo::exists(folder.dataFolder() + QStringLiteral("/big.bin")));
}

TEST_F(CloseSafety, SessionEndWhileTheCaptureSoundPlaysKeepsTheNewItem)
{
    // The null sink plays without sound hardware, -n skips the default startup script, the idle
    // time of -1 keeps the server up without clients, and without daemonizing it stays a child
    // process of the test.
    x.start(QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--load=module-null-sink sink_name=null"),
             QStringLiteral("--load=module-native-protocol-unix"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--daemonize=no")});
    ASSERT_TRUE(WaitUntil(
        [&] {
            return x.run(QStringLiteral("pactl"), {QStringLiteral("info")}, 3000).exitCode == 0;
        },
        10000))
        << "pulseaudio did not come up";
    QDir().mkpath(folder.settingsFolder());
    ASSERT_TRUE(WriteTone(folder.settingsFolder() + QStringLiteral("/long.wav"), 8000));
    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("PlaySound=1"),
                  QStringLiteral("SoundFile=long.wav")});

    CopyWithXclip(x, "copied while the sound plays");
    // The sound plays once the row is in the table; it is on disk only when
    // the cycle ends, after the sound.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // pactl prints one line per playing stream, so empty output means that nothing plays
            // yet.
            return x.run(QStringLiteral("pactl"),
                         {QStringLiteral("list"), QStringLiteral("short"),
                          QStringLiteral("sink-inputs")},
                         3000)
                       .out.trimmed()
                       .size() > 0;
        },
        10000))
        << "the capture sound never started";
    endSessionAndExpectExit();

    EXPECT_EQ(captions(), QStringList{QStringLiteral("copied while the sound plays")});
}

TEST_F(CloseSafety, SessionEndOnAnUnwritableDataFolderDoesNotWaitForTheFailureBox)
{
    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("ConfirmExit=0")});
    CopyWithXclip(x, "kept before the folder froze");
    // The item has to be on disk before the folder is made immutable, because nothing can be
    // replaced there afterwards.
    ASSERT_EQ(WaitForItems(x, folder, 1).size(), 1);
    // Even root cannot create the settings file's replacement in there.
    if (x.run(QStringLiteral("chattr"), {QStringLiteral("+i"), folder.settingsFolder()}).exitCode !=
        0)
        GTEST_SKIP() << "chattr +i does not work here";
    // The guard also runs when an assertion leaves the test early. As a local it runs before the
    // fixture's members are destroyed, so x can still run chattr and the folder can be deleted
    // again.
    const auto thaw = qScopeGuard([&] {
        x.run(QStringLiteral("chattr"), {QStringLiteral("-i"), folder.settingsFolder()});
    });

    endSessionAndExpectExit();
    EXPECT_TRUE(program->readAllStandardError().contains("message:")); // told, not shown
    // The folder is still immutable here, which blocks changes but not reading.
    EXPECT_EQ(captions(), QStringList{QStringLiteral("kept before the folder froze")});
}
