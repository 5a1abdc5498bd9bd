// File capture through the program's capture controller: real files saved in
// watched folders on the real kernel, and the notifier's reports scripted
// where a close or a setting must come at a chosen moment.
#include "capture/capture_controller.h"
#include "filewatch/sh_change_notify.h"
#include "platform/fake/fake_file_changes.h"
#include "platform/linux/inotify_change_source.h"
#include "settings/value_codecs.h"
#include "tests/unit/app/main_window_fixture.h"

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTest>

namespace keepora::test {
namespace {

void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FileWatchTest : public MainWindowTest
{
protected:
    int rowsNamed(Program& w, const QString& caption) const
    {
        int count = 0;
        for (const ItemRow& row : w.session().items().rows())
            count += row.ID != 0 && row.Caption == caption;
        return count;
    }

    void writeCaptureSettings(const QStringList& more)
    {
        QStringList lines{QStringLiteral("[General Settings]"), QStringLiteral("ShellAsSource=1"),
                          QStringLiteral("FileVersionsToKeep=3")};
        writeSettings(settingsFolder(), lines + more);
    }

    QTemporaryDir docsDir;
    QString docs = docsDir.path() + QLatin1Char('/');
};

// Files and folders dragged onto the window: the window hands the drag and
// the drop to capture, which keeps every local one and counts a use of the
// last. A drag without local files is refused, and so is a drop once the
// close began.
TEST_F(FileWatchTest, DroppedLocalFilesBecomeItemsAndTheLastIsMarkedUsed)
{
    auto w = create();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    Write(docs + QStringLiteral("a.txt"), "first");
    Write(docs + QStringLiteral("b.txt"), "second");
    const QUrl web(QStringLiteral("https://example.org/page"));
    const QList<QUrl> files{QUrl::fromLocalFile(docs + QStringLiteral("a.txt")), web,
                            QUrl::fromLocalFile(docs + QStringLiteral("b.txt"))};
    // A drag of `urls` onto the window as the desktop delivers it (the drop
    // only follows a drag the window took): whether the window took the
    // drag, and whether it took the drop.
    struct Taken
    {
        bool drag = false;
        bool drop = false;
        bool operator==(const Taken&) const = default;
    };
    const auto dragOnto = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(&w->window(), &enter);
        Taken taken{enter.isAccepted(), false};
        if (!taken.drag) return taken;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QCoreApplication::sendEvent(&w->window(), &drop);
        taken.drop = drop.isAccepted();
        return taken;
    };

    EXPECT_EQ(dragOnto({web}), (Taken{false, false}));
    EXPECT_EQ(w->session().items().totalCount(), 0);

    ASSERT_EQ(dragOnto(files), (Taken{true, true}));
    ASSERT_EQ(w->session().items().totalCount(), 2);
    const auto used = [&](const QString& caption) {
        for (const ItemRow& row : w->session().items().rows())
            if (row.ID != 0 && row.Caption == caption) return row.TimesUsed;
        return qint64(-1);
    };
    EXPECT_EQ(used(QStringLiteral("a.txt")), 0);
    EXPECT_EQ(used(QStringLiteral("b.txt")), 1);
    const QString stored = w->session().folders().workingFolder;
    EXPECT_EQ(Read(stored + QStringLiteral("b.txt")), "second");

    // A close waiting for the program to be done: the drag is taken, the
    // drop refused. Once closed, the window takes no drag at all.
    const QList<QUrl> third{QUrl::fromLocalFile(docs + QStringLiteral("c.txt"))};
    Write(docs + QStringLiteral("c.txt"), "third");
    w->session().setClosePending(true);
    EXPECT_EQ(dragOnto(third), (Taken{true, false}));
    w->session().setClosePending(false);
    w->window().Exit1Click();
    EXPECT_EQ(dragOnto(third), (Taken{false, false}));
    EXPECT_FALSE(QFileInfo::exists(stored + QStringLiteral("c.txt")));
}

class RealFileWatchTest : public FileWatchTest
{
protected:
    void SetUp() override
    {
        FileWatchTest::SetUp();
        fileChanges = &inotify;
    }

    std::unique_ptr<Program> startWatching()
    {
        auto w = create();
        EXPECT_EQ(created, TfrmMain::CreateResult::Running);
        EXPECT_TRUE(w->capture().notifier()->registered());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return w->window().cxLabel1->text().startsWith(QStringLiteral("Watching")); },
            20000))
            << w->window().cxLabel1->text().toStdString();
        return w;
    }

    InotifyChangeSource inotify;
};

TEST_F(RealFileWatchTest, ADocumentSavedThreeWaysKeepsOneRowWithItsVersions)
{
    writeCaptureSettings({QStringLiteral("SelectedFolders=") + JoinCheckedList({docs})});
    auto w = startWatching();
    const QString doc = docs + QStringLiteral("report.txt");
    const QString stored = w->session().folders().workingFolder + QStringLiteral("report.txt");
    const QString versions = w->session().folders().versionsFolder;

    Write(doc, "first"); // in place
    ASSERT_TRUE(QTest::qWaitFor([&] { return Read(stored) == "first"; }, 5000));
    QTest::qWait(TSHChangeNotify::kRepeatWindowMs + 100);

    Write(docs + QStringLiteral(".report.txt.tmp"), "second"); // temporary file, renamed over
    ASSERT_TRUE(QFile::rename(docs + QStringLiteral(".report.txt.tmp"), doc) ||
                ::rename(QFile::encodeName(docs + QStringLiteral(".report.txt.tmp")).constData(),
                         QFile::encodeName(doc).constData()) == 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Read(stored) == "second"; }, 5000))
        << Read(stored).data();
    QTest::qWait(TSHChangeNotify::kRepeatWindowMs + 100);

    ASSERT_EQ(QProcess::execute(QStringLiteral("sed"),
                                {QStringLiteral("-i"), QStringLiteral("s/second/third/"), doc}),
              0); // a real editor's save
    ASSERT_TRUE(QTest::qWaitFor([&] { return Read(stored) == "third"; }, 5000))
        << Read(stored).data();

    QTest::qWait(300);
    EXPECT_EQ(rowsNamed(*w, QStringLiteral("report.txt")), 1);
    EXPECT_EQ(w->session().items().totalCount(), 1);
    EXPECT_EQ(Read(versions + QStringLiteral("0;report.txt")), "second");
    EXPECT_EQ(Read(versions + QStringLiteral("1;report.txt")), "first");
    const ItemRow* row = w->session().items().findById(w->session().items().currentId());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->TimesUsed, 3); // marked used by each capture

    // A rename captures the new name; the item of the old one stays as it is.
    ASSERT_TRUE(QFile::rename(doc, docs + QStringLiteral("final.txt")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rowsNamed(*w, QStringLiteral("final.txt")) == 1; }, 5000));
    EXPECT_EQ(rowsNamed(*w, QStringLiteral("report.txt")), 1);

    // Subfolders of a checked folder, and names not on the list, are left alone.
    QDir().mkpath(docs + QStringLiteral("sub"));
    Write(docs + QStringLiteral("sub/inner.txt"), "x");
    Write(docs + QStringLiteral("picture.xyz"), "x");
    QTest::qWait(400);
    EXPECT_EQ(w->session().items().totalCount(), 2);
}

// With no folder chosen, the home folder is watched, new subfolders too,
// and the program's own writes below it never come back as items, nor
// hidden folders and files.
TEST_F(RealFileWatchTest, EveryFolderMeansTheHomeFolderWithoutTheProgramsOwn)
{
    qputenv("HOME", programDir.path().toUtf8());
    writeCaptureSettings({});
    auto w = startWatching();
    const QString later = programDir.path() + QStringLiteral("/made/after/start/");
    ASSERT_TRUE(QDir().mkpath(later));
    Write(later + QStringLiteral("notes.txt"), "watched");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rowsNamed(*w, QStringLiteral("notes.txt")) == 1; }, 5000));
    // Storing it wrote the container, the content and more below the home
    // folder: none of that is a new item; nor are hidden folders and names.
    ASSERT_TRUE(QDir().mkpath(programDir.path() + QStringLiteral("/.config/app")));
    Write(programDir.path() + QStringLiteral("/.config/app/settings.xml"), "<x/>");
    Write(later + QStringLiteral(".notes.txt.swp"), "swap");
    QTest::qWait(700);
    EXPECT_EQ(w->session().items().totalCount(), 1);
    Write(later + QStringLiteral("notes.txt"), "watched again");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Read(w->session().folders().workingFolder + QStringLiteral("notes.txt")) ==
                   "watched again";
        },
        5000));
    QTest::qWait(700);
    EXPECT_EQ(w->session().items().totalCount(), 1);
    w->window().Exit1Click();
    qunsetenv("HOME");
}

// Closing while the watches of a large tree are still being set up.
TEST_F(RealFileWatchTest, ACloseDuringTheWatchSetUpEndsIt)
{
    QTemporaryDir tree;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 60; ++j)
            QDir().mkpath(tree.path() + QStringLiteral("/a%1/b%2").arg(i).arg(j));
    qputenv("HOME", tree.path().toUtf8());
    writeCaptureSettings({});
    auto w = create();
    qunsetenv("HOME");
    EXPECT_TRUE(w->capture().notifier()->registered());
    w->window().Exit1Click();
    EXPECT_FALSE(w->capture().notifier()->registered());
    EXPECT_EQ(inotify.watchedFolders(), 0);
    QTest::qWait(200);
    EXPECT_FALSE(w->window().cxLabel1->text().startsWith(QStringLiteral("Watching")));
}

class ScriptedFileWatchTest : public FileWatchTest
{
protected:
    void SetUp() override
    {
        FileWatchTest::SetUp();
        fileChanges = &source;
    }

    FakeFileChanges source;
};

TEST_F(ScriptedFileWatchTest, StartsAtStartUpOverTheChosenFoldersAndStopsAtClose)
{
    writeCaptureSettings({QStringLiteral("SelectedFolders=") + JoinCheckedList({docs})});
    auto w = create();
    EXPECT_TRUE(source.running);
    EXPECT_EQ(source.mask, 0x2003u);
    EXPECT_EQ(source.entries, (QList<WatchEntry>{{docs, false}}));
    w->window().Exit1Click();
    EXPECT_FALSE(source.running);
}

TEST_F(ScriptedFileWatchTest, OffByDefaultAndARefusalIsTold)
{
    auto w = create();
    EXPECT_EQ(source.starts, 0);
    w->window().Exit1Click();
    w.reset();

    writeCaptureSettings({});
    source.refuse = true;
    w = create();
    EXPECT_EQ(created, TfrmMain::CreateResult::Running);
    EXPECT_TRUE(prompts.messages.contains(QStringLiteral("Could not register SHChangeNotify")))
        << prompts.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(ScriptedFileWatchTest, NothingIsCapturedWhileInactiveOrForAFileThatIsGone)
{
    writeCaptureSettings({QStringLiteral("SelectedFolders=") + JoinCheckedList({docs})});
    auto w = create();
    const QString doc = docs + QStringLiteral("a.txt");
    Write(doc, "x");
    w->window().cbActive->click(); // off
    source.send(shcne::Create, doc);
    EXPECT_EQ(w->session().items().totalCount(), 0);
    w->window().cbActive->click(); // on again
    source.send(shcne::Create, docs + QStringLiteral("gone.txt"));
    EXPECT_EQ(w->session().items().totalCount(), 0);
    EXPECT_TRUE(prompts.messages.isEmpty());
    source.send(shcne::RenameItem, docs + QStringLiteral("old.txt"), doc);
    EXPECT_EQ(rowsNamed(*w, QStringLiteral("a.txt")), 1);
}

TEST_F(ScriptedFileWatchTest, ACloseDuringTheCaptureSoundKeepsTheCapturedItem)
{
    writeCaptureSettings({QStringLiteral("SelectedFolders=") + JoinCheckedList({docs}),
                          QStringLiteral("PlaySound=1"), QStringLiteral("SoundFile=ding.wav")});
    auto w = create();
    Write(settingsFolder() + QStringLiteral("ding.wav"), "RIFF");
    const QString doc = docs + QStringLiteral("a.txt");
    Write(doc, "x");
    bool closedDuringSound = false;
    sound.whilePlaying = [&] {
        w->window().Exit1Click();
        // A second change while the sound plays is not taken any more.
        Write(docs + QStringLiteral("b.txt"), "y");
        source.send(shcne::Create, docs + QStringLiteral("b.txt"));
        closedDuringSound = true;
    };
    source.send(shcne::Create, doc);
    ASSERT_TRUE(closedDuringSound);
    EXPECT_EQ(sound.played.size(), 1);
    // The close ran once the capture had unwound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source.running; }, 2000));
    QStringList saved;
    ForEachItemRow(settingsFolder(), [&](const ItemRow& row) { saved << row.Caption; });
    EXPECT_EQ(saved, QStringList{QStringLiteral("a.txt")});
}

// A burst of changes the filter turns away costs no copying and little time
// per change, through the capture controller's own handler.
TEST_F(ScriptedFileWatchTest, ABurstOfFilteredOutChangesStaysCheap)
{
    writeCaptureSettings({QStringLiteral("SelectedFolders=") + JoinCheckedList({docs})});
    auto w = create();
    QTemporaryDir elsewhere;
    QStringList paths;
    for (int i = 0; i < 100; ++i) {
        paths << elsewhere.path() + QStringLiteral("/f%1.txt").arg(i);
        Write(paths.back(), "x");
    }
    paths << docs + QStringLiteral("unlisted.xyz");
    Write(paths.back(), "x");
    QElapsedTimer timer;
    timer.start();
    constexpr int kChanges = 10000;
    for (int i = 0; i < kChanges; ++i)
        source.send(i % 2 ? shcne::UpdateItem : shcne::Create, paths[i % paths.size()]);
    const qint64 ms = timer.elapsed();
    RecordProperty("microseconds_per_change",
                   QString::number(ms * 1000.0 / kChanges).toStdString());
    EXPECT_EQ(w->session().items().totalCount(), 0);
    EXPECT_TRUE(QDir(w->session().folders().workingFolder).entryList(QDir::Files).isEmpty());
    // Far under a frame of 100 ms for the whole burst on an idle machine;
    // the bound leaves room for a busy one.
    EXPECT_LT(ms, 1000) << ms << " ms for " << kChanges << " changes";
    std::printf("%d filtered-out changes through the capture controller: %lld ms\n", kChanges, ms);
}

} // namespace
} // namespace keepora::test
