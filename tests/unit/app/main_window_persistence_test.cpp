// How the main window keeps its items on disk: a capture adds to the journal
// without rewriting the container, a damaged journal is reported, and a
// second window on the same working folder leaves it to the first.
#include "app/single_instance.h"
#include "repository/container_journal.h"
#include "repository/journal_codec.h"
#include "tests/test_files.h"
#include "tests/unit/app/main_window_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace keepora;
using keepora::test::MainWindowTest;
using keepora::test::ReadFileBytes;
using keepora::test::WriteFileBytes;

namespace {

// Caption and content are the same text, so a test can recognise a row by either; the other fields
// keep their defaults.
ItemRow TextRow(const QString& text)
{
    ItemRow row;
    row.Caption = text;
    row.TheContent = text;
    return row;
}

// Runs the event loop in short turns until the condition holds or about five seconds have passed.
// The condition is tested first, so one that already holds returns true without handling any
// event.
bool WaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

// The container's bytes must stay the same through three captures and change hands only at the
// close, while the rows read from disk match the rows in memory after each capture.
TEST_F(MainWindowTest, CapturesGoToTheJournalAndCloseFoldsThemIn)
{
    ItemTable start;
    // Each text is at least 15 characters repeated 20 times, so 300 characters, and 500 rows make
    // over 150,000. Against that, the limit of 2000 bytes per capture below shows that only the
    // new row is written.
    for (int i = 0; i < 500; ++i)
        start.append(TextRow(QStringLiteral("earlier item %1 ").arg(i).repeated(20)));
    QDir().mkpath(settingsFolder());
    ASSERT_TRUE(CompactItemTable(start, settingsFolder()));
    writeSettings(settingsFolder(), {QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")});
    const QByteArray container = ReadFileBytes(ContainerPath(settingsFolder()));

    auto w = create();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    for (int i = 0; i < 3; ++i) {
        // A new QFileInfo is made for each reading because an existing one caches the size. A
        // journal that does not exist yet counts as 0 bytes.
        const qint64 before = QFileInfo(JournalPath(settingsFolder())).size();
        clipboard.textData = QStringLiteral("copied %1").arg(i);
        // Changing textData alone tells the program nothing; this signal starts the capture. No
        // events are processed before the checks, so the capture has to be finished and written
        // when the call returns.
        clipboard.emitChanged();
        // Durable when the cycle ends, in a few hundred bytes.
        const qint64 grew = QFileInfo(JournalPath(settingsFolder())).size() - before;
        EXPECT_GT(grew, 0);
        EXPECT_LT(grew, 2000);
        // A fresh table is filled from the folder while the program still runs, so the comparison
        // covers everything on disk and not just the newest row.
        ItemTable onDisk;
        ASSERT_EQ(LoadItemTable(onDisk, settingsFolder()).status, LoadStatus::Loaded);
        EXPECT_EQ(onDisk.rows(), w->session().items().rows());
    }
    EXPECT_EQ(ReadFileBytes(ContainerPath(settingsFolder())), container);

    // Copied before the close, to compare with what the close leaves on disk.
    const std::vector<ItemRow> rows = w->session().items().rows();
    w->window().Exit1Click();
    // An empty journal alone could also mean lost items; reading the table back and comparing all
    // rows rules that out.
    EXPECT_EQ(ScanJournal(ReadFileBytes(JournalPath(settingsFolder()))).records.size(), 0u);
    ItemTable onDisk;
    ASSERT_EQ(ReadItemTable(onDisk, settingsFolder()), ReadStatus::Read);
    EXPECT_EQ(onDisk.rows(), rows);
}

// Damages one record in the middle of the journal, then checks three things: the rows around it
// survive, the bytes from the damage onward are kept in a separate file, and one message names
// that file.
TEST_F(MainWindowTest, DamagedJournalIsKeptAsideAndTheUserTold)
{
    ItemTable table;
    table.append(TextRow(QStringLiteral("kept")));
    QDir().mkpath(settingsFolder());
    // Saving after each append makes "second" and "third" separate records at the end of the
    // journal, in that order.
    ASSERT_TRUE(SaveItemTable(table, settingsFolder()));
    table.append(TextRow(QStringLiteral("second")));
    ASSERT_TRUE(SaveItemTable(table, settingsFolder()));
    table.append(TextRow(QStringLiteral("third")));
    ASSERT_TRUE(SaveItemTable(table, settingsFolder()));
    QByteArray journal = ReadFileBytes(JournalPath(settingsFolder()));
    // Counts back from the end of the valid bytes by the encoded sizes of the last two rows. With
    // 400 valid bytes and records of 50 and 60 bytes, the second record would start at 290. This
    // holds only while each row was saved as a single put.
    const qsizetype secondRecord = ScanJournal(journal).validBytes -
                                   EncodeJournalPut(table.rows().back()).size() -
                                   EncodeJournalPut(table.rows()[1]).size();
    // XOR with 0x40 flips one bit, so the byte is sure to differ while the length stays the same
    // and the third record keeps its place.
    journal[secondRecord + 20] = char(journal[secondRecord + 20] ^ 0x40);
    WriteFileBytes(JournalPath(settingsFolder()), journal);

    auto w = create();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    // The damaged record's row is missing; the one after it is read.
    ASSERT_EQ(w->session().items().totalCount(), 2);
    EXPECT_EQ(w->session().items().rows().front().TheContent, QStringLiteral("kept"));
    EXPECT_EQ(w->session().items().rows().back().TheContent, QStringLiteral("third"));
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages.first().startsWith(
        QStringLiteral("The latest changes to the item list could not all be read.")));
    const QStringList aside =
        QDir(settingsFolder())
            .entryList({QStringLiteral("ClipboardContainer.stm.journal.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(prompts.messages.first().contains(aside.first()));
    // The kept file starts at the damaged record and runs to the end, so it also contains the
    // third record, which was read successfully.
    EXPECT_EQ(ReadFileBytes(settingsFolder() + aside.first()), journal.mid(secondRecord));
}

// Both programs share one set of fakes and one program folder. The second must end as Closed
// without changing a byte of the three files, and the first must come back from its minimized
// state.
TEST_F(MainWindowTest, SecondWindowOnTheSameFolderLeavesItToTheFirst)
{
    writeSettings(settingsFolder(), {QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")});
    auto first = create();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    clipboard.textData = QStringLiteral("first's item");
    clipboard.emitChanged();
    // Minimized so that the second program's request has a visible effect to wait for.
    first->window().showMinimized();
    const QByteArray container = ReadFileBytes(ContainerPath(settingsFolder()));
    const QByteArray journal = ReadFileBytes(JournalPath(settingsFolder()));
    const QByteArray settings =
        ReadFileBytes(settingsFolder() + QStringLiteral("OrvantoSettings.stm"));

    // The second asks the first to come forward before it ends; the request
    // arrives through the first one's event loop.
    auto second = create();
    // `created` now belongs to the second start; the first one's result was checked before it was
    // overwritten.
    EXPECT_EQ(created, TfrmMain::CreateResult::Closed);
    second.reset();
    // The first program lives in this same thread, so it can only handle the request while WaitFor
    // runs the event loop.
    ASSERT_TRUE(WaitFor([&] { return !first->window().isMinimized(); }));
    EXPECT_EQ(ReadFileBytes(ContainerPath(settingsFolder())), container);
    EXPECT_EQ(ReadFileBytes(JournalPath(settingsFolder())), journal);
    EXPECT_EQ(ReadFileBytes(settingsFolder() + QStringLiteral("OrvantoSettings.stm")), settings);

    // Once the first has closed, the folder is free for the next start.
    first->window().Exit1Click();
    // `first` is closed but not yet destroyed here, so the close itself must give up the folder.
    // The single item found is the one captured by the first program.
    auto third = create();
    EXPECT_EQ(created, TfrmMain::CreateResult::Running);
    EXPECT_EQ(third->session().items().totalCount(), 1);
}
