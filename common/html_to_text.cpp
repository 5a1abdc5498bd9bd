// The text an HTML snippet shows, the way a browser gives it as plain text
// when it is copied: white space as the page lays it out, a line per block,
// a tab between the cells of a table row.
#include "common/html_entities.h"
#include "common/html_text.h"
#include "common/text_lines.h"

#include <algorithm>
#include <vector>

namespace keepora {

namespace {

enum class Kind
{
    Inline,
    Block,     // a line of its own
    Paragraph, // a line of its own with a blank line before and after
    Row,       // a table row: a line of its own, cells counted anew
    Cell,      // a table cell: a tab before every cell but a row's first
    LineBreak, // <br>
    Hidden,    // never shown, content included (<head>, <template>)
};

struct TagInfo
{
    Kind kind = Kind::Inline;
    bool preformatted = false; // keeps its white space
    bool rawText = false;      // content up to the end tag is text, not markup
    bool shownRawText = false; // that content is shown (else skipped)
    bool decodesRawText = false;
};

TagInfo InfoOf(QStringView name)
{
    const auto is = [name](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [name](const char* n) { return name == QLatin1String(n); });
    };
    TagInfo info;
    if (is({"p"})) {
        info.kind = Kind::Paragraph;
    } else if (is({"tr"})) {
        info.kind = Kind::Row;
    } else if (is({"td", "th"})) {
        info.kind = Kind::Cell;
    } else if (is({"br"})) {
        info.kind = Kind::LineBreak;
    } else if (is({"head", "template"})) {
        info.kind = Kind::Hidden;
    } else if (is({"pre", "listing"})) {
        info.kind = Kind::Block;
        info.preformatted = true;
    } else if (is({"xmp", "plaintext"})) {
        info.kind = Kind::Block;
        info.preformatted = info.rawText = info.shownRawText = true;
    } else if (is({"textarea"})) {
        info.preformatted = info.rawText = info.shownRawText = info.decodesRawText = true;
    } else if (is({"script", "style", "title", "iframe", "noembed", "noframes", "noscript"})) {
        info.rawText = true;
    } else if (is({"address",  "article",    "aside",  "blockquote", "body",    "caption", "center",
                   "dd",       "details",    "dialog", "dir",        "div",     "dl",      "dt",
                   "fieldset", "figcaption", "figure", "footer",     "form",    "h1",      "h2",
                   "h3",       "h4",         "h5",     "h6",         "header",  "hgroup",  "hr",
                   "html",     "legend",     "li",     "main",       "menu",    "nav",     "ol",
                   "option",   "optgroup",   "search", "section",    "summary", "table",   "ul"})) {
        info.kind = Kind::Block;
    }
    return info;
}

bool IsAsciiAlpha(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The white space HTML collapses; other spaces (U+00A0, U+2003) are text.
bool IsHtmlSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r';
}

// The lines of text as a browser lays them out.
class TextBuilder
{
public:
    // A line of its own for what follows, `count` line ends after the text so
    // far (2: a blank line between). Consecutive requests take the largest;
    // none is added at the start or the end of the text.
    void requireLineEnds(int count)
    {
        pendingLineEnds_ = std::max(pendingLineEnds_, count);
        dropSpace();
    }

    void lineBreak()
    {
        flushLineEnds();
        text_.append(u'\n');
        dropSpace();
    }

    void cellSeparator()
    {
        flushLineEnds();
        text_.append(u'\t');
        dropSpace();
    }

    // Text whose white space collapses: runs of it become one space, and
    // none is kept at the start or end of a line.
    void appendCollapsing(QStringView text)
    {
        for (const QChar c : text) {
            if (IsHtmlSpace(c)) {
                spacePending_ = !lineStart_;
            } else {
                append(c == QChar::Nbsp ? QChar(u' ') : c);
            }
        }
    }

    // Text shown as it is written (<pre>, <textarea>).
    void appendPreformatted(QStringView text)
    {
        for (const QChar c : text) {
            if (c == u'\n')
                lineBreak();
            else
                append(c == QChar::Nbsp ? QChar(u' ') : c);
        }
    }

    // What came so far was the tail of a tag cut off at the start.
    void discard() { *this = TextBuilder(); }

    QString result() const
    {
        QString text = text_;
        text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        return TrimControl(text);
    }

private:
    void append(QChar c)
    {
        flushLineEnds();
        if (spacePending_) text_.append(u' ');
        text_.append(c);
        spacePending_ = false;
        lineStart_ = false;
    }

    void flushLineEnds()
    {
        if (pendingLineEnds_ > 0 && !text_.isEmpty()) {
            // Line ends already written (a <br> at the end of a block) count.
            qsizetype written = 0;
            while (written < pendingLineEnds_ && written < text_.size() &&
                   text_.at(text_.size() - 1 - written) == u'\n')
                ++written;
            for (qsizetype i = written; i < pendingLineEnds_; ++i)
                text_.append(u'\n');
        }
        pendingLineEnds_ = 0;
    }

    void dropSpace()
    {
        spacePending_ = false;
        lineStart_ = true;
    }

    QString text_;
    int pendingLineEnds_ = 0;
    bool spacePending_ = false;
    bool lineStart_ = true;
};

class HtmlTextReader
{
public:
    explicit HtmlTextReader(QStringView html) : html_(html) {}

    QString read()
    {
        const qsizetype size = html_.size();
        qsizetype textStart = 0;
        qsizetype i = 0;
        while (i < size) {
            const QChar c = html_.at(i);
            if (c == u'>' && !seenMarkup_) {
                // A ">" before any markup ends a tag that was cut off at the
                // start of the snippet: what came before it is no text.
                builder_.discard();
                textStart = i + 1;
                ++i;
                continue;
            }
            if (c != u'<' || i + 1 >= size) {
                ++i;
                continue;
            }
            const QChar next = html_.at(i + 1);
            const bool endTag = next == u'/' && i + 2 < size && IsAsciiAlpha(html_.at(i + 2));
            if (!IsAsciiAlpha(next) && !endTag && next != u'!' && next != u'?' &&
                !(next == u'/' && i + 2 < size && html_.at(i + 2) == u'>')) {
                ++i; // a "<" that starts no markup is text
                continue;
            }
            appendText(html_.mid(textStart, i - textStart));
            seenMarkup_ = true;
            if (next == u'!' || next == u'?' || !(IsAsciiAlpha(next) || endTag))
                i = skipDeclaration(i);
            else
                i = readTag(i, endTag);
            textStart = i;
        }
        appendText(html_.mid(textStart));
        return builder_.result();
    }

private:
    // Comments, <!DOCTYPE>, <?...?> and "</>" show nothing.
    qsizetype skipDeclaration(qsizetype at) const
    {
        if (html_.mid(at).startsWith(u"<!--")) {
            const qsizetype end = html_.indexOf(u"-->", at + 4);
            return end < 0 ? html_.size() : end + 3;
        }
        const qsizetype end = html_.indexOf(u'>', at + 1);
        return end < 0 ? html_.size() : end + 1;
    }

    // Reads the tag at `at` and acts on it; returns where the text goes on.
    qsizetype readTag(qsizetype at, bool endTag)
    {
        const qsizetype size = html_.size();
        qsizetype i = at + (endTag ? 2 : 1);
        const qsizetype nameStart = i;
        while (i < size && !IsHtmlSpace(html_.at(i)) && html_.at(i) != u'/' && html_.at(i) != u'>')
            ++i;
        const QString name = html_.mid(nameStart, i - nameStart).toString().toLower();
        // Attributes: a ">" inside a quoted value does not end the tag.
        while (i < size && html_.at(i) != u'>') {
            const QChar c = html_.at(i);
            if (c == u'=') {
                ++i;
                while (i < size && IsHtmlSpace(html_.at(i)))
                    ++i;
                if (i < size && (html_.at(i) == u'"' || html_.at(i) == u'\'')) {
                    const qsizetype close = html_.indexOf(html_.at(i), i + 1);
                    i = close < 0 ? size : close + 1;
                    continue;
                }
            }
            ++i;
        }
        // A tag cut off by the end of the snippet shows nothing.
        if (i >= size) return size;
        ++i;
        return endTag ? closeElement(name, i) : openElement(name, i);
    }

    qsizetype openElement(const QString& name, qsizetype at)
    {
        const TagInfo info = InfoOf(name);
        if (info.rawText) return readRawText(name, info, at);
        if (name == u"body") inHead_ = false;
        switch (info.kind) {
        case Kind::Hidden:
            if (name == u"head")
                inHead_ = true;
            else
                ++hiddenDepth_;
            break;
        case Kind::Block:
            blockEdge(1);
            break;
        case Kind::Paragraph:
            blockEdge(2);
            break;
        case Kind::Row:
            blockEdge(1);
            if (cellsInRow_.empty()) cellsInRow_.push_back(0);
            cellsInRow_.back() = 0;
            break;
        case Kind::Cell:
            if (cellsInRow_.empty()) cellsInRow_.push_back(0);
            if (!hidden() && cellsInRow_.back()++ > 0) builder_.cellSeparator();
            break;
        case Kind::LineBreak:
            if (!hidden()) builder_.lineBreak();
            break;
        case Kind::Inline:
            break;
        }
        if (name == u"table") cellsInRow_.push_back(0);
        if (info.preformatted) {
            ++preformattedDepth_;
            // A line end right after the start tag belongs to the markup.
            if (at < html_.size() && html_.at(at) == u'\n') ++at;
        }
        return at;
    }

    qsizetype closeElement(const QString& name, qsizetype at)
    {
        const TagInfo info = InfoOf(name);
        switch (info.kind) {
        case Kind::Hidden:
            if (name == u"head")
                inHead_ = false;
            else if (hiddenDepth_ > 0)
                --hiddenDepth_;
            break;
        case Kind::Block:
        case Kind::Row:
            blockEdge(1);
            break;
        case Kind::Paragraph:
            blockEdge(2);
            break;
        case Kind::LineBreak: // "</br>" is taken for "<br>"
            if (!hidden()) builder_.lineBreak();
            break;
        case Kind::Cell:
        case Kind::Inline:
            break;
        }
        if (name == u"table" && !cellsInRow_.empty()) cellsInRow_.pop_back();
        if (info.preformatted && preformattedDepth_ > 0) --preformattedDepth_;
        return at;
    }

    // The content of <script>, <textarea> and their like runs to the
    // element's end tag, whatever it holds.
    qsizetype readRawText(const QString& name, const TagInfo& info, qsizetype at)
    {
        const qsizetype size = html_.size();
        qsizetype end = size;
        qsizetype after = size;
        for (qsizetype from = at; name != u"plaintext";) {
            const qsizetype close = html_.indexOf(u"</", from);
            if (close < 0) break;
            const qsizetype nameEnd = close + 2 + name.size();
            if (html_.mid(close + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
                (nameEnd >= size || IsHtmlSpace(html_.at(nameEnd)) || html_.at(nameEnd) == u'/' ||
                 html_.at(nameEnd) == u'>')) {
                end = close;
                const qsizetype closeEnd = html_.indexOf(u'>', nameEnd);
                after = closeEnd < 0 ? size : closeEnd + 1;
                break;
            }
            from = close + 2;
        }
        if (!info.shownRawText || hidden()) return after;
        if (info.kind == Kind::Block) blockEdge(1);
        QStringView content = html_.mid(at, end - at);
        if (name == u"textarea" && content.startsWith(u'\n')) content = content.mid(1);
        if (info.decodesRawText)
            builder_.appendPreformatted(DecodeHtmlEntities(content));
        else
            builder_.appendPreformatted(content);
        if (info.kind == Kind::Block) blockEdge(1);
        return after;
    }

    // The start or the end of a block: its text is on lines of its own.
    void blockEdge(int lineEnds)
    {
        if (!hidden()) builder_.requireLineEnds(lineEnds);
    }

    void appendText(QStringView raw)
    {
        if (raw.isEmpty() || hidden()) return;
        const QString text = DecodeHtmlEntities(raw);
        if (preformattedDepth_ > 0)
            builder_.appendPreformatted(text);
        else
            builder_.appendCollapsing(text);
    }

    bool hidden() const { return inHead_ || hiddenDepth_ > 0; }

    const QStringView html_;
    TextBuilder builder_;
    bool seenMarkup_ = false;
    bool inHead_ = false;
    int hiddenDepth_ = 0;
    int preformattedDepth_ = 0;
    std::vector<int> cellsInRow_; // per open table
};

} // namespace

QString HtmlToText(const QString& html)
{
    if (html.isEmpty()) return html;
    // The line ends of the markup are LF alone to the browser.
    QString source = html;
    source.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    source.replace(u'\r', u'\n');
    return HtmlTextReader(source).read();
}

} // namespace keepora
