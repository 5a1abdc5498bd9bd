/*
 * Converts settings values between text and lists or hotkeys, in three independent formats. The
 * comma list finds entry ends by separators, so entries holding one are quoted; the checked list
 * stores lengths and needs no escaping. Hotkey text is split at plus signs and checked part by
 * part. No state is kept between calls, and malformed text is not reported to the caller.
 */
#include "settings/value_codecs.h"

namespace keepora {

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kComma = u',';

bool isBlank(QChar c)
{
    return c.unicode() <= u' ';
}

// Has to cover whatever SplitCommaList treats specially outside quotes; otherwise an entry could
// come back split or altered.
bool needsQuotes(const QString& entry)
{
    if (entry.isEmpty()) return true;
    for (const QChar c : entry) {
        if (isBlank(c) || c == kComma || c == kQuote) return true;
    }
    return false;
}

} // namespace

QString JoinCommaList(const QStringList& entries)
{
    QString text;
    bool first = true;
    for (const QString& entry : entries) {
        if (!first) text += kComma;
        first = false;
        if (needsQuotes(entry)) {
            QString doubled = entry;
            doubled.replace(kQuote, QStringLiteral("\"\""));
            text += kQuote + doubled + kQuote;
        } else {
            text += entry;
        }
    }
    return text;
}

QStringList SplitCommaList(const QString& text)
{
    // The reading rules of a delimited string list: blanks between entries
    // are skipped, a quoted entry ends at its closing quote (doubled quotes
    // stand for one), an unquoted one at a blank or comma; a comma directly
    // before the end adds an empty last entry.
    QStringList entries;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString entry;
        if (text[i] == kQuote) {
            ++i;
            // Without a closing quote, the entry runs to the end of the text.
            while (i < n) {
                if (text[i] == kQuote) {
                    if (i + 1 < n && text[i + 1] == kQuote) {
                        entry += kQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
        } else {
            const qsizetype start = i;
            // Takes nothing only at a comma, which is consumed below, so the outer loop still
            // advances: ",a" gives an empty entry, then "a".
            while (i < n && !isBlank(text[i]) && text[i] != kComma)
                ++i;
            entry = text.mid(start, i - start);
        }
        entries.append(entry);
        skipBlanks();
        if (i < n && text[i] == kComma) {
            ++i;
            // Tested before blanks are skipped: "a," gives "a" and an empty entry, "a, " only "a".
            if (i == n) entries.append(QString());
            skipBlanks();
        }
    }
    return entries;
}

QString JoinCheckedList(const QStringList& ticked)
{
    if (ticked.isEmpty()) return QString();
    QString text = QStringLiteral(";");
    for (const QString& entry : ticked)
        text += QString::number(entry.size()) + QLatin1Char(':') + entry;
    return text;
}

QStringList SplitCheckedList(const QString& text)
{
    QStringList entries;
    if (!text.startsWith(QLatin1Char(';'))) return entries;
    const qsizetype n = text.size();
    qsizetype i = 1;
    while (i < n) {
        qsizetype length = 0;
        const qsizetype digitsStart = i;
        // Stops once the length exceeds the text size, so a long run of digits cannot overflow;
        // the check below then rejects it.
        while (i < n && text[i] >= u'0' && text[i] <= u'9' && length <= n)
            length = length * 10 + (text[i++].unicode() - u'0');
        if (i == digitsStart || i >= n || text[i] != u':' || length > n - i - 1)
            break; // malformed: keep what was read
        // In ";3:abc2:de" the colon is at 2, so "abc" is taken from 3 and i moves to 6, the next
        // length.
        entries.append(text.mid(i + 1, length));
        i += 1 + length;
    }
    return entries;
}

bool IsTicked(const QString& checkedListText, const QString& entry)
{
    // The colon ties the match to an entry's start: ";4:.cpp" does not tick "cpp".
    return checkedListText.contains(QLatin1Char(':') + entry, Qt::CaseSensitive);
}

namespace {

bool isModifier(const QString& part)
{
    return part.isEmpty() || part == QLatin1String("CTRL") || part == QLatin1String("ALT") ||
           part == QLatin1String("SHIFT");
}

bool isKey(const QString& part)
{
    if (part.isEmpty()) return true;
    if (part.size() == 1) {
        const char16_t c = part[0].unicode();
        return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    }
    // Whole texts are compared, so "F01" and "F13" are refused.
    for (int number = 1; number <= 12; ++number) {
        if (part == QLatin1Char('F') + QString::number(number)) return true;
    }
    return false;
}

} // namespace

HotKeyValue ParseHotKey(const QString& text)
{
    const QStringList parts = text.trimmed().toUpper().split(QLatin1Char('+'));
    // Empty parts count, so a single modifier is written "CTRL++A".
    if (parts.size() != 3) return {};
    HotKeyValue value{parts[0].trimmed(), parts[1].trimmed(), parts[2].trimmed()};
    // A modifier without a key passes: "CTRL++" keeps its modifier although isNone() is true.
    if (!isModifier(value.modifier1) || !isModifier(value.modifier2) || !isKey(value.key))
        return {};
    return value;
}

QString FormatHotKey(const HotKeyValue& hotKey)
{
    // Parts are not checked here; an empty value gives "++", which ParseHotKey reads back as
    // empty.
    return hotKey.modifier1 + QLatin1Char('+') + hotKey.modifier2 + QLatin1Char('+') + hotKey.key;
}

} // namespace keepora
