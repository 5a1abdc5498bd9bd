/*
 * Holds INI-style text in memory as sections of lines in file order, and reads and changes single
 * values in it. Indexes map a section name to its place in m_sections and a key to its place in
 * that section's lines, ignoring letter case. They hold positions, so appending leaves them right,
 * but removing lines means rebuilding them. setLines() and writeString() fill the structure
 * through sectionFor() and appendLine(), the typed readers go through find(), and lines() turns it
 * all back into text.
 */
#include "settings/settings_store.h"

#include <limits>

namespace keepora {

namespace {

inline char16_t fold(char16_t c) noexcept
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    // Surrogate halves fold to themselves, so hash and equality agree.
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t(c)));
}

QString withoutLineBreaks(const QString& text)
{
    // A break inside a value would split it at the next load: "a\nb=c" would come back as a line
    // "a" and a new key "b". Here it becomes "a b=c".
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    QString copy = text;
    copy.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return copy;
}

} // namespace

size_t CaseInsensitiveHash::operator()(const QString& text) const noexcept
{
    size_t h = 1469598103934665603ull; // FNV-1a
    for (const QChar c : text) {
        // Hashing the folded unit gives "Port" and "PORT" the same hash, which a lookup needs
        // because CaseInsensitiveEqual calls them equal.
        h ^= fold(c.unicode());
        h *= 1099511628211ull;
    }
    return h;
}

bool CaseInsensitiveEqual::operator()(const QString& a, const QString& b) const noexcept
{
    // Folding works unit by unit and keeps the length, so texts of different sizes cannot be
    // equal.
    if (a.size() != b.size()) return false;
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.constData());
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (pa[i] != pb[i] && fold(pa[i]) != fold(pb[i])) return false;
    }
    return true;
}

void SettingsStore::clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
}

void SettingsStore::setLines(const QStringList& lines)
{
    clear();
    Section* current = nullptr;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A section name seen again, in any case, continues the existing section, so its lines
            // are merged into the first one.
            current = &sectionFor(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        if (!current) continue; // lines before the first section are ignored
        // Only the first "=" separates, so a value may contain more of them:
        // "PasteKeysByWindowClass=Scratchpad=SHIFT+INSERT" has the value
        // "Scratchpad=SHIFT+INSERT".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" is kept whole as a key, so lines() can write it back unchanged.
        // readString() finds it and returns its empty value, not the default.
        if (eq < 0)
            appendLine(*current, Line{line, QString(), false});
        else
            appendLine(*current, Line{line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), true});
    }
}

QStringList SettingsStore::lines() const
{
    QStringList out;
    for (const Section& section : m_sections) {
        out.append(QLatin1Char('[') + section.name + QLatin1Char(']'));
        for (const Line& line : section.lines)
            out.append(line.hasEquals ? line.key + QLatin1Char('=') + line.value : line.key);
        // The blank line after each section is for layout only; setLines() skips it. Comment lines
        // are not stored, so they do not appear here.
        out.append(QString());
    }
    return out;
}

const SettingsStore::Line* SettingsStore::find(const QString& section, const QString& key) const
{
    const auto s = m_sectionIndex.find(section);
    if (s == m_sectionIndex.end()) return nullptr;
    const Section& sec = m_sections[s->second];
    const auto k = sec.keyIndex.find(key);
    return k == sec.keyIndex.end() ? nullptr : &sec.lines[k->second];
}

SettingsStore::Section& SettingsStore::sectionFor(const QString& name)
{
    const auto it = m_sectionIndex.find(name);
    if (it != m_sectionIndex.end()) return m_sections[it->second];
    m_sections.push_back(Section{name, {}, {}});
    m_sectionIndex.emplace(name, qsizetype(m_sections.size() - 1));
    return m_sections.back();
}

void SettingsStore::appendLine(Section& section, Line line)
{
    // The size before the push is the position the new line will get. A repeated key stays in the
    // lines and is written out again, but reads and writes reach only its first line.
    section.keyIndex.emplace(line.key, qsizetype(section.lines.size())); // keeps the first
    section.lines.push_back(std::move(line));
}

QString SettingsStore::readString(const QString& section, const QString& key,
                                  const QString& def) const
{
    const Line* line = find(section, key);
    return line ? line->value : def;
}

// Accepts surrounding blanks, one sign and decimal or 0x digits, and nothing else: "-0x10" is -16,
// while "12a" and "--5" give no value.
std::optional<int> SettingsStore::parseInteger(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Hexadecimal covers the full 32 bits, as the original reader does:
    // "0xFFFFFFFF" is -1.
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    if (hex) text = text.mid(2);
    // Catches a text with no digits left, such as "", "-" or "0x", which would otherwise come out
    // as 0.
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (hex && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (hex && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        // Checking after every digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit sum cannot overflow however long the text is. Decimal 3000000000 passes here
        // and is refused by the int range check below.
        if (value > 0xFFFFFFFFll) // leading zeros are fine, overflow is not
            return std::nullopt;
    }
    if (hex) {
        value = static_cast<qint32>(static_cast<quint32>(value));
    }
    // Negating in 64 bits lets "-2147483648" through, though its magnitude does not fit an int.
    // "-0x80000000" is refused: the hex step has already made it negative, and the sign turns it
    // into 2147483648.
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

int SettingsStore::readInteger(const QString& section, const QString& key, int def) const
{
    const Line* line = find(section, key);
    if (!line) return def;
    // A value that is present but not a number gives the default too, unlike readString(), which
    // returns the stored text whatever it is.
    return parseInteger(line->value).value_or(def);
}

bool SettingsStore::readBool(const QString& section, const QString& key, bool def) const
{
    const Line* line = find(section, key);
    if (!line) return def;
    const std::optional<int> value = parseInteger(line->value);
    // Any number other than 0 is true. A word such as "true" is not a number, so it gives the
    // default.
    return value ? *value != 0 : def;
}

void SettingsStore::writeString(const QString& section, const QString& key, const QString& value)
{
    // Creates the section when it does not exist yet, so a write needs no preparation.
    Section& sec = sectionFor(withoutLineBreaks(section));
    const QString cleanKey = withoutLineBreaks(key);
    const auto it = sec.keyIndex.find(cleanKey);
    if (it == sec.keyIndex.end()) {
        appendLine(sec, Line{cleanKey, withoutLineBreaks(value), true});
        return;
    }
    Line& line = sec.lines[it->second];
    line.value = withoutLineBreaks(value);
    // The line may have been read without "="; unless the flag is set, lines() would write the key
    // alone and lose the new value.
    line.hasEquals = true;
}

void SettingsStore::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void SettingsStore::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SettingsStore::valueExists(const QString& section, const QString& key) const
{
    return find(section, key) != nullptr;
}

QStringList SettingsStore::sections() const
{
    QStringList names;
    names.reserve(qsizetype(m_sections.size()));
    for (const Section& section : m_sections)
        names.append(section.name);
    return names;
}

QStringList SettingsStore::keys(const QString& section) const
{
    QStringList names;
    const auto it = m_sectionIndex.find(section);
    if (it == m_sectionIndex.end()) return names;
    // Goes through the lines, not the index, so a repeated key is listed as often as it occurs,
    // and lines without "=" are included.
    for (const Line& line : m_sections[it->second].lines)
        names.append(line.key);
    return names;
}

void SettingsStore::eraseKey(const QString& section, const QString& key)
{
    const auto it = m_sectionIndex.find(section);
    if (it == m_sectionIndex.end()) return;
    Section& sec = m_sections[it->second];
    if (sec.keyIndex.find(key) == sec.keyIndex.end()) return;
    const CaseInsensitiveEqual equal;
    // Every line with this key goes, not just the indexed one; a later duplicate would otherwise
    // become the first and its old value would reappear.
    std::erase_if(sec.lines, [&](const Line& line) { return equal(line.key, key); });
    // Removal shifts the lines behind it, so the old positions no longer fit. Refilling from front
    // to back keeps the first of any repeated key, as appendLine() does. A section left without
    // lines stays, and lines() still writes its header.
    sec.keyIndex.clear();
    for (qsizetype i = 0; i < qsizetype(sec.lines.size()); ++i)
        sec.keyIndex.emplace(sec.lines[i].key, i);
}

} // namespace keepora
