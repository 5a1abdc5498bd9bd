#include "browse/preview/long_lines.h"

#include <QLocale>

#include "settings/translate.h"

namespace keepora {

namespace {

bool LineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// Calls `line(start, length)` for each line of `text`, its end left out.
template <typename Take> void ForEachLine(const QString& text, Take line)
{
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!LineEnd(data[i]))
            continue;
        line(start, i - start);
        start = i + 1;
    }
    line(start, n - start);
}

} // namespace

qsizetype LongestLine(const QString& text)
{
    qsizetype longest = 0;
    ForEachLine(text, [&](qsizetype, qsizetype length) { longest = qMax(longest, length); });
    return longest;
}

QString WithLongLinesCut(const QString& text, qsizetype longest)
{
    if (LongestLine(text) <= longest)
        return text;
    QString out;
    qsizetype copied = 0; // text before this is in `out`
    ForEachLine(text, [&](qsizetype start, qsizetype length) {
        if (length <= longest)
            return;
        // Never half of a character outside the basic plane.
        const qsizetype kept = text.at(start + longest - 1).isHighSurrogate() ? longest - 1 : longest;
        out += QStringView(text).sliced(copied, start + kept - copied);
        out += Translate(QStringLiteral(" [... %1 more characters of this line are not shown]"))
                   .arg(QLocale().toString(length - kept));
        copied = start + length;
    });
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace keepora
