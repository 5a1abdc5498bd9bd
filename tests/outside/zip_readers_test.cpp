// ZIP archives written by the program, read back by the system's unzip (a
// reader independent of ours).
#include "repository/content_files.h"
#include "repository/zip_archive.h"
#include "tests/test_files.h"
#include "tests/unit/common/qt_print.h"
#include "tests/unit/repository/folder_files.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using keepora::test::EntriesBelow;
using keepora::test::Make;
using keepora::test::RandomBytes;
using keepora::test::WriteFileBytes;

using namespace keepora;

namespace {

// Runs the system's unzip.
int RunUnzip(const QStringList& arguments, QByteArray* output = nullptr)
{
    // Gives unzip's own exit code, or -1 when it could not start, took longer than 30 seconds or
    // crashed. Its codes are not negative, so -1 cannot be mistaken for one. Standard error is not
    // part of `output`.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), arguments);
    if (!unzip.waitForFinished(30000)) return -1;
    if (output) *output = unzip.readAllStandardOutput();
    return unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1;
}

// Each test gets a fresh temporary folder, removed with everything in it when the fixture goes.
class ContentFilesTest : public ::testing::Test
{
protected:
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(ContentFilesTest, ZipItemFileAddsToExistingArchiveAndDeletesTheFile)
{
    const QString working = path(QStringLiteral("work/"));
    const QString file = working + QStringLiteral("note.txt");
    // ZipItemFile is not told the archive's name: it derives this one from the file, so the
    // archive prepared here must already carry it.
    const QString archive = working + QStringLiteral("note.txt-File.zip");
    WriteFileBytes(working + QStringLiteral("readme.txt"), "already packed");
    {
        // The block ends the writer's life before ZipItemFile opens the same archive.
        ZipWriter existing(archive, ZipWriter::Mode::Replace);
        existing.addFile(QStringLiteral("readme.txt"), working + QStringLiteral("readme.txt"));
        existing.commit();
    }

    // The first pass adds note.txt beside readme.txt, the second meets an entry of that name. Two
    // names after both passes show that it was replaced, not added twice.
    for (const QByteArray& content : {QByteArray("first"), QByteArray("second, replacing it")}) {
        SCOPED_TRACE(content.toStdString());
        WriteFileBytes(file, content);
        ZipItemFile(file, working);

        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(ZipEntryNames(archive),
                  (QStringList{QStringLiteral("readme.txt"), QStringLiteral("note.txt")}));
        QByteArray unpacked;
        // With -p unzip writes the bare bytes of the entry to standard output, so they can be
        // compared with the content directly.
        EXPECT_EQ(RunUnzip({QStringLiteral("-p"), archive, QStringLiteral("note.txt")}, &unpacked),
                  0);
        EXPECT_EQ(unpacked, content);
    }
}

TEST_F(ContentFilesTest, FolderArchiveNamesEntriesRelativeToTheFolder)
{
    const QString folder = path(QStringLiteral("Docs"));
    Make(folder, {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"), QStringLiteral("empty/")});
    WriteFileBytes(folder + QStringLiteral("/sub/deeper/c.bin"), RandomBytes(70000));
    // The link is expected in neither the entry names nor the unpacked folder.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/link")));
    const QString archive = path(QStringLiteral("Docs-Folder.zip"));

    ZipFolderContent(folder, archive);

    // "sub" has no entry of its own, because the names of its files imply it; "empty/" needs one,
    // or the folder would be lost.
    EXPECT_EQ(ZipEntryNames(archive),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"),
                           QStringLiteral("sub/deeper/c.bin"), QStringLiteral("empty/")}));
    QByteArray listing;
    // -t reads every entry and checks its checksum; exit code 0 means that all of them agreed.
    EXPECT_EQ(RunUnzip({QStringLiteral("-tq"), archive}), 0);
    EXPECT_EQ(RunUnzip({QStringLiteral("-v"), archive}, &listing), 0);
    // One deflated entry for each of the three files; the entry of the empty folder has no data to
    // deflate.
    EXPECT_EQ(listing.count("Defl:"), 3) << listing.toStdString();

    const QString back = path(QStringLiteral("back"));
    UnzipAll(archive, back);
    EXPECT_EQ(EntriesBelow(back), (QStringList{"a.txt", "empty", "sub", "sub/b.txt", "sub/deeper",
                                               "sub/deeper/c.bin"}));
    EXPECT_TRUE(FilesEqual(folder + QStringLiteral("/sub/deeper/c.bin"),
                           back + QStringLiteral("/sub/deeper/c.bin")));
}
