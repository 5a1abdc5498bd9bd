/*
 * Checks the icon list kept for items and its file on disk. Each test gets its own temporary
 * folder, a fake shell and a list holding the built-in icons, then passes them to IconIndexForFile
 * or LoadIconList. Both functions may change the list in memory, the item numbers beside it and
 * the stored file, so the tests compare these three together. The last test covers a stored list
 * that cannot be read.
 */
#include "platform/fake/fake_shell_icons.h"
#include "repository/icon_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

const QColor kShellColour(40, 120, 200); // what FakeShellIcons draws

// Gives the numbers 0 to count - 1 in order, so Sequence(3) is 0, 1, 2. The tests expect `items`
// to look like this, with one number for each icon in the list.
QList<int> Sequence(int count)
{
    QList<int> items;
    for (int i = 0; i < count; ++i)
        items.append(i);
    return items;
}

class Icons : public ::testing::Test
{
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    // The picture is one plain colour, so a thumbnail made from it can be recognised by its centre
    // pixel. The format is passed explicitly and so does not depend on the case of the extension.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    QString writePicture(const QString& name, const QColor& colour) const
    {
        QImage picture(40, 20, QImage::Format_ARGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(file(name), "PNG"));
        return file(name);
    }
    QString writeBytes(const QString& name, const QByteArray& bytes) const
    {
        QFile out(file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file(name);
    }
    // Reads the file into a list of its own, leaving `icons` untouched. The result -1 means that
    // no list could be loaded, which keeps it apart from a stored list with no icons.
    int storedCount() const
    {
        IconList stored;
        return stored.load(IconListPath(dir.path())) ? stored.count() : -1;
    }

    QTemporaryDir dir;
    FakeShellIcons shell;
    IconList icons = IconList::WithBuiltInIcons();
    QList<int> items = Sequence(IconList::BuiltInCount);
};

} // namespace

TEST_F(Icons, BuiltInIconsAreSevenDistinctTransparentGlyphs)
{
    ASSERT_EQ(icons.count(), 7);
    QSet<QByteArray> distinct;
    for (int i = 0; i < icons.count(); ++i) {
        const QImage icon = icons.at(i);
        EXPECT_EQ(icon.size(), QSize(24, 24));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << i;
        // The pixel bytes are copied into the set as the key, so two glyphs with the same pixels
        // would count as one.
        distinct.insert(
            QByteArray(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), 7);
}

TEST_F(Icons, IconIndexForFileChoosesThumbnailOwnIconOrTypeIcon)
{
    const QColor red(220, 20, 20);
    // Only the upper-case name is known to the shell. shot.png and shot.PNG hold the same red
    // picture, so the colour of the added icon tells whether a thumbnail or the shell's icon was
    // taken.
    shell.knownFiles = {file(QStringLiteral("shot.PNG"))};
    shell.knownExtensions = {QStringLiteral(".pdf")};
    // The files are written while this array is being built, so they exist before the first case
    // runs. Result 7 is the first place after the built-in icons 0 to 6.
    const struct
    {
        const char* name;
        QString path;
        int result;
        QColor added; // colour of the new icon's centre; invalid when none is added
    } cases[] = {
        {"picture: thumbnail", writePicture(QStringLiteral("shot.png"), red), 7, red},
        {"extension compared with case: own icon", writePicture(QStringLiteral("shot.PNG"), red), 7,
         kShellColour},
        {"missing file: type icon", file(QStringLiteral("gone/report.pdf")), 7, kShellColour},
        {"no icon at all", writeBytes(QStringLiteral("data.xyz"), "x"), 1, QColor()},
        {"picture that cannot be read", writeBytes(QStringLiteral("broken.jpg"), "not a picture"),
         3, QColor()},
        {"empty path once items exist", QString(), 1, QColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts without a stored list and with seven icons. Otherwise an icon added by
        // one case would move the next one to 8, and a leftover file would hide that nothing was
        // written.
        QFile::remove(IconListPath(dir.path()));
        icons = IconList::WithBuiltInIcons();
        items = Sequence(7);

        EXPECT_EQ(IconIndexForFile(c.path, icons, items, shell, dir.path()), c.result);
        const int expectedCount = c.added.isValid() ? 8 : 7;
        EXPECT_EQ(icons.count(), expectedCount);
        EXPECT_EQ(items, Sequence(expectedCount));
        // The list is written exactly when an item had to be added.
        EXPECT_EQ(storedCount(), c.added.isValid() ? 8 : -1);
        if (c.added.isValid()) {
            EXPECT_EQ(icons.at(7).pixelColor(12, 12), c.added);
        }
    }
}

TEST_F(Icons, FirstStartAlignsItemsAndWritesTheList)
{
    // No items yet stands for a first start: the empty path then gives 0, not the 1 it gives once
    // items exist, and the list is written although no icon was added.
    items.clear();
    EXPECT_EQ(IconIndexForFile(QString(), icons, items, shell, dir.path()), 0);
    EXPECT_EQ(items, Sequence(7));
    EXPECT_EQ(storedCount(), 7);

    items.clear();
    IconList loaded;
    LoadIconList(loaded, items, shell, dir.path());
    EXPECT_EQ(loaded.count(), 7);
    EXPECT_EQ(items, Sequence(7));

    // Without a list, an empty one starts from the built-in icons too.
    ASSERT_TRUE(QFile::remove(IconListPath(dir.path())));
    items.clear();
    IconList fresh;
    LoadIconList(fresh, items, shell, dir.path());
    ASSERT_EQ(fresh.count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(fresh.at(i), icons.at(i)) << i;
    EXPECT_EQ(items, Sequence(7));
    EXPECT_EQ(storedCount(), 7);
}

TEST_F(Icons, ListRoundTripsWithAlpha)
{
    QImage translucent(30, 30, QImage::Format_ARGB32);
    translucent.fill(QColor(10, 200, 30, 128));
    translucent.setPixelColor(0, 0, Qt::transparent);
    ASSERT_EQ(icons.append(translucent), 7);
    ASSERT_TRUE(icons.save(IconListPath(dir.path())));

    IconList loaded;
    ASSERT_TRUE(loaded.load(IconListPath(dir.path())));
    ASSERT_EQ(loaded.count(), icons.count());
    for (int i = 0; i < icons.count(); ++i)
        EXPECT_EQ(loaded.at(i), icons.at(i)) << i;
    EXPECT_EQ(qAlpha(loaded.at(7).pixel(12, 12)), 128);

    items.clear();
    LoadIconList(loaded, items, shell, dir.path());
    EXPECT_EQ(items, Sequence(8));
}

TEST_F(Icons, UnreadableListIsKeptAsideAndStartedAfresh)
{
    const QByteArray garbage("KPIL but nothing else of an icon list");
    writeBytes(QStringLiteral("Icons.stm"), garbage);
    // Eight icons, one more than the built-in ones, so the check after the failed load can tell an
    // untouched list from one that was reset to seven.
    IconList loaded = IconList::WithBuiltInIcons();
    loaded.append(QImage(24, 24, QImage::Format_ARGB32));
    EXPECT_FALSE(loaded.load(IconListPath(dir.path())));
    EXPECT_EQ(loaded.count(), 8) << "a failed load leaves the list alone";

    items.clear();
    LoadIconList(loaded, items, shell, dir.path());
    EXPECT_EQ(loaded.count(), 7);
    EXPECT_EQ(items, Sequence(7));
    EXPECT_EQ(storedCount(), 7);
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("Icons.stm.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
}
