/*
 * Exercises the file operations behind an item's content on real temporary folders: measuring,
 * comparing, emptying, deleting, packing and copying. Most tests lay out a small tree, run one
 * operation and compare the names left below a folder with an exact list, so a stray temporary
 * file fails a test just as a missing file does. Two rules come back throughout: links are not
 * followed out of a folder, and a failed copy leaves the target as it was. Some tests change the
 * source from inside the progress callback, which runs while the copy is under way.
 */
#include "repository/content_files.h"
#include "repository/zip_archive.h"
#include "tests/test_files.h"
#include "tests/unit/common/qt_print.h"
#include "tests/unit/repository/folder_files.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

using keepora::test::EntriesBelow;
using keepora::test::Make;
using keepora::test::RandomBytes;
using keepora::test::ReadFileBytes;
using keepora::test::WriteFileBytes;

using namespace keepora;

namespace {

// Each test gets its own fixture object and so its own empty folder, which is removed when the
// test ends.
class ContentFilesTest : public ::testing::Test
{
protected:
    // Only joins names; nothing is created on disk.
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(ContentFilesTest, FileSizeRoundsHalvesToEven)
{
    // Exact halves go to the even neighbour: 512 bytes is 0.5 KB and gives 0, 1536 is 1.5 and
    // gives 2, 2560 is 2.5 and gives 2 as well. One byte more than half, 513, gives 1. The last
    // two sizes do not fit in 32 bits; 4 GB plus 1536 bytes is 4194305.5 KB and goes up to the
    // even 4194306.
    const struct
    {
        qint64 bytes;
        qint64 kb;
    } cases[] = {{0, 0},
                 {511, 0},
                 {512, 0},
                 {513, 1},
                 {1535, 1},
                 {1536, 2},
                 {2560, 2},
                 {3584, 4},
                 {4LL << 30, 4194304},
                 {(4LL << 30) + 1536, 4194306}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString file = path(QStringLiteral("f%1").arg(c.bytes));
        QFile f(file);
        // Sparse: the size is set without writing data.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(c.bytes));
        f.close();
        EXPECT_EQ(FileSizeKB(file), c.kb);
        f.remove();
    }
    // A missing file must differ from an empty one, which gives 0.
    EXPECT_EQ(FileSizeKB(path(QStringLiteral("missing"))), -1);
}

TEST_F(ContentFilesTest, FolderSizeSumsAllLevelsSkipsLinksAndStopsPastLimit)
{
    const QString root = path(QStringLiteral("root"));
    // Ten files of 2 KB make 20 KB, the hidden one included. As they are all the same size, the
    // sum at which a limit stops the walk does not depend on the order of the files.
    const QByteArray twoKB(2048, 'x');
    for (const char* name : {"f0", "f1", "f2", "sub/f3", "sub/f4", "sub/deep/f5", "sub/deep/f6",
                             "sub/deep/f7", "sub/deep/f8", ".hidden"})
        WriteFileBytes(QDir(root).filePath(name), twoKB);
    // At 100 KB this file would stand out in the sum if either link were followed.
    WriteFileBytes(path(QStringLiteral("outside/big")), QByteArray(100 * 1024, 'y'));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), root + QStringLiteral("/dirlink")));
    ASSERT_TRUE(
        QFile::link(path(QStringLiteral("outside/big")), root + QStringLiteral("/filelink")));

    // 0 and -1 mean no limit. With limit 5 the sums run 2, 4, 6 and the walk stops at 6, the first
    // one past the limit, so the result may exceed the limit but still tells that it was passed.
    // Limit 20 is reached but not passed, so the full sum comes back.
    const struct
    {
        qint64 limit;
        qint64 kb;
    } cases[] = {{0, 20}, {-1, 20}, {5, 6}, {19, 20}, {20, 20}, {1000, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(FolderSizeKB(root, c.limit), c.kb);
    }
    // Unlike FileSizeKB, a missing folder counts as 0.
    EXPECT_EQ(FolderSizeKB(path(QStringLiteral("missing")), 0), 0);
}

TEST_F(ContentFilesTest, FilesEqualComparesEveryByte)
{
    // More than one read chunk, so a difference after the first is found too.
    const QByteArray base = RandomBytes(300 * 1024);
    // Inverting a byte always gives a different one, so these copies differ from the random base
    // in exactly one place.
    QByteArray lastByte = base;
    lastByte[lastByte.size() - 1] = static_cast<char>(~lastByte.back());
    QByteArray firstByte = base;
    firstByte[0] = static_cast<char>(~firstByte.front());
    const struct
    {
        const char* label;
        QByteArray a;
        QByteArray b;
        bool equal;
    } cases[] = {
        {"same", base, base, true},
        {"last byte differs", base, lastByte, false},
        {"first byte differs", base, firstByte, false},
        {"prefix", base, base.chopped(1), false},
        {"both empty", {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFileBytes(path(QStringLiteral("a")), c.a);
        WriteFileBytes(path(QStringLiteral("b")), c.b);
        // Both orders are tried, because in the prefix case the shorter file must be noticed on
        // either side.
        EXPECT_EQ(FilesEqual(path(QStringLiteral("a")), path(QStringLiteral("b"))), c.equal);
        EXPECT_EQ(FilesEqual(path(QStringLiteral("b")), path(QStringLiteral("a"))), c.equal);
    }
    // A file that cannot be read is an error and not merely "different".
    EXPECT_THROW(FilesEqual(path(QStringLiteral("a")), path(QStringLiteral("missing"))),
                 std::runtime_error);
}

TEST_F(ContentFilesTest, EmptyFolderClearsThreeLevelsWithoutFollowingLinks)
{
    for (const bool removeSelf : {false, true}) {
        SCOPED_TRACE(removeSelf);
        QTemporaryDir base;
        const QString root = base.filePath(QStringLiteral("root"));
        const QString outside = base.filePath(QStringLiteral("outside"));
        // A name with a slash at the end makes an empty folder.
        Make(root, {QStringLiteral("a.txt"), QStringLiteral(".hidden"), QStringLiteral("l1/b.txt"),
                    QStringLiteral("l1/l2/c.txt"), QStringLiteral("l1/l2/l3/d.txt"),
                    QStringLiteral("empty/"), QStringLiteral("readonly/e.txt")});
        Make(outside, {QStringLiteral("keep.txt")});
        // Without write permission on the folder an ordinary user cannot delete e.txt, so
        // EmptyFolder has to cope with that on its way. Root is not held back by it.
        QFile::setPermissions(root + QStringLiteral("/readonly"),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The link sits two folders down, so the rule about links is tested below the top level as
        // well.
        ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/l1/l2/link")));

        EmptyFolder(root, removeSelf);

        EXPECT_EQ(QFileInfo::exists(root), !removeSelf);
        // This holds for both values of removeSelf: a root that is gone has no entries either.
        EXPECT_EQ(EntriesBelow(root), QStringList());
        EXPECT_EQ(EntriesBelow(outside), QStringList{QStringLiteral("keep.txt")});
    }
}

TEST_F(ContentFilesTest, EmptyFolderOnLinkRemovesOnlyTheLink)
{
    Make(path(QStringLiteral("outside")), {QStringLiteral("keep.txt")});
    const QString link = path(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), link));

    // Emptying a link while keeping it could only mean deleting in the folder it points to, so
    // this is refused. With removeSelf the link itself goes, and a path that does not exist is no
    // error.
    EXPECT_THROW(EmptyFolder(link, false), std::runtime_error);
    EmptyFolder(link, true);
    EmptyFolder(path(QStringLiteral("missing")), true);

    EXPECT_EQ(EntriesBelow(dir_.path()),
              (QStringList{QStringLiteral("outside"), QStringLiteral("outside/keep.txt")}));
}

TEST_F(ContentFilesTest, ContentPathsFollowKindAndCaption)
{
    const QString w = QStringLiteral("/w/");
    // Kinds 1, 3 and 7 give a file and kind 2 a folder; the other kinds here have no path at all.
    // The archive suffix follows the whole name, extension included. An empty caption or one that
    // leads out of the folder gives empty paths, so callers must check for an empty string before
    // they touch the disk.
    const struct
    {
        int kind;
        QString caption;
        QString file;
        QString archive;
    } cases[] = {
        {1, "a.txt", "/w/a.txt", "/w/a.txt-File.zip"},
        {3, "a.txt", "/w/a.txt", "/w/a.txt-File.zip"},
        {7, "image3.png", "/w/image3.png", "/w/image3.png-File.zip"},
        {2, "Docs", "/w/Docs", "/w/Docs-Folder.zip"},
        {0, "a.txt", "", ""},
        {4, "a.txt", "", ""},
        {5, "a.rtf", "", ""},
        {6, "a.htm", "", ""},
        {-1, "a.txt", "", ""},
        {1, "../a.txt", "", ""},
        {2, "..", "", ""},
        {1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.caption.toStdString());
        EXPECT_EQ(ContentFilePath(w, c.kind, c.caption), c.file);
        EXPECT_EQ(ContentArchivePath(w, c.kind, c.caption), c.archive);
    }
}

TEST_F(ContentFilesTest, DeleteContentFilesRemovesOnlyTheItemsOwnFiles)
{
    // Each row lists what is in the working folder before the call and what must be left after it.
    // With packing off the archive stays; with packing on the archive and an unpacked copy both
    // go. The suffix must fit the kind, so deleting the folder item "Docs" leaves "Docs-File.zip"
    // alone. Stored versions go only if the text after the number and semicolon is the whole
    // caption: "0;a.txt" goes, "0;b.a.txt" and "0;a.txt.bak" stay.
    const struct
    {
        const char* label;
        int kind;
        QString caption;
        bool zip;
        QStringList present;
        QStringList left;
    } cases[] = {
        {"file, unpacked",
         1,
         "a.txt",
         false,
         {"a.txt", "a.txt-File.zip", "b.txt"},
         {"a.txt-File.zip", "b.txt"}},
        {"image, packed with a stray unpacked copy",
         7,
         "image3.png",
         true,
         {"image3.png-File.zip", "image3.png", "image4.png-File.zip"},
         {"image4.png-File.zip"}},
        {"file, packing on but not packed", 3, "a.txt", true, {"a.txt", "b.txt"}, {"b.txt"}},
        {"file with versions: they go with it",
         1,
         "a.txt",
         false,
         {"a.txt", "OrvantoSettings/Versions/0;a.txt", "OrvantoSettings/Versions/1;a.txt",
          "OrvantoSettings/Versions/0;b.a.txt", "OrvantoSettings/Versions/0;a.txt.bak"},
         {"OrvantoSettings", "OrvantoSettings/Versions", "OrvantoSettings/Versions/0;a.txt.bak",
          "OrvantoSettings/Versions/0;b.a.txt"}},
        {"folder, unpacked",
         2,
         "Docs",
         false,
         {"Docs/a.txt", "Docs/sub/b.txt", "Docs-Folder.zip", "Other/c.txt"},
         {"Docs-Folder.zip", "Other", "Other/c.txt"}},
        {"folder, packed",
         2,
         "Docs",
         true,
         {"Docs-Folder.zip", "Docs-File.zip", "Other/c.txt"},
         {"Docs-File.zip", "Other", "Other/c.txt"}},
        {"folder, packing on but not packed", 2, "Docs", true, {"Docs/sub/b.txt"}, {}},
        {"file kind, but a folder has the name",
         1,
         "Docs",
         false,
         {"Docs/a.txt"},
         {"Docs", "Docs/a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir working;
        // A new folder for each row, so that nothing left by one case shows up in the next.
        Make(working.path(), c.present);
        DeleteContentFiles(c.kind, c.caption, working.path() + QLatin1Char('/'), c.zip);
        EXPECT_EQ(EntriesBelow(working.path()), c.left);
    }
}

TEST_F(ContentFilesTest, DeleteContentFilesNeverDeletesForTextKinds)
{
    for (const int kind : {0, 4, 5, 6}) {
        for (const bool zip : {false, true}) {
            SCOPED_TRACE(kind);
            SCOPED_TRACE(zip);
            QTemporaryDir working;
            // Both files bear exactly the names a file item with this caption would have, so only
            // the kind keeps them from being deleted.
            const QStringList files{QStringLiteral("report.rtf"),
                                    QStringLiteral("report.rtf-File.zip")};
            Make(working.path(), files);
            DeleteContentFiles(kind, QStringLiteral("report.rtf"), working.path(), zip);
            EXPECT_EQ(EntriesBelow(working.path()), files);
        }
    }
}

TEST_F(ContentFilesTest, DeleteContentFilesStaysInsideWorkingFolder)
{
    const QString working = path(QStringLiteral("work/"));
    Make(dir_.path(), {QStringLiteral("work/"), QStringLiteral("outside.txt"),
                       QStringLiteral("outside/keep.txt")});
    // A folder item's content that is a link: the link goes, not what it points to.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), working + QStringLiteral("Linked")));

    // The first two captions lead out of the working folder and must do nothing, without an error.
    // The archive flag is on for the second, so that path is covered too.
    DeleteContentFiles(1, QStringLiteral("../outside.txt"), working, false);
    DeleteContentFiles(2, QStringLiteral(".."), working, true);
    DeleteContentFiles(2, QStringLiteral("Linked"), working, false);

    // "work" is left and empty: the link is gone, while the folder it pointed to still has its
    // file.
    EXPECT_EQ(EntriesBelow(dir_.path()),
              (QStringList{QStringLiteral("outside"), QStringLiteral("outside.txt"),
                           QStringLiteral("outside/keep.txt"), QStringLiteral("work")}));
}

TEST_F(ContentFilesTest, DeleteContentFilesReportsAFileThatCannotBeDeleted)
{
    // Even root cannot delete this file.
    const QString folder = QStringLiteral("/proc/self/");
    if (!QFileInfo(folder + QStringLiteral("status")).isFile()) GTEST_SKIP() << "no /proc";
    // The failure must reach the caller, who would otherwise take the content for deleted.
    EXPECT_THROW(DeleteContentFiles(1, QStringLiteral("status"), folder, false),
                 std::runtime_error);
}

TEST_F(ContentFilesTest, ZipItemFileRefusesFileOutsideWorkingFolder)
{
    const QString file = path(QStringLiteral("elsewhere/keep.txt"));
    WriteFileBytes(file, "mine");
    EXPECT_THROW(ZipItemFile(file, path(QStringLiteral("work/"))), std::runtime_error);
    // The refusal comes before any change: the file is still there, and neither an archive nor the
    // working folder was made.
    EXPECT_EQ(EntriesBelow(dir_.path()),
              (QStringList{QStringLiteral("elsewhere"), QStringLiteral("elsewhere/keep.txt")}));
}

TEST_F(ContentFilesTest, EmptyFolderStillGetsAnArchive)
{
    const QString folder = path(QStringLiteral("Nothing"));
    QDir().mkpath(folder);
    const QString archive = path(QStringLiteral("Nothing-Folder.zip"));

    // An archive without entries is still written, as otherwise an empty folder could not be told
    // from a lost one. Unpacking it must give the empty folder back.
    ZipFolderContent(folder, archive);

    EXPECT_TRUE(QFileInfo(archive).isFile());
    EXPECT_EQ(ZipEntryNames(archive), QStringList());
    UnzipAll(archive, path(QStringLiteral("back")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("back"))).isDir());
}

TEST_F(ContentFilesTest, CopyFileReplacesTargetCompletely)
{
    const QString from = path(QStringLiteral("from.bin"));
    const QString to = path(QStringLiteral("work/to.bin"));
    WriteFileBytes(from, RandomBytes(600 * 1024));
    // The old target is larger than the source, 900 KB against 600 KB, so a copy that wrote over
    // it without cutting it off would leave a tail of old bytes.
    WriteFileBytes(to, QByteArray(900 * 1024, 'o'));

    CopyFileOverwriting(from, to);

    EXPECT_TRUE(FilesEqual(from, to));
    // The target alone may remain, with no temporary file beside it.
    EXPECT_EQ(EntriesBelow(path(QStringLiteral("work"))), QStringList{QStringLiteral("to.bin")});
}

TEST_F(ContentFilesTest, FailedFileCopyLeavesTargetAsItWas)
{
    const QString from = path(QStringLiteral("from.bin"));
    const QString work = path(QStringLiteral("work"));
    const QString to = work + QStringLiteral("/to.bin");
    WriteFileBytes(from, QByteArray(100000, 'n'));
    WriteFileBytes(to, "old");

    // A file-size limit cuts the write short the way a full disk does, even for root.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it makes
    // the write fail with an error instead, so this must be set before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered. The hard one stays, since without privileges it could not be
    // raised again afterwards. 4096 bytes is far below the 100000 to be copied.
    tiny.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    // An EXPECT and not an ASSERT, which would return at once on failure and leave the limit in
    // force for the tests that follow.
    EXPECT_THROW(CopyFileOverwriting(from, to), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // Two more ways to fail: no source, and a target whose parent is a plain file.
    EXPECT_THROW(CopyFileOverwriting(path(QStringLiteral("missing")), to), std::runtime_error);
    EXPECT_THROW(CopyFileOverwriting(from, to + QStringLiteral("/under-a-file")),
                 std::runtime_error);

    EXPECT_EQ(ReadFileBytes(to), QByteArray("old"));
    EXPECT_EQ(EntriesBelow(work), QStringList{QStringLiteral("to.bin")});
}

TEST_F(ContentFilesTest, CopyFolderReplacesTargetWithoutLinksOrLeftovers)
{
    const QString from = path(QStringLiteral("source"));
    const QString to = path(QStringLiteral("work/Docs"));
    Make(from, {QStringLiteral("a.txt"), QStringLiteral(".hidden"), QStringLiteral("sub/b.txt"),
                QStringLiteral("empty/")});
    // Nothing exists at "outside" in this test, so the link is dangling; the copy must leave it
    // out and not fail on it.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), from + QStringLiteral("/link")));
    // stale.txt has no counterpart in the source, so it would survive if the folders were merged
    // and not replaced.
    Make(to, {QStringLiteral("a.txt"), QStringLiteral("stale.txt")});
    int progressCalls = 0;

    CopyFolderOverwriting(from, to, [&] { ++progressCalls; });

    EXPECT_EQ(EntriesBelow(to), (QStringList{".hidden", "a.txt", "empty", "sub", "sub/b.txt"}));
    EXPECT_TRUE(FilesEqual(from + QStringLiteral("/sub/b.txt"), to + QStringLiteral("/sub/b.txt")));
    EXPECT_GE(progressCalls, 1);
    // Hidden entries are listed too, so a temporary or set-aside folder next to the target would
    // be seen.
    EXPECT_EQ(QDir(path(QStringLiteral("work")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("Docs")});
}

TEST_F(ContentFilesTest, FailedFolderCopyLeavesTargetAsItWas)
{
    const QString from = path(QStringLiteral("source"));
    const QString work = path(QStringLiteral("work"));
    const QString to = work + QStringLiteral("/Docs");
    Make(to, {QStringLiteral("old.txt"), QStringLiteral("sub/old.txt")});
    Make(work, {QStringLiteral("plain.txt")});
    const QStringList before = EntriesBelow(work);

    // The source vanishes while it is being copied.
    Make(from, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    // Runs as the progress callback, so the source is deleted from within the copy and the files
    // still to come cannot be read.
    const auto vanish = [&] { QDir(from).removeRecursively(); };
    EXPECT_THROW(CopyFolderOverwriting(from, to, vanish), std::runtime_error);
    // A file below it is still being written while it is copied: the copy
    // stops at the size the file had when it began.
    Make(from, {QStringLiteral("a.txt")});
    QFile growing(from + QStringLiteral("/growing.log"));
    ASSERT_TRUE(growing.open(QIODevice::WriteOnly));
    // The file has to be larger than the 8 MB after which progress is reported, so that the
    // callback writes to it before its copy is finished.
    ASSERT_EQ(growing.write(QByteArray(9 * 1024 * 1024, 'g')), 9 * 1024 * 1024);
    growing.flush();
    // The flush hands the bytes to the system at once; left in the buffer of QFile, they would not
    // show in the file being copied.
    const auto grow = [&] { growing.write("more"), growing.flush(); };
    // A changed source has its own error type, so a caller can tell it from other failures and try
    // again.
    EXPECT_THROW(CopyFolderOverwriting(from, to, grow), SourceChangedError);
    growing.close();
    EXPECT_THROW(CopyFolderOverwriting(path(QStringLiteral("missing")), to, {}),
                 std::runtime_error);
    // The source is in order again, so here the target is what fails: a folder cannot be made
    // below a plain file.
    Make(from, {QStringLiteral("a.txt")});
    EXPECT_THROW(CopyFolderOverwriting(from, work + QStringLiteral("/plain.txt/Docs"), {}),
                 std::runtime_error);

    // One comparison covers all four failures: nothing added, nothing removed. It looks at names,
    // not at contents.
    EXPECT_EQ(EntriesBelow(work), before);
}

// A file written while it is copied gives no copy of two contents mixed:
// whether it grows, is cut short or is rewritten with as many bytes, the
// copy fails as changed (to be made again once the file is quiet).
TEST_F(ContentFilesTest, AFileWrittenWhileItIsCopiedIsReportedAsChanged)
{
    const QString from = path(QStringLiteral("source"));
    const QString to = path(QStringLiteral("copy"));
    const QString file = from + QStringLiteral("/saved.bin");
    constexpr qint64 kSize = 9 * 1024 * 1024; // the progress call comes after 8 MB
    struct Case
    {
        const char* what;
        std::function<void(QFile&)> change; // null: left alone
    };
    // The first two cases change the size. The third writes 1024 bytes over the start and keeps
    // the size, so only the modification time can give it away. The case without a change comes
    // last because it alone leaves a copy at the target, which the others expect not to exist.
    const std::vector<Case> cases{
        {"grows", [](QFile& f) { f.seek(kSize), f.write("more"); }},
        {"is cut short", [](QFile& f) { f.resize(1024); }},
        {"is rewritten", [](QFile& f) { f.seek(0), f.write(QByteArray(1024, 'n')); }},
        {"is left alone", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(from);
        QFile writer(file);
        ASSERT_TRUE(writer.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_EQ(writer.write(QByteArray(kSize, 'o')), kSize);
        writer.flush();
        // Saved a while ago, so that a write now shows in its time.
        ASSERT_TRUE(writer.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                       QFileDevice::FileModificationTime));
        // The change is made on the first progress call only. The flag also shows that the
        // callback ran at all, without which the case would prove nothing.
        bool changed = false;
        const auto progress = [&] {
            if (!c.change || changed) return;
            changed = true;
            c.change(writer);
            writer.flush();
        };
        if (c.change) {
            EXPECT_THROW(CopyFolderOverwriting(from, to, progress), SourceChangedError);
            EXPECT_TRUE(changed);
            EXPECT_FALSE(QFileInfo::exists(to));
        } else {
            CopyFolderOverwriting(from, to, progress);
            EXPECT_TRUE(FilesEqual(file, to + QStringLiteral("/saved.bin")));
        }
        writer.close();
        // Only the source is cleared between cases; a failed copy must itself leave nothing at the
        // target.
        QDir(from).removeRecursively();
    }
}
