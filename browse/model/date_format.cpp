/*
 * Translates a stored pattern in one pass from left to right. Runs of a pattern letter become Qt
 * fields, while other characters gather in a pending literal that is written out, quoted, just
 * before the next field and once more at the end. So "h:nn am/pm" becomes h':'mm' 'AP.
 */
#include "browse/model/date_format.h"

namespace keepora {

namespace {
// Case is ignored, so "Mm" is a run of two; `at` must lie inside the text.
int RunLength(const QString& text, int at)
{
    const QChar c = text.at(at).toLower();
    int n = 1;
    while (at + n < text.size() && text.at(at + n).toLower() == c)
        ++n;
    return n;
}

// Empty text gives nothing at all, because Qt reads a bare '' as a literal quote mark. A quote
// inside is doubled so that it does not end the literal.
QString Quoted(const QString& literal)
{
    if (literal.isEmpty()) return {};
    QString escaped = literal;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}
} // namespace

QString QtDateTimePattern(const QString& stored)
{
    QString out;
    QString literal;
    // "m" means minutes right after an hour, else months.
    bool afterHour = false;
    const bool twelveHour = stored.contains(QStringLiteral("am/pm"), Qt::CaseInsensitive) ||
                            stored.contains(QStringLiteral("a/p"), Qt::CaseInsensitive);
    auto flush = [&] {
        out += Quoted(literal);
        literal.clear();
    };
    for (int i = 0; i < stored.size();) {
        const QChar c = stored.at(i);
        const QChar lower = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quote that is never closed takes the rest of the text as literal.
            const int end = stored.indexOf(c, i + 1);
            literal += stored.mid(i + 1, (end < 0 ? stored.size() : end) - i - 1);
            i = end < 0 ? stored.size() : end + 1;
            continue;
        }
        // Tested before the single letters, or the "m" in "am/pm" would be read as a month.
        if (stored.mid(i, 5).compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
            flush();
            out += QStringLiteral("AP");
            i += 5;
            continue;
        }
        if (stored.mid(i, 3).compare(QStringLiteral("a/p"), Qt::CaseInsensitive) == 0) {
            flush();
            out += QStringLiteral("AP");
            i += 3;
            continue;
        }
        const int n = RunLength(stored, i);
        QString piece;
        if (lower == QLatin1Char('d')) {
            piece = QString(qMin(n, 4), QLatin1Char('d'));
            afterHour = false;
        } else if (lower == QLatin1Char('y')) {
            piece = n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            afterHour = false;
        } else if (lower == QLatin1Char('h')) {
            piece = QString(qMin(n, 2), twelveHour ? QLatin1Char('h') : QLatin1Char('H'));
            afterHour = true;
        } else if (lower == QLatin1Char('n')) {
            piece = QString(qMin(n, 2), QLatin1Char('m'));
            afterHour = false;
        } else if (lower == QLatin1Char('m')) {
            // "hh:mm" gives minutes, because the colon leaves afterHour set; "dd/mm" gives months,
            // and so does a run of three or more after an hour.
            piece = afterHour && n <= 2 ? QString(n, QLatin1Char('m'))
                                        : QString(qMin(n, 4), QLatin1Char('M'));
            afterHour = false;
        } else if (lower == QLatin1Char('s')) {
            piece = QString(qMin(n, 2), QLatin1Char('s'));
            afterHour = false;
        } else if (lower == QLatin1Char('z')) {
            piece = QStringLiteral("zzz");
        } else {
            literal += stored.mid(i, n);
            i += n;
            continue;
        }
        flush();
        out += piece;
        i += n;
    }
    flush();
    return out;
}

} // namespace keepora
