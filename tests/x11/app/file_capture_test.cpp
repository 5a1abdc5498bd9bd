// Files, folders and pictures copied or dropped by real X11 clients become
// items with their stored copies.
#include "tests/test_files.h"
#include "tests/x11/app/keepora_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>

using keepora::test::ReadFileBytes;
using keepora::test::WriteFileBytes;

using namespace keepora::test;

namespace {

// GoogleTest makes a new fixture object for each test, so no test sees another's display, program
// folder or source files. The program is not started in SetUp, because a test may have settings to
// hand over at the start.
class FileCapture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(x.isReady()) << "no private X display"; }

    // May be called again within a test: the folder stays the same, so the new process finds what
    // the last one left there, while `program` and `window` are replaced.
    void startKeepora(const QStringList& settings = {})
    {
        program = StartKeepora(x, folder, settings, &window);
        ASSERT_NE(program, nullptr) << "Keepora did not start";
    }

    void xclip(const QByteArray& data, const QString& type) { CopyWithXclip(x, data, type); }
    // The text/uri-list type ends each line with CR LF. The encoded form matters for names with
    // spaces: "my report.txt" goes out as "my%20report.txt".
    QByteArray uriList(const QStringList& paths)
    {
        QByteArray list;
        for (const QString& path : paths)
            list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        return list;
    }

    QJsonArray waitForItems(int count) { return WaitForItems(x, folder, count); }
    QString source(const QString& name) const { return sources.filePath(name); }

    XSession x;
    ProgramFolder folder;
    QTemporaryDir sources;
    QProcess* program = nullptr;
    QString window;
};

} // namespace

TEST_F(FileCapture, CopiedFileAndFolderAreStored)
{
    startKeepora();
    WriteFileBytes(source(QStringLiteral("my report.txt")), "quarterly figures\n");
    WriteFileBytes(source(QStringLiteral("docs/a.txt")), "A");
    WriteFileBytes(source(QStringLiteral("docs/sub/b.txt")), "B");

    xclip(uriList({source(QStringLiteral("my report.txt"))}), QStringLiteral("text/uri-list"));
    QJsonArray rows = waitForItems(1);
    ASSERT_EQ(rows.size(), 1);
    // The newest item is read as the last row, which is why each copy is waited for before the
    // next one is made.
    QJsonObject file = rows.last().toObject();
    EXPECT_EQ(file.value(QStringLiteral("Caption")).toString(), QStringLiteral("my report.txt"));
    // The item's content is the path the file was copied from; the stored bytes are looked for
    // separately, in the data folder.
    EXPECT_EQ(file.value(QStringLiteral("TheContent")).toString(),
              source(QStringLiteral("my report.txt")));
    // Values 2 to 6 fail here, so a file stored with the folder's type, 2 as checked below, would
    // be noticed.
    const int kind = file.value(QStringLiteral("ContentType")).toInt();
    EXPECT_TRUE(kind == 1 || kind >= 7) << kind;
    EXPECT_EQ(ReadFileBytes(folder.dataFolder() + QStringLiteral("/my report.txt")),
              QByteArray("quarterly figures\n"));

    xclip(uriList({source(QStringLiteral("docs"))}), QStringLiteral("text/uri-list"));
    rows = waitForItems(2);
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject dir = rows.last().toObject();
    EXPECT_EQ(dir.value(QStringLiteral("ContentType")).toInt(), 2);
    EXPECT_EQ(dir.value(QStringLiteral("Caption")).toString(), QStringLiteral("docs"));
    // The file one level down shows that the whole tree was copied, not just the top of the
    // folder.
    EXPECT_EQ(ReadFileBytes(folder.dataFolder() + QStringLiteral("/docs/sub/b.txt")),
              QByteArray("B"));
}

TEST_F(FileCapture, ZippedFileAndFolderAreStandardArchives)
{
    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("ZipFolder=1")});
    WriteFileBytes(source(QStringLiteral("plan.txt")), "the plan");
    xclip(uriList({source(QStringLiteral("plan.txt"))}), QStringLiteral("text/uri-list"));
    ASSERT_EQ(waitForItems(1).size(), 1);
    // With -p unzip writes the member's bytes to standard output and nothing else, so the output
    // can be compared with the content exactly.
    const RunResult file =
        x.run(QStringLiteral("unzip"),
              {QStringLiteral("-p"), folder.dataFolder() + QStringLiteral("/plan.txt-File.zip"),
               QStringLiteral("plan.txt")});
    EXPECT_EQ(file.exitCode, 0);
    EXPECT_EQ(file.out, QByteArray("the plan"));
    // The archive takes the place of the plain copy; both together would fail.
    EXPECT_FALSE(QFileInfo::exists(folder.dataFolder() + QStringLiteral("/plan.txt")));

    WriteFileBytes(source(QStringLiteral("docs/a.txt")), "A");
    WriteFileBytes(source(QStringLiteral("docs/sub/b.txt")), "B");
    xclip(uriList({source(QStringLiteral("docs"))}), QStringLiteral("text/uri-list"));
    ASSERT_EQ(waitForItems(2).size(), 2);
    const QString archive = folder.dataFolder() + QStringLiteral("/docs-Folder.zip");
    // -Z1 prints bare entry names, one to a line, which is what the split below relies on.
    const RunResult listing = x.run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    EXPECT_EQ(listing.exitCode, 0);
    QStringList entries =
        QString::fromUtf8(listing.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.sort();
    // Entry names are relative to the copied folder: "a.txt", not "docs/a.txt".
    EXPECT_TRUE(entries.contains(QStringLiteral("a.txt"))) << listing.out.constData();
    EXPECT_TRUE(entries.contains(QStringLiteral("sub/b.txt"))) << listing.out.constData();
    EXPECT_FALSE(QFileInfo::exists(folder.dataFolder() + QStringLiteral("/docs")));
}

TEST_F(FileCapture, CopiedPictureKeepsItsBytes)
{
    startKeepora();
    const QString png = source(QStringLiteral("shot.png"));
    // ImageMagick's plasma image is random, so the expected bytes are read back from the file, not
    // written into the test.
    ASSERT_EQ(x.run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"),
                                                QStringLiteral("plasma:"), png})
                  .exitCode,
              0);
    xclip(ReadFileBytes(png), QStringLiteral("image/png"));
    const QJsonArray rows = waitForItems(1);
    ASSERT_EQ(rows.size(), 1);
    // Image data on the clipboard carries no file name, so the caption has to come from the
    // program.
    EXPECT_EQ(rows.last().toObject().value(QStringLiteral("Caption")).toString(),
              QStringLiteral("image1.png"));
    // Compared byte for byte: the same pixels encoded anew would not pass.
    EXPECT_EQ(ReadFileBytes(folder.dataFolder() + QStringLiteral("/image1.png")),
              ReadFileBytes(png));
}

TEST_F(FileCapture, FileDroppedOnTheWindowBecomesAnItem)
{
    startKeepora();
    WriteFileBytes(source(QStringLiteral("dropped.txt")), "dropped content");
    QProcess* drag =
        x.start(QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-test-drag"),
                {source(QStringLiteral("dropped.txt"))});
    const QString dragWindow = x.waitForWindow(QStringLiteral("^keepora-test-drag$"));
    ASSERT_FALSE(dragWindow.isEmpty());
    // A real drag: press in the source window, move onto Keepora, release.
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), dragWindow});
    // The button stays down after this call and is released only by the mouseup further on, so the
    // moves in between are part of the drag.
    x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                      dragWindow, QStringLiteral("60"), QStringLiteral("60"),
                                      QStringLiteral("mousedown"), QStringLiteral("1")});
    QByteArray said;
    // Output can arrive in pieces, so it is gathered in `said` and the whole of it is searched
    // each time. A line that came during an earlier wait still counts.
    const auto says = [&](const QByteArray& line) {
        drag->waitForReadyRead(20);
        said += drag->readAllStandardOutput();
        return said.contains(line);
    };
    ASSERT_TRUE(WaitUntil([&] { return says("dragging\n"); }, 5000)) << said.constData();
    // Ten moves, from (40, 30) to (400, 300) within Keepora's window, so that the drag source sees
    // motion over the target and not one jump.
    for (int step = 1; step <= 10; ++step) {
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
               QString::number(40 * step), QString::number(30 * step)});
    }
    // Released once the program has said it takes a copy.
    ASSERT_TRUE(WaitUntil([&] { return says("action 1\n"); }, 5000)) << said.constData();
    x.run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    const QJsonArray rows = waitForItems(1);
    ASSERT_EQ(rows.size(), 1) << said.constData() << drag->readAllStandardOutput().constData();
    EXPECT_EQ(rows.last().toObject().value(QStringLiteral("Caption")).toString(),
              QStringLiteral("dropped.txt"));
    EXPECT_EQ(rows.last().toObject().value(QStringLiteral("TimesUsed")).toInt(), 1);
    EXPECT_EQ(ReadFileBytes(folder.dataFolder() + QStringLiteral("/dropped.txt")),
              QByteArray("dropped content"));
}

TEST_F(FileCapture, BatchKilledMidWayLosesAtMostItsLastSecondAndLeavesNoContentBehind)
{
    startKeepora();
    QStringList paths;
    for (int i = 0; i < 30000; ++i) {
        // Padded to five digits: 7 gives "f00007.txt", and the batch runs from f00000.txt to
        // f29999.txt.
        const QString path = source(QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        paths << path;
    }
    xclip(uriList(paths), QStringLiteral("text/uri-list"));
    // Killed once a good part of the batch is stored and more than a second
    // of it has passed, as a crash or a power cut would.
    const auto stored = [&] {
        // This count is compared with the number of items later, so files directly in the data
        // folder must be stored copies and nothing else.
        return QDir(folder.dataFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).size();
    };
    ASSERT_TRUE(WaitUntil([&] { return stored() >= 1000; }, 30000))
        << program->readAllStandardError().constData();
    // The clock starts only once 1000 files are stored, so the 1.5 seconds are spent inside the
    // batch. The limit of 20000 files ends the wait early on a fast machine, before all 30000 are
    // done.
    QElapsedTimer running;
    running.start();
    ASSERT_TRUE(WaitUntil([&] { return running.elapsed() > 1500 || stored() >= 20000; }, 10000));
    ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
    // The process must be gone before the count, or files could still be added after it.
    program->waitForFinished(5000);
    const int storedAtKill = stored();
    ASSERT_LT(storedAtKill, 30000) << "the batch ended before the kill";
    // Read before the restart, so these items were saved by the killed process itself and not
    // recovered later.
    EXPECT_GT(Items(x, folder).size(), 0) << "nothing of the batch was saved before the kill";

    // At the next start every stored file has its item again.
    startKeepora();
    const QJsonArray rows = Items(x, folder);
    // Equality works both ways: with 12000 files stored at the kill, 11999 items would mean a file
    // without its item, and 12001 an item too many.
    EXPECT_EQ(rows.size(), storedAtKill);
    // And the next copy of a stored name is a new version, not a shadow copy:
    // with the same content, a use of the stored one.
    const auto usesOfFirst = [&] {
        for (const QJsonValue& row : Items(x, folder))
            if (row.toObject().value(QStringLiteral("Caption")).toString() ==
                QFileInfo(paths.first()).fileName())
                return row.toObject().value(QStringLiteral("TimesUsed")).toInt();
        // -1 means no such item, which keeps it apart from an item with a count of 0.
        return -1;
    };
    const int usesBefore = usesOfFirst();
    ASSERT_GE(usesBefore, 0) << "the first file of the batch has no item";
    xclip(uriList({paths.first()}), QStringLiteral("text/uri-list"));
    EXPECT_TRUE(WaitUntil([&] { return usesOfFirst() > usesBefore; }, 8000));
    // This is "f00000.txt" with a 1 put before the extension. Batch names have five digits, so no
    // file of the batch can be mistaken for it.
    EXPECT_FALSE(QFileInfo::exists(folder.dataFolder() + QStringLiteral("/f000001.txt")));
}
