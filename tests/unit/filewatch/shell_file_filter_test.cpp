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

class ShellFileFilterTest : public ::testing::Test
{
protected:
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
    QString root = dir.path() + QLatin1Char('/');
};

TEST_F(ShellFileFilterTest, PlacesNamesAndKinds)
{
    const QString working = root + QStringLiteral("data/");
    const QString settings = working + QStringLiteral("OrvantoSettings/");
    const QStringList own{working, settings, settings + QStringLiteral("Versions/"),
                          settings + QStringLiteral("Temp/")};
    const QStringList trash = ShellFileFilter::UserTrashFolders(root + QStringLiteral("share"));
    const QString docs = root + QStringLiteral("docs/");
    const ShellFileFilter everywhere(QString(), QString(), own, trash);
    const ShellFileFilter inDocs(JoinCheckedList({docs}), QString(), own, trash);
    const ShellFileFilter onlyMd(QString(), JoinCheckedList({QStringLiteral(".md")}), own, trash);
    QDir().mkpath(root + QStringLiteral("docs/folder.txt"));

    struct Case
    {
        const char* what;
        QString path;
        bool everywhere, inDocs, onlyMd;
    };
    const QString uid = QString::number(getuid());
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(everywhere.accepts(c.path), c.everywhere);
        EXPECT_EQ(inDocs.accepts(c.path), c.inDocs);
        EXPECT_EQ(onlyMd.accepts(c.path), c.onlyMd);
    }
}

TEST(ShellFileFilterParts, FolderAndExtension)
{
    EXPECT_EQ(FolderPart(QStringLiteral("/a/b.c/d")), QStringLiteral("/a/b.c/"));
    EXPECT_EQ(LowerExtension(QStringLiteral("/a/b.c/d")), QString());
    EXPECT_EQ(LowerExtension(QStringLiteral("/a/Report.Final.DOCX")), QStringLiteral(".docx"));
    EXPECT_EQ(LowerExtension(QStringLiteral("/a/.bashrc")), QStringLiteral(".bashrc"));
}

} // namespace
} // namespace keepora::test
