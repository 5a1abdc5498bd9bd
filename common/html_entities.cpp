/*
 * Replaces HTML character references in a text by the characters they stand for.
 * DecodeHtmlEntities() copies the text from left to right and hands each "&" to ReadReference(),
 * which handles the numeric form itself and looks names up in a sorted constant table through
 * FindEntity(). Both forms end in AppendCodePoint(), which writes to the caller's output. A length
 * of 0 tells the caller that nothing was written and the "&" is ordinary text. No state outlives a
 * call.
 */
#include "common/html_entities.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace keepora {

namespace {

// One table row, mapping a name to a single code point.
struct NamedEntity
{
    // Written without "&" and ";", and compared by case: "Dagger" and "dagger" are different
    // characters.
    const char* name;
    char32_t value;
    // Also recognised without its ";", as browsers do for the oldest names.
    bool legacy;
};

// The named character references of HTML 4 with "apos" and the upper-case
// spellings browsers accept, sorted by name (byte order).
constexpr NamedEntity kEntities[] = {
    {"AElig", 0x00C6, true},    {"AMP", 0x0026, true},      {"Aacute", 0x00C1, true},
    {"Acirc", 0x00C2, true},    {"Agrave", 0x00C0, true},   {"Alpha", 0x0391, false},
    {"Aring", 0x00C5, true},    {"Atilde", 0x00C3, true},   {"Auml", 0x00C4, true},
    {"Beta", 0x0392, false},    {"COPY", 0x00A9, true},     {"Ccedil", 0x00C7, true},
    {"Chi", 0x03A7, false},     {"Dagger", 0x2021, false},  {"Delta", 0x0394, false},
    {"ETH", 0x00D0, true},      {"Eacute", 0x00C9, true},   {"Ecirc", 0x00CA, true},
    {"Egrave", 0x00C8, true},   {"Epsilon", 0x0395, false}, {"Eta", 0x0397, false},
    {"Euml", 0x00CB, true},     {"GT", 0x003E, true},       {"Gamma", 0x0393, false},
    {"Iacute", 0x00CD, true},   {"Icirc", 0x00CE, true},    {"Igrave", 0x00CC, true},
    {"Iota", 0x0399, false},    {"Iuml", 0x00CF, true},     {"Kappa", 0x039A, false},
    {"LT", 0x003C, true},       {"Lambda", 0x039B, false},  {"Mu", 0x039C, false},
    {"Ntilde", 0x00D1, true},   {"Nu", 0x039D, false},      {"OElig", 0x0152, false},
    {"Oacute", 0x00D3, true},   {"Ocirc", 0x00D4, true},    {"Ograve", 0x00D2, true},
    {"Omega", 0x03A9, false},   {"Omicron", 0x039F, false}, {"Oslash", 0x00D8, true},
    {"Otilde", 0x00D5, true},   {"Ouml", 0x00D6, true},     {"Phi", 0x03A6, false},
    {"Pi", 0x03A0, false},      {"Prime", 0x2033, false},   {"Psi", 0x03A8, false},
    {"QUOT", 0x0022, true},     {"REG", 0x00AE, true},      {"Rho", 0x03A1, false},
    {"Scaron", 0x0160, false},  {"Sigma", 0x03A3, false},   {"THORN", 0x00DE, true},
    {"Tau", 0x03A4, false},     {"Theta", 0x0398, false},   {"Uacute", 0x00DA, true},
    {"Ucirc", 0x00DB, true},    {"Ugrave", 0x00D9, true},   {"Upsilon", 0x03A5, false},
    {"Uuml", 0x00DC, true},     {"Xi", 0x039E, false},      {"Yacute", 0x00DD, true},
    {"Yuml", 0x0178, false},    {"Zeta", 0x0396, false},    {"aacute", 0x00E1, true},
    {"acirc", 0x00E2, true},    {"acute", 0x00B4, true},    {"aelig", 0x00E6, true},
    {"agrave", 0x00E0, true},   {"alefsym", 0x2135, false}, {"alpha", 0x03B1, false},
    {"amp", 0x0026, true},      {"and", 0x2227, false},     {"ang", 0x2220, false},
    {"apos", 0x0027, false},    {"aring", 0x00E5, true},    {"asymp", 0x2248, false},
    {"atilde", 0x00E3, true},   {"auml", 0x00E4, true},     {"bdquo", 0x201E, false},
    {"beta", 0x03B2, false},    {"brvbar", 0x00A6, true},   {"bull", 0x2022, false},
    {"cap", 0x2229, false},     {"ccedil", 0x00E7, true},   {"cedil", 0x00B8, true},
    {"cent", 0x00A2, true},     {"chi", 0x03C7, false},     {"circ", 0x02C6, false},
    {"clubs", 0x2663, false},   {"cong", 0x2245, false},    {"copy", 0x00A9, true},
    {"crarr", 0x21B5, false},   {"cup", 0x222A, false},     {"curren", 0x00A4, true},
    {"dArr", 0x21D3, false},    {"dagger", 0x2020, false},  {"darr", 0x2193, false},
    {"deg", 0x00B0, true},      {"delta", 0x03B4, false},   {"diams", 0x2666, false},
    {"divide", 0x00F7, true},   {"eacute", 0x00E9, true},   {"ecirc", 0x00EA, true},
    {"egrave", 0x00E8, true},   {"empty", 0x2205, false},   {"emsp", 0x2003, false},
    {"ensp", 0x2002, false},    {"epsilon", 0x03B5, false}, {"equiv", 0x2261, false},
    {"eta", 0x03B7, false},     {"eth", 0x00F0, true},      {"euml", 0x00EB, true},
    {"euro", 0x20AC, false},    {"exist", 0x2203, false},   {"fnof", 0x0192, false},
    {"forall", 0x2200, false},  {"frac12", 0x00BD, true},   {"frac14", 0x00BC, true},
    {"frac34", 0x00BE, true},   {"frasl", 0x2044, false},   {"gamma", 0x03B3, false},
    {"ge", 0x2265, false},      {"gt", 0x003E, true},       {"hArr", 0x21D4, false},
    {"harr", 0x2194, false},    {"hearts", 0x2665, false},  {"hellip", 0x2026, false},
    {"iacute", 0x00ED, true},   {"icirc", 0x00EE, true},    {"iexcl", 0x00A1, true},
    {"igrave", 0x00EC, true},   {"image", 0x2111, false},   {"infin", 0x221E, false},
    {"int", 0x222B, false},     {"iota", 0x03B9, false},    {"iquest", 0x00BF, true},
    {"isin", 0x2208, false},    {"iuml", 0x00EF, true},     {"kappa", 0x03BA, false},
    {"lArr", 0x21D0, false},    {"lambda", 0x03BB, false},  {"lang", 0x2329, false},
    {"laquo", 0x00AB, true},    {"larr", 0x2190, false},    {"lceil", 0x2308, false},
    {"ldquo", 0x201C, false},   {"le", 0x2264, false},      {"lfloor", 0x230A, false},
    {"lowast", 0x2217, false},  {"loz", 0x25CA, false},     {"lrm", 0x200E, false},
    {"lsaquo", 0x2039, false},  {"lsquo", 0x2018, false},   {"lt", 0x003C, true},
    {"macr", 0x00AF, true},     {"mdash", 0x2014, false},   {"micro", 0x00B5, true},
    {"middot", 0x00B7, true},   {"minus", 0x2212, false},   {"mu", 0x03BC, false},
    {"nabla", 0x2207, false},   {"nbsp", 0x00A0, true},     {"ndash", 0x2013, false},
    {"ne", 0x2260, false},      {"ni", 0x220B, false},      {"not", 0x00AC, true},
    {"notin", 0x2209, false},   {"nsub", 0x2284, false},    {"ntilde", 0x00F1, true},
    {"nu", 0x03BD, false},      {"oacute", 0x00F3, true},   {"ocirc", 0x00F4, true},
    {"oelig", 0x0153, false},   {"ograve", 0x00F2, true},   {"oline", 0x203E, false},
    {"omega", 0x03C9, false},   {"omicron", 0x03BF, false}, {"oplus", 0x2295, false},
    {"or", 0x2228, false},      {"ordf", 0x00AA, true},     {"ordm", 0x00BA, true},
    {"oslash", 0x00F8, true},   {"otilde", 0x00F5, true},   {"otimes", 0x2297, false},
    {"ouml", 0x00F6, true},     {"para", 0x00B6, true},     {"part", 0x2202, false},
    {"permil", 0x2030, false},  {"perp", 0x22A5, false},    {"phi", 0x03C6, false},
    {"pi", 0x03C0, false},      {"piv", 0x03D6, false},     {"plusmn", 0x00B1, true},
    {"pound", 0x00A3, true},    {"prime", 0x2032, false},   {"prod", 0x220F, false},
    {"prop", 0x221D, false},    {"psi", 0x03C8, false},     {"quot", 0x0022, true},
    {"rArr", 0x21D2, false},    {"radic", 0x221A, false},   {"rang", 0x232A, false},
    {"raquo", 0x00BB, true},    {"rarr", 0x2192, false},    {"rceil", 0x2309, false},
    {"rdquo", 0x201D, false},   {"real", 0x211C, false},    {"reg", 0x00AE, true},
    {"rfloor", 0x230B, false},  {"rho", 0x03C1, false},     {"rlm", 0x200F, false},
    {"rsaquo", 0x203A, false},  {"rsquo", 0x2019, false},   {"sbquo", 0x201A, false},
    {"scaron", 0x0161, false},  {"sdot", 0x22C5, false},    {"sect", 0x00A7, true},
    {"shy", 0x00AD, true},      {"sigma", 0x03C3, false},   {"sigmaf", 0x03C2, false},
    {"sim", 0x223C, false},     {"spades", 0x2660, false},  {"sub", 0x2282, false},
    {"sube", 0x2286, false},    {"sum", 0x2211, false},     {"sup", 0x2283, false},
    {"sup1", 0x00B9, true},     {"sup2", 0x00B2, true},     {"sup3", 0x00B3, true},
    {"supe", 0x2287, false},    {"szlig", 0x00DF, true},    {"tau", 0x03C4, false},
    {"there4", 0x2234, false},  {"theta", 0x03B8, false},   {"thetasym", 0x03D1, false},
    {"thinsp", 0x2009, false},  {"thorn", 0x00FE, true},    {"tilde", 0x02DC, false},
    {"times", 0x00D7, true},    {"trade", 0x2122, false},   {"uArr", 0x21D1, false},
    {"uacute", 0x00FA, true},   {"uarr", 0x2191, false},    {"ucirc", 0x00FB, true},
    {"ugrave", 0x00F9, true},   {"uml", 0x00A8, true},      {"upsih", 0x03D2, false},
    {"upsilon", 0x03C5, false}, {"uuml", 0x00FC, true},     {"weierp", 0x2118, false},
    {"xi", 0x03BE, false},      {"yacute", 0x00FD, true},   {"yen", 0x00A5, true},
    {"yuml", 0x00FF, true},     {"zeta", 0x03B6, false},    {"zwj", 0x200D, false},
    {"zwnj", 0x200C, false},
};

// Length of "thetasym", the longest name in the table. FindEntity() refuses anything longer, so a
// longer new entry would not be found until this is raised.
constexpr qsizetype kLongestName = 8;

// Binary search, which relies on the table being in strcmp() order: upper case sorts before lower
// case, so "AMP" precedes "Aacute". A row out of place could hide itself or others from the
// search.
const NamedEntity* FindEntity(QStringView name)
{
    if (name.isEmpty() || name.size() > kLongestName) return nullptr;
    // The extra zeroed element ends the key with a NUL even for a name of eight characters, as
    // strcmp() needs.
    char key[kLongestName + 1] = {};
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // Must come before the narrowing to char, which could turn a character outside ASCII into
        // a letter and match a wrong name.
        if (c > 0x7f) return nullptr;
        key[i] = char(c);
    }
    const auto* end = std::end(kEntities);
    const auto* found = std::lower_bound(std::begin(kEntities), end, key,
                                         [](const NamedEntity& entity, const char* wanted) {
                                             return std::strcmp(entity.name, wanted) < 0;
                                         });
    // lower_bound() gives the first name not below the key, which may be a neighbour: "ampx" lands
    // on "and". Only an equal name is a hit.
    return found != end && std::strcmp(found->name, key) == 0 ? found : nullptr;
}

// Limited to ASCII, unlike QChar::isLetterOrNumber(), so an accented letter ends a name.
bool IsAsciiAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= '0' && u <= '9')
        value = u - '0';
    else if (u >= 'a' && u <= 'f')
        value = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        value = u - 'A' + 10;
    // A digit too large for the base is refused as well: "a" has the value 10 and gives -1 in base
    // 10, but 10 in base 16. Other characters arrive as -1 and stay so.
    return value < base ? value : -1;
}

// What browsers make of a numeric reference: the C1 range is read as
// windows-1252, and what is no character becomes U+FFFD.
char32_t NumericValue(char32_t value)
{
    static constexpr char16_t kWindows1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Surrogate values are refused because half a pair is no character; a number capped by
    // ReadReference() also ends here.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    // "&#150;" is 0x96, so entry 22 is read and gives U+2013, an en dash. The five codes without a
    // windows-1252 character map to themselves.
    if (value >= 0x80 && value <= 0x9F) return kWindows1252[value - 0x80];
    return value;
}

void AppendCodePoint(QString& out, char32_t value)
{
    // QString holds UTF-16, so a value above 0xFFFF takes two units: 0x1F600 is written as D83D
    // DE00.
    if (value > 0xFFFF) {
        out.append(QChar::highSurrogate(value));
        out.append(QChar::lowSurrogate(value));
    } else {
        out.append(QChar(char16_t(value)));
    }
}

// Reads the reference that starts at text[at] ("&"); on success appends its
// character and returns the length read, else returns 0.
qsizetype ReadReference(QStringView text, qsizetype at, QString& out)
{
    const qsizetype size = text.size();
    qsizetype i = at + 1;
    if (i < size && text.at(i) == u'#') {
        ++i;
        int base = 10;
        if (i < size && (text.at(i) == u'x' || text.at(i) == u'X')) {
            base = 16;
            ++i;
        }
        // Remembered so that a reference without digits can be told from one with the value 0.
        const qsizetype digitsStart = i;
        char32_t value = 0;
        // The cap sits just above the last code point. Even 0x110000 * 16 + 15 fits in 32 bits, so
        // a long run of digits cannot wrap round to a valid character, and all its digits are
        // still consumed.
        for (int digit; i < size && (digit = DigitValue(text.at(i), base)) >= 0; ++i)
            value = std::min<char32_t>(value * char32_t(base) + char32_t(digit), 0x110000);
        // "&#;" and "&#x" have no digits. Nothing has been appended yet, so they stay in the text
        // as written.
        if (i == digitsStart) return 0;
        // The ";" is optional for numbers: "&#65 " yields "A" with a length of 4, and the blank
        // remains.
        if (i < size && text.at(i) == u';') ++i;
        AppendCodePoint(out, NumericValue(value));
        return i - at;
    }
    qsizetype end = i;
    // The run may take one character more than the longest name. With nine characters FindEntity()
    // then refuses the whole run, rather than accepting its first eight as a complete name.
    while (end < size && end - i <= kLongestName && IsAsciiAlphanumeric(text.at(end)))
        ++end;
    if (end < size && text.at(end) == u';') {
        // The complete name is tried first, so "&notin;" gives U+2209 and not the shorter "not"
        // followed by "in;".
        if (const NamedEntity* entity = FindEntity(text.mid(i, end - i))) {
            AppendCodePoint(out, entity->value);
            return end + 1 - at;
        }
    }
    // The oldest names also count without their ";", the longest that fits.
    for (qsizetype length = std::min(end - i, kLongestName); length > 0; --length) {
        const NamedEntity* entity = FindEntity(text.mid(i, length));
        if (entity && entity->legacy) {
            AppendCodePoint(out, entity->value);
            // Counts the "&" and the matched name; whatever follows is left for the caller to
            // copy.
            return 1 + length;
        }
    }
    return 0;
}

} // namespace

QString DecodeHtmlEntities(QStringView text)
{
    QString out;
    // Enough for the whole result, since a reference is longer than the one or two units that
    // replace it.
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        if (text.at(i) == u'&') {
            // On success the character is already in `out`, so only the position moves. Decoded
            // text is not read again: "&amp;lt;" becomes "&lt;" and not "<".
            if (const qsizetype length = ReadReference(text, i, out)) {
                i += length;
                continue;
            }
        }
        // Reached by ordinary characters and by an "&" that starts no known reference, which is
        // kept unchanged.
        out.append(text.at(i));
        ++i;
    }
    return out;
}

} // namespace keepora
