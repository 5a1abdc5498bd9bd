/*
 * Checks the typed layer over the store: the table of keys with their defaults, the text form each
 * type is stored in, and the treatment of secrets. Values are written through Settings and read
 * back from the raw store, or the other way round, so that both sides are seen. A default comes
 * from the table or, for keys marked computedDefault, from the reader. With a SecretProtector
 * attached, readers see plain text where the store holds a sealed value, and linesForFile gives
 * what may go to disk.
 */
#include "qt_printers.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/value_codecs.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keepora;

TEST(SettingKeys, TableHoldsEveryKeyOnce)
{
    // 65 keys in "General Settings" (SiteAddress and PasteKeysByWindowClass among them), 6 in
    // "Email", 5 in "Application Position", 1 in "General".
    QMap<QString, int> perSection;
    // Section and name are joined in lower case because the store ignores case: two keys that
    // differ in case alone would share one entry.
    QSet<QString> seen;
    for (const SettingKey* key : AllSettingKeys()) {
        ++perSection[QLatin1String(key->section)];
        const QString id =
            (QLatin1String(key->section) + u'/' + QLatin1String(key->name)).toLower();
        EXPECT_FALSE(seen.contains(id)) << key->name;
        seen.insert(id);
        // A key has a default in the table or is marked as computed, never both and never neither.
        // The loop in the next test relies on this when it skips the computed ones.
        EXPECT_EQ(key->computedDefault, key->defaultValue == nullptr) << key->name;
    }
    // Adding a key to the table means raising the count of its section here.
    EXPECT_EQ(perSection.value(QStringLiteral("General Settings")), 65);
    EXPECT_EQ(perSection.value(QStringLiteral("Email")), 6);
    EXPECT_EQ(perSection.value(QStringLiteral("Application Position")), 5);
    EXPECT_EQ(perSection.value(QStringLiteral("General")), 1);
}

TEST(Settings, MissingFileReadsEveryTableDefault)
{
    QTemporaryDir dir;
    Settings settings;
    settings.setInt(keys::Width, 1); // replaced by the (absent) file's content
    ASSERT_EQ(LoadSettingsFile(dir.path(), settings.store()), SettingsLoad::Missing);
    for (const SettingKey* key : AllSettingKeys()) {
        // These have a null defaultValue, so there is no text to compare with.
        if (key->computedDefault) continue;
        const QString def = QString::fromUtf8(key->defaultValue);
        switch (key->type) {
        case SettingType::Boolean:
            // The table holds defaults as the text a file would have, where "1" stands for true.
            EXPECT_EQ(settings.boolValue(*key), def == QLatin1String("1")) << key->name;
            break;
        case SettingType::Integer:
            EXPECT_EQ(settings.intValue(*key), def.toInt()) << key->name;
            break;
        case SettingType::CommaList:
            // A list key whose default is not computed is expected to start empty, whatever text
            // its table entry has.
            EXPECT_EQ(settings.list(*key), QStringList()) << key->name;
            break;
        default:
            EXPECT_EQ(settings.text(*key), def) << key->name;
        }
    }
    // Spot checks against the documented key tables rather than against our own table.
    EXPECT_EQ(settings.text(keys::HotKey), QStringLiteral("++"));
    // A hot key is stored as three parts with "+" between them, so "++" is three empty parts and
    // means none. CTRL with Q and no middle part gives "CTRL++Q".
    EXPECT_TRUE(ParseHotKey(settings.text(keys::HotKey)).isNone());
    EXPECT_EQ(settings.text(keys::Language), QStringLiteral("English"));
    EXPECT_EQ(settings.text(keys::DateFormat), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(settings.text(keys::TimeFormat), QStringLiteral("hh:nn"));
    EXPECT_EQ(settings.intValue(keys::MainSplitterHorizontal), 450);
    EXPECT_EQ(settings.intValue(keys::ActiveLevel), 2);
    EXPECT_EQ(settings.intValue(keys::SidebarTransparency), 200);
    EXPECT_EQ(settings.intValue(keys::Width), 1000);
    EXPECT_EQ(settings.intValue(keys::Height), 720);
    EXPECT_EQ(settings.intValue(keys::Port), 25);
    EXPECT_EQ(settings.intValue(keys::WarnLimit), 10);
    EXPECT_EQ(settings.intValue(keys::FileVersionsToKeep), 1);
    EXPECT_TRUE(settings.boolValue(keys::OrvantoActive));
    EXPECT_TRUE(settings.boolValue(keys::ConfirmDelete));
    EXPECT_FALSE(settings.boolValue(keys::ShellAsSource));
    EXPECT_FALSE(settings.boolValue(keys::FAQAdded));
    EXPECT_EQ(settings.text(keys::SelectedExtensions), QString());
    EXPECT_FALSE(settings.isTicked(keys::SelectedExtensions, QStringLiteral(".txt")));
    // A reader's own default for a table key (the mail sender's display name).
    EXPECT_EQ(settings.text(keys::Name, QStringLiteral("Sent By Keepora")),
              QStringLiteral("Sent By Keepora"));
}

TEST(Settings, ComputedDefaultsComeFromTheReader)
{
    Settings settings;
    // Nothing is stored yet, so the reader's own value comes back.
    EXPECT_EQ(settings.intValue(keys::Left, 140), 140);
    EXPECT_EQ(settings.text(keys::CurrentWorkingFolder, QStringLiteral("/opt/k/data/")),
              QStringLiteral("/opt/k/data/"));
    // The space in the path matters: the item needs quotes in the stored list, while
    // "/srv/shared/" goes without.
    const QStringList local{QStringLiteral("/opt/my keepora/data/")};
    EXPECT_EQ(settings.list(keys::WorkingFolders, local), local);

    settings.setInt(keys::Left, -20);
    settings.setList(keys::WorkingFolders, local + QStringList{QStringLiteral("/srv/shared/")});
    EXPECT_EQ(settings.intValue(keys::Left, 140), -20);
    EXPECT_EQ(settings.store().readString(QStringLiteral("general settings"),
                                          QStringLiteral("workingfolders"), {}),
              QStringLiteral("\"/opt/my keepora/data/\",/srv/shared/"));
    // Storing an empty list still makes the key exist, and the reader's default applies to a
    // missing key alone.
    settings.setList(keys::WorkingFolders, {});
    EXPECT_EQ(settings.list(keys::WorkingFolders, local),
              QStringList()); // stored empty stays empty
}

TEST(Settings, TypedWritesUseTheStoredForms)
{
    Settings settings;
    settings.setBool(keys::ZipFolder, true);
    settings.setInt(keys::LimitItems, 5000);
    // The middle part is left empty on purpose, so that its separator has to be kept.
    settings.setText(keys::HotKey, FormatHotKey({QStringLiteral("CTRL"), {}, QStringLiteral("Q")}));
    settings.setText(keys::SelectedExtensions, JoinCheckedList({QStringLiteral(".txt")}));
    const SettingsStore& store = settings.store();
    const QString gs = QStringLiteral("General Settings");
    EXPECT_EQ(store.readString(gs, QStringLiteral("ZipFolder"), {}), QStringLiteral("1"));
    EXPECT_EQ(store.readString(gs, QStringLiteral("LimitItems"), {}), QStringLiteral("5000"));
    EXPECT_EQ(store.readString(gs, QStringLiteral("HotKey"), {}), QStringLiteral("CTRL++Q"));
    EXPECT_TRUE(settings.isTicked(keys::SelectedExtensions, QStringLiteral(".txt")));
    // An extension that is not in the stored list reads as not ticked.
    EXPECT_FALSE(settings.isTicked(keys::SelectedExtensions, QStringLiteral(".xml")));
}

TEST(Settings, SecretsAreProtectedInTheStoreAndPlainToReaders)
{
    QTemporaryDir dir;
    SecretProtector protector(dir.filePath(QStringLiteral("key")));
    Settings settings(&protector);
    settings.setText(keys::Pass, QStringLiteral("hunter2"));
    // Read from the store itself, since settings.text would open the value and hide how it is
    // kept.
    const QString stored =
        settings.store().readString(QStringLiteral("Email"), QStringLiteral("Pass"), {});
    EXPECT_TRUE(SecretProtector::isProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("hunter2")));
    EXPECT_EQ(settings.text(keys::Pass), QStringLiteral("hunter2"));

    // An old plain value is used as is, and protected on request.
    settings.store().writeString(QStringLiteral("General Settings"), QStringLiteral("AccessToken"),
                                 QStringLiteral("tok-123"));
    // Reading alone does not seal the value; that is left to protectPlainSecrets, which runs next.
    EXPECT_EQ(settings.text(keys::AccessToken), QStringLiteral("tok-123"));
    // True means that no secret was left plain. With an unusable key it returns false, as the next
    // test shows.
    EXPECT_TRUE(settings.protectPlainSecrets());
    EXPECT_TRUE(SecretProtector::isProtected(settings.store().readString(
        QStringLiteral("General Settings"), QStringLiteral("AccessToken"), {})));
    EXPECT_EQ(settings.text(keys::AccessToken), QStringLiteral("tok-123"));

    // Clearing a secret stores nothing protected.
    settings.setText(keys::Pass, QString());
    // The protector would seal even an empty text, so Settings has to treat it apart: a cleared
    // password leaves an empty value and not a sealed one.
    EXPECT_EQ(settings.store().readString(QStringLiteral("Email"), QStringLiteral("Pass"), {}),
              QString());
}

TEST(Settings, PlainSecretIsNeverWrittenWhenProtectionIsUnavailable)
{
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("key"));
    QFile damaged(keyPath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Five bytes are not a key of 32, so the protector refuses to work and does not replace the
    // file.
    damaged.write("short");
    damaged.close();
    SecretProtector protector(keyPath);
    Settings settings(&protector);
    // Sealing fails here, so the password stays plain in memory for the rest of the run.
    settings.setText(keys::Pass, QStringLiteral("hunter2"));
    EXPECT_EQ(settings.text(keys::Pass), QStringLiteral("hunter2")); // this run still works
    EXPECT_FALSE(settings.protectPlainSecrets());
    // The lines are joined so that the search covers the whole text of the file, not just lines
    // equal to the password.
    EXPECT_FALSE(settings.linesForFile().join(u'\n').contains(QStringLiteral("hunter2")));
    // On a list, contains compares whole lines, so this finds the key with nothing after "=". The
    // entry is kept and its value left out.
    EXPECT_TRUE(settings.linesForFile().contains(QStringLiteral("Pass=")));
}
