#include "platform/x11/x11_clipboard.h"

#include "common/html_clipboard_block.h"
#include "platform/x11/client_pid.h"
#include "platform/x11/clipboard_reading.h"
#include "platform/x11/clipboard_watch.h"
#include "platform/x11/xcb_connection.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>

namespace keepora {

using namespace x11;

namespace {

const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString kText = QStringLiteral("text/plain");
const QString kHtml = QStringLiteral("text/html");

qint64 CurrentOwnerPid()
{
    xcb_connection_t* c = QtConnection();
    return c ? ClientProcessId(c, SelectionOwner(c, "CLIPBOARD")) : 0;
}

QClipboard* SystemClipboard()
{
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

// Content as Qt's clipboard gives it: the program's own, from memory; or,
// where no watch reads other programs' changes, theirs through Qt, which
// waits for the owner on this thread.
class MimeSource : public ContentSource
{
public:
    MimeSource(const QMimeData* mime, qint64 maxBytes) : mime_(mime), maxBytes_(maxBytes) {}

    QStringList formats(ClipboardContent&) override
    {
        return mime_ ? mime_->formats() : QStringList();
    }
    QByteArray read(const QString& format, ClipboardContent& content) override
    {
        if (!mime_) return {};
        QByteArray data = mime_->data(format);
        if (maxBytes_ > 0 && data.size() > maxBytes_) {
            content.noteProblem(ClipboardContent::ReadProblem::TooLarge);
            return {};
        }
        return data;
    }
    QImage heldImage() override
    {
        return mime_ && mime_->hasImage() ? qvariant_cast<QImage>(mime_->imageData()) : QImage();
    }

private:
    const QMimeData* mime_;
    qint64 maxBytes_;
};

} // namespace

X11Clipboard::X11Clipboard(QObject* parent)
    : IClipboard(parent), content_(std::make_shared<ClipboardContent>())
{
    if (QClipboard* clipboard = SystemClipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &X11Clipboard::onDataChanged);
    if (QtConnection()) {
        watch_ = std::make_unique<ClipboardWatch>([this] {
            QMetaObject::invokeMethod(this, &X11Clipboard::takeRead, Qt::QueuedConnection);
        });
    }
}

X11Clipboard::~X11Clipboard()
{
    // The watch's thread ends before anything it may post to is gone.
    watch_.reset();
}

void X11Clipboard::setReadLimit(qint64 bytes)
{
    readLimit_ = bytes;
    if (watch_) watch_->setReadLimit(bytes);
}

void X11Clipboard::onDataChanged()
{
    QClipboard* clipboard = SystemClipboard();
    const bool own = clipboard && clipboard->ownsClipboard();
    // Another program's change reaches us through the watch.
    if (!own && watch_ && watch_->isWatching()) return;
    // A read of an earlier change that waits is older than this one.
    if (own && watch_) watch_->discardWaiting();
    auto content = std::make_shared<ClipboardContent>();
    content->setOwnerProcessId(own ? QCoreApplication::applicationPid() : CurrentOwnerPid());
    MimeSource source(clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr,
                      own ? 0 : readLimit_);
    ReadClipboardContent(source, *content);
    announce(std::move(content));
}

void X11Clipboard::takeRead()
{
    if (std::shared_ptr<ClipboardContent> content = watch_->take()) announce(std::move(content));
}

void X11Clipboard::announce(std::shared_ptr<const ClipboardContent> content)
{
    content_ = std::move(content);
    Q_EMIT changed();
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
        if (html.endsWith("\r\n")) html.chop(2);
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
    if (owned) ToDesktopForms(*owned);
    if (QClipboard* clipboard = SystemClipboard())
        clipboard->setMimeData(owned.release(), QClipboard::Clipboard);
}

void X11Clipboard::copyToPrimarySelection()
{
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard || !clipboard->supportsSelection() || !clipboard->ownsClipboard()) return;
    const QMimeData* own = clipboard->mimeData(QClipboard::Clipboard);
    if (!own) return;
    // Already in the forms X11 programs read: copied as it is.
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : own->formats())
        copy->setData(format, own->data(format));
    if (own->hasImage()) copy->setImageData(own->imageData());
    clipboard->setMimeData(copy.release(), QClipboard::Selection);
}

} // namespace keepora
