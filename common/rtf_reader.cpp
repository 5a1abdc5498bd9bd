#include "common/rtf_reader.h"

#include "common/code_pages.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace keepora {

namespace {

constexpr int kDefaultCodePage = 1252;
// Deeper than any real document nests (tables in tables, fields in fields).
constexpr std::size_t kMaxGroupDepth = 256;

enum class Destination
{
    Text,       // the document's text
    FontTable,  // no text, but the fonts' character sets
    ColorTable, // no text, but the colours
    Skip,       // nothing at all
};

// What a group inherits from its parent and restores when it ends.
struct GroupState
{
    Destination destination = Destination::Text;
    int unicodeSkip = 1;     // \ucN: fallback characters that follow each \uN
    int font = -1;           // -1: the default font (\deffN)
    bool fresh = true;       // nothing but \* read since the group's "{"
    bool listMarker = false; // inside \listtext or \pntext
    RtfFormat format;
};

// Destinations whose content is never text of the document.
bool IsSkippedDestination(QByteArrayView word)
{
    static const QSet<QByteArray> kSkipped = {"aftncn",
                                              "aftnsep",
                                              "aftnsepc",
                                              "annotation",
                                              "atnauthor",
                                              "atnid",
                                              "bkmkend",
                                              "bkmkstart",
                                              "colorschememapping",
                                              "datastore",
                                              "defchp",
                                              "defpap",
                                              "docvar",
                                              "do",
                                              "fchars",
                                              "fldinst",
                                              "filetbl",
                                              "footer",
                                              "footerf",
                                              "footerl",
                                              "footerr",
                                              "footnote",
                                              "formfield",
                                              "ftncn",
                                              "ftnsep",
                                              "ftnsepc",
                                              "generator",
                                              "header",
                                              "headerf",
                                              "headerl",
                                              "headerr",
                                              "info",
                                              "latentstyles",
                                              "lchars",
                                              "listoverridetable",
                                              "listpicture",
                                              "listtable",
                                              "mmathPr",
                                              "nonshppict",
                                              "object",
                                              "panose",
                                              "passwordhash",
                                              "pgdsctbl",
                                              "pict",
                                              "pntxta",
                                              "pntxtb",
                                              "protusertbl",
                                              "revtbl",
                                              "rsidtbl",
                                              "shpinst",
                                              "sp",
                                              "stylesheet",
                                              "tc",
                                              "template",
                                              "themedata",
                                              "txe",
                                              "userprops",
                                              "wgrffmtfilter",
                                              "xe",
                                              "xmlnstbl"};
    return kSkipped.contains(word.toByteArray());
}

// Characters written as control words.
char16_t SymbolOfWord(QByteArrayView word)
{
    static const QHash<QByteArray, char16_t> kSymbols = {
        {"bullet", 0x2022},    {"emdash", 0x2014},    {"endash", 0x2013}, {"emspace", 0x2003},
        {"enspace", 0x2002},   {"qmspace", 0x2005},   {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},    {"zwnj", 0x200C},
        {"ltrmark", 0x200E},   {"rtlmark", 0x200F}};
    return kSymbols.value(word.toByteArray(), 0);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

class RtfReader
{
public:
    explicit RtfReader(QByteArrayView data) : data_(data) {}

    RtfDocument Read()
    {
        // The bottom entry stands for "outside every group", so that stray
        // closing braces have something to leave in place.
        groups_.emplace_back();
        while (pos_ < data_.size()) {
            const char c = data_[pos_++];
            switch (c) {
            case '{':
                pendingSkip_ = 0;
                // Groups nested deeper than any document needs cost memory
                // for nothing: they are read as part of the deepest kept one.
                if (groups_.size() > kMaxGroupDepth) {
                    ++unkeptDepth_;
                    continue;
                }
                groups_.push_back(groups_.back());
                groups_.back().fresh = true;
                continue;
            case '}':
                pendingSkip_ = 0;
                if (unkeptDepth_ > 0) {
                    --unkeptDepth_;
                } else if (groups_.size() > 1) {
                    const GroupState ended = groups_.back();
                    groups_.pop_back();
                    if (ended.destination == Destination::FontTable) EndFontEntry();
                    if (ended.listMarker && !Group().listMarker) EndListMarker();
                }
                continue;
            case '\\':
                if (ReadControl()) continue;
                break;
            case '\r':
            case '\n':
                continue;
            case '\0':
                pos_ = data_.size(); // the end of a clipboard string
                break;
            case '\t':
                if (!SkipFallback()) AppendText(u"\t");
                break;
            default:
                if (!SkipFallback()) AppendByte(c);
                break;
            }
            Group().fresh = false;
        }
        FlushBytes();
        FlushSurrogate();
        if (groups_.back().listMarker) EndListMarker();
        RtfDocument document{text_, std::move(runs_), std::move(fonts_), -1};
        document.defaultFont = FontIndex(defaultFont_);
        return document;
    }

private:
    GroupState& Group() { return groups_.back(); }

    bool InText() const { return groups_.back().destination == Destination::Text; }

    // A destination is the first thing in a group of its own. The outermost
    // group is the document itself: a destination word later in it can only
    // come from a damaged document, and honouring it would hide all the text
    // after it.
    bool MayStartDestination() const
    {
        // A destination in a group that is not kept would end with the kept
        // group, not with its own.
        if (unkeptDepth_ > 0) return false;
        return groups_.size() > 2 || (groups_.size() == 2 && groups_.back().fresh);
    }

    // Counts down the fallback characters after \uN; true when `this` one is
    // one of them.
    bool SkipFallback()
    {
        if (pendingSkip_ <= 0) return false;
        --pendingSkip_;
        return true;
    }

    int CodePage() const
    {
        const int font = groups_.back().font >= 0 ? groups_.back().font : defaultFont_;
        const int codePage = fontCodePages_.value(font, 0);
        return codePage != 0 ? codePage : documentCodePage_;
    }

    // Returns true for \*, which leaves the group fresh for its destination.
    bool ReadControl()
    {
        // A NUL is left for the main loop, which ends the document there.
        if (pos_ >= data_.size() || data_[pos_] == '\0') return false;
        const char c = data_[pos_];
        if (IsLetter(c)) {
            ReadControlWord();
            return false;
        }
        ++pos_;
        if (c == '\'') {
            ReadHexByte();
            return false;
        }
        if (SkipFallback()) return false;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            AppendByte(c);
            break;
        case '~':
            AppendText(u"\u00A0");
            break;
        case '_':
            AppendText(u"\u2011");
            break;
        case '-': // an optional hyphen is invisible unless the line breaks there
            break;
        case '*':
            if (MayStartDestination()) Group().destination = Destination::Skip;
            return true;
        case '\r':
        case '\n': // a backslash ending a line is a paragraph mark
            AppendText(u"\n");
            break;
        default:
            break;
        }
        return false;
    }

    void ReadHexByte()
    {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            const int digit = pos_ < data_.size() ? HexValue(data_[pos_]) : -1;
            if (digit < 0) return;
            value = value * 16 + digit;
            ++pos_;
        }
        if (!SkipFallback()) AppendByte(static_cast<char>(value));
    }

    void ReadControlWord()
    {
        const qsizetype start = pos_;
        while (pos_ < data_.size() && IsLetter(data_[pos_]))
            ++pos_;
        const QByteArrayView word = data_.sliced(start, pos_ - start);

        std::optional<int> parameter;
        const bool negative =
            pos_ + 1 < data_.size() && data_[pos_] == '-' && IsDigit(data_[pos_ + 1]);
        if (negative) ++pos_;
        if (pos_ < data_.size() && IsDigit(data_[pos_])) {
            qint64 value = 0;
            while (pos_ < data_.size() && IsDigit(data_[pos_])) {
                value = std::min<qint64>(value * 10 + (data_[pos_] - '0'),
                                         qint64(std::numeric_limits<int>::max()) + 1);
                ++pos_;
            }
            value = negative ? -value : value;
            parameter = static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                                            std::numeric_limits<int>::max()));
        }
        if (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;

        if (word == "bin") {
            // Binary data may hold any byte, braces and backslashes included.
            const qsizetype length = std::max(0, parameter.value_or(0));
            pos_ += std::min(length, data_.size() - pos_);
            return;
        }
        if (SkipFallback()) return;
        HandleWord(word, parameter);
    }

    void HandleWord(QByteArrayView word, std::optional<int> parameter)
    {
        GroupState& group = Group();
        if (group.destination == Destination::FontTable) {
            if (word == "f") {
                EndFontEntry();
                currentFont_ = parameter.value_or(0);
                font_ = RtfFont();
                fontStarted_ = true;
            } else if (word == "fcharset") {
                font_.charset = parameter.value_or(0);
                fontCodePages_.insert(currentFont_, CodePageOfRtfCharset(parameter.value_or(0)));
            } else if (word == "cpg") {
                fontCodePages_.insert(currentFont_, parameter.value_or(0));
            } else if (word == "fprq") {
                font_.pitch = parameter.value_or(0);
            } else if (IsFontFamily(word)) {
                font_.family = word.toByteArray();
            } else if (word == "u" && parameter) {
                FlushFontName();
                const int value = *parameter < 0 ? *parameter + 65536 : *parameter;
                fontName_.append(QChar(char16_t(value)));
                pendingSkip_ = group.unicodeSkip;
            }
            return;
        }
        if (group.destination == Destination::ColorTable) {
            const int value = std::clamp(parameter.value_or(0), 0, 255);
            if (word == "red")
                red_ = quint32(value), colourSet_ = true;
            else if (word == "green")
                green_ = quint32(value), colourSet_ = true;
            else if (word == "blue")
                blue_ = quint32(value), colourSet_ = true;
            return;
        }
        if (group.destination != Destination::Text) return;

        if (word == "fonttbl" && MayStartDestination()) {
            group.destination = Destination::FontTable;
        } else if (word == "colortbl" && MayStartDestination()) {
            group.destination = Destination::ColorTable;
        } else if (word == "b") {
            group.format.bold = parameter.value_or(1) != 0;
        } else if (word == "i") {
            group.format.italic = parameter.value_or(1) != 0;
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
                   word == "uldash" || word == "ulth" || word == "ulwave") {
            group.format.underline = parameter.value_or(1) != 0;
        } else if (word == "ulnone") {
            group.format.underline = false;
        } else if (word == "cf") {
            const int index = parameter.value_or(0);
            group.format.colour =
                index > 0 && index < int(colours_.size()) ? colours_[std::size_t(index)] : 0;
        } else if (word == "fs") {
            group.format.halfPoints = std::clamp(parameter.value_or(24), 0, 3276);
        } else if ((word == "listtext" || word == "pntext") && MayStartDestination()) {
            if (!group.listMarker) {
                FlushBytes();
                FlushSurrogate();
                listMarkerStart_ = text_.size();
            }
            group.listMarker = true;
        } else if (IsSkippedDestination(word) && MayStartDestination()) {
            group.destination = Destination::Skip;
        } else if (word == "u" && parameter) {
            const int value = *parameter < 0 ? *parameter + 65536 : *parameter;
            AppendUnit(value >= 0 && value <= 0xFFFF ? char16_t(value) : char16_t(0xFFFD));
            pendingSkip_ = group.unicodeSkip;
        } else if (word == "uc") {
            group.unicodeSkip = std::max(0, parameter.value_or(1));
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" ||
                   word == "row" || word == "nestrow") {
            if (word == "row" || word == "nestrow") DropTrailingCellTab();
            AppendText(u"\n");
        } else if (word == "tab" || word == "cell" || word == "nestcell") {
            AppendText(u"\t");
        } else if (word == "f") {
            group.font = parameter.value_or(0);
        } else if (word == "plain") {
            group.font = -1;
            group.format = RtfFormat();
        } else if (word == "deff") {
            defaultFont_ = parameter.value_or(0);
        } else if (word == "ansicpg") {
            documentCodePage_ = parameter.value_or(kDefaultCodePage);
        } else if (word == "mac") {
            documentCodePage_ = 10000;
        } else if (word == "pc") {
            documentCodePage_ = 437;
        } else if (word == "pca") {
            documentCodePage_ = 850;
        } else if (const char16_t symbol = SymbolOfWord(word)) {
            AppendText(QStringView(&symbol, 1));
        }
    }

    // A row's last cell needs no separator after it.
    void DropTrailingCellTab()
    {
        FlushBytes();
        FlushSurrogate();
        if (text_.endsWith(u'\t')) text_.chop(1);
    }

    // A list marker starts its line with what it shows (a bullet, a number
    // and what follows it); one that shows nothing but white space (a
    // heading's empty number followed by its tab) is no text of the document.
    void EndListMarker()
    {
        FlushBytes();
        FlushSurrogate();
        const QStringView marker = QStringView(text_).mid(listMarkerStart_);
        qsizetype blank = 0;
        while (blank < marker.size() && (marker[blank].isSpace() || marker[blank].unicode() <= 32))
            ++blank;
        if (blank == 0) return;
        text_.remove(listMarkerStart_, blank);
        if (blank == marker.size()) {
            while (!runs_.empty() && runs_.back().start >= listMarkerStart_)
                runs_.pop_back();
            return;
        }
        for (RtfDocument::Run& run : runs_)
            if (run.start > listMarkerStart_)
                run.start = std::max(listMarkerStart_, run.start - blank);
        // A run that lost all its text gives way to the one after it.
        for (std::size_t i = 0; i + 1 < runs_.size();) {
            if (runs_[i].start == runs_[i + 1].start)
                runs_.erase(runs_.begin() + std::ptrdiff_t(i));
            else
                ++i;
        }
    }

    static bool IsFontFamily(QByteArrayView word)
    {
        return word == "fnil" || word == "froman" || word == "fswiss" || word == "fmodern" ||
               word == "fscript" || word == "fdecor" || word == "ftech" || word == "fbidi";
    }

    // Name bytes are in the code page of the font's own character set.
    void FlushFontName()
    {
        if (fontNameBytes_.isEmpty()) return;
        const int codePage = fontCodePages_.value(currentFont_, 0);
        fontName_.append(
            decoder_.Decode(codePage != 0 ? codePage : documentCodePage_, fontNameBytes_));
        fontNameBytes_.clear();
    }

    // A font entry ends at its ";", at the end of its group or where the
    // next one starts.
    void EndFontEntry()
    {
        if (!fontStarted_) return;
        fontStarted_ = false;
        FlushFontName();
        font_.name = fontName_.trimmed();
        fontName_.clear();
        if (const auto known = fontIndices_.constFind(currentFont_); known != fontIndices_.cend()) {
            fonts_[std::size_t(*known)] = font_;
        } else {
            fontIndices_.insert(currentFont_, int(fonts_.size()));
            fonts_.push_back(font_);
        }
    }

    // The index in the font table of the font numbered `number`; -1 when the
    // table has no such font.
    int FontIndex(int number) const { return fontIndices_.value(number, -1); }

    void AppendByte(char byte)
    {
        if (Group().destination == Destination::FontTable) {
            if (byte == ';')
                EndFontEntry();
            else if (fontStarted_)
                fontNameBytes_.append(byte);
            return;
        }
        if (Group().destination == Destination::ColorTable) {
            if (byte == ';') {
                colours_.push_back(colourSet_ ? (0xff000000u | (red_ << 16) | (green_ << 8) | blue_)
                                              : 0u);
                red_ = green_ = blue_ = 0;
                colourSet_ = false;
            }
            return;
        }
        if (!InText()) return;
        StartRun();
        const int codePage = CodePage();
        if (!bytes_.isEmpty() && bytesCodePage_ != codePage) FlushBytes();
        FlushSurrogate();
        bytesCodePage_ = codePage;
        bytes_.append(byte);
    }

    void AppendText(QStringView text)
    {
        if (!InText()) return;
        FlushBytes();
        FlushSurrogate();
        StartRun();
        text_.append(text);
    }

    // Characters beyond the first 65 536 come as two \uN, high half first.
    void AppendUnit(char16_t unit)
    {
        if (!InText()) return;
        if (!(QChar(unit).isLowSurrogate() && highSurrogate_ != 0)) {
            FlushBytes();
            FlushSurrogate();
            StartRun();
        }
        FlushBytes();
        const QChar c(unit);
        if (c.isLowSurrogate() && highSurrogate_ != 0) {
            text_.append(QChar(highSurrogate_));
            text_.append(c);
            highSurrogate_ = 0;
            return;
        }
        FlushSurrogate();
        if (c.isHighSurrogate())
            highSurrogate_ = unit;
        else
            text_.append(c.isLowSurrogate() ? QChar(QChar::ReplacementCharacter) : c);
    }

    // The current group's formatting, its font included: text in the
    // default font has none of its own.
    RtfFormat CurrentFormat() const
    {
        RtfFormat format = groups_.back().format;
        const int number = groups_.back().font >= 0 ? groups_.back().font : defaultFont_;
        const int index = FontIndex(number);
        format.font = index == FontIndex(defaultFont_) ? -1 : index;
        return format;
    }

    // Text appended from here on has the current group's formatting.
    void StartRun()
    {
        const RtfFormat format = CurrentFormat();
        if (!runs_.empty() && runs_.back().format == format) return;
        if (!bytes_.isEmpty() || highSurrogate_ != 0) {
            FlushBytes();
            FlushSurrogate();
        }
        if (!runs_.empty() && runs_.back().start == text_.size())
            runs_.back().format = format;
        else
            runs_.push_back({text_.size(), format});
    }

    // A high half without its low half is not a character.
    void FlushSurrogate()
    {
        if (highSurrogate_ != 0) text_.append(QChar(QChar::ReplacementCharacter));
        highSurrogate_ = 0;
    }

    // Bytes are decoded together, so that the two bytes of a character in an
    // East Asian code page, written partly as \'hh and partly as plain
    // characters, stay one character.
    void FlushBytes()
    {
        if (bytes_.isEmpty()) return;
        text_.append(decoder_.Decode(bytesCodePage_, bytes_));
        bytes_.clear();
    }

    const QByteArrayView data_;
    qsizetype pos_ = 0;
    std::vector<GroupState> groups_; // on the heap: nesting depth is the input's choice
    qsizetype unkeptDepth_ = 0;      // open groups beyond kMaxGroupDepth
    int pendingSkip_ = 0;

    int documentCodePage_ = kDefaultCodePage;
    int defaultFont_ = 0;
    int currentFont_ = 0;
    QHash<int, int> fontCodePages_;
    // The font table as read, and the index of each font number in it.
    std::vector<RtfFont> fonts_;
    QHash<int, int> fontIndices_;
    RtfFont font_; // the entry being read
    bool fontStarted_ = false;
    QString fontName_;
    QByteArray fontNameBytes_;
    qsizetype listMarkerStart_ = 0;
    CodePageDecoder decoder_;

    QByteArray bytes_;
    int bytesCodePage_ = kDefaultCodePage;
    char16_t highSurrogate_ = 0;
    QString text_;
    std::vector<RtfDocument::Run> runs_;
    std::vector<quint32> colours_;
    quint32 red_ = 0, green_ = 0, blue_ = 0;
    bool colourSet_ = false;
};

} // namespace

QString RtfToPlainText(const QByteArray& rtf)
{
    return RtfReader(rtf).Read().text;
}

RtfDocument ReadRtf(const QByteArray& rtf)
{
    return RtfReader(rtf).Read();
}

} // namespace keepora
