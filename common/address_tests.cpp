/*
 * Judges the shape of trimmed text without changing it or keeping state: a web address by a fixed
 * prefix, an e-mail address by its parts around the "@".
 */
#include "common/address_tests.h"

namespace keepora {

namespace {

bool IsAddressChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'-' || u == u'.' || u == u'_';
}

bool AllAddressChars(QStringView text)
{
    for (const QChar c : text) {
        if (!IsAddressChar(c)) return false;
    }
    return true;
}

} // namespace

bool IsUrl(QStringView trimmedText)
{
    for (const char16_t* prefix : {u"ftp://", u"https://", u"http://", u"www."}) {
        if (trimmedText.startsWith(QStringView(prefix), Qt::CaseSensitive)) return true;
    }
    return false;
}

bool IsEmailAddress(QStringView trimmedText)
{
    QStringView text = trimmedText;
    if (text.endsWith(u'>')) {
        text.chop(1);
        const qsizetype open = text.indexOf(u'<');
        if (open >= 0) text = text.mid(open + 1);
    }

    const qsizetype at = text.indexOf(u'@');
    if (at < 0) return false;
    const QStringView local = text.left(at);
    const QStringView domain = text.mid(at + 1);
    // Five characters are the least a domain may have: "ab.cd" goes on to the next test, "a.bc"
    // does not.
    if (local.isEmpty() || domain.size() < 5) return false;

    // At least two characters must follow the domain's first dot.
    const qsizetype dot = domain.indexOf(u'.');
    // In "example.org" the dot is at 7 and the size is 11, so 8 > 9 is false and the domain
    // passes.
    if (dot < 0 || dot + 1 > domain.size() - 2) return false;

    // A second "@" ends up in `domain` and is refused here, as are blanks.
    return AllAddressChars(local) && AllAddressChars(domain);
}

} // namespace keepora
