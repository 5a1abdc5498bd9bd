/*
 * Seals texts with a key file, opens them again and checks both the results and the state the key
 * file is left in. A value made by one SecretProtector is offered to the same instance, to a
 * second one on the same path and to one with another key or none. CheckKeyFile is tried on keys
 * whose bytes or permissions were changed beforehand, before any value is opened. Where a test
 * presets the ok flag it uses the opposite of the expected result, so a call that leaves the flag
 * alone fails.
 */
#include "qt_printers.h"
#include "settings/secret_protector.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using keepora::test::ReadFileBytes;

using namespace keepora;

namespace {

class SecretProtectorTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test and QTemporaryDir deletes its folder at the
    // end, so no key is carried from one test to the next.
    QTemporaryDir dir;
    // The user name becomes a folder, so keyPath("other") lies in other/keepora/ and has a key of
    // its own. Nothing is created here: in most uses protect has to make the folders as well as
    // the key.
    QString keyPath(const char* user = "me") const
    {
        return dir.filePath(QString::fromUtf8(user) + QStringLiteral("/keepora/user-secret.key"));
    }
};

} // namespace

TEST_F(SecretProtectorTest, RoundTripsAndCreatesAPrivateKeyOnFirstUse)
{
    SecretProtector protector(keyPath());
    EXPECT_FALSE(QFile::exists(keyPath())); // nothing happens before the first use
    // The empty text must be sealed like the others, prefix included. The last one holds
    // characters outside ASCII, and "=" and ";", which mean something in the settings file.
    const QString secrets[] = {QStringLiteral("hunter2"), QString(),
                               QStringLiteral("pässwörd 😀 = ;")};
    for (const QString& plain : secrets) {
        bool ok = false;
        const QString stored = protector.protect(plain, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("KPSEC1:")));
        EXPECT_TRUE(SecretProtector::isProtected(stored));
        EXPECT_NE(stored, protector.protect(plain)) << "a fresh nonce every time";
        EXPECT_EQ(protector.unprotect(stored, &ok), plain);
        EXPECT_TRUE(ok);
    }
    const QFileInfo key(keyPath());
    EXPECT_EQ(key.size(), 32);
    // Owner bits are 0x7000, group 0x0070, other 0x0007 in Qt's permission flags.
    EXPECT_EQ(int(key.permissions()) & 0x7077, 0x6000);                           // 0600
    // The mask leaves out 0x0700, the bits Qt reports for the current user. A digit is read 4 plus
    // write 2 plus execute 1; a folder needs execute to be entered, hence 7 here and 6 for the
    // file.
    EXPECT_EQ(int(QFileInfo(key.absolutePath()).permissions()) & 0x7077, 0x7000); // 0700
    // A working file left beside the key would appear as a second name. QDir::Files alone does not
    // list hidden files.
    EXPECT_EQ(QDir(key.absolutePath()).entryList(QDir::Files), QStringList{key.fileName()});

    // A second instance (the next run) reads the same key.
    SecretProtector nextRun(keyPath());
    EXPECT_EQ(nextRun.unprotect(protector.protect(QStringLiteral("x"))), QStringLiteral("x"));
}

TEST_F(SecretProtectorTest, PlainValuesPassThrough)
{
    SecretProtector protector(keyPath());
    bool ok = false;
    // A value without the prefix comes back unchanged and counts as success, which lets a settings
    // file with a plain password still be read.
    EXPECT_EQ(protector.unprotect(QStringLiteral("old plain pass"), &ok),
              QStringLiteral("old plain pass"));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(QFile::exists(keyPath())); // reading never creates a key
}

TEST_F(SecretProtectorTest, ForeignOrTamperedValuesReadAsEmpty)
{
    SecretProtector mine(keyPath("me"));
    SecretProtector theirs(keyPath("other"));
    const QString stored = mine.protect(QStringLiteral("hunter2"));
    // "KPSEC1:" is seven characters long; the rest is base64.
    const QString sealed = stored.mid(7);
    QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());
    // The bit is flipped in the decoded bytes and not in the base64 text, so the value still
    // decodes and has to be refused for its content.
    raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 1);
    // Four base64 characters carry at most three bytes, so the first case loses just the end of
    // the sealed data. The last two keep the prefix and must fail, not pass through as plain text.
    const QString cases[] = {
        stored.left(stored.size() - 4),                                  // truncated
        QStringLiteral("KPSEC1:") + QString::fromLatin1(raw.toBase64()), // one bit flipped
        QStringLiteral("KPSEC1:not base64!"),
        QStringLiteral("KPSEC1:"),
    };
    for (const QString& c : cases) {
        bool ok = true;
        EXPECT_EQ(mine.unprotect(c, &ok), QString()) << c.toStdString();
        EXPECT_FALSE(ok);
    }
    bool ok = true;
    ASSERT_FALSE(theirs.protect(QStringLiteral("their own")).isEmpty()); // their key exists
    // With a key of its own in place, this failure comes from the wrong key and not from a missing
    // one, which is the next case.
    EXPECT_EQ(theirs.unprotect(stored, &ok), QString());
    EXPECT_FALSE(ok);
    // No key file at all: cannot open, and no key is made up for it.
    SecretProtector none(keyPath("nobody"));
    EXPECT_EQ(none.unprotect(stored, &ok), QString());
    EXPECT_FALSE(QFile::exists(keyPath("nobody")));
}

TEST_F(SecretProtectorTest, UnusableKeyFileIsNeverReplaced)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyPath()).absolutePath()));
    // The lengths lie on both sides of the 32 bytes of a key: 33 shows that a longer file is not
    // cut to size and used.
    const struct
    {
        const char* what;
        QByteArray content;
    } cases[] = {{"too short", QByteArray(5, 'k')}, {"too long", QByteArray(33, 'k')}};
    for (const auto& c : cases) {
        QFile f(keyPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        SecretProtector protector(keyPath());
        bool ok = true;
        EXPECT_EQ(protector.protect(QStringLiteral("hunter2"), &ok), QString()) << c.what;
        EXPECT_FALSE(ok);
        // The error text has to name the file so that it can be found, but must not carry the
        // secret that was to be protected.
        EXPECT_TRUE(protector.errorString().contains(keyPath()));
        EXPECT_FALSE(protector.errorString().contains(QStringLiteral("hunter2")));
        // Had protect written a new key over this file, values sealed with the old content could
        // no longer be opened even after a repair.
        EXPECT_EQ(ReadFileBytes(keyPath()), c.content) << c.what;
    }
    // A folder where the key file should be: also left alone.
    QFile::remove(keyPath());
    ASSERT_TRUE(QDir().mkdir(keyPath()));
    SecretProtector protector(keyPath());
    bool ok = true;
    EXPECT_EQ(protector.protect(QStringLiteral("x"), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(QFileInfo(keyPath()).isDir());
}

TEST(SecretProtector, DefaultKeyLivesInTheUsersConfigFolder)
{
    // The part before this ending depends on the user's home, so the test leaves it open.
    EXPECT_TRUE(
        SecretProtector::DefaultKeyFilePath().endsWith(QStringLiteral("/keepora/user-secret.key")));
}

// The key file as the start finds it: open to others, damaged, sound or
// missing. A damaged key is kept aside under a clear name, never replaced in
// place, and the next secret gets a fresh key instead of being dropped.
TEST_F(SecretProtectorTest, StartCheckNarrowsAnOpenKeyAndKeepsADamagedOneAside)
{
    constexpr auto kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr auto kOpenFile = kPrivateFile | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Without the execute bits a folder cannot be entered, and the key in it could not be reached
    // at all.
    constexpr auto kOpenFolder =
        kOpenFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    struct Case
    {
        const char* name;
        bool damage;                      // cut the key short
        QFileDevice::Permissions keyMode; // set after the key exists
        // Empty means that the folder keeps the mode protect gave it.
        QFileDevice::Permissions folderMode;
        bool narrowed;
        bool keptAside;
    };
    // An open file or an open folder is enough for narrowed, while keptAside follows from damage
    // alone; the last row expects both.
    const Case cases[] = {
        {"sound", false, kPrivateFile, {}, false, false},
        {"readable by all", false, kOpenFile, {}, true, false},
        {"in a folder open to all", false, kPrivateFile, kOpenFolder, true, false},
        {"damaged", true, kPrivateFile, {}, false, true},
        {"damaged and readable by all", true, kOpenFile, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name serves as the user, which gives each case its own folder and key.
        const QString path = keyPath(c.name);
        QString stored;
        {
            // This instance ends with the block, so the one checked below has to read the key from
            // disk.
            SecretProtector first(path);
            stored = first.protect(QStringLiteral("hunter2"));
            ASSERT_FALSE(stored.isEmpty());
        }
        QByteArray damagedBytes;
        if (c.damage) {
            // 20 of the 32 bytes remain. They are remembered to compare with the copy kept aside.
            damagedBytes = ReadFileBytes(path).left(20);
            // The file object lives to the end of this block, where its destructor closes it and
            // flushes the bytes before the mode is set and the key is checked.
            QFile key(path);
            ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
            key.write(damagedBytes);
        }
        QFile::setPermissions(path, c.keyMode);
        if (c.folderMode != QFileDevice::Permissions())
            QFile::setPermissions(QFileInfo(path).absolutePath(), c.folderMode);

        SecretProtector protector(path);
        const SecretProtector::KeyFileCheck check = protector.CheckKeyFile();
        EXPECT_EQ(check.narrowed, c.narrowed);
        EXPECT_EQ(!check.keptAs.isEmpty(), c.keptAside);
        if (!c.damage) {
            EXPECT_EQ(int(QFileInfo(path).permissions()) & 0x7077, 0x6000);
            EXPECT_EQ(int(QFileInfo(QFileInfo(path).absolutePath()).permissions()) & 0x7077,
                      0x7000);
            bool ok = false;
            EXPECT_EQ(protector.unprotect(stored, &ok), QStringLiteral("hunter2"));
            EXPECT_TRUE(ok);
            continue;
        }
        // The damaged key is kept as it was, beside the place of the key.
        EXPECT_TRUE(check.keptAs.startsWith(path + QStringLiteral(".unreadable-")));
        EXPECT_EQ(ReadFileBytes(check.keptAs), damagedBytes);
        bool ok = true;
        // The key's own bytes were cut, so the value sealed with it is lost to this instance; it
        // must report that and not return something else.
        EXPECT_EQ(protector.unprotect(stored, &ok), QString());
        EXPECT_FALSE(ok);
        // The password entered again is protected with a fresh key.
        const QString again = protector.protect(QStringLiteral("hunter3"), &ok);
        ASSERT_TRUE(ok);
        // Another instance on the same path opens the value, so the fresh key is on disk and not
        // just in memory.
        EXPECT_EQ(SecretProtector(path).unprotect(again), QStringLiteral("hunter3"));
        // Compared a second time because a new key has been written since, and that must not touch
        // the copy.
        EXPECT_EQ(ReadFileBytes(check.keptAs), damagedBytes);
    }

    // No key yet: nothing to check, nothing created.
    SecretProtector none(keyPath("nobody"));
    const SecretProtector::KeyFileCheck check = none.CheckKeyFile();
    EXPECT_FALSE(check.narrowed);
    EXPECT_TRUE(check.keptAs.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(keyPath("nobody")));
}
