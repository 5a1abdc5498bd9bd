// Everything the program writes is the user's alone, whatever the umask:
// files 0600, folders 0700, copies of the user's files no wider than that.
#include "common/atomic_file.h"
#include "common/private_files.h"
#include "repository/content_files.h"
#include "repository/zip_archive.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace keepora;
using keepora::test::WriteFileBytes;

namespace {

// Qt's flags: owner 0x7000, group 0x0070, others 0x0007.
constexpr int kFile = 0x6000;   // 0600
constexpr int kFolder = 0x7000; // 0700
// Comes to 0x6044 in Qt's flags, which is 0644.
constexpr auto kOpenFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
// Adds the three execute bits to 0x6044, giving 0x7055, or 0755. It also serves for the folders,
// which need execute permission to be entered.
constexpr auto kOpenProgram =
    kOpenFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

int Mode(const QString& path)
{
    // Qt also reports what the current user may do, in the 0x0700 digit. The mask drops that
    // digit, so only the owner, group and others bits are compared.
    return int(QFileInfo(path).permissions()) & 0x7077;
}

class PrivateModes : public ::testing::Test
{
protected:
    // The umask belongs to the whole process, so the old one is kept for TearDown. With 022 a file
    // created with the usual 0666 ends up 0644, so code that leaves its modes to the umask fails
    // these tests.
    void SetUp() override { previousMask_ = ::umask(022); }
    void TearDown() override { ::umask(previousMask_); }

    QString path(const QString& relative) const { return dir.filePath(relative); }
    // A source tree as a user has it: readable by all, a program among the files.
    QString userFolder()
    {
        // The modes are set explicitly after the writes, so the tree starts out equally open
        // whatever mode the writes gave it.
        WriteFileBytes(path(QStringLiteral("user/notes.txt")), "notes");
        WriteFileBytes(path(QStringLiteral("user/sub/run.sh")), "#!/bin/sh\n");
        QFile::setPermissions(path(QStringLiteral("user/notes.txt")), kOpenFile);
        QFile::setPermissions(path(QStringLiteral("user/sub/run.sh")), kOpenProgram);
        QFile::setPermissions(path(QStringLiteral("user/sub")), kOpenProgram);
        QFile::setPermissions(path(QStringLiteral("user")), kOpenProgram);
        return path(QStringLiteral("user"));
    }

    QTemporaryDir dir;

private:
    mode_t previousMask_ = 0;
};

} // namespace

TEST_F(PrivateModes, EveryWayOfWritingGivesPrivateModes)
{
    const QString source = userFolder();
    struct Case
    {
        const char* name;
        // A failed ASSERT inside the callback returns from the callback alone. The loop still goes
        // on to check the files and folders listed for that case.
        std::function<void()> write;
        QStringList files;
        QStringList folders;
    };
    const Case cases[] = {
        {"a new file written atomically",
         [&] { ASSERT_TRUE(WriteFileAtomically(path(QStringLiteral("new.stm")), "x")); },
         {QStringLiteral("new.stm")},
         {}},
        {"an open file rewritten",
         [&] {
             // The old file is opened to 0644 first, so a rewrite that carried over the existing
             // mode would be caught.
             WriteFileBytes(path(QStringLiteral("old.stm")), "old");
             QFile::setPermissions(path(QStringLiteral("old.stm")), kOpenFile);
             ASSERT_TRUE(WriteFileAtomically(path(QStringLiteral("old.stm")), "new"));
         },
         {QStringLiteral("old.stm")},
         {}},
        {"a copy of the user's program",
         [&] {
             // The source is 0755, yet the copy is expected at 0600: the execute bit goes as well
             // as the access for others.
             CopyFileOverwriting(source + QStringLiteral("/sub/run.sh"),
                                 path(QStringLiteral("run.sh")));
         },
         {QStringLiteral("run.sh")},
         {}},
        {"a copy of the user's folder",
         [&] { CopyFolderOverwriting(source, path(QStringLiteral("copy")), {}); },
         {QStringLiteral("copy/notes.txt"), QStringLiteral("copy/sub/run.sh")},
         {QStringLiteral("copy"), QStringLiteral("copy/sub")}},
        {"a packed folder and its unpacked copy",
         [&] {
             // Both the archive and what comes out of it are checked. The script was packed as
             // 0755 and must come back as 0600, so modes from the source tree do not return by way
             // of the archive.
             ZipFolderContent(source, path(QStringLiteral("user-Folder.zip")));
             UnzipAll(path(QStringLiteral("user-Folder.zip")), path(QStringLiteral("back")));
         },
         {QStringLiteral("user-Folder.zip"), QStringLiteral("back/notes.txt"),
          QStringLiteral("back/sub/run.sh")},
         {QStringLiteral("back"), QStringLiteral("back/sub")}},
        {"folders made on the way",
         [&] { ASSERT_TRUE(MakePrivateFolder(path(QStringLiteral("a/b/c")))); },
         {},
         {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        for (const QString& file : c.files) {
            // Existence is asserted first, so a file that was not written is reported as missing
            // and not as having a wrong mode.
            ASSERT_TRUE(QFileInfo(path(file)).isFile()) << file.toStdString();
            EXPECT_EQ(Mode(path(file)), kFile) << file.toStdString();
        }
        for (const QString& folder : c.folders)
            EXPECT_EQ(Mode(path(folder)), kFolder) << folder.toStdString();
    }
    // The sources are left as they were.
    EXPECT_EQ(Mode(source + QStringLiteral("/notes.txt")), 0x6044);
}

// An existing data folder from before: everything in it is narrowed once,
// links are not followed, and the second start finds nothing to do.
TEST_F(PrivateModes, AnOpenDataFolderIsNarrowedOnce)
{
    const QString data = userFolder();
    WriteFileBytes(path(QStringLiteral("outside.txt")), "not ours");
    QFile::setPermissions(path(QStringLiteral("outside.txt")), kOpenFile);
    // Changing the mode through a link would change its target, so a narrowing that followed this
    // link would close a file outside the folder.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.txt")), data + QStringLiteral("/link")));

    // The four are the folder itself, sub, notes.txt and run.sh. The link is not counted.
    EXPECT_EQ(NarrowToOwner(data), 4);
    EXPECT_EQ(Mode(data), kFolder);
    EXPECT_EQ(Mode(data + QStringLiteral("/sub")), kFolder);
    EXPECT_EQ(Mode(data + QStringLiteral("/notes.txt")), kFile);
    // Narrowing takes away the group and others bits and keeps the owner's, so 0755 becomes 0700.
    // Copying the same script gives 0600 instead.
    EXPECT_EQ(Mode(data + QStringLiteral("/sub/run.sh")), kFolder); // its owner may still run it
    EXPECT_EQ(Mode(path(QStringLiteral("outside.txt"))), 0x6044);
    // The count covers changes, not entries visited, so a tree that is already narrow gives zero
    // although the link is still in it.
    EXPECT_EQ(NarrowToOwner(data), 0);
}
