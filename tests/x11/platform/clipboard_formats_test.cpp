// The encodings X11 programs use on the clipboard, fed in byte for byte.
#include "platform/x11/clipboard_formats.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace keepora::x11;

namespace {

// Feeds byte arrays to the clipboard decoders and compares the text, paths or address that comes
// back; no X server is needed. The first two tests walk tables of named cases and print the name
// on a mismatch, so one bad case does not hide the rest. UTF-16 input is built by the function
// below. Its encoder writes no byte-order mark by default, so cases that need one put it in front
// themselves.
QByteArray Encode(QStringConverter::Encoding encoding, const QString& text)
{
    QStringEncoder encoder(encoding);
    return encoder(text);
}

} // namespace

TEST(ClipboardFormats, DecodesTextInEveryEncodingMet)
{
    const QString sample = QStringLiteral("Grüße ✓ 日本");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // The sample is ten UTF-16 units, so 20 bytes; with the cut terminator it is 21, and the odd
    // byte must not become a character. The length 12 in the NUL case is 5 + 1 + 6, as the array
    // would otherwise stop at the NUL. The invalid literal is split because the hex escape would
    // take the b as another digit.
    const std::vector<Case> cases = {
        {"UTF-8", sample.toUtf8(), sample},
        {"UTF-8 with terminator", sample.toUtf8() + '\0', sample},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + sample.toUtf8(), sample},
        {"UTF-16LE with mark", "\xFF\xFE" + Encode(QStringConverter::Utf16LE, sample), sample},
        {"UTF-16LE without mark", Encode(QStringConverter::Utf16LE, sample), sample},
        {"UTF-16LE with a terminator cut to one byte",
         Encode(QStringConverter::Utf16LE, sample) + '\0', sample},
        {"UTF-16BE with mark", "\xFE\xFF" + Encode(QStringConverter::Utf16BE, sample), sample},
        {"UTF-16BE without mark", Encode(QStringConverter::Utf16BE, sample), sample},
        {"text ends at the first NUL", QByteArray("vorne\0hinten", 12), QStringLiteral("vorne")},
        {"invalid UTF-8",
         QByteArray("a\xFF"
                    "b"),
         QStringLiteral("a\uFFFDb")},
        {"nothing", QByteArray(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeClipboardText(c.bytes), c.expected) << c.name;
}

TEST(ClipboardFormats, TakesOnlyLocalFilesFromUriLists)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    };
    // Expected paths are percent-decoded: %C3%A9 is the two-byte UTF-8 form of é. In the UTF-16
    // case the second line is a title and must not come back as a path.
    const std::vector<Case> cases = {
        {"CR LF lines, comment, percent-encoding",
         "#comment\r\nfile:///a%20b/%C3%A9\r\nfile:///c\r\n",
         {"/a b/é", "/c"}},
        {"LF lines and blank lines", "\nfile:///x\n\nfile:///y", {"/x", "/y"}},
        {"localhost counts as this machine", "file://localhost/etc/hosts", {"/etc/hosts"}},
        {"another host does not", "file://server/share/f", {}},
        {"web and relative addresses are no files", "https://example.org/f\r\nrelative/f\r\n", {}},
        {"a NUL hidden in a name is refused", "file:///tmp/a%00b\r\nfile:///ok", {"/ok"}},
        {"a URI-and-title list in UTF-16",
         Encode(QStringConverter::Utf16LE, QStringLiteral("file:///t%C3%BCr\nTür")),
         {"/tür"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalPathsFromUriList(c.bytes), c.expected) << c.name;

    // The first line names the operation and is not a path; copy and cut give the same kind of
    // list.
    EXPECT_EQ(LocalPathsFromCopiedFiles("copy\nfile:///a\nfile:///b"), QStringList({"/a", "/b"}));
    EXPECT_EQ(LocalPathsFromCopiedFiles("cut\r\nfile:///a\r\n"), QStringList({"/a"}));
}

TEST(ClipboardFormats, SourceUrlIsTheFirstLine)
{
    EXPECT_EQ(SourceUrlFromBytes("https://example.org/p?q=1\n"),
              QStringLiteral("https://example.org/p?q=1"));
    EXPECT_EQ(SourceUrlFromBytes(
                  Encode(QStringConverter::Utf16LE, QStringLiteral("https://example.org\nTitel"))),
              QStringLiteral("https://example.org"));
    EXPECT_EQ(SourceUrlFromBytes({}), QString());
}
