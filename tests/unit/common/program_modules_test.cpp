// Finding a module beside the program: the first folder that holds a usable
// one wins, one refused is passed over, and when none will do the reason
// names what was missing or what was wrong with what was found.
#include "common/program_modules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keepora;

TEST(ProgramModules, TheFirstUsableModuleOfTheFoldersIsLoaded)
{
    const QString built = QStringLiteral(KEEPORA_MODULE_TEST_DIR);
    ASSERT_TRUE(ModuleFolders().contains(built));
    const QString name = QStringLiteral("keepora-tls-probe.so");
    ASSERT_TRUE(QFile::exists(QDir(built).filePath(name)));

    QTemporaryDir empty, broken, copy;
    QFile junk(QDir(broken.path()).filePath(name));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a shared library");
    junk.close();
    ASSERT_TRUE(QFile::copy(QDir(built).filePath(name), QDir(copy.path()).filePath(name)));

    QString error;
    EXPECT_EQ(LoadModuleEntry(name, "keepora_tls_available_v1", {empty.path()}, &error), nullptr);
    EXPECT_EQ(error.toStdString(), "keepora-tls-probe.so is not beside the program");
    EXPECT_EQ(LoadModuleEntry(name, "keepora_tls_available_v1", {broken.path()}, &error), nullptr);
    EXPECT_TRUE(error.contains(broken.path())) << error.toStdString();
    EXPECT_EQ(LoadModuleEntry(name, "no_such_entry", {built}, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    // A refused module (of another version) is passed over for the next.
    int asked = 0;
    const QFunctionPointer entry = LoadModuleEntry(
        name, "keepora_tls_available_v1", {empty.path(), broken.path(), copy.path(), built}, &error,
        [&asked](QFunctionPointer) { return ++asked == 2; });
    ASSERT_NE(entry, nullptr) << error.toStdString();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(LoadModuleEntry(name, "keepora_tls_available_v1", {copy.path()}, &error,
                              [](QFunctionPointer) { return false; }),
              nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("made for another version"))) << error.toStdString();
}
