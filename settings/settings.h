#pragma once

#include "settings/setting_keys.h"
#include "settings/settings_store.h"

#include <QString>
#include <QStringList>

namespace keepora {

class SecretProtector;

// The shared settings store with typed access through the key table: every
// read of the program names a SettingKey, so every default comes from the one
// table (setting_keys.h).
//
// Reading a key with the accessor of another type, or a computed-default key
// without passing its default, is a programming error: it asserts in debug
// builds and otherwise falls back to the table default (or 0, "", empty).
// A caller may pass a default for a table-default key too, where a
// feature gives a reader its own default (e.g. text(keys::Name, "Sent By Keepora")).
//
// Protected keys (Pass, AccessToken) are kept protected in the store:
// text() gives the plain text, setText() stores the protected form. Without a
// protector (a private store that is only read, tests) they pass through as
// stored; a protected value then reads as empty.
class Settings
{
public:
    explicit Settings(SecretProtector* protector = nullptr);

    SettingsStore& store() { return m_store; }
    const SettingsStore& store() const { return m_store; }
    SecretProtector* protector() const { return m_protector; }

    bool boolValue(const SettingKey& key) const;
    int intValue(const SettingKey& key) const;
    int intValue(const SettingKey& key, int computedDefault) const;
    // Text, hotkey, checked-list and (raw) comma-list keys.
    QString text(const SettingKey& key) const;
    QString text(const SettingKey& key, const QString& computedDefault) const;
    // Comma-list keys, decoded (SplitCommaList).
    QStringList list(const SettingKey& key) const;
    QStringList list(const SettingKey& key, const QStringList& computedDefault) const;
    // IsTicked on a checked-list key's raw value: an empty value ticks nothing;
    // what an empty value means is the reader's rule.
    bool isTicked(const SettingKey& checkedListKey, const QString& entry) const;

    void setBool(const SettingKey& key, bool value);
    void setInt(const SettingKey& key, int value);
    // A protected key is stored protected; when protection is unavailable the
    // plain text is kept in memory only (SaveSettings never writes it).
    void setText(const SettingKey& key, const QString& value);
    void setList(const SettingKey& key, const QStringList& value);

    // Converts every protected key that holds a plain value to its protected
    // form, so that files from before protection are protected at the next
    // save. Returns false when some plain secret could not be protected.
    bool protectPlainSecrets();
    // True when some protected key holds a value in its protected form.
    bool hasProtectedSecrets() const;
    // The store's lines for the file: a secret still plain (protection
    // unavailable) is written empty rather than readable.
    QStringList linesForFile() const;

private:
    QString rawText(const SettingKey& key, const QString& def) const;

    SettingsStore m_store;
    SecretProtector* m_protector;
};

} // namespace keepora
