/*
 * Exercises whole-file replacement, moving a file aside, and the joining of a folder with a name
 * that came from outside. The file tests work in a temporary folder of their own and compare bytes
 * read back from disk. One of them lowers a limit that applies to the whole process, so it must
 * restore that limit before going on.
 */
#include "common/atomic_file.h"
#include "common/paths.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using keepora::test::ReadFileBytes;

using namespace keepora;

namespace {
} // namespace

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.stm"));
    ASSERT_TRUE(WriteFileAtomically(path, QByteArray(100000, 'x')));
    // Shorter than the first content, so bytes left over from an overwrite in place would show.
    ASSERT_TRUE(WriteFileAtomically(path, QByteArray("short")));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("short"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.stm")});
}

TEST(AtomicFile, FullDiskKeepsOldFileAndLeavesNoTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.stm"));
    ASSERT_TRUE(WriteFileAtomically(path, QByteArray("old")));
    // A file-size limit makes the write fail the way a full disk does, even for root.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // The default action of SIGXFSZ ends the process; when it is ignored, the write returns an
    // error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit drops. The hard limit stays as it was, so the process may raise the soft
    // one again without privileges.
    tiny.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    QString error;
    // 100000 bytes exceed the 4096 allowed, so the write must fail partway. The result is kept and
    // checked only after the limit and the handler are back.
    const bool written = WriteFileAtomically(path, QByteArray(100000, 'n'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.stm")});
}

TEST(AtomicFile, MoveAsideKeepsBytesUnderNewName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.stm"));
    ASSERT_TRUE(WriteFileAtomically(path, QByteArray("garbage")));
    const QString first = MoveFileAside(path);
    ASSERT_TRUE(WriteFileAtomically(path, QByteArray("more garbage")));
    // The same path is moved aside twice in quick succession; a repeated name would cost the first
    // file its bytes.
    const QString second = MoveFileAside(path);
    EXPECT_TRUE(first.startsWith(path + QStringLiteral(".unreadable-")));
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFileBytes(first), QByteArray("garbage"));
    EXPECT_EQ(ReadFileBytes(second), QByteArray("more garbage"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Paths, OutsideNamesNeverLeaveTheFolder)
{
    const struct
    {
        const char* name;
        bool plain;
    } cases[] = {
        {"notes.txt", true}, {"..", false},  {".", false},       {"", false},     {"../x", false},
        {"a/b", false},      {"a\\b", true}, {"..hidden", true}, {"a:b*?", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
        // ChildPath answers a name that is not plain with an empty path, so callers can test for
        // that. A backslash is an ordinary character here, and "..hidden" merely begins with dots.
        EXPECT_EQ(ChildPath(QStringLiteral("/w"), QString::fromUtf8(c.name)).isEmpty(), !c.plain);
    }
    EXPECT_EQ(ChildPath(QStringLiteral("/w"), QStringLiteral("f")), QStringLiteral("/w/f"));
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/w")), QStringLiteral("/w/"));
}
