#include "platform/x11/clipboard_reading.h"

#include "common/html_clipboard_block.h"
#include "common/png_header.h"
#include "platform/clipboard_content.h"
#include "platform/x11/clipboard_formats.h"

#include <QImageReader>
#include <QList>
#include <algorithm>

namespace keepora::x11 {

const QString kPlainText = QStringLiteral("text/plain");

namespace {

const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString kHtml = QStringLiteral("text/html");
const QString kChromiumSourceUrl = QStringLiteral("chromium/x-source-url");
const QString kMozillaSourceUrl = QStringLiteral("text/x-moz-url-priv");
const QString kUriList = QStringLiteral("text/uri-list");
const QString kCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kPng = QStringLiteral("image/png");
const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");
const QStringList kRtfTypes = {QStringLiteral("text/rtf"), QStringLiteral("text/richtext"),
                               QStringLiteral("application/rtf")};

bool IsReadableImage(const QString& format)
{
    static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    return format.startsWith(u"image/") && readable.contains(format.toLatin1());
}

} // namespace

void ReadClipboardContent(ContentSource& source, ClipboardContent& content)
{
    const QStringList offered = source.formats(content);
    const auto offers = [&](const QString& format) { return offered.contains(format); };
    const auto read = [&](const QString& format) {
        return offers(format) ? source.read(format, content) : QByteArray();
    };

    // A password manager's copy stays with its owner: none of it is read.
    if (offers(kSecretHint) && WithoutTrailingNuls(read(kSecretHint)).trimmed() == "secret") {
        content.setSecret(true);
        return;
    }

    if (offers(kUtf8Text) || offers(kPlainText)) {
        QString text = DecodeClipboardText(read(kUtf8Text));
        if (text.isEmpty()) text = DecodeClipboardText(read(kPlainText));
        content.setText(text);
    }

    if (offers(kHtml)) {
        QByteArray block;
        if (const QByteArray html = read(kHtml); !html.isEmpty()) {
            QString sourceUrl = SourceUrlFromBytes(read(kChromiumSourceUrl));
            if (sourceUrl.isEmpty()) sourceUrl = SourceUrlFromBytes(read(kMozillaSourceUrl));
            block = BuildHtmlClipboardBlock(html, sourceUrl);
        }
        content.setHtmlBlock(block);
    }

    if (std::any_of(kRtfTypes.cbegin(), kRtfTypes.cend(), offers)) {
        QByteArray rtf;
        for (const QString& format : kRtfTypes) {
            rtf = WithoutTrailingNuls(read(format));
            if (!rtf.isEmpty()) break;
        }
        content.setRtf(rtf);
    }

    QStringList paths = LocalPathsFromUriList(read(kUriList));
    if (paths.isEmpty()) paths = LocalPathsFromCopiedFiles(read(kCopiedFiles));
    content.setFileDrop(paths);

    // PNG first: lossless, what almost every program offers, and kept as
    // its bytes. Bytes are a picture only when they are what their type says.
    if (offers(kPng)) {
        if (QByteArray png = read(kPng); PngHeaderSize(png)) {
            content.setImage({}, std::move(png));
            return;
        }
    }
    bool imageOffered = offers(kPng);
    for (const QString& format : offered) {
        if (format == kPng || !IsReadableImage(format)) continue;
        imageOffered = true;
        if (QImage image = QImage::fromData(read(format)); !image.isNull()) {
            content.setImage(std::move(image), {});
            return;
        }
    }
    if (QImage held = source.heldImage(); !held.isNull())
        content.setImage(std::move(held), {});
    else if (imageOffered)
        content.setImage({}, {});
}

} // namespace keepora::x11
