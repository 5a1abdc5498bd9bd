// The main window keeps the history whole when it is closed in the middle of
// a capture, when a start-up step fails, and when limits delete rows.
#include "platform/process.h"
#include "repository/retention_limits.h"
#include "tests/small_disk.h"
#include "tests/unit/app/main_window_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

using namespace keepora;
using keepora::test::MainWindowTest;

namespace {

class MainWindowSafetyTest : public MainWindowTest
{
protected:
    void endSession()
    {
        Q_EMIT session.queryEndSession();
        Q_EMIT session.endSession();
    }

    // Lets the close that a capture deferred run, as the event loop would.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The captions as stored, each cut to `length` characters.
    QStringList captionsOnDisk(qsizetype length = 40)
    {
        ItemTable onDisk;
        EXPECT_NE(LoadItemTable(onDisk, settingsFolder()).status, LoadStatus::MovedAside);
        QStringList captions;
        for (const ItemRow& row : onDisk.rows())
            captions << row.Caption.toString().left(length);
        return captions;
    }

    void copyText(const QString& text)
    {
        clipboard.clear();
        clipboard.textData = text;
        clipboard.emitChanged();
    }

    QString writeFile(const QString& name, qint64 bytes)
    {
        const QString path = QDir(source.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'k'));
        return path;
    }

    QStringList settingsLines(const QStringList& more)
    {
        return QStringList{QStringLiteral("[General]"), QStringLiteral("FAQAdded=1"),
                           QStringLiteral("[General Settings]")} +
               more;
    }

    QTemporaryDir source;
};

// Makes a file that even root cannot delete, for as long as it lives.
class UndeletableFile
{
public:
    explicit UndeletableFile(const QString& path) : path_(path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.close();
        ok_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    }
    ~UndeletableFile()
    {
        if (ok_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
    }
    bool ok() const { return ok_; }

private:
    QString path_;
    bool ok_ = false;
};

} // namespace

TEST_F(MainWindowSafetyTest, SessionEndDuringTheSizeQuestionKeepsEveryEarlierRow)
{
    writeSettings(settingsFolder(), settingsLines({QStringLiteral("WarnLimit=1")}));
    auto w = create();
    copyText(QStringLiteral("kept before"));
    const QString big = writeFile(QStringLiteral("big.bin"), 2 * 1024 * 1024);

    prompts.whileShown = [this] { endSession(); };
    clipboard.clear();
    clipboard.files = QStringList{big, writeFile(QStringLiteral("after.txt"), 10)};
    clipboard.emitChanged();
    settle();

    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(w->session().settings(), nullptr); // the close ran once the cycle was through
    EXPECT_EQ(captionsOnDisk(), QStringList{QStringLiteral("kept before")});
    // Nothing of the interrupted copy is left in the working folder.
    EXPECT_FALSE(QFileInfo::exists(programDir.path() + QStringLiteral("/data/big.bin")));
    EXPECT_FALSE(QFileInfo::exists(programDir.path() + QStringLiteral("/data/after.txt")));
}

// Exit with items a full disk had no room for asks first; a session end
// while it asks, after another copy, keeps them for the next start.
TEST_F(MainWindowSafetyTest, SessionEndDuringTheFullDiskQuestionKeepsTheItemsForTheNextStart)
{
    KEEPORA_WITH_MOUNT_RIGHTS();
    keepora::test::SmallDisk disk(programDir.path() + QStringLiteral("/data"),
                                  QStringLiteral("1m"));
    if (!disk.isMounted()) GTEST_SKIP() << "the small file system could not be mounted";
    // Larger than what the journal's last page may still hold.
    const auto large = [](const char* text) {
        return (QString::fromUtf8(text) + QLatin1Char(' ')).repeated(500);
    };
    writeSettings(settingsFolder(), settingsLines({QStringLiteral("ConfirmExit=0")}));
    auto w = create();
    copyText(QStringLiteral("saved before"));
    disk.fill();
    copyText(large("no room one"));
    copyText(large("no room two"));
    EXPECT_EQ(captionsOnDisk(), QStringList{QStringLiteral("saved before")});

    prompts.answers = {IPrompts::Answer::No};
    w->window().Exit1Click();
    ASSERT_EQ(
        prompts.questions,
        QStringList{QStringLiteral("2 items could not be saved: the disk is full. Exit anyway?")});
    EXPECT_NE(w->session().settings(), nullptr); // still running

    prompts.whileShown = [&] {
        copyText(large("copied during the question"));
        endSession();
    };
    w->window().Exit1Click();
    settle();
    EXPECT_EQ(prompts.questions.size(), 2);
    EXPECT_EQ(w->session().settings(), nullptr);
    const QStringList kept =
        QDir(programDir.path()).entryList({QStringLiteral("data.keepora-unsaved-*")}, QDir::Files);
    EXPECT_EQ(kept.size(), 1);

    // The next start, with room again, has every item.
    w.reset();
    disk.free();
    auto next = create();
    EXPECT_EQ(captionsOnDisk(11),
              (QStringList{QStringLiteral("saved befor"), QStringLiteral("no room one"),
                           QStringLiteral("no room two"), QStringLiteral("copied duri")}));
    EXPECT_TRUE(QDir(programDir.path())
                    .entryList({QStringLiteral("data.keepora-unsaved-*")}, QDir::Files)
                    .isEmpty());
}

TEST_F(MainWindowSafetyTest, SessionEndWhileTheCaptureSoundPlaysKeepsTheNewRow)
{
    writeSettings(settingsFolder(), settingsLines({QStringLiteral("PlaySound=1"),
                                                   QStringLiteral("SoundFile=ding.wav")}));
    QFile(settingsFolder() + QStringLiteral("ding.wav")).open(QIODevice::WriteOnly);
    auto w = create();
    copyText(QStringLiteral("first"));

    sound.whilePlaying = [this] { endSession(); };
    copyText(QStringLiteral("second"));
    EXPECT_GE(sound.stops, 1); // the wait was ended, not sat out
    settle();

    EXPECT_EQ(w->session().settings(), nullptr);
    EXPECT_EQ(captionsOnDisk(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // No change after the close reaches the table or the disk.
    copyText(QStringLiteral("after the close"));
    EXPECT_EQ(captionsOnDisk(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// A copy made while the capture sound plays is kept once that cycle is
// through, after its item; a session end during the sound drops it.
TEST_F(MainWindowSafetyTest, CopyDuringTheCaptureSoundWaitsForTheCycle)
{
    writeSettings(settingsFolder(), settingsLines({QStringLiteral("PlaySound=1"),
                                                   QStringLiteral("SoundFile=ding.wav")}));
    QFile(settingsFolder() + QStringLiteral("ding.wav")).open(QIODevice::WriteOnly);
    auto w = create();
    copyText(QStringLiteral("first"));
    for (const bool endSessionToo : {false, true}) {
        SCOPED_TRACE(endSessionToo ? "session ends" : "no end");
        const QString during = endSessionToo ? QStringLiteral("dropped") : QStringLiteral("during");
        sound.whilePlaying = [&] {
            copyText(during);
            if (endSessionToo) endSession();
        };
        copyText(endSessionToo ? QStringLiteral("last") : QStringLiteral("second"));
        settle();
    }
    EXPECT_EQ(w->session().settings(), nullptr);
    EXPECT_EQ(captionsOnDisk(), (QStringList{QStringLiteral("first"), QStringLiteral("second"),
                                             QStringLiteral("during"), QStringLiteral("last")}));
}

TEST_F(MainWindowSafetyTest, SessionEndDuringTheRetryPauseEndsTheCycleAtOnce)
{
    writeSettings(settingsFolder(), settingsLines({}));
    auto w = create();
    copyText(QStringLiteral("first"));

    clipboard.clear();
    clipboard.textData = QStringLiteral("unreadable");
    clipboard.failReads = 10;
    QTimer::singleShot(50, &w->window(), [this] { endSession(); });
    QElapsedTimer elapsed;
    elapsed.start();
    clipboard.emitChanged();
    settle();

    EXPECT_LT(elapsed.elapsed(), 450); // one pause cut short, no further attempt
    EXPECT_EQ(clipboard.failReads, 9);
    EXPECT_EQ(w->session().settings(), nullptr);
    EXPECT_EQ(captionsOnDisk(), QStringList{QStringLiteral("first")});
}

TEST_F(MainWindowSafetyTest, SessionEndDuringAStartupMessageClosesWithoutTouchingTheItems)
{
    QDir().mkpath(settingsFolder());
    {
        QFile bad(settingsFolder() + QStringLiteral("OrvantoSettings.stm"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        QByteArray noise(4000, Qt::Uninitialized);
        QRandomGenerator generator(42);
        for (auto& b : noise)
            b = char(generator.bounded(256));
        bad.write(noise);
    }
    {
        ItemTable table;
        ItemRow row;
        row.Caption = row.TheContent = QStringLiteral("stored item");
        table.append(row);
        ASSERT_TRUE(SaveItemTable(table, settingsFolder()));
    }
    prompts.whileShown = [this] { endSession(); };
    auto w = create();

    EXPECT_EQ(created, TfrmMain::CreateResult::Closed)
        << prompts.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->session().settings(), nullptr);
    EXPECT_EQ(captionsOnDisk(), QStringList{QStringLiteral("stored item")});
    EXPECT_TRUE(prompts.unattended); // nothing else waits for an answer
}

// The folder's lock cannot be made (here something else stands at its path):
// the start says so and goes on with the items, and an end of the session
// while it says so closes without touching them.
TEST_F(MainWindowSafetyTest, ALockThatCannotBeMadeIsToldAndTheStartGoesOn)
{
    for (const bool endSessionMeanwhile : {false, true}) {
        SCOPED_TRACE(endSessionMeanwhile ? "the session ends during the message" : "no end");
        writeSettings(settingsFolder(), settingsLines({}));
        ASSERT_TRUE(QDir().mkpath(settingsFolder() + QStringLiteral("Keepora.lock")));
        {
            ItemTable table;
            ItemRow row;
            row.Caption = row.TheContent = QStringLiteral("stored item");
            table.append(row);
            ASSERT_TRUE(SaveItemTable(table, settingsFolder()));
        }
        prompts.messages.clear();
        if (endSessionMeanwhile) prompts.whileShown = [this] { endSession(); };
        auto w = create();

        ASSERT_EQ(prompts.messages.size(), 1) << prompts.messages.join(u'\n').toStdString();
        EXPECT_TRUE(prompts.messages.first().startsWith(
            QStringLiteral("Keepora cannot make its lock file")));
        EXPECT_EQ(created, endSessionMeanwhile ? TfrmMain::CreateResult::Closed
                                               : TfrmMain::CreateResult::Running);
        if (!endSessionMeanwhile) {
            EXPECT_EQ(w->session().items().totalCount(), 1);
            w->window().Exit1Click();
        }
        EXPECT_EQ(captionsOnDisk(), QStringList{QStringLiteral("stored item")});
        w.reset();
        QDir(settingsFolder()).removeRecursively();
    }
}

TEST_F(MainWindowSafetyTest, SelfUpdateCopyNeverWritesTheSettingsOrTheItems)
{
    writeSettings(settingsFolder(), settingsLines({QStringLiteral("OrvantoActive=0")}));
    QFile settingsFile(settingsFolder() + QStringLiteral("OrvantoSettings.stm"));
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray before = settingsFile.readAll();
    settingsFile.close();

    program = QDir(programDir.path()).filePath(QStringLiteral("acu"));
    auto w = create();
    ASSERT_EQ(created, TfrmMain::CreateResult::SelfUpdate);
    EXPECT_EQ(w->session().settings(), nullptr);
    w->window().Timer2Timer(); // nothing to hand over: it ends
    w->window().close();

    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(settingsFile.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(settingsFolder() + QStringLiteral("ClipboardContainer.stm")));
}

TEST_F(MainWindowSafetyTest, FailingStartupStepsAreReportedAndTheStartGoesOn)
{
    writeSettings(settingsFolder(), settingsLines({QStringLiteral("OlderThanDays=2")}));
    QDir().mkpath(settingsFolder() + QStringLiteral("Temp"));
    const UndeletableFile stuckTemp(settingsFolder() + QStringLiteral("Temp/stuck"));
    const UndeletableFile stuckContent(programDir.path() + QStringLiteral("/data/old.txt"));
    if (!stuckTemp.ok() || !stuckContent.ok()) GTEST_SKIP() << "chattr +i does not work here";
    {
        ItemTable table;
        ItemRow row;
        row.Caption = QStringLiteral("old.txt");
        row.TheContent = QStringLiteral("/somewhere/old.txt");
        row.ContentType = 1;
        row.LastUsed = clock.now().addDays(-10);
        table.append(row);
        ASSERT_TRUE(SaveItemTable(table, settingsFolder()));
    }
    auto w = create();

    EXPECT_EQ(created, TfrmMain::CreateResult::Running);
    EXPECT_EQ(prompts.messages.size(), 2) << prompts.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->session().items().totalCount(), 1); // its content could not go, so it stays
    copyText(QStringLiteral("still capturing"));
    EXPECT_EQ(w->session().items().totalCount(), 2);
}

TEST_F(MainWindowSafetyTest, ErrorsOfACycleAreReportedAndTheNextChangeIsHandled)
{
    // A process list that cannot be read fails every row, the help page's
    // included, which is made outside the retried part of the cycle.
    writeSettings(settingsFolder(), {QStringLiteral("[General Settings]")});
    processes.failure = QStringLiteral("the process list cannot be read");
    clipboard.ownerPid = 4242;
    QStringList reported;
    SetErrorReportHandler([&reported](const QString& what) { reported << what; });
    auto w = create();
    copyText(QStringLiteral("refused"));
    settle();
    SetErrorReportHandler({});

    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(w->session().items().totalCount(), 0);
    processes.failure.clear();
    copyText(QStringLiteral("kept"));
    EXPECT_EQ(w->session().items().totalCount(), 2); // the text and the help page
}

TEST_F(MainWindowSafetyTest, SizeLimitDeletesOnlyTheOldestRowsNeeded)
{
    writeSettings(settingsFolder(), settingsLines({}));
    auto w = create();
    // 32 items of 4 KB each, written once as the program would have.
    for (int i = 0; i < 32; ++i) {
        clock.advanceSeconds(60);
        copyText(QStringLiteral("item %1 ").arg(i, 2, 10, QLatin1Char('0')) +
                 QString(4096, QLatin1Char('a' + i % 26)));
    }
    ASSERT_EQ(w->session().items().totalCount(), 32);
    const Folders& folders = w->session().folders();
    const qint64 size =
        WorkingFolderSizeKB(w->session().items(), folders.workingFolder, folders.settingsFolder, 0);
    // Room for the next item means giving up a little more than one old one.
    w->session().settings()->setInt(keys::LimitKB, static_cast<int>(size - 6));

    clock.advanceSeconds(60);
    copyText(QStringLiteral("new"));

    QStringList expected;
    for (int i = 2; i < 32; ++i)
        expected << QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0'));
    expected << QStringLiteral("new");
    EXPECT_EQ(captionsOnDisk(7), expected);
}

TEST_F(MainWindowSafetyTest, ContentWithoutItsRowIsAdoptedAtStart)
{
    writeSettings(settingsFolder(), settingsLines({}));
    const QString working = programDir.path() + QStringLiteral("/data/");
    QDir().mkpath(working + QStringLiteral("photos"));
    QFile(working + QStringLiteral("report.txt")).open(QIODevice::WriteOnly);
    QFile(working + QStringLiteral("notes.md-File.zip")).open(QIODevice::WriteOnly);
    QFile(working + QStringLiteral("a\\b.txt")).open(QIODevice::WriteOnly);
    auto w = create();

    QStringList captions;
    for (const ItemRow& row : w->session().items().rows()) {
        captions << row.Caption;
        EXPECT_TRUE(row.TheContent.toString().startsWith(working))
            << row.TheContent.toString().toStdString();
        EXPECT_NE(row.ContentType, 0);
    }
    captions.sort();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("a\\b.txt"), QStringLiteral("notes.md"),
                                     QStringLiteral("photos"), QStringLiteral("report.txt")}));
    EXPECT_EQ(captionsOnDisk().size(), 4);

    // The adopted name is the item's again: a new copy of report.txt from
    // elsewhere is numbered beside it, not stored over it.
    clipboard.clear();
    clipboard.files = QStringList{writeFile(QStringLiteral("report.txt"), 5)};
    clipboard.emitChanged();
    EXPECT_TRUE(QFileInfo::exists(working + QStringLiteral("report1.txt")));
}

TEST_F(MainWindowSafetyTest, LongFileBatchSavesAsItGoes)
{
    writeSettings(settingsFolder(), settingsLines({QStringLiteral("WarnLimit=1")}));
    auto w = create();
    const QString first = writeFile(QStringLiteral("first.txt"), 10);
    const QString big1 = writeFile(QStringLiteral("big1.bin"), 2 * 1024 * 1024);
    const QString big2 = writeFile(QStringLiteral("big2.bin"), 2 * 1024 * 1024);
    QStringList seenDuringSecondQuestion;
    prompts.answers = {IPrompts::Answer::Yes, IPrompts::Answer::Yes};
    // The first question takes over a second to answer; by the second one
    // the rows before it must be on disk.
    prompts.whileShown = [&] {
        QThread::msleep(1100);
        prompts.whileShown = [&] { seenDuringSecondQuestion = captionsOnDisk(); };
    };
    clipboard.clear();
    clipboard.files = QStringList{first, big1, big2};
    clipboard.emitChanged();

    EXPECT_EQ(seenDuringSecondQuestion,
              (QStringList{QStringLiteral("first.txt"), QStringLiteral("big1.bin")}));
    EXPECT_EQ(captionsOnDisk(),
              (QStringList{QStringLiteral("first.txt"), QStringLiteral("big1.bin"),
                           QStringLiteral("big2.bin")}));
}

// The session ends while the user is told about a damaged key: the close
// waits for the start-up, the items and the sealed password stay as they
// were, and the damaged key stays kept aside.
TEST_F(MainWindowSafetyTest, SessionEndDuringTheDamagedKeyMessageKeepsItemsAndPassword)
{
    writeSettings(settingsFolder(),
                  {QStringLiteral("[General]"), QStringLiteral("FAQAdded=1"),
                   QStringLiteral("[Email]"), QStringLiteral("Pass=KPSEC1:c2VhbGVk")});
    {
        ItemTable table;
        ItemRow row;
        row.Caption = row.TheContent = QStringLiteral("stored item");
        table.append(row);
        ASSERT_TRUE(SaveItemTable(table, settingsFolder()));
    }
    const QString key = home.path() + QStringLiteral("/config/keepora/user-secret.key");
    QDir().mkpath(QFileInfo(key).path());
    {
        QFile damaged(key);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("cut short");
    }
    prompts.whileShown = [this] { endSession(); };
    auto w = create();

    EXPECT_EQ(created, TfrmMain::CreateResult::Closed)
        << prompts.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(
        prompts.messages.first().contains(QStringLiteral("Enter the stored password again")));
    EXPECT_EQ(w->session().settings(), nullptr);
    EXPECT_EQ(captionsOnDisk(), QStringList{QStringLiteral("stored item")});
    EXPECT_EQ(savedSettings(settingsFolder())
                  .readString(QStringLiteral("Email"), QStringLiteral("Pass"), QString()),
              QStringLiteral("KPSEC1:c2VhbGVk"));
    EXPECT_EQ(QDir(QFileInfo(key).path())
                  .entryList({QStringLiteral("user-secret.key.unreadable-*")})
                  .size(),
              1);
}
