// Files, folders and pictures kept as items, with real files in a temporary folder.
#include "capture/clipboard_capture.h"
#include "capture/file_items.h"
#include "common/folders.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_prompts.h"
#include "platform/fake/fake_shell_icons.h"
#include "platform/fake/fake_sound.h"
#include "platform/fake/fake_window_system.h"
#include "repository/content_files.h"
#include "repository/icon_list.h"
#include "repository/item_table.h"
#include "repository/zip_archive.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "tests/test_files.h"
#include "tests/unit/capture/fake_capture_host.h"
#include "tests/zip_bomb.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keepora;
using keepora::test::WriteFileBytes;
using keepora::test::ZipBomb;

namespace {

using Answer = IPrompts::Answer;

// Scripted answers; can also delete a file while the question is open, the
// way a source disappears between the checks and the copy.
class Prompts : public FakePrompts
{
public:
    Answer ask(const QString& text, Buttons buttons) override
    {
        // The file goes before the base class gives the answer, so a caller that gets Yes already
        // works with a source that is gone.
        if (!removeWhileAsking.isEmpty()) QFile::remove(removeWhileAsking);
        return FakePrompts::ask(text, buttons);
    }
    // Stays in force for later questions until it is cleared; an empty path removes nothing.
    QString removeWhileAsking;
};

// A file that cannot be opened gives a marker instead of an empty array, so a missing file cannot
// pass for one that is there but empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One flat colour, so two calls with different colours give pictures that differ in every pixel
// and two calls with the same colour give equal ones.
QImage picture(QRgb colour)
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

class FileItems : public ::testing::Test
{
protected:
    // The settings are handed over as a lambda that returns their address, so a value changed in
    // the middle of a test is seen by the next capture. The folders are still unset when these
    // constructors run; useFreshFolders at the end of the body fills them in.
    FileItems()
        : host(table), capture(
                           CaptureServices{clipboard, processes, windows, clock, sound, folders},
                           table, [this] { return &settings; }, host),
          builder(
              capture, table, [this] { return &settings; },
              FileItemServices{host, prompts, shell, icons, contentTypeItems, folders})
    {
        settings.setBool(keys::FAQAdded, true);
        // This window title is what a captured picture is expected to carry in CopiedFrom.
        windows.foregroundTitle = QStringLiteral("Picture viewer");
        // One entry for each built-in icon, in order, so the position in the list equals the
        // icon's index.
        for (int index = 0; index < icons.count(); ++index)
            contentTypeItems.append(index);
        // The two objects need each other: the builder takes the capture in its constructor, so
        // the capture can get the builder only afterwards.
        capture.setFileItemBuilder(&builder);
        useFreshFolders(QStringLiteral("main"));
    }

    // A program folder of its own below the test's folder, and an empty table.
    void useFreshFolders(const QString& tag)
    {
        // A test that calls this in a loop needs a different tag each round, or it finds the files
        // of the round before. The slash at the end matters because other paths are made by plain
        // appending. Settings, clipboard, prompts and host counters are not reset here.
        root = dir.path() + QLatin1Char('/') + tag + QLatin1Char('/');
        folders = Folders::fromProgramFolder(root);
        // This folder lies inside the working folder, so a listing of an otherwise empty working
        // folder still shows one entry, "OrvantoSettings".
        QDir().mkpath(folders.settingsFolder);
        table.clear();
    }
    // A source file below the program folder (outside the working folder).
    QString makeFile(const QString& relative, const QByteArray& bytes)
    {
        // Calling this again with the same path replaces the content, which is how the tests make
        // a changed source. The file object is closed on return, so the bytes are written out
        // before the caller uses the path.
        const QString path = root + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    QString working(const QString& name) const { return folders.workingFolder + name; }
    // A file item's stored bytes, packed or not.
    QByteArray stored(const QString& name) const
    {
        // The plain file wins over the archive, so a test that cares whether an item is packed has
        // to look for the file or archive itself.
        if (QFileInfo(working(name)).isFile()) return readFile(working(name));
        const QString archive = working(name + QStringLiteral("-File.zip"));
        if (!QFileInfo::exists(archive)) return "<missing>";
        // Deleted with its content on return, which is fine because readFile has the bytes in
        // memory by then.
        QTemporaryDir unpacked;
        return readFile(UnzipFirstEntry(archive, unpacked.path()));
    }
    QStringList workingEntries() const
    {
        return QDir(folders.workingFolder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Sorted by name to compare with a literal list. The number before the semicolon is the age:
    // "0;report.txt" is the version replaced last, "1;report.txt" the one before it. A versions
    // folder that does not exist gives an empty list.
    QStringList versions() const
    {
        return QDir(folders.versionsFolder).entryList(QDir::Files, QDir::Name);
    }
    QByteArray version(const QString& name) const
    {
        return readFile(folders.versionsFolder + name);
    }
    // Staging leftovers would show up here.
    QStringList tempEntries() const
    {
        // Also empty when the temporary folder was never made, so the check holds for captures
        // that need no staging.
        return QDir(folders.tempFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // A reference into the table that follows later changes. Tests that compare before and after
    // copy it into a vector of their own.
    const std::vector<ItemRow>& rows() const { return table.rows(); }
    QStringList captions() const
    {
        QStringList result;
        for (const ItemRow& row : table.rows())
            result << row.Caption;
        return result;
    }
    void cycle()
    {
        // Set before the capture, so that marks made during this cycle carry its time.
        host.now = clock.now();
        capture.CaptureClipboard();
        // Moves on only after the capture, which puts two cycles in a row a minute apart.
        clock.advanceSeconds(60);
    }

    // Declared first and so destroyed last: the folder is removed only after the objects that work
    // in it are gone.
    QTemporaryDir dir;
    // Set by each test; the capture reads it at the moment of use.
    Folders folders;
    QString root;
    ItemTable table;
    Settings settings;
    FakeClipboard clipboard;
    FakeProcesses processes;
    FakeWindowSystem windows;
    FakeClock clock;
    FakeSoundPlayer sound;
    FakeCaptureHost host;
    ClipboardCapture capture;
    Prompts prompts;
    FakeShellIcons shell;
    IconList icons = IconList::WithBuiltInIcons();
    QList<int> contentTypeItems;
    // Last on purpose, as members are built in the order of declaration and the builder is handed
    // the capture, table, prompts, shell and icon lists above.
    FileItemBuilder builder;
};

} // namespace

// Goes through a whole capture cycle, from the clipboard's file list to the rows, where many of
// the tests below call the builder directly.
TEST_F(FileItems, DroppedFileAndFolderBecomeItems)
{
    // Sizes are expected in KB: 2048 bytes give 2.0 for the file, and 1024 + 3072 bytes give 4.0
    // for the folder, which shows that nested files are counted.
    const QString file = makeFile(QStringLiteral("a/report.txt"), QByteArray(2048, 'r'));
    makeFile(QStringLiteral("a/docs/one.txt"), QByteArray(1024, '1'));
    makeFile(QStringLiteral("a/docs/deep/two.txt"), QByteArray(3072, '2'));
    const QString folder = root + QStringLiteral("a/docs");
    // Gives the fake shell an icon for this file, so its ContentType is expected at or past the
    // built-in ones.
    shell.knownFiles.insert(file);
    // The folder is offered with a slash at its end; the row is expected to hold the path without
    // it and the caption "docs", not an empty name.
    clipboard.files = QStringList{file, folder + QLatin1Char('/')};
    cycle();

    ASSERT_EQ(rows().size(), 2u);
    const ItemRow& fileRow = rows()[0];
    EXPECT_EQ(fileRow.Caption, QStringLiteral("report.txt"));
    EXPECT_EQ(fileRow.TheContent, file);
    EXPECT_EQ(fileRow.CopiedFrom, root + QStringLiteral("a/"));
    EXPECT_GE(fileRow.ContentType, IconList::BuiltInCount); // the file's own icon
    EXPECT_EQ(fileRow.ItemSize, 2.0);
    EXPECT_EQ(fileRow.TimesUsed, 0);
    const ItemRow& folderRow = rows()[1];
    EXPECT_EQ(folderRow.Caption, QStringLiteral("docs"));
    EXPECT_EQ(folderRow.TheContent, folder);
    EXPECT_EQ(folderRow.ContentType, IconList::Folder);
    EXPECT_EQ(folderRow.ItemSize, 4.0);
    EXPECT_EQ(folderRow.TimesUsed, 1); // the last path kept is the one marked used

    EXPECT_EQ(stored(QStringLiteral("report.txt")), QByteArray(2048, 'r'));
    EXPECT_EQ(readFile(working(QStringLiteral("docs/deep/two.txt"))), QByteArray(3072, '2'));
    EXPECT_TRUE(tempEntries().isEmpty());
}

// The number to keep includes the item itself: 1 leaves no earlier versions, 2 leaves one and 3
// leaves two. Packing must make no difference to that.
TEST_F(FileItems, RecapturesKeepTheConfiguredNumberOfCopies)
{
    const struct
    {
        int keep;
        bool zip;
        QList<QStringList> versionsAfter; // after the 2nd, 3rd and 4th copy
    } cases[] = {
        {1, false, {{}, {}, {}}},
        {3,
         false,
         {{"0;report.txt"}, {"0;report.txt", "1;report.txt"}, {"0;report.txt", "1;report.txt"}}},
        {2, true, {{"0;report.txt"}, {"0;report.txt"}, {"0;report.txt"}}},
        {3,
         true,
         {{"0;report.txt"}, {"0;report.txt", "1;report.txt"}, {"0;report.txt", "1;report.txt"}}},
    };
    for (const auto& c : cases) {
        const QString what = QStringLiteral("keep %1 zip %2").arg(c.keep).arg(c.zip);
        SCOPED_TRACE(what.toStdString());
        useFreshFolders(what);
        settings.setInt(keys::FileVersionsToKeep, c.keep);
        settings.setBool(keys::ZipFolder, c.zip);
        QString source;
        for (int copy = 1; copy <= 4; ++copy) {
            source =
                makeFile(QStringLiteral("a/report.txt"), "content " + QByteArray::number(copy));
            ASSERT_TRUE(builder.AddFileOrFolderItem(source));
            // The first copy has nothing to replace, so the lists start at the second: copy 2
            // reads entry 0 and copy 4 reads entry 2.
            if (copy > 1) {
                EXPECT_EQ(versions(), c.versionsAfter[copy - 2]) << "copy " << copy;
            }
        }
        // The same content again (a save without a change, or one save
        // reported twice) makes no version of itself.
        const QStringList before = versions();
        ASSERT_TRUE(builder.AddFileOrFolderItem(source));
        EXPECT_EQ(versions(), before);
        // Five captures of one path leave a single row; a recapture replaces the content and adds
        // no item.
        ASSERT_EQ(captions(), QStringList{QStringLiteral("report.txt")});
        EXPECT_EQ(rows().front().TheContent, source);
        EXPECT_EQ(stored(QStringLiteral("report.txt")), "content 4");
        // Packed items stay packed: no unpacked copy appears beside the archive.
        EXPECT_EQ(QFileInfo::exists(working(QStringLiteral("report.txt"))), !c.zip);
        // The four copies held "content 1" to "content 4". The item has 4, version 0 has 3 and,
        // with three to keep, version 1 has 2, so "content 1" has dropped out.
        if (c.keep >= 2) {
            EXPECT_EQ(version(QStringLiteral("0;report.txt")), "content 3");
        }
        if (c.keep >= 3) {
            EXPECT_EQ(version(QStringLiteral("1;report.txt")), "content 2");
        }
        EXPECT_TRUE(tempEntries().isEmpty());
    }
}

TEST_F(FileItems, SameNameFromAnotherFolderGetsANumber)
{
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "packed" : "unpacked");
        useFreshFolders(zip ? QStringLiteral("packed") : QStringLiteral("unpacked"));
        settings.setBool(keys::ZipFolder, zip);
        settings.setInt(keys::FileVersionsToKeep, 2);
        ASSERT_TRUE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("a/report.txt"), "A")));
        // At 1536 bytes this is 1.5 KB, which the row is expected to show as 2.0.
        const QString fromB = makeFile(QStringLiteral("b/report.txt"), QByteArray(1536, 'b'));
        ASSERT_TRUE(builder.AddFileOrFolderItem(fromB));

        ASSERT_EQ(captions(),
                  (QStringList{QStringLiteral("report.txt"), QStringLiteral("report1.txt")}));
        const ItemRow numbered = rows()[1];
        // The number goes into the stored path as well, although the source is still b/report.txt,
        // so TheContent of a numbered item need not name a file that exists.
        EXPECT_EQ(numbered.TheContent, root + QStringLiteral("b/report1.txt"));
        EXPECT_EQ(numbered.CopiedFrom, root + QStringLiteral("b/"));
        EXPECT_EQ(numbered.ItemSize, 2.0); // measured at the source
        EXPECT_EQ(stored(QStringLiteral("report.txt")), "A");
        EXPECT_EQ(stored(QStringLiteral("report1.txt")), QByteArray(1536, 'b'));

        // From the second folder again: a version of the numbered item.
        makeFile(QStringLiteral("b/report.txt"), "B2");
        // The builder has to recognise the source b/report.txt in the row that says b/report1.txt.
        // If it missed the match, this capture would become report2.txt and the row count would be
        // 3.
        ASSERT_TRUE(builder.AddFileOrFolderItem(fromB));
        EXPECT_EQ(rows().size(), 2u);
        EXPECT_EQ(table.current().Caption, QStringLiteral("report1.txt"));
        EXPECT_EQ(stored(QStringLiteral("report1.txt")), "B2");
        EXPECT_EQ(version(QStringLiteral("0;report1.txt")), QByteArray(1536, 'b'));

        // A third folder with the same name: the plain name and number 1 are taken, so it gets 2.
        ASSERT_TRUE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("c/report.txt"), "C")));
        EXPECT_EQ(captions().last(), QStringLiteral("report2.txt"));
    }

    // Folders are numbered after the name, and every capture from another
    // folder is a new numbered copy.
    makeFile(QStringLiteral("a/docs/x.txt"), "a");
    // The loop ended with its packed round, so that round's folders, its three file rows and the
    // zip setting are still in force here.
    makeFile(QStringLiteral("b/docs/x.txt"), "b");
    ASSERT_TRUE(builder.AddFileOrFolderItem(root + QStringLiteral("a/docs")));
    ASSERT_TRUE(builder.AddFileOrFolderItem(root + QStringLiteral("b/docs")));
    ASSERT_TRUE(builder.AddFileOrFolderItem(root + QStringLiteral("b/docs")));
    // Skips the three file rows. The folder b/docs is captured twice and gives docs1 and docs2,
    // whereas the file from b above became a version of its own item.
    EXPECT_EQ(captions().mid(3), (QStringList{QStringLiteral("docs"), QStringLiteral("docs1"),
                                              QStringLiteral("docs2")}));
    EXPECT_TRUE(QFileInfo::exists(working(QStringLiteral("docs1-Folder.zip"))));
}

// Versions left under a name that no item has (its item deleted by an
// older version of the program, or files put there by hand) are not taken
// over by the next item of that name.
TEST_F(FileItems, ANewItemStartsWithoutVersions)
{
    settings.setInt(keys::FileVersionsToKeep, 3);
    QDir().mkpath(folders.versionsFolder);
    WriteFileBytes(folders.versionsFolder + QStringLiteral("0;notes.txt"), "old 1");
    WriteFileBytes(folders.versionsFolder + QStringLiteral("1;notes.txt"), "old 2");
    // Belongs to another name and must survive, which shows that the clearing is limited to
    // versions of the item being added.
    WriteFileBytes(folders.versionsFolder + QStringLiteral("0;other.txt"), "other");
    ASSERT_TRUE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("a/notes.txt"), "new")));
    EXPECT_EQ(versions(), QStringList{QStringLiteral("0;other.txt")});
    // The second capture is an ordinary recapture: version 0 now holds "new", this item's own
    // earlier content, and not the leftover "old 1".
    ASSERT_TRUE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("a/notes.txt"), "newer")));
    EXPECT_EQ(version(QStringLiteral("0;notes.txt")), "new");
}

// Both files lie in the same folder and differ only in the first letter, so a match that ignored
// case would turn the second into a version of the first. The test needs a file system that tells
// case apart; elsewhere the second makeFile would overwrite the first source.
TEST_F(FileItems, NamesDifferingInLetterCaseAreSeparateItems)
{
    ASSERT_TRUE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("a/Report.txt"), "upper")));
    ASSERT_TRUE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("a/report.txt"), "lower")));
    EXPECT_EQ(captions(),
              (QStringList{QStringLiteral("Report.txt"), QStringLiteral("report.txt")}));
    EXPECT_EQ(stored(QStringLiteral("Report.txt")), "upper");
    EXPECT_EQ(stored(QStringLiteral("report.txt")), "lower");
    EXPECT_TRUE(versions().isEmpty());
}

TEST_F(FileItems, NamesWithCharactersOtherSystemsForbidAreOrdinaryNames)
{
    // Only "/" and NUL cannot stand in a name here; such names once made the
    // numbering search for a free name run for ever.
    for (const QString& name : {QStringLiteral("back\\slash.txt"), QStringLiteral("a:b*c?.txt")}) {
        SCOPED_TRACE(name.toStdString());
        // Only the table is emptied between rounds. The stored files stay, which does no harm
        // because the two names differ.
        table.clear();
        ASSERT_TRUE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("a/") + name, "first")));
        ASSERT_TRUE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("b/") + name, "second")));
        // The expected name is computed and not spelled out, because the point here is that the
        // search for a free name ends at number 1.
        const QString numbered = NumberedName(name, 1, false);
        EXPECT_EQ(captions(), (QStringList{name, numbered}));
        EXPECT_EQ(stored(name), "first");
        EXPECT_EQ(stored(numbered), "second");
    }
    // The caption has to be the whole "dir\name"; treating the backslash as a separator would
    // leave only "name".
    makeFile(QStringLiteral("a/dir\\name/x.txt"), "x");
    ASSERT_TRUE(builder.AddFileOrFolderItem(root + QStringLiteral("a/dir\\name")));
    EXPECT_EQ(captions().last(), QStringLiteral("dir\\name"));
}

// A refusal is a plain false that changes neither the table nor the working folder. The paths
// cover the program's own folders, files inside them, a source that does not exist and a name with
// a line break.
TEST_F(FileItems, TheProgramsOwnDataIsRefused)
{
    const QString item = makeFile(QStringLiteral("a/report.txt"), "kept");
    ASSERT_TRUE(builder.AddFileOrFolderItem(item));
    QDir().mkpath(folders.versionsFolder);
    makeFile(QStringLiteral("data/ClipboardContainer.stm"), "rows");
    makeFile(QStringLiteral("elsewhere/OrvantoSettings/Icons.stm"), "icons");
    const QString twoLines = makeFile(QStringLiteral("a/two\nlines.txt"), "x");
    // Both snapshots are taken after the last file is made, so a difference found in the loop can
    // come only from a refused call.
    const QStringList entriesBefore = workingEntries();
    const std::vector<ItemRow> rowsBefore = rows();

    // The working folder is listed with and without its closing slash, as a check that compares
    // path texts could let one of the two forms through.
    const QString refused[] = {
        folders.workingFolder,
        folders.workingFolder.chopped(1),
        folders.settingsFolder,
        folders.versionsFolder,
        folders.programFolder, // holds the working folder: a copy would never end
        root + QStringLiteral("elsewhere/OrvantoSettings"),
        folders.workingFolder + QStringLiteral("ClipboardContainer.stm"),
        folders.workingFolder + QStringLiteral("report.txt"), // the item's own copy
        root + QStringLiteral("a/missing.txt"),
        twoLines,
    };
    // Compared after each path and not once at the end, so a failure names the path that caused
    // it.
    for (const QString& path : refused) {
        EXPECT_FALSE(builder.AddFileOrFolderItem(path)) << path.toStdString();
        EXPECT_EQ(rows(), rowsBefore) << path.toStdString();
        EXPECT_EQ(workingEntries(), entriesBefore) << path.toStdString();
    }

    // The program puts its own item on the clipboard: kept as it is.
    host.fromWithin = true;
    // The same path was refused in the loop above. With the flag set the call reports success, yet
    // adds no row and marks nothing in the existing one.
    EXPECT_TRUE(builder.AddFileOrFolderItem(folders.workingFolder + QStringLiteral("report.txt")));
    EXPECT_EQ(rows(), rowsBefore);
}

// Each case sets one key and leaves the others at their defaults, so the outcome depends on that
// key alone. The file switch and limit are not applied to a file inside a copied folder.
TEST_F(FileItems, SettingsAndLimitsDecideWhatIsCopied)
{
    const struct
    {
        const char* what;
        const SettingKey* key;
        int value;
        bool file; // else a folder
        bool kept;
    } cases[] = {
        {"files off, a file", &keys::CopyFiles, 0, true, false},
        {"files off, a folder", &keys::CopyFiles, 0, false, true},
        {"folders off, a folder", &keys::CopyFolders, 0, false, false},
        {"folders off, a file", &keys::CopyFolders, 0, true, true},
        {"file limit below", &keys::FileSize, 1, true, false},
        {"file limit reached", &keys::FileSize, 2, true, true},
        {"folder limit below", &keys::FolderSize, 1, false, false},
        {"folder limit reached", &keys::FolderSize, 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useFreshFolders(QString::fromLatin1(c.what));
        // Drops what the case before had set, and the fixture's own setting with it.
        settings.store().clear();
        // The two copy switches are stored as yes or no and the two limits as numbers, so the key
        // decides which setter is used.
        if (c.key == &keys::CopyFiles || c.key == &keys::CopyFolders)
            settings.setBool(*c.key, c.value != 0);
        else
            settings.setInt(*c.key, c.value);
        // The file is 2 KB and is all that the folder holds, so both kinds measure 2. A limit of 1
        // refuses them and a limit of 2 keeps them: a size equal to the limit is still allowed.
        const QString file = makeFile(QStringLiteral("a/docs/two.bin"), QByteArray(2048, 'x'));
        const QString path = c.file ? file : root + QStringLiteral("a/docs");
        EXPECT_EQ(builder.AddFileOrFolderItem(path), c.kept);
        EXPECT_EQ(rows().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(workingEntries().size(), c.kept ? 2 : 1); // the settings folder is always there
    }
}

// Covers what each answer does to the copy and to the limits. Yes keeps the item, Cancel drops it,
// and both leave the limits at 0, which stands for no limit. No drops it and turns the warning
// size into a limit for files and folders alike, whichever of the two was copied.
TEST_F(FileItems, BigCopiesAskFirst)
{
    const struct
    {
        Answer answer;
        bool folder;
        bool kept;
        int limit; // FileSize and FolderSize afterwards
    } cases[] = {
        {Answer::No, false, false, 1024}, {Answer::Cancel, false, false, 0},
        {Answer::Yes, false, true, 0},    {Answer::No, true, false, 1024},
        {Answer::Yes, true, true, 0},
    };
    for (const auto& c : cases) {
        const QString tag = QStringLiteral("answer %1 folder %2").arg(int(c.answer)).arg(c.folder);
        SCOPED_TRACE(tag.toStdString());
        useFreshFolders(tag);
        settings.store().clear();
        // The warning is in MB and the limits are in KB, so No turns a warning at 1 into a limit
        // of 1024. The source of 1536 KB lies above both.
        settings.setInt(keys::WarnLimit, 1);
        prompts.questions.clear();
        prompts.answers = {c.answer};
        // The host lives through all the cases, so its counters have to start at zero for each.
        host.raised = host.settingsSaves = 0;
        const QString file =
            makeFile(QStringLiteral("a/big/video.bin"), QByteArray(1536 * 1024, 'v'));
        const QString path = c.folder ? root + QStringLiteral("a/big") : file;
        const QString name = c.folder ? QStringLiteral("big") : QStringLiteral("video.bin");

        EXPECT_EQ(builder.AddFileOrFolderItem(path), c.kept);
        ASSERT_EQ(prompts.questions.size(), 1);
        EXPECT_EQ(prompts.questions.front(),
                  name +
                      QStringLiteral(": size is more than 1MB, keep anyway?\r\n"
                                     "Clicking \"No\" will set this size as a limit from now on\r\n"
                                     "Clicking \"Cancel\" will cancel the operation without "
                                     "setting a limit"));
        // The window is raised once for the one question.
        EXPECT_EQ(host.raised, 1);
        EXPECT_EQ(rows().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(QFileInfo::exists(working(name)), c.kept);
        EXPECT_EQ(settings.intValue(keys::FileSize), c.limit);
        EXPECT_EQ(settings.intValue(keys::FolderSize), c.limit);
        // Settings are saved only when the answer changed them, which is the case for No alone.
        EXPECT_EQ(host.settingsSaves, c.limit ? 1 : 0);

        // After No the limit refuses the same copy without asking again.
        if (c.answer == Answer::No) {
            // The source of 1536 KB is now over the limit of 1024, so the refusal comes before the
            // question and the count stays at one.
            EXPECT_FALSE(builder.AddFileOrFolderItem(path));
            EXPECT_EQ(prompts.questions.size(), 1);
        }
    }
}

// The source is there when its size is measured and gone when it is to be copied. That has to
// surface as an exception and leave rows, stored files, versions and the temporary folder as they
// were.
TEST_F(FileItems, SourceVanishingBeforeTheCopyLeavesEverythingAsItWas)
{
    // Needed to open the gap: a source of 1.5 MB is above the warning of 1 MB, so a question is
    // asked, and the fake prompt deletes the file while it is open.
    settings.setInt(keys::WarnLimit, 1);
    settings.setInt(keys::FileVersionsToKeep, 3);
    const QByteArray first(1536 * 1024, '1');
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "packed" : "unpacked");
        useFreshFolders(zip ? QStringLiteral("packed") : QStringLiteral("unpacked"));
        settings.setBool(keys::ZipFolder, zip);
        const QString source = makeFile(QStringLiteral("a/video.bin"), first);

        prompts.answers = {Answer::Yes};
        prompts.removeWhileAsking = source;
        EXPECT_THROW(builder.AddFileOrFolderItem(source), std::runtime_error);
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(workingEntries(), QStringList{QStringLiteral("OrvantoSettings")});

        // A new version whose source goes: the item and its versions stay.
        makeFile(QStringLiteral("a/video.bin"), first);
        // Without this the next question would delete the source again and the copy that has to
        // succeed would fail.
        prompts.removeWhileAsking.clear();
        prompts.answers = {Answer::Yes};
        ASSERT_TRUE(builder.AddFileOrFolderItem(source));
        const std::vector<ItemRow> before = rows();
        const QStringList entriesBefore = workingEntries();
        // Same size but other bytes, so the question comes up again and the old and new content
        // can be told apart.
        makeFile(QStringLiteral("a/video.bin"), QByteArray(1536 * 1024, '2'));
        prompts.answers = {Answer::Yes};
        prompts.removeWhileAsking = source;
        EXPECT_THROW(builder.AddFileOrFolderItem(source), std::runtime_error);
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(workingEntries(), entriesBefore);
        // The first content is still the item's own and has not been moved to the versions,
        // although a new version had been accepted.
        EXPECT_EQ(stored(QStringLiteral("video.bin")), first);
        EXPECT_TRUE(versions().isEmpty());
        EXPECT_TRUE(tempEntries().isEmpty());
    }

    // In the capture cycle the error costs one retry, which finds nothing to keep.
    const QString source = makeFile(QStringLiteral("a/other.bin"), first);
    prompts.answers = {Answer::Yes};
    prompts.removeWhileAsking = source;
    clipboard.files = QStringList{source};
    cycle();
    // A single pause of 500 ms stands for a single retry. By then the file is missing, which is a
    // quiet refusal and not a second error, so no alert about a failure appears.
    EXPECT_EQ(host.paused, 500);
    EXPECT_TRUE(host.alerts.filter(QStringLiteral("failed")).isEmpty());
    // The one row is the video left from the packed round; other.bin added none.
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(FileItems, SamePictureTwiceIsOneItemUsedTwice)
{
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "packed" : "unpacked");
        useFreshFolders(zip ? QStringLiteral("packed") : QStringLiteral("unpacked"));
        settings.setBool(keys::ZipFolder, zip);
        // Clears what the round before put on the clipboard, so that the picture is its only
        // content.
        clipboard.clear();
        clipboard.imageData = picture(qRgb(200, 30, 30));
        cycle();
        cycle();

        ASSERT_EQ(rows().size(), 1u);
        const ItemRow& row = rows().front();
        EXPECT_EQ(row.Caption, QStringLiteral("image1.png"));
        EXPECT_EQ(row.TheContent, QStringLiteral("image1.png"));
        EXPECT_EQ(row.CopiedFrom, QStringLiteral("Picture viewer"));
        EXPECT_GE(row.ContentType, IconList::BuiltInCount); // its thumbnail
        // One use for each of the two cycles: the second finds the stored picture and marks it
        // instead of adding image2.png.
        EXPECT_EQ(row.TimesUsed, 2);
        QImage kept;
        ASSERT_TRUE(kept.loadFromData(stored(QStringLiteral("image1.png")), "PNG"));
        // Compares pixels and not bytes, since the PNG was encoded by the program. The conversion
        // is needed because the reader may pick another pixel format, and images in different
        // formats do not compare equal.
        EXPECT_EQ(kept.convertToFormat(QImage::Format_ARGB32), clipboard.imageData);
        // The archive is there exactly when packing is on.
        EXPECT_EQ(workingEntries().contains(QStringLiteral("image1.png-File.zip")), zip);
        EXPECT_TRUE(tempEntries().isEmpty());
    }
}

TEST_F(FileItems, NewPictureAmongPackedPicturesGetsTheNextNumber)
{
    settings.setBool(keys::ZipFolder, true);
    builder.AddImageItem(picture(qRgb(1, 2, 3)), QByteArray());
    builder.AddImageItem(picture(qRgb(4, 5, 6)), QByteArray());
    // A picture file without an item keeps its number too.
    makeFile(QStringLiteral("data/image3.png-File.zip"), "not a picture of ours");
    builder.AddImageItem(picture(qRgb(7, 8, 9)), QByteArray());
    // Number 3 is skipped because of a file that no row mentions, so a free number is one that is
    // unused in the working folder too and not just in the table.
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("image1.png"), QStringLiteral("image2.png"),
                                       QStringLiteral("image4.png")}));
    // The stray file keeps its bytes; numbering by rows alone would have overwritten it.
    EXPECT_EQ(readFile(working(QStringLiteral("image3.png-File.zip"))), "not a picture of ours");

    // A copy of the second picture is recognised among packed ones: no row is added and image2.png
    // becomes the current row.
    builder.AddImageItem(picture(qRgb(4, 5, 6)), QByteArray());
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(table.current().Caption, QStringLiteral("image2.png"));
}

TEST_F(FileItems, OfferedPngBytesAreStoredAsTheyAre)
{
    // Uncompressed and with a text chunk, so encoding the pixels again would differ.
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(qRgb(10, 200, 90));
    QByteArray offered;
    {
        // The writer and its buffer end with this block, so the array is complete before it is
        // used below.
        QBuffer buffer(&offered);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        writer.setCompression(0);
        writer.setText(QStringLiteral("Source"), QStringLiteral("a drawing program"));
        ASSERT_TRUE(writer.write(image));
    }
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "packed" : "unpacked");
        useFreshFolders(zip ? QStringLiteral("packed") : QStringLiteral("unpacked"));
        settings.setBool(keys::ZipFolder, zip);
        builder.AddImageItem(image, offered);
        // The same offer again has to be matched with the stored bytes, so one row remains.
        builder.AddImageItem(image, offered);
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(stored(QStringLiteral("image1.png")), offered);
        // The size is that of the offered PNG in whole KB, not of the decoded pixels.
        EXPECT_EQ(rows().front().ItemSize, qRound(offered.size() / 1024.0));
    }
}

// A file, a folder and a picture each have to be turned away before anything reaches the working
// folder.
TEST_F(FileItems, NothingIsLeftBehindForAnExcludedProgram)
{
    settings.setList(keys::AppsNotToStore, {QStringLiteral("keepora")});
    EXPECT_FALSE(builder.AddFileOrFolderItem(makeFile(QStringLiteral("a/report.txt"), "r")));
    makeFile(QStringLiteral("a/docs/x.txt"), "x");
    EXPECT_FALSE(builder.AddFileOrFolderItem(root + QStringLiteral("a/docs")));
    // The result of this call is not looked at. The empty table and the working folder holding
    // only the settings folder show that no picture was kept.
    builder.AddImageItem(picture(qRgb(1, 1, 1)), QByteArray());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(workingEntries(), QStringList{QStringLiteral("OrvantoSettings")});
}

// A copied picture is compared with the stored ones by size and digest: no
// stored picture is unpacked, so a stored archive that unpacks to 2 GiB costs
// nothing, and the cost of a copy does not grow with what each stored
// picture holds. Digests outlive the program; pictures stored before them
// are read once.
TEST_F(FileItems, ComparingPicturesUnpacksNothing)
{
    settings.setBool(keys::ZipFolder, true);
    builder.AddImageItem(picture(qRgb(1, 2, 3)), QByteArray());
    // Swaps the archive of image1.png after its digest was recorded; the row stays as it was. The
    // size is 2 to the power of 31, one more than a signed 32-bit int holds, so the unsigned
    // suffix keeps the product from overflowing.
    WriteFileBytes(working(QStringLiteral("image1.png-File.zip")),
                   ZipBomb("image1.png", 2048u * 1024 * 1024));
    QElapsedTimer timer;
    timer.start();
    // Ten different reds, 10 to 19, become image2.png to image11.png. With image1.png that makes
    // the 11 rows expected below.
    for (int i = 0; i < 10; ++i)
        builder.AddImageItem(picture(qRgb(10 + i, 0, 0)), QByteArray());
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(rows().size(), 11u);
    EXPECT_TRUE(tempEntries().isEmpty());
    EXPECT_TRUE(QDir(folders.unzipFolder()).isEmpty());

    // Found by its digest, by a builder that starts afresh.
    FileItemBuilder restarted(
        capture, table, [this] { return &settings; },
        FileItemServices{host, prompts, shell, icons, contentTypeItems, folders});
    // Red 12 was the third of the ten, so it is image4.png. This builder shares the table and
    // folders but none of the first one's memory, so the match has to come from what is on disk.
    restarted.AddImageItem(picture(qRgb(12, 0, 0)), QByteArray());
    EXPECT_EQ(rows().size(), 11u);
    EXPECT_EQ(table.current().Caption, QStringLiteral("image4.png"));

    // Without the digests (older data), each stored picture is read once.
    ASSERT_TRUE(QFile::remove(folders.settingsFolder + QStringLiteral("PictureHashes.txt")));
    FileItemBuilder older(
        capture, table, [this] { return &settings; },
        FileItemServices{host, prompts, shell, icons, contentTypeItems, folders});
    // Red 15 was the sixth of the ten, so it is image7.png. The match has to be found by reading
    // the stored pictures, with the swapped archive of image1.png among them, and the digest file
    // is expected to be back afterwards.
    older.AddImageItem(picture(qRgb(15, 0, 0)), QByteArray());
    EXPECT_EQ(rows().size(), 11u);
    EXPECT_EQ(table.current().Caption, QStringLiteral("image7.png"));
    EXPECT_TRUE(QFileInfo::exists(folders.settingsFolder + QStringLiteral("PictureHashes.txt")));
}

namespace {
// A PNG chunk of `type` with its length and checksum.
QByteArray Chunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    // Four bytes, highest first, counting the data alone: 13 bytes of data give 00 00 00 0d. Type
    // and checksum are not part of the length.
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((data.size() >> shift) & 0xff);
    chunk += QByteArray(type, 4) + data;
    // Starts behind the four length bytes, as the PNG checksum covers type and data only. For an
    // empty chunk it is the checksum of the type alone.
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((crc >> shift) & 0xff);
    return chunk;
}

// A PNG of width x height RGBA pixels whose image data is `zeros` bytes of
// rows (inflated), or the bytes `data` as they stand.
QByteArray PngWithHeader(quint32 width, quint32 height, qint64 zeros, const QByteArray& data = {})
{
    QByteArray ihdr;
    for (const quint32 v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += char((v >> shift) & 0xff);
    }
    // The length is given because the last bytes are NUL, where a plain C string would end. With
    // the two sizes of four bytes each the header comes to the 13 bytes that PNG requires.
    ihdr += QByteArray("\x08\x06\0\0\0", 5);
    QByteArray packed = data;
    if (data.isEmpty()) {
        // Zeroed before the init call, because zlib reads the allocator fields and takes its own
        // functions when they are null.
        z_stream out{};
        deflateInit(&out, 1);
        const QByteArray block(1 << 20, '\0');
        QByteArray buffer(1 << 16, '\0');
        // Feeds the zeros in blocks of 1 MiB, so the row data is never held in memory as a whole.
        // For 65 MiB it runs 65 times, and the last full block already carries the finish flag.
        // Zero bytes still get one round, which closes an empty stream.
        for (qint64 left = zeros; left >= 0; left -= block.size()) {
            out.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
            out.avail_in = uInt(std::min<qint64>(left, block.size()));
            const int flush = left <= block.size() ? Z_FINISH : Z_NO_FLUSH;
            // A full output buffer means that more may be waiting, so the same input is carried on
            // with a fresh buffer. Room left over means this block is done.
            do {
                out.next_out = reinterpret_cast<Bytef*>(buffer.data());
                out.avail_out = uInt(buffer.size());
                deflate(&out, flush);
                packed.append(buffer.constData(), buffer.size() - qsizetype(out.avail_out));
            } while (out.avail_out == 0);
            if (flush == Z_FINISH) break;
        }
        deflateEnd(&out);
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", packed) +
           Chunk("IEND", {});
}
} // namespace

// Only bytes that are a PNG that decodes become a picture item; one whose
// header announces more pixels than the image reader takes is kept as its
// file, with the generic picture icon, and never decoded.
TEST_F(FileItems, OnlyPngBytesArePictures)
{
    // None of these may become an item: another format, no bytes, a signature followed by rubbish,
    // a good header whose image data does not inflate, and data that ends one byte early. A row
    // takes one filter byte and 64 x 4 bytes of pixels, so 48 rows need 48 x 257 = 12336 bytes and
    // the last case has 12335.
    for (const QByteArray& notPng :
         {QByteArray("GIF89a not a png at all"), QByteArray(),
          QByteArray("\x89PNG\r\n\x1a\n", 8) + "garbage after the signature",
          PngWithHeader(64, 48, 0, "xxxx"), PngWithHeader(64, 48, 48 * (1 + 64 * 4) - 1)})
        builder.AddImageItem(QImage(), notPng);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(workingEntries(), QStringList{QStringLiteral("OrvantoSettings")});

    // Its first 64 MB of pixels are checked, in a moment.
    const QByteArray absurd = PngWithHeader(100000, 100000, qint64(65) << 20);
    QElapsedTimer took;
    took.start();
    // The image argument is null, so the bytes are all there is to judge by. The header announces
    // ten thousand million pixels, while the data holds 65 MiB of rows, just enough to pass a
    // check that stops after 64 MB. A check of the whole picture would run out of data and refuse
    // it.
    builder.AddImageItem(QImage(), absurd);
    EXPECT_LT(took.elapsed(), 5000);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(stored(QStringLiteral("image1.png")), absurd);
    // The generic icon and not a thumbnail, which would need the decoded pixels.
    EXPECT_EQ(rows().front().ContentType, IconList::Image);

    // Exactly the 12336 bytes that 64 x 48 needs, one more than the last refused case above, so
    // the two together pin the boundary.
    builder.AddImageItem(QImage(), PngWithHeader(64, 48, 48 * (1 + 64 * 4)));
    EXPECT_EQ(rows().size(), 2u) << "a picture of 64 x 48 zeros";
}

// Files the kernel makes up as they are read, devices and pipes are no
// content: refused before anything is copied.
TEST_F(FileItems, SystemFilesAndDevicesAreRefused)
{
    // A size check alone would not do for these: files under /proc can report a size of 0 and
    // still deliver bytes, and /dev/zero never ends, so a copy of it would not finish.
    for (const char* path : {"/proc/self/pagemap", "/proc/self/status", "/sys/kernel/uevent_seqnum",
                             "/dev/zero", "/proc/self"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(builder.AddFileOrFolderItem(QString::fromLatin1(path)));
        // The copy function is called directly as well, because it has to refuse such a source by
        // itself, with an exception where the builder returns false.
        EXPECT_THROW(CopyFileOverwriting(QString::fromLatin1(path), root + QStringLiteral("copy")),
                     std::runtime_error);
    }
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(workingEntries(), QStringList{QStringLiteral("OrvantoSettings")});
    // The paths share this target, so one look at the end covers them: no refused copy may leave
    // even an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("copy")));
}
