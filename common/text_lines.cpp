/*
 * Trims text, cuts it at line ends and rewrites those ends as CR LF. CR LF, a lone LF and a lone
 * CR count alike as one line end, and the one-pass rewriting has to keep giving what splitting and
 * joining would give. The views point into the caller's text, which must outlive them, while
 * TrimControl, FirstLine and WithCrLfLineEnds hand back the string itself when nothing has to
 * change.
 */
#include "common/text_lines.h"

namespace keepora {

QStringView TrimControlView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both loops stop where begin meets end, so a text of blanks alone gives an empty view.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString TrimControl(const QString& text)
{
    const QStringView trimmed = TrimControlView(text);
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // The LF of a CR LF pair is skipped, or it would count as an empty line: "a\r\n\nb" gives
        // "a", "" and "b".
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < size) lines.append(text.mid(start));
    return lines;
}

QString JoinLinesCrLf(const QStringList& lines)
{
    qsizetype length = 0;
    for (const QString& line : lines)
        length += line.size() + 2;
    QString joined;
    joined.reserve(length);
    for (const QString& line : lines) {
        joined += line;
        joined += u"\r\n";
    }
    return joined;
}

QString WithCrLfLineEnds(const QString& text)
{
    const qsizetype size = text.size();
    if (size == 0) return text;
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    bool already = size >= 2 && data[size - 2] == u'\r' && data[size - 1] == u'\n';
    for (qsizetype i = 0; already && i < size; ++i) {
        // The ++i steps over the pair's LF, which the next round would otherwise take for a lone
        // one; its value is never zero here, so the result stays true.
        if (data[i] == u'\r')
            already = i + 1 < size && data[i + 1] == u'\n' && ++i;
        else if (data[i] == u'\n')
            already = false;
    }
    if (already) return text;
    QString out;
    out.reserve(size + size / 32 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c != u'\r' && c != u'\n') continue;
        out.append(QStringView(data + start, i - start));
        out.append(u"\r\n");
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < size) {
        out.append(QStringView(data + start, size - start));
        out.append(u"\r\n");
    }
    return out;
}

QStringView FirstLineView(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r' || text.at(i) == u'\n') return text.left(i);
    }
    return text;
}

QString WithCrLfLineEnds(QString&& text)
{
    // Without a break inside, one appended line end is the whole job; an empty text stays empty,
    // having no line to close.
    if (!text.isEmpty() && !text.contains(u'\r') && !text.contains(u'\n')) {
        QString owned = std::move(text);
        owned.append(u"\r\n");
        return owned;
    }
    return WithCrLfLineEnds(static_cast<const QString&>(text));
}

QString FirstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r' || text.at(i) == u'\n') return text.left(i);
    }
    return text;
}

} // namespace keepora
