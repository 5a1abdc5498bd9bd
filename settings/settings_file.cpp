/*
 * Moves settings between a SettingsStore and a scrambled text file. Loading reads the bytes,
 * unscrambles them, decodes them by their mark and splits them into lines for the store; saving
 * takes the same steps backwards and ends in an atomic write. The decoders double as the check on
 * content: bytes that do not look like text make the load move the file aside instead of using it.
 */
#include "settings/settings_file.h"

#include "common/atomic_file.h"
#include "common/data_files.h"
#include "common/folders.h"
#include "common/paths.h"
#include "common/scrambler.h"
#include "platform/prompts.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace keepora {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

// A text after FF FE: whole UTF-16 units, no control characters, surrogates
// in pairs, no noncharacter U+FFFE/U+FFFF, and (unless empty) a line break at
// the end, since every writer ends every line with one.
bool decodeUtf16Le(const QByteArray& bytes, QString& text)
{
    // The caller has already seen the two mark bytes, so n below cannot be negative. A file of the
    // mark alone gives n = 0 and counts as valid empty text.
    if (bytes.size() % 2 != 0) return false;
    const qsizetype n = bytes.size() / 2 - 1;
    text.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData()) + 2;
    // Units are put together low byte first, whatever the machine's own byte order: 41 00 becomes
    // 0x0041, "A".
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char16_t(in[2 * i] | (in[2 * i + 1] << 8));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = out[i];
        if (isControl(c) || c == 0xFFFE || c == 0xFFFF) return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(out[i + 1])) return false;
            // Steps over the low half just checked; otherwise the next round would take it for an
            // unpaired one and reject the text.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return n == 0 || out[n - 1] == u'\n' || out[n - 1] == u'\r';
}

bool decodeEightBit(const QByteArray& bytes, QString& text)
{
    for (const char b : bytes) {
        // Testing raw bytes before decoding is enough: every byte of a multi-byte UTF-8 sequence
        // is 0x80 or more, so a smaller one means the same character in both encodings.
        if (isControl(char16_t(uchar(b)))) return false;
    }
    // Stateless makes a sequence cut off at the end an error instead of being held for a later
    // call, so a final lone E9 leads to the Latin-1 reading.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    return true;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one break, while a lone CR or LF also ends a line. "a\r\n\r\nb" gives "a", ""
        // and "b"; a break at the very end adds no empty line.
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

QString settingsFilePath(const QString& settingsFolder)
{
    return WithTrailingSeparator(settingsFolder) + QLatin1String(kSettingsFileName);
}

} // namespace

QStringList ReadScrambledText(const QString& path, bool* valid)
{
    if (valid) *valid = true;
    QFile file(path);
    const DataFileOpen opened = OpenDataFile(file, QIODevice::ReadOnly);
    if (opened == DataFileOpen::Missing) return {};
    // A link, a FIFO or a folder where the file belongs is no settings file.
    if (opened != DataFileOpen::Opened) {
        if (valid) *valid = false;
        return {};
    }
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got, so a read failure shows only in error(). The bytes are
    // unscrambled in place.
    if (file.error() != QFileDevice::NoError ||
        !UnscrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                         DefaultScrambleKey())) {
        if (valid) *valid = false;
        return {};
    }
    QString text;
    const bool hasMark = bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE;
    const bool plausible = hasMark ? decodeUtf16Le(bytes, text) : decodeEightBit(bytes, text);
    if (!plausible) {
        if (valid) *valid = false;
        return {};
    }
    return splitLines(text);
}

bool WriteScrambledText(const QStringList& lines, const QString& path, QString* error)
{
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");

    QStringEncoder encoder(QStringConverter::Utf16LE);
    // The encoder adds no mark by default, so it is put in front here, before scrambling, where
    // the reader looks for it after unscrambling.
    QByteArray bytes = QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));
    ScrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                  DefaultScrambleKey());
    return WriteFileAtomically(path, bytes, error);
}

SettingsLoad LoadSettingsFile(const QString& settingsFolder, SettingsStore& store, QString* movedTo)
{
    if (movedTo) movedTo->clear();
    // Clearing first means that both early returns leave an empty store, not the previous content.
    store.clear();
    const QString path = settingsFilePath(settingsFolder);
    // Tested here because ReadScrambledText reports a missing file as valid with no lines, which
    // would pass for Loaded.
    if (!AnythingAt(path)) return SettingsLoad::Missing;
    bool valid = false;
    const QStringList lines = ReadScrambledText(path, &valid);
    if (!valid) {
        const QString aside = MoveFileAside(path);
        if (movedTo) *movedTo = aside;
        return SettingsLoad::MovedAside;
    }
    store.setLines(lines);
    return SettingsLoad::Loaded;
}

bool SaveSettings(const QString& settingsFolder, Settings& settings, IPrompts& prompts)
{
    // The result can be ignored: a secret the protector could not seal is left out by
    // linesForFile(), and the other settings are still saved.
    settings.protectPlainSecrets();
    QString error;
    if (WriteScrambledText(settings.linesForFile(), settingsFilePath(settingsFolder), &error))
        return true;
    prompts.showMessage(Translate(QStringLiteral("The settings could not be saved.")) +
                        QStringLiteral("\r\n") + error);
    return false;
}

} // namespace keepora
