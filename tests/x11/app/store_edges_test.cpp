// The real program at the edges of its store: a journal it cannot read, its
// data folder deleted while it runs, and a disk that fills up. Nothing the
// program held is lost, and the user hears of each.
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/item_table.h"
#include "settings/settings_file.h"
#include "tests/small_disk.h"
#include "tests/test_files.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace keepora;
using namespace keepora::test;

namespace {

const QString kMainWindow = QStringLiteral("^Keepora 2.4.0$");
// A message box or question of the program: captioned with its bare name.
const QString kBox = QStringLiteral("^Keepora$");

// A copy larger than a page: the last page of the journal may still have
// room for a small one on a full disk.
QString LargeCopy(const QString& name)
{
    return (name + QLatin1Char(' ')).repeated(6000 / (name.size() + 1)) + name;
}

QStringList Contents(const QJsonArray& rows)
{
    QStringList contents;
    for (const QJsonValue& row : rows)
        contents << row.toObject().value(QStringLiteral("TheContent")).toString().trimmed();
    return contents;
}

// A history made as the program makes it: a container, then one journal
// record for each later copy.
void WriteHistory(const ProgramFolder& folder, const QStringList& inContainer,
                  const QStringList& journalled)
{
    QDir().mkpath(folder.settingsFolder());
    ASSERT_TRUE(
        WriteScrambledText({QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")},
                           folder.settingsFolder() + QStringLiteral("/OrvantoSettings.stm")));
    ItemTable table;
    auto add = [&](const QString& text) {
        ItemRow row;
        row.Caption = text;
        row.TheContent = text;
        row.ApplicationName = QStringLiteral("xclip");
        row.LastUsed = QDateTime::currentDateTimeUtc().addSecs(table.recordCount() - 1000);
        table.append(row);
    };
    for (const QString& text : inContainer)
        add(text);
    ASSERT_TRUE(SaveItemTable(table, folder.settingsFolder()));
    for (const QString& text : journalled) {
        add(text);
        ASSERT_TRUE(SaveItemTable(table, folder.settingsFolder()));
    }
}

QStringList KeptJournals(const ProgramFolder& folder)
{
    return QDir(folder.settingsFolder())
        .entryList({QStringLiteral("ClipboardContainer.stm.journal.unreadable-*")}, QDir::Files);
}

// The standard error the program has written so far, gathered across calls.
class ErrorOutput
{
public:
    explicit ErrorOutput(QProcess* program) : program_(program) {}
    bool waitFor(const QByteArray& text, int timeoutMs = 20000)
    {
        return WaitUntil(
            [&] {
                program_->waitForReadyRead(50);
                said_ += program_->readAllStandardError();
                return said_.contains(text);
            },
            timeoutMs);
    }
    const QByteArray& said() const { return said_; }

private:
    QProcess* program_;
    QByteArray said_;
};

// The status line's text, as a screen reader reads it.
bool StatusSays(const XSession& x, qint64 pid, const QString& text)
{
    for (const QJsonValue& value : AccessibleView(x, pid)) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("name")).toString().contains(text) ||
            object.value(QStringLiteral("text")).toString().contains(text))
            return true;
    }
    return false;
}

class DataFolderSafetyEdges : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(x.isReady()) << "no private X display"; }

    // Starts the program as a user who cannot read what others' rights
    // keep from them: root, as the tests run, reads everything otherwise.
    QProcess* startAsUser(const ProgramFolder& folder)
    {
        if (::geteuid() != 0) return x.start(folder.program(), {}, folder.path());
        return x.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
                        folder.program()},
                       folder.path());
    }

    // Answers the box that says `expected` and waits for the main window.
    bool pastMessage(QProcess* program, ErrorOutput& said, const QByteArray& expected)
    {
        const QString box = x.waitForWindow(kBox, 60000);
        if (!said.waitFor(expected)) {
            ADD_FAILURE() << "not told \"" << expected.constData()
                          << "\": " << said.said().constData();
            return false;
        }
        if (box.isEmpty()) {
            ADD_FAILURE() << "no message on screen";
            return false;
        }
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
               QStringLiteral("key"), QStringLiteral("Return")});
        return !x.waitForWindow(kMainWindow, 60000).isEmpty() &&
               program->state() == QProcess::Running;
    }

    void endSession(QProcess* program)
    {
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(10000)) << "still running 10 s after SIGTERM";
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
    }

    XSession x;
};

} // namespace

// A journal left unreadable (by a crash, another user's rights) is told,
// kept with its container, never written over, and its changes come back at
// the first start that can read it.
TEST_F(DataFolderSafetyEdges, AnUnreadableJournalSurvivesStartsUntilItCanBeRead)
{
    ProgramFolder folder;
    QStringList journalled;
    for (int i = 1; i <= 19; ++i)
        journalled << QStringLiteral("journalled copy %1").arg(i);
    const QStringList inContainer{QStringLiteral("in the container 1"),
                                  QStringLiteral("in the container 2")};
    WriteHistory(folder, inContainer, journalled);
    const QString journal = JournalPath(folder.settingsFolder());
    const QByteArray journalBytes = ReadFileBytes(journal);
    // Another user's file, readable by nobody else.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 4242, 4242), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(journal).constData(), 0), 0);

    // First start: told, and it goes on from the container, keeping copies.
    {
        QProcess* program = startAsUser(folder);
        ErrorOutput said(program);
        ASSERT_TRUE(pastMessage(program, said, "could not be read"));
        EXPECT_EQ(Contents(Items(x, folder)), inContainer);
        CopyWithXclip(x, "copied while the journal could not be read");
        ASSERT_EQ(WaitForItems(x, folder, 3).size(), 3);
        ASSERT_EQ(KeptJournals(folder).size(), 2); // the journal and its container
        QStringList names = KeptJournals(folder);
        names.removeIf([](const QString& name) { return name.endsWith(".container"); });
        const QString kept = folder.settingsFolder() + QLatin1Char('/') + names.value(0);
        EXPECT_EQ(QFileInfo(kept).size(), journalBytes.size());
        if (::geteuid() == 0) {
            EXPECT_EQ(ReadFileBytes(kept), journalBytes);
        }
        EXPECT_EQ(
            Inspect(x, folder.dataFolder()).value(QStringLiteral("keptChanges")).toArray().size(),
            1);
        endSession(program);
    }
    // Second start, still unreadable: told again, nothing written over.
    {
        QProcess* program = startAsUser(folder);
        ErrorOutput said(program);
        ASSERT_TRUE(pastMessage(program, said, "still cannot be read"));
        EXPECT_EQ(Items(x, folder).size(), 3);
        endSession(program);
    }
    ASSERT_EQ(KeptJournals(folder).size(), 2);
    for (const QString& name : KeptJournals(folder)) {
        const QByteArray path =
            QFile::encodeName(folder.settingsFolder() + QLatin1Char('/') + name);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.constData(), 0, 0), 0);
        }
        ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    }

    // Readable again: every item is back, and the kept files are gone.
    QProcess* program = StartKeepora(x, folder, {});
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Contents(Items(x, folder)),
              inContainer +
                  QStringList{QStringLiteral("copied while the journal could not be "
                                             "read")} +
                  journalled);
    EXPECT_TRUE(KeptJournals(folder).isEmpty());
    endSession(program);
    EXPECT_EQ(Items(x, folder).size(), 22);
}

// The data folder deleted under the running program: it notices at once,
// writes everything it holds anew and says so; copies go on being kept.
TEST_F(DataFolderSafetyEdges, ADataFolderDeletedWhileRunningIsWrittenAnew)
{
    ProgramFolder folder;
    QProcess* program = StartKeepora(x, folder, {});
    ASSERT_NE(program, nullptr);
    ErrorOutput said(program);
    const QStringList copies{QStringLiteral("first copy"), QStringLiteral("second copy"),
                             QStringLiteral("third copy")};
    for (int i = 0; i < copies.size(); ++i) {
        CopyWithXclip(x, copies[i].toUtf8());
        ASSERT_EQ(WaitForItems(x, folder, i + 1).size(), i + 1);
    }

    ASSERT_TRUE(QDir(folder.dataFolder()).removeRecursively());
    // No copy follows: the program finds out by itself.
    EXPECT_TRUE(WaitUntil([&] { return Contents(Items(x, folder)) == copies; }, 20000))
        << said.said().constData();
    EXPECT_TRUE(said.waitFor("notice: The files of Keepora's item list were deleted while it "
                             "ran. Keepora wrote its 3 items anew."))
        << said.said().constData();
    EXPECT_FALSE(x.waitForWindow(kBox, 10000).isEmpty()) << "no message on screen";
    EXPECT_EQ(Inspect(x, folder.dataFolder()).value(QStringLiteral("settingsState")).toString(),
              QStringLiteral("ok"));

    CopyWithXclip(x, "copied afterwards");
    EXPECT_EQ(WaitForItems(x, folder, 4).size(), 4);
    endSession(program);
    EXPECT_EQ(Contents(Items(x, folder)),
              copies + QStringList{QStringLiteral("copied afterwards")});
}

// A full disk: copies leave the window answering, Exit asks before dropping
// what found no room, room again saves it, and a session end while Exit asks
// keeps the rest beside the data folder for the next start.
TEST_F(DataFolderSafetyEdges, AFullDiskAsksAtExitAndLosesNothing)
{
    KEEPORA_WITH_MOUNT_RIGHTS();
    ASSERT_TRUE(StartAccessibility(x));
    ProgramFolder folder;
    SmallDisk disk(folder.dataFolder(), QStringLiteral("2m"));
    if (!disk.isMounted()) GTEST_SKIP() << "the small file system could not be mounted";
    QString window;
    QProcess* program = StartKeepora(
        x, folder, {QStringLiteral("[General Settings]"), QStringLiteral("ConfirmExit=0")},
        &window);
    ASSERT_NE(program, nullptr);
    const qint64 pid = program->processId();
    ErrorOutput said(program);
    CopyWithXclip(x, "saved before");
    ASSERT_EQ(WaitForItems(x, folder, 1).size(), 1);

    disk.fill();
    {
        AccessibleLatencyProbe probe(x, pid, 4.0);
        ASSERT_TRUE(probe.waitUntilAsking(20000));
        for (int i = 1; i <= 3; ++i) {
            CopyWithXclip(x, LargeCopy(QStringLiteral("no room %1").arg(i)).toUtf8());
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return StatusSays(x, pid, QStringLiteral("could not save %1 items").arg(i));
                },
                20000))
                << "copy " << i;
        }
        QList<double> took;
        for (const AccessibleLatencyProbe::Answer& answer : probe.answers(30000))
            took << answer.tookMs;
        ASSERT_GT(took.size(), 10) << "the window did not answer";
        std::sort(took.begin(), took.end());
        std::fprintf(stderr, "full disk: %lld answers, median %.1f ms, slowest %.1f ms\n",
                     static_cast<long long>(took.size()), took.at(took.size() / 2), took.last());
        // Each copy used to hold the window for over a second.
        EXPECT_LT(took.last(), 500.0);
    }
    EXPECT_TRUE(
        WaitUntil([&] { return StatusSays(x, pid, QStringLiteral("the disk is full")); }, 20000));
    EXPECT_EQ(Items(x, folder).size(), 1);

    // Exit asks; No keeps the program running.
    x.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    QString box = x.waitForWindow(kBox, 20000);
    ASSERT_FALSE(box.isEmpty()) << "Exit did not ask";
    EXPECT_TRUE(
        said.waitFor("question: 3 items could not be saved: the disk is full. Exit anyway?"));
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                      box, QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitUntil([&] { return x.waitForWindow(kBox, 0).isEmpty(); }, 10000));
    EXPECT_EQ(program->state(), QProcess::Running);

    // Room again: the waiting items reach the disk without another copy.
    disk.free();
    EXPECT_EQ(WaitForItems(x, folder, 4, 20000).size(), 4);

    // Full again; the session ends while Exit asks.
    disk.fill();
    CopyWithXclip(x, LargeCopy(QStringLiteral("no room at the end")).toUtf8());
    ASSERT_TRUE(WaitUntil(
        [&] { return StatusSays(x, pid, QStringLiteral("could not save 1 items")); }, 20000));
    x.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    ASSERT_FALSE(x.waitForWindow(kBox, 20000).isEmpty()) << "Exit did not ask";
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(5000)) << "still running 5 s after SIGTERM";
    EXPECT_EQ(program->exitCode(), 0);
    const QStringList kept =
        QDir(folder.path()).entryList({QStringLiteral("data.keepora-unsaved-*")}, QDir::Files);
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(Items(x, folder).size(), 4);

    // The next start, with room, has every item and the kept file is gone.
    disk.free();
    program = StartKeepora(x, folder, {});
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(
        Contents(Items(x, folder)),
        (QStringList{QStringLiteral("saved before"), LargeCopy(QStringLiteral("no room 1")),
                     LargeCopy(QStringLiteral("no room 2")), LargeCopy(QStringLiteral("no room 3")),
                     LargeCopy(QStringLiteral("no room at the end"))}));
    EXPECT_TRUE(QDir(folder.path())
                    .entryList({QStringLiteral("data.keepora-unsaved-*")}, QDir::Files)
                    .isEmpty());
    endSession(program);
}
