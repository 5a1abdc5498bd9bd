#include "common/leftover_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keepora;

// Only what an unfinished atomic write of one of the names leaves goes.
TEST(LeftoverFiles, OnlyTheTemporaryFilesOfTheNamedFilesGo)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        bool removed;
    } cases[] = {
        {"ClipboardContainer.stm.Ab12Cd", true},
        {"ClipboardContainer.stm.journal.zZ09aA", true},
        {"Icons.stm.000000", true},
        {"ClipboardContainer.stm", false},                            // the file itself
        {"ClipboardContainer.stm.journal", false},                    // another named file
        {"ClipboardContainer.stm.Ab12C", false},                      // five characters
        {"ClipboardContainer.stm.Ab12Cde", false},                    // seven
        {"ClipboardContainer.stm.Ab-2Cd", false},                     // not letters or digits
        {"ClipboardContainer.stm.unreadable-20250101-101010", false}, // kept aside
        {"clipboardcontainer.stm.Ab12Cd", false},                     // another name
        {"Notes.txt.Ab12Cd", false},                                  // a file not named
    };
    for (const auto& c : cases) {
        QFile file(dir.filePath(QString::fromUtf8(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder of such a name is no file of a write.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Icons.stm.abcdef")));

    const int removed =
        RemoveUnfinishedWrites(dir.path(), {QStringLiteral("ClipboardContainer.stm"),
                                            QStringLiteral("ClipboardContainer.stm.journal"),
                                            QStringLiteral("Icons.stm")});
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromUtf8(c.name))), !c.removed);
        expected += c.removed ? 1 : 0;
    }
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Icons.stm.abcdef"))).isDir());
}
