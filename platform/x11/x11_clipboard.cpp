#include "platform/x11/x11_clipboard.h"

#include "common/html_clipboard_block.h"
#include "common/png_header.h"
#include "platform/x11/client_pid.h"
#include "platform/x11/clipboard_formats.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/xcb_connection.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QList>
#include <QMimeData>
#include <algorithm>
#include <memory>

namespace keepora {

using namespace x11;

namespace {

// Qt gives up on an owner that does not answer after 5 s and returns nothing.
// An empty answer that took this long means the owner hangs: asking it for
// the next type would block the user interface for another 5 s each time.
constexpr qint64 kStalledOwnerMs = 2000;
// How long our own reader waits for each answer of the owner, as Qt does.
constexpr int kOwnerTimeoutMs = 5000;

const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
// Qt lists UTF8_STRING, STRING and TEXT under this name and, reading it,
// takes them in that order before a bare `text/plain`.
const QString kText = QStringLiteral("text/plain");
const QString kHtml = QStringLiteral("text/html");
const QString kChromiumSourceUrl = QStringLiteral("chromium/x-source-url");
const QString kMozillaSourceUrl = QStringLiteral("text/x-moz-url-priv");
const QString kUriList = QStringLiteral("text/uri-list");
const QString kCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kPng = QStringLiteral("image/png");
const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");
const QStringList kRtfTypes = {QStringLiteral("text/rtf"), QStringLiteral("text/richtext"),
                               QStringLiteral("application/rtf")};
// The selection protocol's own targets, offered by every owner.
const QStringList kProtocolTargets = {QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
                                      QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS")};

bool IsReadableImage(const QString& format)
{
    static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    return format.startsWith(u"image/") && readable.contains(format.toLatin1());
}

qint64 CurrentOwnerPid()
{
    xcb_connection_t* c = QtConnection();
    return c ? ClientProcessId(c, SelectionOwner(c, "CLIPBOARD")) : 0;
}

QClipboard* SystemClipboard()
{
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

X11Clipboard::X11Clipboard(QObject* parent) : IClipboard(parent)
{
    if (QClipboard* clipboard = SystemClipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &X11Clipboard::onDataChanged);
    ownerPid_ = CurrentOwnerPid();
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::onDataChanged()
{
    // Before anyone reads: an owner that only lives for the transfer (or one
    // that forks and exits) is gone soon after.
    ownerPid_ = CurrentOwnerPid();
    formats_.reset();
    cache_.clear();
    ownerStalled_ = false;
    problem_ = ReadProblem::None;
    Q_EMIT changed();
}

const QMimeData* X11Clipboard::source() const
{
    QClipboard* clipboard = SystemClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

const QStringList& X11Clipboard::formats() const
{
    if (!formats_) {
        QStringList offered;
        if (const QMimeData* mime = source()) {
            QElapsedTimer timer;
            timer.start();
            offered = mime->formats();
            if (offered.isEmpty() && timer.elapsed() >= kStalledOwnerMs) ownerStalled_ = true;
        }
        offered.removeIf([](const QString& f) { return kProtocolTargets.contains(f); });
        formats_ = offered;
    }
    return *formats_;
}

bool X11Clipboard::offers(const QString& format) const
{
    return formats().contains(format);
}

QByteArray X11Clipboard::read(const QString& format) const
{
    if (const auto cached = cache_.constFind(format); cached != cache_.cend()) return *cached;
    const QMimeData* mime = source();
    if (ownerStalled_ || !mime || !offers(format)) return {};
    QByteArray data;
    QClipboard* clipboard = SystemClipboard();
    if (clipboard && clipboard->ownsClipboard()) {
        // Our own content, answered from memory.
        data = mime->data(format);
    } else {
        // Qt's reader is slow for megabytes and bounds neither the time nor
        // the size of a transfer; ask the owner ourselves.
        if (!reader_) reader_ = std::make_unique<SelectionReader>();
        if (reader_->isConnected()) {
            data = readFromOwner(format);
        } else {
            QElapsedTimer timer;
            timer.start();
            data = mime->data(format);
            if (data.isEmpty() && timer.elapsed() >= kStalledOwnerMs) ownerStalled_ = true;
        }
    }
    cache_.insert(format, data);
    return data;
}

QByteArray X11Clipboard::readFromOwner(const QString& format) const
{
    // Qt's "text/plain" stands for these targets, taken in this order.
    const QList<QByteArray> targets =
        format == kText ? QList<QByteArray>{"UTF8_STRING", "STRING", "TEXT", "text/plain"}
                        : QList<QByteArray>{format.toUtf8()};
    SelectionReader::Limits limits;
    limits.timeoutMs = kOwnerTimeoutMs;
    limits.maxBytes = readLimit_;
    QByteArray data;
    for (const QByteArray& target : targets) {
        switch (reader_->read("CLIPBOARD", target, data, limits)) {
        case SelectionReader::Status::Ok:
            return data;
        case SelectionReader::Status::Refused:
        case SelectionReader::Status::Failed:
            continue; // the next name of the type, if any
        case SelectionReader::Status::TimedOut:
            noteProblem(ReadProblem::TimedOut);
            return {};
        case SelectionReader::Status::Incomplete:
            noteProblem(ReadProblem::Incomplete);
            return {};
        case SelectionReader::Status::TooLarge:
            // Only this type is too large; the owner answers the others.
            if (problem_ == ReadProblem::None) problem_ = ReadProblem::TooLarge;
            return {};
        }
    }
    return {};
}

void X11Clipboard::noteProblem(ReadProblem problem) const
{
    // An owner that stops answering once stops for every other type too:
    // asking again would block the user interface for the time-out each time.
    ownerStalled_ = true;
    if (problem_ == ReadProblem::None) problem_ = problem;
}

bool X11Clipboard::hasText() const
{
    return offers(kUtf8Text) || offers(kText);
}

QString X11Clipboard::text() const
{
    if (offers(kUtf8Text)) {
        if (QString text = DecodeClipboardText(read(kUtf8Text)); !text.isEmpty()) return text;
    }
    return DecodeClipboardText(read(kText));
}

bool X11Clipboard::hasHtml() const
{
    return offers(kHtml);
}

QByteArray X11Clipboard::htmlBlock() const
{
    if (!hasHtml()) return {};
    const QByteArray html = read(kHtml);
    if (html.isEmpty()) return {};
    QString sourceUrl = SourceUrlFromBytes(read(kChromiumSourceUrl));
    if (sourceUrl.isEmpty()) sourceUrl = SourceUrlFromBytes(read(kMozillaSourceUrl));
    return BuildHtmlClipboardBlock(html, sourceUrl);
}

bool X11Clipboard::hasRtf() const
{
    return std::any_of(kRtfTypes.cbegin(), kRtfTypes.cend(),
                       [this](const QString& f) { return offers(f); });
}

QByteArray X11Clipboard::rtf() const
{
    for (const QString& format : kRtfTypes) {
        if (QByteArray data = WithoutTrailingNuls(read(format)); !data.isEmpty()) return data;
    }
    return {};
}

bool X11Clipboard::hasFileDrop() const
{
    return !fileDrop().isEmpty();
}

QStringList X11Clipboard::fileDrop() const
{
    if (QStringList paths = LocalPathsFromUriList(read(kUriList)); !paths.isEmpty()) return paths;
    return LocalPathsFromCopiedFiles(read(kCopiedFiles));
}

bool X11Clipboard::hasImage() const
{
    const QStringList& offered = formats();
    if (std::any_of(offered.cbegin(), offered.cend(), IsReadableImage)) return true;
    // Our own image, put there as a QImage rather than as encoded bytes.
    const QClipboard* clipboard = SystemClipboard();
    const QMimeData* mime = source();
    return clipboard && clipboard->ownsClipboard() && mime && mime->hasImage();
}

QImage X11Clipboard::image() const
{
    // PNG first: lossless, and what almost every program offers.
    if (offers(kPng)) {
        if (const QImage image = QImage::fromData(imagePng(), "PNG"); !image.isNull()) return image;
    }
    for (const QString& format : formats()) {
        if (format == kPng || !IsReadableImage(format)) continue;
        if (const QImage image = QImage::fromData(read(format)); !image.isNull()) return image;
    }
    const QClipboard* clipboard = SystemClipboard();
    const QMimeData* mime = source();
    if (clipboard && clipboard->ownsClipboard() && mime && mime->hasImage())
        return qvariant_cast<QImage>(mime->imageData());
    return {};
}

QByteArray X11Clipboard::imagePng() const
{
    // Bytes are a picture only when they are what their type says.
    QByteArray bytes = read(kPng);
    return PngHeaderSize(bytes) ? bytes : QByteArray();
}

bool X11Clipboard::isSecret() const
{
    return WithoutTrailingNuls(read(kSecretHint)).trimmed() == "secret";
}

qint64 X11Clipboard::ownerProcessId() const
{
    return ownerPid_;
}

namespace {
// X11 programs end lines with LF alone: a CR would reach a terminal or an
// editor as a stray character.
QString WithLfLineEnds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// The program's content in the forms X11 programs read: text with LF line
// ends, HTML as bare `text/html` (UTF-8) instead of the block.
void ToDesktopForms(QMimeData& data)
{
    const QString blockType = QString::fromLatin1(kHtmlBlockMimeType);
    if (data.hasFormat(blockType)) {
        QByteArray html = HtmlFromClipboardBlock(data.data(blockType));
        if (html.endsWith("\r\n"))
            html.chop(2);
        data.removeFormat(blockType);
        data.setData(kHtml, html);
    }
    // hasText() is also true for a bare file drop, whose URLs are no text.
    if (data.hasFormat(kText)) {
        const QString text = WithLfLineEnds(data.text());
        data.setText(text);
        // Qt offers text/plain as UTF8_STRING, STRING and TEXT; programs that
        // ask by the MIME name with its charset get it too.
        data.setData(kUtf8Text, text.toUtf8());
    }
}
} // namespace

void X11Clipboard::setMimeData(QMimeData* data)
{
    std::unique_ptr<QMimeData> owned(data);
    if (owned)
        ToDesktopForms(*owned);
    if (QClipboard* clipboard = SystemClipboard())
        clipboard->setMimeData(owned.release(), QClipboard::Clipboard);
}

void X11Clipboard::copyToPrimarySelection()
{
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard || !clipboard->supportsSelection() || !clipboard->ownsClipboard())
        return;
    const QMimeData* own = clipboard->mimeData(QClipboard::Clipboard);
    if (!own)
        return;
    // Already in the forms X11 programs read: copied as it is.
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : own->formats())
        copy->setData(format, own->data(format));
    if (own->hasImage())
        copy->setImageData(own->imageData());
    clipboard->setMimeData(copy.release(), QClipboard::Selection);
}

} // namespace keepora
