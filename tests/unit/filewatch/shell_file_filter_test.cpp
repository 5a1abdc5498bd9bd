// Which files the notifier's reports make items of: a table of places and
// names, against real files in a private folder.
#include "filewatch/shell_file_filter.h"
#include "settings/value_codecs.h"
#include "tests/unit/common/qt_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace keepora::test {
namespace {

// Unlike make(), this takes a full path and creates no folders, so the parent folder must exist
// already.
void WriteFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Gives each test its own folder on disk, removed with the fixture. Real files are needed because
// the filter also refuses paths that are missing or are folders.
class ShellFileFilterTest : public ::testing::Test
{
protected:
    // Creates the file together with its parent folders and returns the full path, so a table row
    // can make its file and name it in one expression.
    QString make(const QString& relative)
    {
        const QString path = root + relative;
        QDir().mkpath(FolderPart(path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }

    QTemporaryDir dir;
    // Must stay below `dir`, whose path it reads while being initialised. The trailing slash lets
    // relative names be appended directly.
    QString root = dir.path() + QLatin1Char('/');
};

TEST_F(ShellFileFilterTest, PlacesNamesAndKinds)
{
    // The program's own places lie inside each other here, and all of them lie below the home
    // folder, so a filter for every folder would take their files if they were not listed as its
    // own.
    const QString working = root + QStringLiteral("data/");
    const QString settings = working + QStringLiteral("OrvantoSettings/");
    const QStringList own{working, settings, settings + QStringLiteral("Versions/"),
                          settings + QStringLiteral("Temp/")};
    const QStringList trash = ShellFileFilter::UserTrashFolders(root + QStringLiteral("share"));
    const QString docs = root + QStringLiteral("docs/");
    // The home folder is `root`; its desktop folders are not hidden here.
    const EveryFolder every(
        root, own + QStringList{root + QStringLiteral("config"), root + QStringLiteral("share/")});
    // The first argument is the list of ticked folders and the second the list of extensions.
    // Without ticked folders the home folder described by `every` applies; without extensions a
    // default list applies, which has .txt but not .md. A list of one's own replaces that default,
    // so onlyMd takes read.md and refuses a.txt.
    const ShellFileFilter everywhere(QString(), QString(), own, trash, every);
    const ShellFileFilter inDocs(JoinCheckedList({docs}), QString(), own, trash, every);
    const ShellFileFilter onlyMd(QString(), JoinCheckedList({QStringLiteral(".md")}), own, trash,
                                 every);
    const ShellFileFilter inHidden(JoinCheckedList({root + QStringLiteral(".notes/")}), QString(),
                                   own, trash, every);
    // A folder with a listed extension, which must be refused because it is not a file.
    QDir().mkpath(root + QStringLiteral("docs/folder.txt"));
    QTemporaryDir outside;

    // One path with the answer expected from each of the four filters. inHidden defaults to false,
    // so only the row for the ticked hidden folder has to mention it.
    struct Case
    {
        const char* what;
        QString path;
        bool everywhere, inDocs, onlyMd;
        bool inHidden = false;
    };
    // The trash folder at the top of a mount carries the user's numeric id in its name, so the row
    // has to be built at run time.
    const QString uid = QString::number(getuid());
    // Building this table also creates the files, so they exist before the first question is
    // asked. Ticked folders match exactly: docs/sub/a.txt has the folder docs/sub/, which is not
    // docs/, so inDocs refuses it. Extensions match whole as well: .h is refused although a listed
    // one begins with it, and a name without an extension passes even the .md list.
    const Case cases[] = {
        {"plain document", make(QStringLiteral("docs/a.txt")), true, true, false},
        {"upper-case extension", make(QStringLiteral("docs/B.TXT")), true, true, false},
        {"no extension passes any list", make(QStringLiteral("docs/notes")), true, true, true},
        {"extension not listed", make(QStringLiteral("docs/a.xyz")), false, false, false},
        {"only a prefix of a listed one", make(QStringLiteral("docs/a.h")), false, false, false},
        {"listed by the own list", make(QStringLiteral("docs/read.md")), false, false, true},
        {"subfolder of a checked folder", make(QStringLiteral("docs/sub/a.txt")), true, false,
         false},
        {"parent of a checked folder", make(QStringLiteral("a.txt")), true, false, false},
        {"working folder", make(QStringLiteral("data/a.txt")), false, false, false},
        {"stored folder content", make(QStringLiteral("data/docs/a.txt")), false, false, false},
        {"versions folder", make(QStringLiteral("data/OrvantoSettings/Versions/0;a.txt")), false,
         false, false},
        {"temporary folder", make(QStringLiteral("data/OrvantoSettings/Temp/a.txt")), false, false,
         false},
        {"user's trash", make(QStringLiteral("share/Trash/files/a.txt")), false, false, false},
        {"a mount's trash", make(QStringLiteral(".Trash-%1/files/a.txt").arg(uid)), false, false,
         false},
        {"gone", root + QStringLiteral("docs/gone.txt"), false, false, false},
        {"a folder", root + QStringLiteral("docs/folder.txt"), false, false, false},
        {"blank", QStringLiteral("  "), false, false, false},
        {"name with a newline", make(QStringLiteral("docs/two\nlines.txt")), true, true, false},
        // Every folder is the user's documents, nothing hidden or the desktop's.
        {"a hidden name", make(QStringLiteral("docs/.notes.txt")), false, false, false},
        {"a lock file", make(QStringLiteral("docs/.~lock.a.docx#")), false, false, false},
        {"in a hidden folder", make(QStringLiteral(".config/pulse/cookie")), false, false, false},
        {"deep below a hidden one", make(QStringLiteral(".local/share/x/a.txt")), false, false,
         false},
        {"a hidden folder below a document folder", make(QStringLiteral("docs/.git/a.txt")), false,
         false, false},
        {"the desktop's settings", make(QStringLiteral("config/app/profile.xml")), false, false,
         false},
        {"a name that only begins like them", make(QStringLiteral("configs/a.txt")), true, false,
         false},
        {"outside the home folder", outside.path() + QStringLiteral("/a.txt"), false, false, false},
        {"a ticked hidden folder keeps its own files", make(QStringLiteral(".notes/a.txt")), false,
         false, false, true},
    };
    // The file must exist before the loop; otherwise its row would be refused for being gone and
    // would prove nothing about the home folder.
    WriteFile(outside.path() + QStringLiteral("/a.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(everywhere.accepts(c.path), c.everywhere);
        EXPECT_EQ(inDocs.accepts(c.path), c.inDocs);
        EXPECT_EQ(onlyMd.accepts(c.path), c.onlyMd);
        // Ticking a hidden folder by name overrides the rule against hidden places, but only for
        // this filter: `everywhere` refuses the same file.
        EXPECT_EQ(inHidden.accepts(c.path), c.inHidden);
    }
}

// What is watched for every folder, and for ticked ones.
TEST(WatchScope, EntriesForEveryFolderAndTickedOnes)
{
    const EveryFolder every(QStringLiteral("/home/ann"),
                            {QStringLiteral("/home/ann/data"), QStringLiteral("/home/ann/.cache/"),
                             QStringLiteral("/elsewhere/config/"), QStringLiteral("/home/ann/")});
    // Each folder kept gets a trailing slash. /elsewhere/config/ drops out because it is not below
    // the home folder, and the home folder itself drops out because leaving it out would leave
    // nothing to watch.
    EXPECT_EQ(every.leftOut(), (QStringList{QStringLiteral("/home/ann/data/"),
                                            QStringLiteral("/home/ann/.cache/")}));
    // With nothing ticked there is one recursive entry for the home folder, and it carries the
    // left-out folders along.
    EXPECT_EQ(ShellWatchEntries(QString(), every),
              (QList<WatchEntry>{{QStringLiteral("/home/ann/"), true, true, every.leftOut()}}));
    // Each ticked folder becomes an entry of its own that does not reach into subfolders, which
    // agrees with the exact match in the filter. Being hidden or outside the home folder does not
    // matter here.
    EXPECT_EQ(ShellWatchEntries(JoinCheckedList({QStringLiteral("/home/ann/.notes/"),
                                                 QStringLiteral("/srv/docs/")}),
                                every),
              (QList<WatchEntry>{{QStringLiteral("/home/ann/.notes/"), false},
                                 {QStringLiteral("/srv/docs/"), false}}));
    // A default EveryFolder has no home folder, so there is nothing to watch, and not the whole
    // file system instead.
    EXPECT_TRUE(ShellWatchEntries(QString(), EveryFolder()).isEmpty());
}

TEST(ShellFileFilterParts, FolderAndExtension)
{
    EXPECT_EQ(FolderPart(QStringLiteral("/a/b.c/d")), QStringLiteral("/a/b.c/"));
    // The dot belongs to the folder b.c and not to the name d, so there is no extension.
    EXPECT_EQ(LowerExtension(QStringLiteral("/a/b.c/d")), QString());
    EXPECT_EQ(LowerExtension(QStringLiteral("/a/Report.Final.DOCX")), QStringLiteral(".docx"));
    // A name whose only dot comes first counts as all extension, so it does not fall under the
    // rule that names without one pass.
    EXPECT_EQ(LowerExtension(QStringLiteral("/a/.bashrc")), QStringLiteral(".bashrc"));
}

} // namespace
} // namespace keepora::test
