// Data files opened only when they are regular files: a link (even one that
// leads nowhere), a FIFO or a folder at the name is refused at once, for
// reading and for writing, and nothing is written through a link.
#include "common/atomic_file.h"
#include "common/data_files.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using keepora::test::ReadFileBytes;
using keepora::test::WriteFileBytes;

using namespace keepora;

TEST(DataFiles, OnlyRegularFilesAreOpenedAndNothingIsWrittenThroughALink)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    WriteFileBytes(target, "not to be touched");
    auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    WriteFileBytes(at("file"), "file bytes");
    ASSERT_TRUE(QFile::link(target, at("link")));
    ASSERT_TRUE(QFile::link(at("nowhere-at-all"), at("dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(at("folder")));

    const struct
    {
        const char* name;
        DataFileOpen read;
        DataFileOpen write;
        bool other; // OtherThanFileAt
    } cases[] = {
        {"file", DataFileOpen::Opened, DataFileOpen::Opened, false},
        {"missing", DataFileOpen::Missing, DataFileOpen::Opened, false},
        {"link", DataFileOpen::NotAFile, DataFileOpen::NotAFile, true},
        {"dangling", DataFileOpen::NotAFile, DataFileOpen::NotAFile, true},
        {"fifo", DataFileOpen::NotAFile, DataFileOpen::NotAFile, true},
        {"folder", DataFileOpen::NotAFile, DataFileOpen::NotAFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OtherThanFileAt(at(c.name)), c.other);
        {
            QFile file(at(c.name));
            QString error;
            EXPECT_EQ(OpenDataFile(file, QIODevice::ReadOnly, &error), c.read);
            if (c.read == DataFileOpen::Opened) {
                EXPECT_EQ(file.readAll(), QByteArray("file bytes"));
                EXPECT_EQ(file.fileName(), at(c.name));
            } else {
                EXPECT_FALSE(error.isEmpty());
            }
        }
        QFile file(at(c.name));
        EXPECT_EQ(OpenDataFile(file, QIODevice::WriteOnly | QIODevice::Append), c.write);
        if (c.write == DataFileOpen::Opened) {
            EXPECT_EQ(file.write("+"), 1);
            file.close();
            EXPECT_TRUE(ReadFileBytes(at(c.name)).endsWith('+'));
            struct stat info
            {
            };
            ASSERT_EQ(::stat(QFile::encodeName(at(c.name)).constData(), &info), 0);
            if (QByteArray(c.name) == "missing") {
                EXPECT_EQ(info.st_mode & 0777, 0600u);
            }
        }
    }
    // Truncate cuts a file, and only a file.
    {
        QFile file(at("file"));
        ASSERT_EQ(OpenDataFile(file, QIODevice::ReadWrite | QIODevice::Truncate),
                  DataFileOpen::Opened);
        EXPECT_EQ(file.size(), 0);
    }
    EXPECT_FALSE(QFile::exists(at("nowhere-at-all")));

    // The atomic writer replaces a link, never what it leads to; and a link
    // set aside is moved itself.
    ASSERT_TRUE(WriteFileAtomically(at("link"), "new bytes"));
    EXPECT_FALSE(QFileInfo(at("link")).isSymLink());
    EXPECT_EQ(ReadFileBytes(at("link")), QByteArray("new bytes"));
    const QString aside = SetAside(at("dangling"), QStringLiteral("not-a-file"));
    EXPECT_TRUE(aside.startsWith(at("dangling") + QStringLiteral(".not-a-file-")));
    EXPECT_TRUE(QFileInfo(aside).isSymLink());
    EXPECT_FALSE(AnythingAt(at("dangling")));
    EXPECT_EQ(ReadFileBytes(target), QByteArray("not to be touched"));
}
