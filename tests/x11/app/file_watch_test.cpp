// Files saved in the user's own folders by real programs (the shell, vim,
// mousepad driven by xdotool, gio, LibreOffice, mv) become items of the
// running program whose stored copy and versions hold exactly what each save
// put on disk, each content once; nothing from hidden or desktop folders
// becomes an item. A file rewritten while it is copied is kept once it
// rests, without a box; a watched folder removed and made again is watched
// again.
#include "settings/value_codecs.h"
#include "tests/test_files.h"
#include "tests/unit/common/qt_print.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace keepora::test;

namespace {

class FileWatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.isReady()) << "no private X display";
        QDir().mkpath(docs());
    }

    // The private home is the user's: with no folder ticked, all of it is
    // watched but for what "every folder" leaves out.
    QString docs() const { return x.home() + QStringLiteral("/Documents/"); }

    void startWatching(const QStringList& more = {})
    {
        program = StartKeepora(
            x, folder,
            QStringList{QStringLiteral("[General Settings]"), QStringLiteral("ShellAsSource=1")} +
                more,
            &window);
        ASSERT_NE(program, nullptr) << "Keepora did not start";
        // The watches are set up once the window is there: a probe is saved
        // again now and then until it is kept.
        const QString probe = docs() + QStringLiteral("ready.txt");
        int round = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (round++ % 25 == 0) WriteFileBytes(probe, "ready " + QByteArray::number(round));
                return stored(QStringLiteral("ready.txt")) == ReadFileBytes(probe);
            },
            30000))
            << program->readAllStandardError().constData();
    }

    QByteArray stored(const QString& name) const
    {
        const QString path = folder.dataFolder() + QLatin1Char('/') + name;
        return QFileInfo(path).isFile() ? ReadFileBytes(path) : QByteArray("<no item>");
    }
    // The kept versions of `name`, newest first.
    QList<QByteArray> versions(const QString& name) const
    {
        const QString dir = folder.settingsFolder() + QStringLiteral("/Versions/");
        QList<std::pair<int, QByteArray>> found;
        for (const QString& entry : QDir(dir).entryList(QDir::Files))
            if (entry.section(QLatin1Char(';'), 1) == name)
                found.append(
                    {entry.section(QLatin1Char(';'), 0, 0).toInt(), ReadFileBytes(dir + entry)});
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<QByteArray> contents;
        for (const auto& version : found)
            contents << version.second;
        return contents;
    }
    QStringList captions() const
    {
        QStringList result;
        for (const QJsonValue& row : Items(x, folder))
            result << row.toObject().value(QStringLiteral("Caption")).toString();
        result.sort();
        return result;
    }

    XSession x;
    ProgramFolder folder;
    QTemporaryDir elsewhere; // outside the home folder
    QProcess* program = nullptr;
    QString window;
};

// How a save is made: the document's path and the text to save. Returns
// false when the program could not save.
using SaveMethod = std::function<bool(const QString& path, const QByteArray& text)>;

} // namespace

TEST_F(FileWatch, EverySaveIsKeptOnceWithWhatIsOnDisk)
{
    startWatching({QStringLiteral("FileVersionsToKeep=10")});
    const auto shell = [&](const char* redirect) -> SaveMethod {
        return [this, redirect](const QString& path, const QByteArray& text) {
            return x.run(QStringLiteral("sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("printf '%s' \"$1\" %1 \"$2\"")
                              .arg(QLatin1String(redirect)),
                          QStringLiteral("sh"), QString::fromUtf8(text), path})
                       .exitCode == 0;
        };
    };
    // vim in a terminal of its own (it wants one), with the user's choice of
    // how to write: over the file, or by renaming it to a backup first
    // (vim's usual way, which it skips for files below /tmp unless told).
    const auto vim = [&](const char* options) -> SaveMethod {
        return [this, options](const QString& path, const QByteArray& text) {
            const QString command = QStringLiteral("env TERM=dumb vim -i NONE -c 'set %1' -c '%d' "
                                                   "-c 'call setline(1, \"%2\")' -c wq '%3'")
                                        .arg(QLatin1String(options), QString::fromUtf8(text), path);
            return x.run(QStringLiteral("script"),
                         {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")}, 30000)
                       .exitCode == 0;
        };
    };
    QProcess* mousepad = nullptr;
    const SaveMethod mousepadSave = [&](const QString& path, const QByteArray& text) {
        if (!mousepad) mousepad = x.start(QStringLiteral("mousepad"), {path});
        const QString editor = x.waitForWindow(QStringLiteral(" - Mousepad$"));
        if (editor.isEmpty()) return false;
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor});
        x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), editor,
                                          QStringLiteral("ctrl+a")});
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("type"), QStringLiteral("--window"), editor,
               QStringLiteral("--delay"), QStringLiteral("2"), QString::fromUtf8(text)});
        x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), editor,
                                          QStringLiteral("ctrl+s")});
        return WaitUntil([&] { return ReadFileBytes(path) == text; }, 10000);
    };
    const SaveMethod gioSave = [&](const QString& path, const QByteArray& text) {
        return x.run(QStringLiteral("gio"), {QStringLiteral("save"), path}, 10000, text).exitCode ==
               0;
    };
    // LibreOffice writing a document (here converting a text into it), the
    // way it saves: a lock file, a temporary file renamed over the document.
    const SaveMethod libreOffice = [&](const QString& path, const QByteArray& text) {
        const QString source =
            elsewhere.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".txt"));
        WriteFileBytes(source, text);
        return x.run(QStringLiteral("soffice"),
                     {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QFileInfo(path).suffix(), QStringLiteral("--outdir"), docs(), source},
                     180000)
                   .exitCode == 0;
    };
    // Written in full under another name, then moved over the document.
    const auto moved = [&](bool fromOutside) -> SaveMethod {
        return [this, fromOutside](const QString& path, const QByteArray& text) {
            const QString temporary = fromOutside ? elsewhere.filePath(QStringLiteral("saving"))
                                                  : docs() + QStringLiteral(".moved.txt.tmp");
            WriteFileBytes(temporary, text);
            return x.run(QStringLiteral("mv"), {temporary, path}).exitCode == 0;
        };
    };

    struct Case
    {
        const char* name;
        std::vector<SaveMethod> saves; // the first makes the document
    };
    const std::vector<Case> cases{
        {"shell.txt", {shell(">"), shell(">>"), shell(">")}},
        {"vim-in-place.txt", {shell(">"), vim("backupcopy=yes"), vim("backupcopy=yes")}},
        {"vim-backup.txt", {shell(">"), vim("backupskip="), vim("backupskip=")}},
        {"mousepad.txt", {shell(">"), mousepadSave, mousepadSave}},
        {"gio.txt", {shell(">"), gioSave, gioSave}},
        {"libreoffice.docx", {libreOffice, libreOffice}},
        {"moved.txt", {moved(true), moved(true), moved(false)}},
    };

    QList<qint64> delays;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString path = docs() + name;
        QList<QByteArray> saved; // newest first
        for (size_t step = 0; step < c.saves.size(); ++step) {
            SCOPED_TRACE(QStringLiteral("%1, save %2").arg(name).arg(step + 1).toStdString());
            const QByteArray text = QStringLiteral("%1 save %2").arg(name).arg(step + 1).toUtf8();
            ASSERT_TRUE(c.saves[step](path, text));
            const QByteArray onDisk = ReadFileBytes(path);
            QElapsedTimer sinceSaved;
            sinceSaved.start();
            ASSERT_TRUE(WaitUntil([&] { return stored(name) == onDisk; }, 10000))
                << "kept: " << stored(name).left(200).constData();
            delays << sinceSaved.elapsed();
            saved.prepend(onDisk);
            // Each content once: the earlier ones are the versions, newest first.
            EXPECT_EQ(versions(name), saved.mid(1));
        }
    }
    if (mousepad) {
        x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        mousepad->waitForFinished(5000);
    }

    // Written where "every folder" does not look: hidden folders, the
    // desktop's settings and data, names beginning with a dot. The editors
    // wrote their own there too (LibreOffice's profile, mousepad's and
    // dconf's settings, vim's swap files and GIO's temporary files).
    WriteFileBytes(x.home() + QStringLiteral("/.config/pulse/cookie"), "secret");
    WriteFileBytes(x.home() + QStringLiteral("/.local/share/app/state.xml"), "<state/>");
    WriteFileBytes(x.home() + QStringLiteral("/config/app/profile.xml"), "<profile/>");
    WriteFileBytes(docs() + QStringLiteral(".hidden.txt"), "hidden");
    WriteFileBytes(docs() + QStringLiteral("project/.git/notes.txt"), "hidden");
    // A last save, after all of them.
    WriteFileBytes(docs() + QStringLiteral("last.txt"), "last");
    ASSERT_TRUE(WaitUntil([&] { return stored(QStringLiteral("last.txt")) == "last"; }, 10000));

    QStringList expected{QStringLiteral("ready.txt"), QStringLiteral("last.txt")};
    for (const Case& c : cases)
        expected << QString::fromLatin1(c.name);
    expected.sort();
    EXPECT_TRUE(WaitUntil([&] { return captions() == expected; }, 10000))
        << captions().join(QStringLiteral(", ")).toStdString();

    std::sort(delays.begin(), delays.end());
    const QString summary =
        QStringLiteral("from save to kept item: median %1 ms, slowest %2 ms over %3 saves")
            .arg(delays.at(delays.size() / 2))
            .arg(delays.last())
            .arg(delays.size());
    RecordProperty("capture_delay", summary.toStdString());
    printf("%s\n", qPrintable(summary));
}

// A deleted item (here by the item limit) takes its versions with it: a new
// document of the same name starts without them.
TEST_F(FileWatch, ADeletedItemTakesItsVersionsWithIt)
{
    startWatching({QStringLiteral("FileVersionsToKeep=5"), QStringLiteral("LimitItems=3")});
    const auto save = [&](const QString& name, const QByteArray& text) {
        WriteFileBytes(docs() + name, text);
        return WaitUntil([&] { return stored(name) == text; }, 10000);
    };
    ASSERT_TRUE(save(QStringLiteral("notes.txt"), "old 1"));
    ASSERT_TRUE(save(QStringLiteral("notes.txt"), "old 2"));
    ASSERT_EQ(versions(QStringLiteral("notes.txt")), QList<QByteArray>{"old 1"});
    // Two more items: the probe and then the old notes, least recently used,
    // make room.
    ASSERT_TRUE(save(QStringLiteral("a.txt"), "a"));
    ASSERT_TRUE(save(QStringLiteral("b.txt"), "b"));
    ASSERT_TRUE(save(QStringLiteral("c.txt"), "c"));
    // The content file is written before the item list is: wait for the list.
    const QStringList newest{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                             QStringLiteral("c.txt")};
    ASSERT_TRUE(WaitUntil([&] { return captions() == newest; }, 10000))
        << captions().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(versions(QStringLiteral("notes.txt")).isEmpty());

    ASSERT_TRUE(save(QStringLiteral("notes.txt"), "new 1"));
    EXPECT_TRUE(versions(QStringLiteral("notes.txt")).isEmpty());
    ASSERT_TRUE(save(QStringLiteral("notes.txt"), "new 2"));
    EXPECT_EQ(versions(QStringLiteral("notes.txt")), QList<QByteArray>{"new 1"});
}

// A program that keeps rewriting a document while it is being kept: every
// copy that catches a rewrite is dropped without a box, the status line says
// why, and the document is kept with its last content once it rests.
TEST_F(FileWatch, AFileRewrittenWhileItIsCopiedIsKeptOnceItRestsWithoutABox)
{
    ASSERT_TRUE(StartAccessibility(x));
    startWatching();
    const qint64 pid = program->processId();
    // Each rewrite puts 8 MB in 64 writes of a program of their own, so the
    // file is being written nearly all the time.
    const QString chunk = elsewhere.filePath(QStringLiteral("chunk"));
    WriteFileBytes(chunk, QByteArray(128 * 1024, 'b'));
    const QString name = QStringLiteral("rewritten.txt");
    const QString target = docs() + name;
    const QString stop = elsewhere.filePath(QStringLiteral("stop"));
    QProcess* writer =
        x.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("rewrite() { i=0; while [ $i -lt 64 ]; do cat \"$1\"; "
                                "i=$((i+1)); done > \"$2\"; }; "
                                "while [ ! -e \"$3\" ]; do rewrite \"$1\" \"$2\"; done; "
                                "rewrite \"$1\" \"$2\"; printf 'the end' >> \"$2\""),
                 QStringLiteral("sh"), chunk, target, stop});
    const auto statusSays = [&] {
        for (const QJsonValue& value : AccessibleView(x, pid)) {
            const QJsonObject object = value.toObject();
            if (object.value(QStringLiteral("showing")).toBool() &&
                object.value(QStringLiteral("name"))
                    .toString()
                    .contains(QStringLiteral("was written while Keepora copied it")))
                return true;
        }
        return false;
    };
    // Rewritten until a copy has caught a rewrite.
    const bool told = WaitUntil(statusSays, 60000);
    WriteFileBytes(stop, "stop");
    ASSERT_TRUE(writer->waitForFinished(30000));
    ASSERT_TRUE(told) << "the status line never told of a copy that caught a rewrite";

    const QByteArray last = ReadFileBytes(target);
    ASSERT_TRUE(last.endsWith("the end"));
    EXPECT_TRUE(WaitUntil([&] { return stored(name) == last; }, 20000))
        << "kept " << stored(name).size() << " bytes of " << last.size();
    // No box at any moment: one would still be open, waiting for its OK.
    EXPECT_EQ(x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                     QStringLiteral("--name"), QStringLiteral("^Keepora$")})
                  .out.trimmed(),
              QByteArray());
    EXPECT_EQ(program->state(), QProcess::Running);
}

// The folder chosen for file capture is removed and made again: what is
// saved in it afterwards is kept.
TEST_F(FileWatch, AWatchedFolderRemovedAndMadeAgainIsWatchedAgain)
{
    startWatching({QStringLiteral("SelectedFolders=") + keepora::JoinCheckedList({docs()})});
    ASSERT_TRUE(QDir(docs()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(docs()));
    WriteFileBytes(docs() + QStringLiteral("first.txt"), "saved at once");
    EXPECT_TRUE(
        WaitUntil([&] { return stored(QStringLiteral("first.txt")) == "saved at once"; }, 10000));
    WriteFileBytes(docs() + QStringLiteral("later.txt"), "saved later");
    EXPECT_TRUE(
        WaitUntil([&] { return stored(QStringLiteral("later.txt")) == "saved later"; }, 10000));
}
