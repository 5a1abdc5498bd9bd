/*
 * Gives typed access to settings kept as plain text. An accessor takes a SettingKey, asserts that
 * its type fits, and turns its section and name into a lookup in the one SettingsStore held here,
 * with the key's default used when the store lacks it. Protected values pass through the
 * SecretProtector in text() and setText(), while rawText() gives the stored form. Before a save,
 * protectPlainSecrets() should run ahead of linesForFile(), which blanks what is still plain when
 * there is a protector.
 */
#include "settings/settings.h"

#include "settings/secret_protector.h"
#include "settings/value_codecs.h"

namespace keepora {

namespace {

QString sectionOf(const SettingKey& key)
{
    return QLatin1String(key.section);
}
QString nameOf(const SettingKey& key)
{
    return QLatin1String(key.name);
}
QString tableDefault(const SettingKey& key)
{
    // A computed-default key has a null defaultValue; the empty text returned for it then parses
    // to no number, so the numeric readers end at 0.
    return key.defaultValue ? QString::fromUtf8(key.defaultValue) : QString();
}

bool isTextual(SettingType type)
{
    return type == SettingType::Text || type == SettingType::HotKey ||
           type == SettingType::CheckedList || type == SettingType::CommaList;
}

} // namespace

Settings::Settings(SecretProtector* protector) : m_protector(protector) {}

QString Settings::rawText(const SettingKey& key, const QString& def) const
{
    return m_store.readString(sectionOf(key), nameOf(key), def);
}

bool Settings::boolValue(const SettingKey& key) const
{
    Q_ASSERT(key.type == SettingType::Boolean);
    Q_ASSERT(!key.computedDefault);
    const bool def = SettingsStore::parseInteger(tableDefault(key)).value_or(0) != 0;
    return m_store.readBool(sectionOf(key), nameOf(key), def);
}

int Settings::intValue(const SettingKey& key) const
{
    Q_ASSERT_X(!key.computedDefault, key.name, "computed default not given");
    return intValue(key, SettingsStore::parseInteger(tableDefault(key)).value_or(0));
}

int Settings::intValue(const SettingKey& key, int computedDefault) const
{
    Q_ASSERT(key.type == SettingType::Integer);
    return m_store.readInteger(sectionOf(key), nameOf(key), computedDefault);
}

QString Settings::text(const SettingKey& key) const
{
    Q_ASSERT_X(!key.computedDefault, key.name, "computed default not given");
    return text(key, tableDefault(key));
}

QString Settings::text(const SettingKey& key, const QString& computedDefault) const
{
    Q_ASSERT(isTextual(key.type));
    const QString stored = rawText(key, computedDefault);
    // A protected key whose value is not in protected form is returned as it stands, so a secret
    // stored plain stays readable until it is converted.
    if (!key.isProtected || !SecretProtector::isProtected(stored)) return stored;
    // A secret that does not open (another user's key) reads as empty.
    return m_protector ? m_protector->unprotect(stored) : QString();
}

QStringList Settings::list(const SettingKey& key) const
{
    Q_ASSERT_X(!key.computedDefault, key.name, "computed default not given");
    return list(key, SplitCommaList(tableDefault(key)));
}

QStringList Settings::list(const SettingKey& key, const QStringList& computedDefault) const
{
    Q_ASSERT(key.type == SettingType::CommaList);
    // Presence decides, not content: a key stored with an empty value does not bring the default
    // back, so a list can be cleared for good.
    if (!m_store.valueExists(sectionOf(key), nameOf(key))) return computedDefault;
    return SplitCommaList(rawText(key, QString()));
}

bool Settings::isTicked(const SettingKey& checkedListKey, const QString& entry) const
{
    Q_ASSERT(checkedListKey.type == SettingType::CheckedList);
    return IsTicked(rawText(checkedListKey, tableDefault(checkedListKey)), entry);
}

void Settings::setBool(const SettingKey& key, bool value)
{
    Q_ASSERT(key.type == SettingType::Boolean);
    m_store.writeBool(sectionOf(key), nameOf(key), value);
}

void Settings::setInt(const SettingKey& key, int value)
{
    Q_ASSERT(key.type == SettingType::Integer);
    m_store.writeInteger(sectionOf(key), nameOf(key), value);
}

void Settings::setText(const SettingKey& key, const QString& value)
{
    Q_ASSERT(isTextual(key.type));
    QString stored = value;
    // An empty value is stored empty, not sealed, so the isEmpty() tests below still recognise a
    // secret that is not set.
    if (key.isProtected && m_protector && !value.isEmpty()) {
        bool ok = false;
        const QString sealed = m_protector->protect(value, &ok);
        if (ok) stored = sealed;
    }
    m_store.writeString(sectionOf(key), nameOf(key), stored);
}

void Settings::setList(const SettingKey& key, const QStringList& value)
{
    Q_ASSERT(key.type == SettingType::CommaList);
    m_store.writeString(sectionOf(key), nameOf(key), JoinCommaList(value));
}

bool Settings::hasProtectedSecrets() const
{
    for (const SettingKey* key : AllSettingKeys()) {
        // The form of the stored text is enough for this test, so it works without a protector and
        // without opening the secret.
        if (key->isProtected && SecretProtector::isProtected(rawText(*key, QString()))) return true;
    }
    return false;
}

bool Settings::protectPlainSecrets()
{
    if (!m_protector) return true;
    bool allProtected = true;
    for (const SettingKey* key : AllSettingKeys()) {
        if (!key->isProtected) continue;
        const QString stored = rawText(*key, QString());
        // Skipping values already in protected form makes repeated calls harmless; sealing one
        // twice would make text() return the inner sealed form.
        if (stored.isEmpty() || SecretProtector::isProtected(stored)) continue;
        bool ok = false;
        const QString sealed = m_protector->protect(stored, &ok);
        // A failure is only noted and the loop goes on, so one secret that cannot be sealed does
        // not keep the others plain.
        if (ok)
            m_store.writeString(sectionOf(*key), nameOf(*key), sealed);
        else
            allProtected = false;
    }
    return allProtected;
}

QStringList Settings::linesForFile() const
{
    if (!m_protector) return m_store.lines();
    SettingsStore copy;
    bool blanked = false;
    for (const SettingKey* key : AllSettingKeys()) {
        if (!key->isProtected) continue;
        const QString stored = rawText(*key, QString());
        if (stored.isEmpty() || SecretProtector::isProtected(stored)) continue;
        // The copy is taken once, at the first plain secret. Taking it again for a second one
        // would bring back the text just blanked. m_store itself is untouched, so the running
        // program keeps the secret.
        if (!blanked) copy = m_store;
        blanked = true;
        copy.writeString(sectionOf(*key), nameOf(*key), QString());
    }
    return blanked ? copy.lines() : m_store.lines();
}

} // namespace keepora
