/*
 * Takes settings to disk and back and compares bytes, texts and messages. Some tests save through
 * SaveSettings and undo the scrambling to look at the file; others build the bytes by hand,
 * scramble them and give them to LoadSettingsFile. Loading replaces what the store held, also when
 * the file is missing or is moved aside, so several tests put a value in first and expect it gone.
 * Secrets pass through a SecretProtector held by Settings, and the file is read with the same key
 * or another one.
 */
#include "common/scrambler.h"
#include "platform/fake/fake_prompts.h"
#include "qt_printers.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using keepora::test::ReadFileBytes;
using keepora::test::WriteFileBytes;

using namespace keepora;

namespace {

// The fixed start of the failure message. The system's own text follows and differs between
// platforms, so it is not compared.
const QString kFailedPrefix = QStringLiteral("The settings could not be saved.\r\n");

// The parameter is a copy and data() detaches it, so the caller's array stays as it was. The
// result has the same length as the input.
QByteArray scrambled(QByteArray bytes)
{
    ScrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                  DefaultScrambleKey());
    return bytes;
}

// The inverse of scrambled. It is also applied to random bytes below, to find the text that would
// scramble into them.
QByteArray unscrambled(QByteArray bytes)
{
    UnscrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                    DefaultScrambleKey());
    return bytes;
}

// Puts the low byte first by arithmetic, whatever the byte order of the machine: U+00E9 becomes E9
// 00. An emoji is two QChar and so gives four bytes.
QByteArray utf16le(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

class SettingsFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The slash at the end is needed, since file names are appended directly.
    QString folder() const { return dir.path() + QStringLiteral("/OrvantoSettings/"); }
    QString file() const { return folder() + QStringLiteral("OrvantoSettings.stm"); }
    // One key per machine name. Its folder does not exist until a protector makes its key.
    QString keyPath(const char* machine) const
    {
        return dir.filePath(QString::fromUtf8(machine) + QStringLiteral("/user-secret.key"));
    }
    // SaveSettings does not create the folder: a save into a missing one fails, as a test below
    // shows.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }
};

} // namespace

TEST_F(SettingsFileTest, FileIsScrambledUtf16LeWithMarkAndCrLf)
{
    Settings settings;
    settings.setText(keys::Server, QStringLiteral("smtp.ex"));
    settings.setBool(keys::FAQAdded, true);
    FakePrompts prompts;
    ASSERT_TRUE(SaveSettings(folder(), settings, prompts));
    // Sections stand in the order of their first write, and an empty line closes each of them. The
    // expected bytes are built without the code under test.
    const QByteArray expected =
        QByteArray("\xFF\xFE", 2) +
        utf16le(QStringLiteral("[Email]\r\nServer=smtp.ex\r\n\r\n[General]\r\nFAQAdded=1\r\n\r\n"));
    const QByteArray onDisk = ReadFileBytes(file());
    EXPECT_EQ(onDisk.size(), expected.size());
    EXPECT_EQ(unscrambled(onDisk), expected);
    // Without this check a save that skipped the scrambling could pass, if unscrambled had no
    // effect either.
    EXPECT_NE(onDisk, expected);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(SettingsFileTest, MissingOrEmptyFileGivesAnEmptyStore)
{
    Settings settings;
    // Loading has to remove this 5, after which the table's default of 1000 is read again.
    settings.setInt(keys::Width, 5);
    EXPECT_EQ(LoadSettingsFile(folder(), settings.store()), SettingsLoad::Missing);
    EXPECT_TRUE(settings.store().sections().isEmpty());
    EXPECT_EQ(settings.intValue(keys::Width), 1000);

    WriteFileBytes(file(), QByteArray());
    // An empty file has no mark and no text, yet it counts as loaded and is not moved aside as
    // unreadable.
    EXPECT_EQ(LoadSettingsFile(folder(), settings.store()), SettingsLoad::Loaded);
    EXPECT_TRUE(settings.store().sections().isEmpty());
    bool valid = false;
    // A missing file gives no lines but is still valid, so a caller can tell it from a damaged
    // one.
    EXPECT_TRUE(ReadScrambledText(dir.filePath(QStringLiteral("none.stm")), &valid).isEmpty());
    EXPECT_TRUE(valid);
}

TEST_F(SettingsFileTest, WrittenStoreReadsBackInTheSameOrder)
{
    Settings settings;
    SettingsStore& store = settings.store();
    store.writeString(QStringLiteral("General Settings"),
                      QStringLiteral("Main Splitter Horizontal"), QStringLiteral("333"));
    store.writeString(QStringLiteral("Email"), QStringLiteral("Name"),
                      QStringLiteral("Zoë 😀 Ωmega"));
    // The value is full of signs the file format uses itself. It is a list of three items, where
    // the quotes keep "a=b" together, and it must come back as one value.
    store.writeString(QStringLiteral("General Settings"), QStringLiteral("Groups"),
                      QStringLiteral("\"a=b\",c;d,[e]"));
    store.writeString(QStringLiteral("Application Position"), QStringLiteral("Left"),
                      QStringLiteral("-7"));
    // An empty value still makes a line, "Server=". It goes into the Email section made earlier,
    // so the order of the sections does not change.
    store.writeString(QStringLiteral("Email"), QStringLiteral("Server"), QString());
    FakePrompts prompts;
    ASSERT_TRUE(SaveSettings(folder(), settings, prompts));

    SettingsStore reread;
    // Must be gone after loading; otherwise the comparison of the lines fails.
    reread.writeString(QStringLiteral("Stale"), QStringLiteral("x"), QStringLiteral("1"));
    ASSERT_EQ(LoadSettingsFile(folder(), reread), SettingsLoad::Loaded);
    EXPECT_EQ(reread.lines(), store.lines());
    EXPECT_EQ(reread.sections(),
              (QStringList{QStringLiteral("General Settings"), QStringLiteral("Email"),
                           QStringLiteral("Application Position")}));
    EXPECT_EQ(reread.readString(QStringLiteral("email"), QStringLiteral("NAME"), {}),
              QStringLiteral("Zoë 😀 Ωmega"));
    Settings typed;
    typed.store() = reread;
    EXPECT_EQ(typed.list(keys::Groups),
              (QStringList{QStringLiteral("a=b"), QStringLiteral("c;d"), QStringLiteral("[e]")}));
    // This key has no default in the table, so the reader passes one; 0 differs from the stored -7
    // and would show a failed read.
    EXPECT_EQ(typed.intValue(keys::Left, 0), -7);
}

TEST_F(SettingsFileTest, FileWithoutMarkIsReadAsEightBitText)
{
    // Both mean "José". A lone \xE9 before a space is not valid UTF-8, while \xC3\xA9 is the UTF-8
    // form of the same letter. The cases also differ in line ends and in the spaces around "=".
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"ANSI", QByteArray("[General Settings]\r\nUserName = Jos\xE9 \r\n")},
        {"UTF-8", QByteArray("[General Settings]\nUserName=Jos\xC3\xA9\n")},
    };
    for (const auto& c : cases) {
        WriteFileBytes(file(), scrambled(c.bytes));
        Settings settings;
        EXPECT_EQ(LoadSettingsFile(folder(), settings.store()), SettingsLoad::Loaded) << c.what;
        EXPECT_EQ(settings.text(keys::UserName), QStringLiteral("José")) << c.what;
    }
}

TEST_F(SettingsFileTest, UnreadableFileIsMovedAsideWithItsBytes)
{
    // A really saved file, still scrambled, from which the truncated cases are cut. The lambda
    // returns a value, so it has to use EXPECT_TRUE: ASSERT_TRUE returns void.
    const QByteArray good = [&] {
        Settings settings;
        settings.setText(keys::UserName, QStringLiteral("Ann"));
        FakePrompts prompts;
        EXPECT_TRUE(SaveSettings(folder(), settings, prompts));
        return ReadFileBytes(file());
    }();
    QByteArray noise(4000, Qt::Uninitialized);
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (auto& b : noise)
        b = char(generator.bounded(256));
    // Unscrambling the noise first means that it is a proper mark followed by random text once the
    // reader undoes the scrambling. At 4002 bytes the length is even, so the text itself has to
    // give it away.
    const QByteArray markThenNoise = scrambled(QByteArray("\xFF\xFE", 2) + unscrambled(noise));
    // Ten bytes are five characters: the two line ends and the last "n", so the file stops at
    // "UserName=An". That looks like a good line but lacks its end. The NUL case gives its length,
    // 15, because a C string would stop after "[General]".
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", noise},
        {"random text after the mark", markThenNoise},
        {"truncated to an odd length", good.left(good.size() - 1)},
        {"truncated mid-line", good.left(good.size() - 10)},
        {"NUL bytes without mark", scrambled(QByteArray("[General]\0x=1\r\n", 15))},
    };
    for (const auto& c : cases) {
        WriteFileBytes(file(), c.bytes);
        SettingsStore store;
        store.writeString(QStringLiteral("Old"), QStringLiteral("k"), QStringLiteral("v"));
        QString movedTo;
        EXPECT_EQ(LoadSettingsFile(folder(), store, &movedTo), SettingsLoad::MovedAside) << c.what;
        EXPECT_TRUE(store.sections().isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(file())) << c.what;
        EXPECT_TRUE(movedTo.startsWith(file() + QStringLiteral(".unreadable-"))) << c.what;
        // The file is moved with its scrambled bytes unchanged, so nothing that might still be
        // recovered from it is lost.
        EXPECT_EQ(ReadFileBytes(movedTo), c.bytes) << c.what;
    }
}

TEST_F(SettingsFileTest, SaveFailureShowsTheMessageAndKeepsMemory)
{
    const QString notAFolder = dir.filePath(QStringLiteral("plainfile"));
    WriteFileBytes(notAFolder, "x");
    // Two ways to fail: a plain file stands where the folder should be, or the folder does not
    // exist.
    const QString targets[] = {notAFolder + u'/',
                               dir.filePath(QStringLiteral("missing/OrvantoSettings/"))};
    for (const QString& target : targets) {
        Settings settings;
        settings.setInt(keys::LimitItems, 77);
        FakePrompts prompts;
        EXPECT_FALSE(SaveSettings(target, settings, prompts));
        ASSERT_EQ(prompts.messages.size(), 1);
        const QString message = prompts.messages.front();
        EXPECT_TRUE(message.startsWith(kFailedPrefix)) << message.toStdString();
        EXPECT_GT(message.size(), kFailedPrefix.size()) << "the system's error text follows";
        EXPECT_EQ(settings.intValue(keys::LimitItems), 77);
    }
    // The failed save must not have replaced the plain file that was in its way.
    EXPECT_EQ(ReadFileBytes(notAFolder), QByteArray("x"));
}

TEST_F(SettingsFileTest, OldPlainPasswordIsUsedAndProtectedAtTheNextSave)
{
    // Written below the level of Settings, so no protector sees the password and it stands in the
    // file as plain text.
    ASSERT_TRUE(WriteScrambledText({QStringLiteral("[Email]"), QStringLiteral("Pass=hunter2"),
                                    QStringLiteral("Server=smtp.ex")},
                                   file()));
    SecretProtector protector(keyPath("here"));
    Settings settings(&protector);
    ASSERT_EQ(LoadSettingsFile(folder(), settings.store()), SettingsLoad::Loaded);
    EXPECT_EQ(settings.text(keys::Pass), QStringLiteral("hunter2"));

    FakePrompts prompts;
    ASSERT_TRUE(SaveSettings(folder(), settings, prompts));
    const QByteArray plainBytes = unscrambled(ReadFileBytes(file()));
    // The search uses UTF-16LE, as the file does. Searching for the eight-bit text would find
    // nothing even if the password were there.
    EXPECT_FALSE(plainBytes.contains(utf16le(QStringLiteral("hunter2"))));
    EXPECT_TRUE(plainBytes.contains(utf16le(QStringLiteral("Pass=KPSEC1:"))));

    Settings nextRun(&protector);
    ASSERT_EQ(LoadSettingsFile(folder(), nextRun.store()), SettingsLoad::Loaded);
    EXPECT_EQ(nextRun.text(keys::Pass), QStringLiteral("hunter2"));
    EXPECT_EQ(nextRun.text(keys::Server), QStringLiteral("smtp.ex"));
}

TEST_F(SettingsFileTest, FileCopiedToAnotherKeyReadsSecretsAsEmptyAndKeepsThem)
{
    SecretProtector here(keyPath("here"));
    Settings settings(&here);
    settings.setText(keys::AccessToken, QStringLiteral("tok-123"));
    settings.setText(keys::Email, QStringLiteral("me@ex.org"));
    FakePrompts prompts;
    ASSERT_TRUE(SaveSettings(folder(), settings, prompts));

    SecretProtector elsewhere(keyPath("elsewhere"));
    Settings copied(&elsewhere);
    ASSERT_EQ(LoadSettingsFile(folder(), copied.store()), SettingsLoad::Loaded);
    // Readers get an empty text for a secret that cannot be opened, while the store keeps the
    // sealed value. The plain address beside it is not affected.
    EXPECT_EQ(copied.text(keys::AccessToken), QString());
    EXPECT_EQ(copied.text(keys::Email), QStringLiteral("me@ex.org"));

    // Saving there does not destroy the value: back home it still opens.
    ASSERT_TRUE(SaveSettings(folder(), copied, prompts));
    // The first key opens the token again, so the save in between wrote the sealed text as it
    // stood and not the empty text its readers got.
    Settings home(&here);
    ASSERT_EQ(LoadSettingsFile(folder(), home.store()), SettingsLoad::Loaded);
    EXPECT_EQ(home.text(keys::AccessToken), QStringLiteral("tok-123"));
}
