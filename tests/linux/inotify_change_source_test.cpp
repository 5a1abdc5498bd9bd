// The inotify source on the real kernel: real files written, renamed and
// saved the way editors do, in a private folder.
#include "platform/linux/inotify_change_source.h"
#include "tests/unit/common/qt_print.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace keepora::test {
namespace {

constexpr quint32 kAll = shcne::Create | shcne::UpdateItem | shcne::RenameItem | shcne::Delete |
                         shcne::MkDir | shcne::RmDir | shcne::RenameFolder;

struct Change
{
    quint32 code;
    QString path1;
    QString path2;
    bool operator==(const Change&) const = default;
};

void PrintTo(const Change& change, std::ostream* out)
{
    *out << std::hex << change.code << ' ' << change.path1.toStdString() << ' '
         << change.path2.toStdString();
}

void Write(const QString& path, const QByteArray& content,
           QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    file.write(content);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class InotifySourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&source, &IFileChangeSource::notification,
                         [this](quint32 code, const QString& p1, const QString& p2) {
                             EXPECT_TRUE(code & shcne::Interrupt);
                             changes.push_back({code & ~shcne::Interrupt, p1, p2});
                         });
    }

    // Starts over `root` and waits until every watch is in place.
    void startOver(const QString& folder, bool recursive = true)
    {
        QSignalSpy started(&source, &IFileChangeSource::watchingStarted);
        ASSERT_TRUE(source.start({WatchEntry{folder, recursive}}, kAll));
        ASSERT_TRUE(started.wait(20000));
        folders = started.at(0).at(0).toLongLong();
    }

    // Waits until `expected` has been reported, and for a moment for a change
    // after it (one reported twice), then takes what came.
    std::vector<Change> takeAfter(const Change& expected)
    {
        (void)QTest::qWaitFor(
            [&] { return std::find(changes.begin(), changes.end(), expected) != changes.end(); },
            5000);
        const size_t reported = changes.size();
        (void)QTest::qWaitFor([&] { return changes.size() > reported; }, 150);
        return std::exchange(changes, {});
    }

    QTemporaryDir dir;
    QString root = dir.path() + QLatin1Char('/');
    InotifyChangeSource source;
    std::vector<Change> changes;
    qint64 folders = 0;
};

TEST_F(InotifySourceTest, WritesRenamesAndEditorSavesBecomeOneChangeEach)
{
    startOver(root);
    EXPECT_EQ(folders, 1);
    const QString a = root + QStringLiteral("a.txt");
    const QString b = root + QStringLiteral("b.txt");

    Write(a, "first");
    EXPECT_EQ(takeAfter({shcne::Create, a, {}}), (std::vector<Change>{{shcne::Create, a, {}}}));

    Write(a, " more", QIODevice::Append);
    EXPECT_EQ(takeAfter({shcne::UpdateItem, a, {}}),
              (std::vector<Change>{{shcne::UpdateItem, a, {}}}));

    ASSERT_TRUE(QFile::rename(a, b));
    EXPECT_EQ(takeAfter({shcne::RenameItem, a, b}),
              (std::vector<Change>{{shcne::RenameItem, a, b}}));

    // Written to a temporary file, then renamed over the document.
    const QString temporary = root + QStringLiteral(".b.txt.swp");
    Write(temporary, "second");
    ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(b).constData()),
              0);
    EXPECT_EQ(takeAfter({shcne::UpdateItem, b, {}}),
              (std::vector<Change>{{shcne::UpdateItem, b, {}}}));

    // A real editor's save.
    ASSERT_EQ(QProcess::execute(QStringLiteral("sed"),
                                {QStringLiteral("-i"), QStringLiteral("s/second/third/"), b}),
              0);
    EXPECT_EQ(Read(b), "third");
    EXPECT_EQ(takeAfter({shcne::UpdateItem, b, {}}),
              (std::vector<Change>{{shcne::UpdateItem, b, {}}}));

    ASSERT_TRUE(QFile::remove(b));
    EXPECT_EQ(takeAfter({shcne::Delete, b, {}}), (std::vector<Change>{{shcne::Delete, b, {}}}));

    // Moved out of the watched folder: gone from here.
    const QString c = root + QStringLiteral("c.txt");
    Write(c, "c");
    takeAfter({shcne::Create, c, {}});
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::rename(c, elsewhere.path() + QStringLiteral("/c.txt")));
    EXPECT_EQ(takeAfter({shcne::Delete, c, {}}), (std::vector<Change>{{shcne::Delete, c, {}}}));
    // Moved in from outside: new here.
    ASSERT_TRUE(QFile::rename(elsewhere.path() + QStringLiteral("/c.txt"), c));
    EXPECT_EQ(takeAfter({shcne::Create, c, {}}), (std::vector<Change>{{shcne::Create, c, {}}}));
}

TEST_F(InotifySourceTest, AFileStillBeingWrittenIsReportedWhenClosed)
{
    startOver(root);
    const QString path = root + QStringLiteral("growing.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("part");
    file.flush();
    EXPECT_FALSE(QTest::qWaitFor([&] { return !changes.empty(); }, 300));
    file.close();
    EXPECT_EQ(takeAfter({shcne::Create, path, {}}),
              (std::vector<Change>{{shcne::Create, path, {}}}));
}

TEST_F(InotifySourceTest, FoldersAppearingLaterAreWatchedWithWhatTheyAlreadyHold)
{
    QDir().mkpath(root + QStringLiteral("old/a/b"));
    startOver(root);
    EXPECT_EQ(folders, 4);

    // A file in a deep folder that existed before the start.
    const QString deep = root + QStringLiteral("old/a/b/deep.txt");
    Write(deep, "x");
    takeAfter({shcne::Create, deep, {}});

    // A tree made at once: its files may be written before the watches are
    // in place, and are reported all the same.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("new/x/y")));
    const QString early = root + QStringLiteral("new/x/y/early.txt");
    Write(early, "x");
    const auto found = takeAfter({shcne::Create, early, {}});
    EXPECT_NE(std::find(found.begin(), found.end(),
                        Change{shcne::MkDir, root + QStringLiteral("new"), {}}),
              found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), Change{shcne::Create, early, {}}), found.end());
    // And the new folders are watched now.
    Write(early, "y");
    EXPECT_EQ(takeAfter({shcne::UpdateItem, early, {}}),
              (std::vector<Change>{{shcne::UpdateItem, early, {}}}));

    // A renamed folder reports its files under the new name.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("new"), QStringLiteral("renamed")));
    takeAfter(
        {shcne::RenameFolder, root + QStringLiteral("new"), root + QStringLiteral("renamed")});
    const QString moved = root + QStringLiteral("renamed/x/y/early.txt");
    Write(moved, "z");
    EXPECT_EQ(takeAfter({shcne::UpdateItem, moved, {}}),
              (std::vector<Change>{{shcne::UpdateItem, moved, {}}}));

    // A folder moved in from elsewhere is watched, but what it holds is not new.
    QTemporaryDir elsewhere;
    QDir().mkpath(elsewhere.path() + QStringLiteral("/brought/in"));
    Write(elsewhere.path() + QStringLiteral("/brought/in/old.txt"), "old");
    ASSERT_TRUE(QDir().rename(elsewhere.path() + QStringLiteral("/brought"),
                              root + QStringLiteral("brought")));
    const QString broughtIn = root + QStringLiteral("brought/in/old.txt");
    EXPECT_EQ(takeAfter({shcne::MkDir, root + QStringLiteral("brought"), {}}),
              (std::vector<Change>{{shcne::MkDir, root + QStringLiteral("brought"), {}}}));
    Write(broughtIn, "changed");
    EXPECT_EQ(takeAfter({shcne::UpdateItem, broughtIn, {}}),
              (std::vector<Change>{{shcne::UpdateItem, broughtIn, {}}}));
    ASSERT_TRUE(QDir(root + QStringLiteral("brought")).removeRecursively());
    takeAfter({shcne::RmDir, root + QStringLiteral("brought"), {}});

    // A watched folder removed: its watches end quietly.
    const qint64 before = source.watchedFolders();
    ASSERT_TRUE(QDir(root + QStringLiteral("renamed")).removeRecursively());
    (void)QTest::qWaitFor([&] { return source.watchedFolders() == before - 3; }, 5000);
    EXPECT_EQ(source.watchedFolders(), before - 3);
}

TEST_F(InotifySourceTest, OnlyTheChosenFolderWhenNotRecursive)
{
    QDir().mkpath(root + QStringLiteral("sub"));
    startOver(root, false);
    EXPECT_EQ(folders, 1);
    Write(root + QStringLiteral("sub/a.txt"), "x");
    const QString top = root + QStringLiteral("top.txt");
    Write(top, "x");
    EXPECT_EQ(takeAfter({shcne::Create, top, {}}), (std::vector<Change>{{shcne::Create, top, {}}}));
}

// A folder asked for is removed, or moved away, and made again: it is watched
// again, recursively or alone as asked, and the user hears of both.
TEST_F(InotifySourceTest, AFolderAskedForIsWatchedAgainWhenItIsBack)
{
    QSignalSpy notes(&source, &IFileChangeSource::watchNote);
    QTemporaryDir elsewhere;
    struct Case
    {
        const char* what;
        bool recursive;
        std::function<bool(const QString& folder)> remove;
    };
    const std::vector<Case> cases{
        {"removed", true, [](const QString& folder) { return QDir(folder).removeRecursively(); }},
        {"removed with its parent", false,
         [&](const QString& folder) {
             return QDir(folder + QStringLiteral("..")).removeRecursively();
         }},
        {"moved away", true,
         [&](const QString& folder) {
             return QDir().rename(folder.chopped(1), elsewhere.filePath(QStringLiteral("moved")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = root + QStringLiteral("parent/watched/");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
        startOver(folder, c.recursive);
        notes.clear();

        ASSERT_TRUE(c.remove(folder));
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes.size() == 1; }, 5000));
        EXPECT_TRUE(notes.at(0).at(0).toString().contains(QStringLiteral("is gone")));
        // What is saved in the folder that went elsewhere is not reported
        // under the name here.
        if (QFileInfo::exists(elsewhere.filePath(QStringLiteral("moved"))))
            Write(elsewhere.filePath(QStringLiteral("moved/left.txt")), "left");

        // Made again, with a file saved at once (before its watch is in place).
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
        const QString early = folder + QStringLiteral("early.txt");
        Write(early, "early");
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes.size() == 2; }, 5000));
        EXPECT_TRUE(notes.at(1).at(0).toString().contains(QStringLiteral("watched again")));
        const QString later = folder + QStringLiteral("sub/later.txt");
        const QString top = folder + QStringLiteral("top.txt");
        if (c.recursive) Write(later, "later");
        Write(top, "top");
        // The files found by the walk of the folder may come after those of
        // its watch: waited for alike.
        const auto seen = [&](const QString& path) {
            return std::find(changes.begin(), changes.end(), Change{shcne::Create, path, {}}) !=
                   changes.end();
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return seen(early) && seen(top) && (!c.recursive || seen(later)); }, 5000));
        const auto found = takeAfter({shcne::Create, top, {}});
        const auto reported = [&](const QString& path) {
            return std::count(found.begin(), found.end(), Change{shcne::Create, path, {}});
        };
        EXPECT_EQ(reported(early), 1);
        EXPECT_EQ(reported(top), 1);
        EXPECT_EQ(reported(later), c.recursive ? 1 : 0);
        EXPECT_EQ(reported(folder + QStringLiteral("left.txt")), 0);
        source.stop();
        ASSERT_TRUE(QDir(root + QStringLiteral("parent")).removeRecursively());
        QDir(elsewhere.filePath(QStringLiteral("moved"))).removeRecursively();
    }
}

TEST_F(InotifySourceTest, ALinkLoopIsNotFollowed)
{
    QDir().mkpath(root + QStringLiteral("a"));
    ASSERT_EQ(::symlink("..", QFile::encodeName(root + QStringLiteral("a/up")).constData()), 0);
    startOver(root);
    EXPECT_EQ(folders, 2);
}

TEST_F(InotifySourceTest, NamesThatAreNotUtf8OrHoldANewline)
{
    startOver(root);
    const QByteArray raw = QFile::encodeName(root) + QByteArray("bad\xff\xfe.txt");
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    const QString newline = root + QStringLiteral("two\nlines.txt");
    Write(newline, "x");
    const auto found = takeAfter({shcne::Create, newline, {}});
    EXPECT_EQ(found.size(), 2u);
    ::unlink(raw.constData());
}

// The steps real programs take to save, replayed with the same calls in the
// same order. Each save is reported once, after its last step, so that the
// content read then is the content saved.
TEST_F(InotifySourceTest, EachSaveIsReportedOnceWithItsFinishedContent)
{
    startOver(root);
    // What each report found on disk when it arrived.
    std::map<QString, std::vector<std::pair<quint32, QByteArray>>> seen;
    QObject::connect(&source, &IFileChangeSource::notification,
                     [&](quint32 code, const QString& p1, const QString& p2) {
                         const QString path = p2.isEmpty() ? p1 : p2;
                         seen[path].emplace_back(code & ~shcne::Interrupt, Read(path));
                     });
    const auto sys = [](const QString& path) { return QFile::encodeName(path); };
    const auto openFd = [&](const QString& path, int flags) {
        const int fd = ::open(sys(path).constData(), flags | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path.toStdString();
        return fd;
    };
    const auto put = [](int fd, const QByteArray& bytes) {
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    };
    const auto move = [&](const QString& from, const QString& to) {
        EXPECT_EQ(::rename(sys(from).constData(), sys(to).constData()), 0);
    };
    QTemporaryDir elsewhere;

    struct Case
    {
        const char* what;
        const char* name;
        quint32 code;
        std::function<void(const QString& doc)> save;
    };
    const Case cases[] = {
        {"in place, truncated (>)", "a.txt", shcne::UpdateItem,
         [&](const QString& doc) {
             const int fd = openFd(doc, O_WRONLY | O_TRUNC);
             put(fd, "new");
             ::close(fd);
         }},
        {"appended (>>)", "b.txt", shcne::UpdateItem,
         [&](const QString& doc) {
             const int fd = openFd(doc, O_WRONLY | O_APPEND);
             put(fd, " new");
             ::close(fd);
         }},
        // GIO (gio save, GTK editors): the new content goes to a temporary
        // file; the document, opened for writing only to be checked, is
        // closed first, and the temporary file is renamed over it while
        // still open.
        {"GIO", "c.txt", shcne::UpdateItem,
         [&](const QString& doc) {
             const QString temporary = root + QStringLiteral(".goutputstream-AB12CD");
             const int tmp = openFd(temporary, O_RDWR | O_CREAT | O_EXCL);
             ::close(openFd(doc, O_RDWR));
             put(tmp, "new");
             ::fsync(tmp);
             move(temporary, doc);
             ::close(tmp);
         }},
        // vim: the document becomes the backup, a new one is written, the
        // backup goes.
        {"rename to a backup, write anew", "d.txt", shcne::Create,
         [&](const QString& doc) {
             const int probe = openFd(root + QStringLiteral("4913"), O_WRONLY | O_CREAT | O_EXCL);
             ::close(probe);
             ::unlink(sys(root + QStringLiteral("4913")).constData());
             move(doc, doc + QLatin1Char('~'));
             const int fd = openFd(doc, O_WRONLY | O_CREAT | O_TRUNC);
             put(fd, "new");
             ::close(fd);
             ::unlink(sys(doc + QLatin1Char('~')).constData());
         }},
        // LibreOffice: a lock file, the content written to a temporary
        // file in two goes, renamed over, written once more in place.
        {"LibreOffice", "e.docx", shcne::UpdateItem,
         [&](const QString& doc) {
             const QString lock = root + QStringLiteral(".~lock.e.docx#");
             ::close(openFd(lock, O_WRONLY | O_CREAT));
             const QString temporary = root + QStringLiteral("lu1234abc.tmp");
             ::close(openFd(temporary, O_WRONLY | O_CREAT));
             int fd = openFd(temporary, O_WRONLY | O_TRUNC);
             put(fd, "new");
             ::close(fd);
             move(temporary, doc);
             fd = openFd(doc, O_WRONLY | O_APPEND);
             ::close(fd);
             ::unlink(sys(lock).constData());
         }},
        {"written elsewhere, moved in (mv)", "f.txt", shcne::Create,
         [&](const QString& doc) {
             const QString temporary = elsewhere.path() + QStringLiteral("/f.tmp");
             const int fd = openFd(temporary, O_WRONLY | O_CREAT);
             put(fd, "new");
             ::close(fd);
             move(temporary, doc);
         }},
    };
    // Every document exists before the save, and is known (reported) already.
    for (const Case& c : cases) {
        const QString doc = root + QLatin1String(c.name);
        Write(doc, "old");
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count(doc) == 1; }, 5000)) << c.what;
    }
    seen.clear();
    for (const Case& c : cases) {
        const QString doc = root + QLatin1String(c.name);
        c.save(doc);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count(doc) == 1; }, 5000)) << c.what;
    }
    // Anything left over from the saves comes before this last change.
    const QString barrier = root + QStringLiteral("barrier.txt");
    Write(barrier, "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count(barrier) == 1; }, 5000));
    QStringList told{barrier};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString doc = root + QLatin1String(c.name);
        told << doc;
        // A backup that goes is the old document gone, told before the new one.
        std::vector<std::pair<quint32, QByteArray>> saves = seen[doc];
        std::erase_if(saves, [](const auto& report) { return report.first == shcne::Delete; });
        EXPECT_EQ(saves, (std::vector<std::pair<quint32, QByteArray>>{{c.code, Read(doc)}}));
    }
    // The temporary files, lock files and backups of the saves are not told
    // of as files of their own.
    for (const auto& [path, reports] : seen)
        EXPECT_TRUE(told.contains(path)) << path.toStdString();
}

// A save waits for a file made about then in its folder and still open (it
// may be the new content about to be renamed over it, when writing it takes
// longer than the settle time); new files never wait so.
TEST_F(InotifySourceTest, ASaveWaitsForATemporaryFileStillBeingWritten)
{
    startOver(root);
    const QString doc = root + QStringLiteral("doc.txt");
    Write(doc, "old");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.empty(); }, 5000));
    changes.clear();

    QFile temporary(root + QStringLiteral(".goutputstream-XYZ"));
    ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
    QElapsedTimer since;
    since.start();
    ::close(::open(QFile::encodeName(doc).constData(), O_RDWR)); // checked, not changed
    for (int i = 0; i < 20; ++i)
        Write(root + QStringLiteral("f%1.txt").arg(i), "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() >= 20; }, 5000));
    EXPECT_LT(since.elapsed(), InotifyChangeSource::kMaxHoldMs / 2);
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [&](const Change& change) { return change.path1 == doc; }),
              0);
    changes.clear();

    temporary.write("new");
    temporary.flush();
    ASSERT_EQ(::rename(QFile::encodeName(temporary.fileName()).constData(),
                       QFile::encodeName(doc).constData()),
              0);
    temporary.close();
    EXPECT_EQ(takeAfter({shcne::UpdateItem, doc, {}}),
              (std::vector<Change>{{shcne::UpdateItem, doc, {}}}));
    EXPECT_EQ(Read(doc), "new");
}

// Hidden folders, folders an entry leaves out and pseudo file systems are
// not watched, now or when they appear; a folder renamed out of hiding is.
TEST_F(InotifySourceTest, FoldersLeftOutAreNeverWatched)
{
    for (const char* folder : {"docs/sub", "docs/.git/objects", ".config/app", "cache/x", "music"})
        QDir().mkpath(root + QLatin1String(folder));
    QSignalSpy started(&source, &IFileChangeSource::watchingStarted);
    ASSERT_TRUE(
        source.start({WatchEntry{root, true, true, {root + QStringLiteral("cache")}}}, kAll));
    ASSERT_TRUE(started.wait(20000));
    EXPECT_EQ(started.at(0).at(0).toLongLong(), 4); // root, docs, docs/sub, music

    const auto reported = [&](const QString& path) {
        return std::any_of(changes.begin(), changes.end(), [&](const Change& change) {
            return change.path1 == path || change.path2 == path;
        });
    };
    QDir().mkpath(root + QStringLiteral(".hidden/deep"));
    QDir().mkpath(root + QStringLiteral("shown"));
    Write(root + QStringLiteral(".config/app/settings.xml"), "x");
    Write(root + QStringLiteral("cache/x/data.txt"), "x");
    Write(root + QStringLiteral(".hidden/deep/a.txt"), "x");
    const QString shown = root + QStringLiteral("shown/a.txt");
    Write(shown, "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(shown); }, 5000));
    EXPECT_FALSE(reported(root + QStringLiteral(".config/app/settings.xml")));
    EXPECT_FALSE(reported(root + QStringLiteral("cache/x/data.txt")));
    EXPECT_FALSE(reported(root + QStringLiteral(".hidden/deep/a.txt")));
    EXPECT_EQ(source.watchedFolders(), 5);

    // Out of hiding: watched from now on, with what is below it.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral(".hidden"), QStringLiteral("visible")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.watchedFolders() == 7; }, 5000));
    const QString visible = root + QStringLiteral("visible/deep/a.txt");
    Write(visible, "y");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(visible); }, 5000));
    // Into hiding: no longer watched.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("visible"), QStringLiteral(".gone")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.watchedFolders() == 5; }, 5000));
}

TEST_F(InotifySourceTest, StopDuringTheSetUpOfALargeTreeEndsItCleanly)
{
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 50; ++j)
            QDir().mkpath(root + QStringLiteral("t%1/u%2").arg(i).arg(j));
    QSignalSpy started(&source, &IFileChangeSource::watchingStarted);
    ASSERT_TRUE(source.start({WatchEntry{root, true}}, kAll));
    source.stop();
    EXPECT_EQ(source.watchedFolders(), 0);
    Write(root + QStringLiteral("after.txt"), "x");
    EXPECT_FALSE(QTest::qWaitFor([&] { return !changes.empty(); }, 200));
    EXPECT_EQ(started.size(), 0);
    startOver(root);
    EXPECT_EQ(folders, 1 + 40 + 40 * 50);
}

TEST(InotifySourceRefusal, NothingToWatchIsARefusal)
{
    InotifyChangeSource source;
    EXPECT_FALSE(source.start({WatchEntry{QStringLiteral("/no/such/folder/"), true}}, kAll));
}

// The limit of watches is lowered in a user namespace of the test's own
// (the system-wide setting stays as it is); the test runs again inside it.
TEST(InotifySourceLimit, TheUserHearsWhichFoldersAreNotWatched)
{
    if (qEnvironmentVariableIsSet("KEEPORA_INOTIFY_LIMIT_CHILD")) {
        QTemporaryDir dir;
        for (int i = 0; i < 30; ++i)
            QDir().mkpath(dir.path() + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0')));
        InotifyChangeSource source;
        QSignalSpy started(&source, &IFileChangeSource::watchingStarted);
        QSignalSpy problem(&source, &IFileChangeSource::watchProblem);
        ASSERT_TRUE(source.start({WatchEntry{dir.path(), true}}, kAll));
        ASSERT_TRUE(started.wait(10000));
        EXPECT_EQ(started.at(0).at(0).toLongLong(), 20);
        ASSERT_EQ(problem.size(), 1);
        const QString message = problem.at(0).at(0).toString();
        EXPECT_TRUE(message.contains(QStringLiteral("allows 20 watched folders")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Not watched: 11 folders")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(dir.path() + QStringLiteral("/f"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("fs.inotify.max_user_watches")))
            << message.toStdString();
        // What is watched still reports.
        QSignalSpy changes(&source, &IFileChangeSource::notification);
        Write(dir.path() + QStringLiteral("/top.txt"), "x");
        EXPECT_TRUE(changes.wait(5000));
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KEEPORA_INOTIFY_LIMIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QStringLiteral("unshare"),
        {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("sh"),
         QStringLiteral("-c"),
         QStringLiteral("echo 20 > /proc/sys/user/max_inotify_watches || exit 77; exec \"$0\" "
                        "--gtest_filter=InotifySourceLimit.*"),
         QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (child.exitCode() == 77 || output.contains("unshare: "))
        GTEST_SKIP() << "no user namespace of our own here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

} // namespace
} // namespace keepora::test

namespace keepora::test {
namespace {

// The whole file system: fanotify when this process may use it (as root),
// else the home folder, and the user is told.
TEST(WholeFileSystem, EveryFolderOrAClearFallback)
{
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/keepora-whole-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    InotifyChangeSource source;
    std::vector<Change> changes;
    QObject::connect(&source, &IFileChangeSource::notification,
                     [&](quint32 code, const QString& p1, const QString& p2) {
                         if (p1.startsWith(root))
                             changes.push_back({code & ~shcne::Interrupt, p1, p2});
                     });
    QSignalSpy problem(&source, &IFileChangeSource::watchProblem);
    QSignalSpy started(&source, &IFileChangeSource::watchingStarted);
    ASSERT_TRUE(source.start({WatchEntry{}}, kAll));
    ASSERT_TRUE(started.wait(120000));
    if (qEnvironmentVariableIsSet("KEEPORA_EXPECT_FALLBACK")) {
        ASSERT_FALSE(problem.isEmpty());
    }
    if (!problem.isEmpty()) {
        const QString message = problem.at(0).at(0).toString();
        EXPECT_TRUE(message.contains(QStringLiteral("watches your home folder instead")))
            << message.toStdString();
    } else {
        EXPECT_EQ(geteuid(), 0u) << "fanotify on a whole file system needs privileges";
    }
    // Made after the start, at any depth: no watch was set up for it.
    // Folders made at once are reported by fanotify one by one, by inotify
    // as far as their watches were in place: only the files are compared.
    bool deepReported = false;
    const auto take = [&](const Change& expected) {
        (void)QTest::qWaitFor(
            [&] { return std::find(changes.begin(), changes.end(), expected) != changes.end(); },
            10000);
        // A file reported again would come after it; folders may still follow.
        const size_t reported = changes.size();
        (void)QTest::qWaitFor(
            [&] {
                return std::any_of(changes.begin() + reported, changes.end(),
                                   [](const Change& c) { return c.code != shcne::MkDir; });
            },
            150);
        std::vector<Change> files;
        for (const Change& change : std::exchange(changes, {})) {
            if (change.code != shcne::MkDir) files.push_back(change);
            deepReported =
                deepReported || change == Change{shcne::MkDir, root + QStringLiteral("deep"), {}};
        }
        return files;
    };
    QDir().mkpath(root + QStringLiteral("deep/er"));
    const QString doc = root + QStringLiteral("deep/er/doc.txt");
    Write(doc, "one");
    EXPECT_EQ(take({shcne::Create, doc, {}}), (std::vector<Change>{{shcne::Create, doc, {}}}));
    EXPECT_TRUE(deepReported);
    const QString temporary = root + QStringLiteral("deep/er/doc.txt.part");
    Write(temporary, "two");
    ASSERT_EQ(
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(doc).constData()), 0);
    EXPECT_EQ(take({shcne::UpdateItem, doc, {}}),
              (std::vector<Change>{{shcne::UpdateItem, doc, {}}}));
    const QString renamed = root + QStringLiteral("deep/er/final.txt");
    ASSERT_TRUE(QFile::rename(doc, renamed));
    EXPECT_EQ(take({shcne::RenameItem, doc, renamed}),
              (std::vector<Change>{{shcne::RenameItem, doc, renamed}}));
    // Written and renamed before anything was read: the replaced new file
    // and the temporary one come out as one report of the final name.
    const QString fresh = root + QStringLiteral("deep/er/fresh.txt");
    Write(fresh, "1");
    Write(temporary, "2");
    ASSERT_EQ(
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(fresh).constData()),
        0);
    EXPECT_EQ(take({shcne::UpdateItem, fresh, {}}),
              (std::vector<Change>{{shcne::UpdateItem, fresh, {}}}));
}

// Without the privilege (a user namespace of the test's own), the same
// changes come from watching the home folder.
TEST(WholeFileSystem, WithoutPrivilegeTheHomeFolderIsWatched)
{
    if (qEnvironmentVariableIsSet("KEEPORA_EXPECT_FALLBACK")) GTEST_SKIP() << "the child's own run";
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KEEPORA_EXPECT_FALLBACK"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=WholeFileSystem.EveryFolderOrAClearFallback")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (output.startsWith("unshare: "))
        GTEST_SKIP() << "no user namespace of our own here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace keepora::test
