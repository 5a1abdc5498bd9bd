#include "platform/x11/x11_clipboard.h"

#include "common/html_clipboard_block.h"
#include "platform/x11/client_pid.h"
#include "platform/x11/clipboard_formats.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/xcb_connection.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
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
    QElapsedTimer timer;
    timer.start();
    QByteArray data;
    bool answered = false;
    QClipboard* clipboard = SystemClipboard();
    if (clipboard && !clipboard->ownsClipboard()) {
        // The toolkit's reader is slow for megabytes; ask the owner ourselves.
        // Qt's "text/plain" stands for UTF8_STRING among others: ask for that.
        if (!reader_) reader_ = std::make_unique<SelectionReader>();
        const QByteArray target = format == kText ? QByteArrayLiteral("UTF8_STRING") : format.toUtf8();
        switch (reader_->read("CLIPBOARD", target, data, kOwnerTimeoutMs)) {
        case SelectionReader::Status::Ok:
            answered = true;
            break;
        case SelectionReader::Status::TimedOut:
            ownerStalled_ = true;
            answered = true;
            break;
        default: // refused or no connection: the toolkit knows more aliases
            data.clear();
            break;
        }
    }
    if (!answered) data = mime->data(format);
    if (data.isEmpty() && timer.elapsed() >= kStalledOwnerMs) ownerStalled_ = true;
    cache_.insert(format, data);
    return data;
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
        if (const QImage image = QImage::fromData(read(kPng), "PNG"); !image.isNull()) return image;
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
    return read(kPng);
}

bool X11Clipboard::isSecret() const
{
    return WithoutTrailingNuls(read(kSecretHint)).trimmed() == "secret";
}

qint64 X11Clipboard::ownerProcessId() const
{
    return ownerPid_;
}

void X11Clipboard::setMimeData(QMimeData* data)
{
    std::unique_ptr<QMimeData> owned(data);
    if (QClipboard* clipboard = SystemClipboard())
        clipboard->setMimeData(owned.release(), QClipboard::Clipboard);
}

} // namespace keepora
