/*
 * Builds archives with libzip directly, including names and contents a normal writer would not
 * produce, and runs the unpacking functions on them. Unpacking must stay inside its target folder,
 * must not write through links, and must leave no partial file when an entry turns out to be
 * damaged or too large. Refusals are checked in two ways: by the exception, and by listing the
 * files that exist afterwards. ZipWriter is held to a similar rule, since the archive on disk may
 * change only when commit() succeeds.
 */
#include "repository/zip_archive.h"
#include "tests/test_files.h"
#include "tests/unit/common/qt_print.h"
#include "tests/zip_bomb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>
#include <zip.h>

using keepora::test::ReadFileBytes;
using keepora::test::WriteFileBytes;
using keepora::test::ZipBomb;

using namespace keepora;

namespace {

struct Entry
{
    QByteArray name;
    QByteArray data;
    // The file type is part of the mode: 0100000 marks a regular file, 0040000 a folder and
    // 0120000 a link.
    zip_uint32_t unixMode = 0100644;
    bool stored = false; // uncompressed, so a test can find and damage the bytes
};

// Writes an archive exactly as given, hostile names included: libzip stores
// whatever name it is handed.
bool CraftArchive(const QString& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const Entry& entry : entries) {
        // The last argument 0 tells libzip not to take over the buffer. It reads the bytes only in
        // zip_close(), so the entries must stay alive and unchanged until then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        // For Unix entries the mode sits in the upper 16 bits of the external attributes, hence
        // the shift.
        if (index < 0 ||
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                             entry.unixMode << 16) != 0 ||
            (entry.stored && zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) != 0)) {
            // Drops the archive without writing it, so a failed call puts nothing at the path.
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// Every file and link below `folder`, relative to it, sorted.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    // The Hidden and System filters make dot files and broken links show up, so leftovers of that
    // kind are not missed. Folders are not listed, and a folder that does not exist gives an empty
    // list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

class ZipArchiveTest : public ::testing::Test
{
protected:
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(ZipArchiveTest, UnsafeEntriesAreRefusedWithNothingWritten)
{
    // An absolute entry would land here if it were obeyed.
    const QString absolute =
        QDir::tempPath() +
        QStringLiteral("/keepora-zip-slip-%1").arg(QCoreApplication::applicationPid());
    // Backslashes must count as separators and a drive letter as an absolute path, even on a
    // system where both are ordinary characters in a name. For the link entry, the data is the
    // path the link would point to.
    const struct
    {
        const char* label;
        Entry entry;
    } cases[] = {
        {"parent", {"../evil", "x"}},
        {"parent inside a path", {"sub/../../evil", "x"}},
        {"parent with backslashes", {"..\\evil", "x"}},
        {"absolute", {absolute.toUtf8(), "x"}},
        {"drive", {"C:/evil", "x"}},
        {"link", {"link", "../evil", 0120777}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir base;
        // The target lies two levels down, so "../evil" would land in out/evil. That is still
        // below base, where the listing at the end finds it.
        const QString target = base.filePath(QStringLiteral("out/target"));
        const QString safeFirst = base.filePath(QStringLiteral("safe-first.zip"));
        const QString unsafeFirst = base.filePath(QStringLiteral("unsafe-first.zip"));
        // The two orders serve the two functions. UnzipAll must look at the later entry before it
        // writes good.txt, while UnzipFirstEntry deals only with the entry that comes first.
        ASSERT_TRUE(CraftArchive(safeFirst, {{"good.txt", "fine"}, c.entry}));
        ASSERT_TRUE(CraftArchive(unsafeFirst, {c.entry, {"good.txt", "fine"}}));
        // The hostile name really is in the archive.
        ASSERT_TRUE(ZipEntryNames(safeFirst).contains(QString::fromUtf8(c.entry.name)));

        EXPECT_THROW(UnzipAll(safeFirst, target), std::runtime_error);
        EXPECT_THROW(UnzipFirstEntry(unsafeFirst, target), std::runtime_error);

        // Checked before anything is written, so not even the safe entry is there.
        EXPECT_EQ(FilesBelow(base.path()), (QStringList{QStringLiteral("safe-first.zip"),
                                                        QStringLiteral("unsafe-first.zip")}));
        // This path lies outside base, so the listing above cannot see it. Removing it keeps one
        // failure from spoiling the cases that follow.
        EXPECT_FALSE(QFileInfo::exists(absolute));
        QFile::remove(absolute);
    }
}

TEST_F(ZipArchiveTest, LinkInTargetFolderIsNeverFollowed)
{
    const QString outside = path(QStringLiteral("outside"));
    const QString target = path(QStringLiteral("target"));
    WriteFileBytes(outside + QStringLiteral("/victim.txt"), "precious");
    QDir().mkpath(target);
    // The folder link tests a path that passes through a link, and the file link tests a path that
    // ends in one. The first must be refused, the second replaced.
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.txt"),
                            target + QStringLiteral("/victim.txt")));

    const QString through = path(QStringLiteral("through.zip"));
    ASSERT_TRUE(CraftArchive(through, {{"sub/victim.txt", "overwritten"}}));
    EXPECT_THROW(UnzipAll(through, target), std::runtime_error);

    // A link where a file is to be written is replaced, not written through.
    const QString over = path(QStringLiteral("over.zip"));
    ASSERT_TRUE(CraftArchive(over, {{"victim.txt", "new"}}));
    UnzipAll(over, target);

    // One check covers both unpackings, because each of them would have reached this same file by
    // following its link.
    EXPECT_EQ(ReadFileBytes(outside + QStringLiteral("/victim.txt")), QByteArray("precious"));
    const QFileInfo written(target + QStringLiteral("/victim.txt"));
    EXPECT_FALSE(written.isSymLink());
    EXPECT_EQ(ReadFileBytes(written.filePath()), QByteArray("new"));
}

TEST_F(ZipArchiveTest, NonArchivesAreRefused)
{
    const QString text = path(QStringLiteral("notes.zip"));
    const QString empty = path(QStringLiteral("empty.zip"));
    // An end record takes at least 22 bytes, so this file is refused for its content and not just
    // for being too short.
    WriteFileBytes(text, "just some text, long enough to hold an end record: 0123456789");
    WriteFileBytes(empty, "");
    const QString target = path(QStringLiteral("target"));
    for (const QString& file : {text, empty, path(QStringLiteral("missing.zip"))}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_THROW(ZipEntryNames(file), std::runtime_error);
        EXPECT_THROW(UnzipAll(file, target), std::runtime_error);
        EXPECT_THROW(UnzipFirstEntry(file, target), std::runtime_error);
    }
    // The archive must be opened before the target folder is made, or a refused file would leave
    // an empty folder.
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(ZipArchiveTest, FirstEntryIsUnpackedAloneUnderItsName)
{
    const char pngBytes[] = "\x89PNG\r\n\x1a\n binary \0 data";
    // The length is given because the data contains a NUL, at which a plain C string would end.
    // The minus one leaves out the literal's own terminator.
    const QByteArray png(pngBytes, sizeof pngBytes - 1);
    const QString archive = path(QStringLiteral("image3.png-File.zip"));
    ASSERT_TRUE(CraftArchive(archive, {{"image3.png", png}, {"second.txt", "no"}}));
    const QString target = path(QStringLiteral("Temp"));

    const QString written = UnzipFirstEntry(archive, target);

    // The file takes the name of the entry, without the suffix the archive carries.
    EXPECT_EQ(written, target + QStringLiteral("/image3.png"));
    EXPECT_EQ(ReadFileBytes(written), png);
    EXPECT_EQ(FilesBelow(target), QStringList{QStringLiteral("image3.png")});
}

TEST_F(ZipArchiveTest, UnzipAllRebuildsTheTreeOverExistingFiles)
{
    const QString archive = path(QStringLiteral("tree.zip"));
    // The folder entry has no data and is known by its trailing slash. The backslash name must end
    // up as b.txt inside sub, not as one file with a backslash in its name.
    ASSERT_TRUE(CraftArchive(archive, {{"a.txt", "new a"},
                                       {"empty/", "", 040755},
                                       {"sub/deeper/c.txt", "c"},
                                       {"sub\\b.txt", "b"}}));
    const QString target = path(QStringLiteral("target"));
    // Longer than its replacement, so writing over it without truncating would leave the old tail
    // behind "new a".
    WriteFileBytes(target + QStringLiteral("/a.txt"), "old a, longer than the new one");

    UnzipAll(archive, target);

    EXPECT_EQ(FilesBelow(target), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"),
                                               QStringLiteral("sub/deeper/c.txt")}));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.txt")), QByteArray("new a"));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/sub/b.txt")), QByteArray("b"));
    // Needs its own check, because FilesBelow does not list folders.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/empty")).isDir());
}

TEST_F(ZipArchiveTest, DamagedEntryLeavesNoFileBehind)
{
    const QByteArray data(200 * 1024, 'A');
    const QString archive = path(QStringLiteral("damaged.zip"));
    // Stored uncompressed, so the run of 'A' can be found in the archive and one byte changed
    // without breaking a compressed stream.
    ASSERT_TRUE(CraftArchive(archive, {{"data.bin", data, 0100644, true}}));
    QByteArray bytes = ReadFileBytes(archive);
    const qsizetype middle = bytes.indexOf(data.left(1024)) + data.size() / 2;
    // If the data were not found, indexOf would give -1 and middle would be 102399, just under the
    // 102400 compared here. A match has a header in front of it, so its offset is above zero.
    ASSERT_GT(middle, data.size() / 2);
    bytes[middle] = 'B'; // the stored checksum no longer matches
    WriteFileBytes(archive, bytes);
    const QString target = path(QStringLiteral("target"));

    // The checksum can be compared only after the whole entry has been read, so whatever was
    // written by then has to be removed again.
    EXPECT_THROW(UnzipAll(archive, target), std::runtime_error);
    EXPECT_THROW(UnzipFirstEntry(archive, target), std::runtime_error);
    EXPECT_EQ(FilesBelow(target), QStringList());
}

TEST_F(ZipArchiveTest, WriterChangesNothingUntilCommitSucceeds)
{
    const QString archive = path(QStringLiteral("kept.zip"));
    ASSERT_TRUE(CraftArchive(archive, {{"old.txt", "old"}}));
    const QByteArray before = ReadFileBytes(archive);
    const QString source = path(QStringLiteral("new.txt"));
    WriteFileBytes(source, "new");

    { // abandoned
        // The writer goes out of scope without commit(), and even in Replace mode that must leave
        // the old archive byte for byte as it was.
        ZipWriter writer(archive, ZipWriter::Mode::Replace);
        writer.addFile(QStringLiteral("new.txt"), source);
    }
    EXPECT_EQ(ReadFileBytes(archive), before);

    { // the file vanishes before it is read
        ZipWriter writer(archive, ZipWriter::Mode::AddToExisting);
        writer.addFile(QStringLiteral("new.txt"), source);
        // addFile() has only noted the path by now, so the missing file comes to light in
        // commit().
        ASSERT_TRUE(QFile::remove(source));
        EXPECT_THROW(writer.commit(), std::runtime_error);
    }
    EXPECT_EQ(ReadFileBytes(archive), before);
    // Hidden files are listed too, so a temporary archive left by either writer would show up
    // here.
    EXPECT_EQ(FilesBelow(dir_.path()), QStringList{QStringLiteral("kept.zip")});
}

// A small archive can hold gigabytes: unpacking is refused before anything is
// written when the entries declare more than the cap, and an entry that holds
// more than it declares is refused as it is read, leaving nothing behind.
TEST_F(ZipArchiveTest, UnpackingIsBoundedByDeclaredSizesAndACap)
{
    constexpr qint64 kCap = 256LL * 1024 * 1024;
    const QString bomb = path(QStringLiteral("bomb.png-File.zip"));
    // The size is 2 GiB, or 2^31, which overflows a signed 32-bit int, hence the unsigned literal.
    WriteFileBytes(bomb, ZipBomb("bomb.png", 2048u * 1024 * 1024));
    EXPECT_LT(QFileInfo(bomb).size(), 4 * 1024 * 1024);
    const QString target = path(QStringLiteral("out"));
    EXPECT_THROW(UnzipFirstEntry(bomb, target, kCap), std::runtime_error);
    EXPECT_THROW(UnzipAll(bomb, target, kCap), std::runtime_error);
    // A declared size over the cap gives no digest, without an exception. An entry that holds more
    // than it declares throws, as the second archive shows.
    EXPECT_EQ(DigestFirstEntry(bomb, kCap), std::nullopt);
    EXPECT_TRUE(FilesBelow(target).isEmpty());

    // 64 MiB of zeros that declare 1 MiB.
    const QString liar = path(QStringLiteral("liar.zip"));
    // The third argument is the size the entry declares. Both sizes are below the cap, so the
    // check on declared sizes lets it through and only counting the bytes while reading can stop
    // it.
    WriteFileBytes(liar, ZipBomb("liar.png", 64u * 1024 * 1024, 1024u * 1024));
    EXPECT_THROW(UnzipFirstEntry(liar, target), std::runtime_error);
    EXPECT_THROW(DigestFirstEntry(liar, kCap), std::runtime_error);
    EXPECT_TRUE(FilesBelow(target).isEmpty());

    // Within the cap, the same kind of archive unpacks and digests whole.
    const QString small = path(QStringLiteral("small.zip"));
    // Guards against a limit that refuses too much: a high compression ratio alone is no reason to
    // turn an archive away.
    WriteFileBytes(small, ZipBomb("small.png", 4u * 1024 * 1024));
    const QString written = UnzipFirstEntry(small, target, kCap);
    EXPECT_EQ(QFileInfo(written).size(), 4 * 1024 * 1024);
    const auto digest = DigestFirstEntry(small, kCap);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->size, 4 * 1024 * 1024);
    // The digest is taken over the unpacked bytes, here 4194304 zeros, and not over the archive.
    EXPECT_EQ(digest->sha256, QCryptographicHash::hash(QByteArray(4 * 1024 * 1024, '\0'),
                                                       QCryptographicHash::Sha256));
}
