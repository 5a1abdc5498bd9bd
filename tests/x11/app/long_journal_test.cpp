// The real program started on a long journal, as a machine that crashed with
// a long history leaves one: it starts with every row, and a logout while it
// reads them ends it at once and loses none. The temporary files of saves
// that never finished are gone after a start.
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/item_table.h"
#include "repository/journal_codec.h"
#include "settings/settings_file.h"
#include "tests/test_files.h"
#include "tests/x11/app/keepora_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace keepora;
using namespace keepora::test;

namespace {

const QString kMainWindow = QStringLiteral("^Keepora 2.4.0$");

ItemRow Copied(qint32 id)
{
    ItemRow row;
    row.ID = id;
    row.TheContent = QStringLiteral("copied text number %1, ").arg(id).repeated(7);
    row.Caption = row.TheContent.prefix(60);
    row.CopiedFrom = QStringLiteral("notes.txt - Editor");
    row.ApplicationName = QStringLiteral("editor");
    row.LastUsed = QDateTime::fromMSecsSinceEpoch(1700000000000LL + id * 1000LL, Qt::UTC);
    return row;
}

// A container of 20 000 texts and a journal of 70 000 records after it (about
// 30 MB): nine in ten are new copies, the tenth a use of an earlier one.
// Returns how many rows the folder holds.
int WriteLongJournal(const QString& settingsFolder)
{
    constexpr qint32 kStored = 20000;
    constexpr int kRecords = 70000;
    std::vector<ItemRow> rows;
    for (qint32 id = 1; id <= kStored; ++id)
        rows.push_back(Copied(id));
    ItemTable table;
    table.replaceAll(std::move(rows));
    QDir().mkpath(settingsFolder);
    if (!CompactItemTable(table, settingsFolder)) return -1;
    QByteArray journal =
        EncodeJournalBegin(JournalBase::Of(ReadFileBytes(ContainerPath(settingsFolder))));
    qint32 next = kStored;
    for (int n = 0; n < kRecords; ++n) {
        ItemRow row = Copied(n % 10 == 9 ? 1 + (n * 7919) % next : ++next);
        row.TimesUsed = n;
        journal += EncodeJournalPut(row);
    }
    WriteFileBytes(JournalPath(settingsFolder), journal);
    return next;
}

// Whether the process has the file with this inode open.
bool HasOpen(qint64 pid, quint64 inode)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                 QDir::NoDotAndDotDot)) {
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &info) == 0 &&
            quint64(info.st_ino) == inode)
            return true;
    }
    return false;
}

quint64 InodeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

} // namespace

TEST(LongJournal, StartsWithEveryRowAndALogoutWhileItReadsLosesNone)
{
    XSession x;
    ASSERT_TRUE(x.isReady()) << "no private X display";
    ProgramFolder folder;
    const QString settings = folder.settingsFolder();
    const int rows = WriteLongJournal(settings);
    ASSERT_GT(rows, 20000);
    ASSERT_TRUE(WriteScrambledText({QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")},
                                   settings + QStringLiteral("/OrvantoSettings.stm")));
    // What saves cut short by a crash leave, and a file kept aside that is none.
    const QStringList leftovers = {QStringLiteral("/ClipboardContainer.stm.Ab12Cd"),
                                   QStringLiteral("/ClipboardContainer.stm.journal.x9Y8z7"),
                                   QStringLiteral("/OrvantoSettings.stm.q1W2e3")};
    for (const QString& name : leftovers)
        WriteFileBytes(settings + name, "half a save");
    const QString keptAside =
        settings + QStringLiteral("/ClipboardContainer.stm.unreadable-20250101-101010");
    WriteFileBytes(keptAside, "kept aside");

    // A logout while the journal is read: while the program has it open as it
    // was (the start writes a new one once it has folded it in).
    const QString journalPath = JournalPath(settings);
    const quint64 journal = InodeOf(journalPath);
    QProcess* program = x.start(folder.program(), {}, folder.path());
    const qint64 pid = program->processId();
    bool whileReading = false;
    WaitUntil(
        [&] {
            whileReading = HasOpen(pid, journal);
            return whileReading || InodeOf(journalPath) != journal ||
                   program->state() != QProcess::Running;
        },
        90000);
    QElapsedTimer ending;
    ending.start();
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(30000)) << "still running 30 s after SIGTERM";
    // In its first moments, before it handles the signal, the program ends
    // by the signal itself; from then on it ends with code 0.
    if (program->exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(program->exitCode(), 0);
    }
    if (whileReading) {
        EXPECT_LT(ending.elapsed(), 5000) << "the logout waited for the start";
    } else {
        std::fprintf(stderr,
                     "the logout came after the journal was read: its timing is not checked\n");
    }
    EXPECT_EQ(Items(x, folder).size(), rows) << "rows lost by the logout";

    // Started to its window, with every row; the journal folded in.
    QElapsedTimer starting;
    starting.start();
    QProcess* second = StartKeepora(x, folder, {});
    ASSERT_NE(second, nullptr) << "no start on a journal of 70 000 records";
    std::fprintf(stderr, "window after %lld ms\n", static_cast<long long>(starting.elapsed()));
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(settings + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(keptAside));
    EXPECT_EQ(ScanJournal(ReadFileBytes(JournalPath(settings))).records.size(), 0u);
    second->terminate();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(Items(x, folder).size(), rows);
}
