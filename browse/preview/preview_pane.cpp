/*
 * Shows one item's content in a stack of pages, one for each kind of view. showItem resets the
 * pane, unpacks the item where the context asks for it, and picks the page by what is on disk,
 * then by caption and content type. Folder scans and slices of long text carry the generation_
 * they began with and stop once ResetPreview has raised it. The page and document engines are made
 * on first need and answer through hooks, which also close the notice opened for slow work.
 */
#include "browse/preview/preview_pane.h"

#include "browse/preview/address_page.h"
#include "browse/preview/long_lines.h"
#include "browse/preview/preview_engines.h"
#include "browse/preview/preview_kinds.h"
#include "browse/preview/rtf_html.h"
#include "common/address_tests.h"
#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/rtf_reader.h"
#include "repository/content_files.h"
#include "repository/icon_list.h"
#include "repository/zip_archive.h"
#include "settings/translate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace keepora {

namespace {
constexpr qint64 kMaxPreviewUnpackBytes = qint64(512) << 20;
// A long text shows this much at once and the rest in slices of kSlice.
constexpr qsizetype kFirstPart = 128 * 1024;
constexpr qsizetype kSlice = 512 * 1024;
// Lines past a bound are shown in part: a view lays out every line whole,
// and one of megabytes would hold the window for seconds (a line of 10 000
// letters without a space already takes some 100 ms, as the view looks for
// a word's end from every place it breaks it). The longest line the view
// shows whole, and (in UTF-8 bytes) the longest one it lets the user edit.
constexpr qsizetype kLongestShownLine = 2000;
constexpr qsizetype kLongestEditedLine = 20000;
// A picture shrunk to fit the pane, keeping its proportions; never enlarged.
class FittedPicture : public QLabel
{
public:
    using QLabel::QLabel;
    // A small fixed hint in place of the pixmap's size. QLabel would ask for room for the whole
    // picture, and the resizable scroll area would then show scroll bars where the picture is
    // meant to shrink.
    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap shown = pixmap();
        if (shown.isNull()) return;
        // In a pane of 400 by 400, a picture of 1000 by 500 is scaled to 400 by 200 and drawn at
        // (0, 100). One of 100 by 50 keeps its size and is drawn at (150, 175).
        QSize size = shown.size();
        if (size.width() > width() || size.height() > height())
            size.scale(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                           size);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, shown);
    }
};

// A preview shows a sample of what it cannot show whole: the window must
// stay responsive whatever the stored content holds.
constexpr int kMaxTreeEntries = 20000;
// The top folder is depth 0, so folders down to depth 64 are read; meeting one at 65 ends the
// whole scan.
constexpr int kMaxTreeDepth = 64;
constexpr int kMaxZipNames = 10000;
constexpr qint64 kMaxTextFileBytes = 8 * 1024 * 1024;
// Pictures beyond this many pixels are not decoded for the preview.
constexpr qint64 kMaxPicturePixels = 100'000'000;
// How long, in milliseconds, a folder scan works before it lets waiting events run.
constexpr qint64 kEventsEveryMs = 50;

QString Dotted(const QString& text)
{
    return Translate(text) + QStringLiteral("...");
}

// CR LF and lone CR become LF, in one pass (a text of many megabytes has
// hundreds of thousands of line ends).
QString WithoutCarriageReturns(const QString& text)
{
    // Without a carriage return the text itself comes back, shared and not copied.
    if (!text.contains(QLatin1Char('\r'))) return text;
    // The result is never longer than the input, as each line end becomes one character, so one
    // buffer of the input's size is enough and is shortened at the end. "a\r\nb\rc" has 6
    // characters and gives the 5 of "a\nb\nc".
    QString out(text.size(), Qt::Uninitialized);
    const QChar* in = text.constData();
    QChar* to = out.data();
    const qsizetype n = text.size();
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == QLatin1Char('\r')) {
            to[w++] = QLatin1Char('\n');
            if (i + 1 < n && in[i + 1] == QLatin1Char('\n')) ++i;
        } else {
            to[w++] = in[i];
        }
    }
    out.truncate(w);
    return out;
}

// The values are indexes into stack_, so they must follow the order of the addWidget calls in the
// constructor, from EmptyPage at 0 to AddressPageIndex at 7. A new page needs its place in both.
enum Page
{
    EmptyPage,
    TextPage,
    PicturePage,
    TreePage,
    WebPage,
    OfficePage,
    RichTextPage,
    AddressPageIndex
};

} // namespace

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewPanel"));
    setAccessibleName(QStringLiteral("Preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    saveChanges_ = new QPushButton(Translate(QStringLiteral("Save changes")), this);
    saveChanges_->setObjectName(QStringLiteral("btnSaveChanges"));
    saveChanges_->hide();
    connect(saveChanges_, &QPushButton::clicked, this, &PreviewPane::saveChangesClicked);
    layout->addWidget(saveChanges_);

    versionsBox_ = new QGroupBox(this);
    versionsBox_->setObjectName(QStringLiteral("gbVersions"));
    auto* versionsLayout = new QVBoxLayout(versionsBox_);
    versionList_ = new QListWidget(versionsBox_);
    versionList_->setObjectName(QStringLiteral("lvVersions"));
    versionList_->setAccessibleName(Translate(QStringLiteral("Versions for")));
    versionList_->setMaximumHeight(110);
    versionsLayout->addWidget(versionList_);
    versionsBox_->hide();
    layout->addWidget(versionsBox_);
    // listVersions sets UserRole on the row of the current file alone. For the other rows data()
    // is invalid and toBool() gives false, which selects the versions folder. A file that has gone
    // since it was listed is passed over.
    connect(versionList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const bool current = item->data(Qt::UserRole).toBool();
        const QString path =
            ChildPath(current ? context_.folders.workingFolder : context_.folders.versionsFolder,
                      item->text());
        if (!path.isEmpty() && QFileInfo::exists(path)) PreviewFile(path);
    });

    stack_ = new QStackedWidget(this);
    empty_ = new QWidget(stack_);
    text_ = new QPlainTextEdit(stack_);
    text_->setObjectName(QStringLiteral("reClipboardItem"));
    text_->setAccessibleName(Translate(QStringLiteral("Item content")));
    text_->setReadOnly(true);
    pictureArea_ = new QScrollArea(stack_);
    picture_ = new FittedPicture(pictureArea_);
    picture_->setObjectName(QStringLiteral("imgClipboardItem"));
    picture_->setAccessibleName(Translate(QStringLiteral("Picture")));
    picture_->setAlignment(Qt::AlignCenter);
    pictureArea_->setWidget(picture_);
    pictureArea_->setWidgetResizable(true);
    tree_ = new QTreeWidget(stack_);
    tree_->setObjectName(QStringLiteral("tvFolder"));
    tree_->setAccessibleName(Translate(QStringLiteral("Folder content")));
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    stack_->addWidget(empty_);
    stack_->addWidget(text_);
    stack_->addWidget(pictureArea_);
    stack_->addWidget(tree_);
    // The browser and the document view are made when first needed; until
    // then empty pages hold their places.
    stack_->addWidget(new QWidget(stack_));
    stack_->addWidget(new QWidget(stack_));
    richText_ = new QTextBrowser(stack_);
    richText_->setObjectName(QStringLiteral("reRichItem"));
    richText_->setAccessibleName(Translate(QStringLiteral("Item content")));
    // A click on a link would otherwise make the browser replace the item with the link's target.
    richText_->setOpenLinks(false);
    richText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    richText_->setLineWrapMode(QTextEdit::NoWrap);
    stack_->addWidget(richText_);
    address_ = new AddressPage(stack_);
    // Of the showWeb calls in this class, this one alone allows the network; the others pass pages
    // written or stored locally. The notice opened here is closed by the loadFinished hook.
    connect(address_, &AddressPage::loadRequested, this, [this] {
        notice(Dotted(QStringLiteral("Loading site")));
        showWeb(address_->url(), true);
    });
    stack_->addWidget(address_);
    layout->addWidget(stack_, 1);
}

// Deletes the views and not office_ and web_ themselves, since each engine goes with its widget.
// Left to the QWidget base, they would be destroyed after this class's own members.
PreviewPane::~PreviewPane()
{
    // The engines call back into this pane: they go while it is whole.
    if (office_) delete office_->widget();
    if (web_) delete web_->widget();
}

void PreviewPane::setTextFontSize(int points)
{
    for (QWidget* view : {static_cast<QWidget*>(text_), static_cast<QWidget*>(richText_)}) {
        QFont font = view->font();
        font.setPointSize(points);
        view->setFont(font);
    }
}

int PreviewPane::textFontSize() const
{
    return text_->font().pointSize();
}

void PreviewPane::replacePage(int index, QWidget* page)
{
    // The new page goes in before the placeholder and pushes it and the later pages up by one;
    // taking the placeholder out brings them back. For index 4 the placeholder moves to 5 and the
    // office page from 5 to 6 and back, so the Page values stay right. removeWidget does not
    // delete, hence the delete.
    QWidget* placeholder = stack_->widget(index);
    stack_->insertWidget(index, page);
    stack_->removeWidget(placeholder);
    delete placeholder;
}

// `kind` only names the engine in the log. The reason for a failure is also left in engineError_,
// and a later success does not clear it.
const PreviewEngines* PreviewPane::loadEngines(const char* kind)
{
    QString error;
    const PreviewEngines* engines = engineLoader(&error);
    if (!engines) {
        qWarning("No %s preview: %s", kind, qUtf8Printable(error));
        engineError_ = error;
    }
    return engines;
}

// Returns nullptr when the engines cannot be loaded. web_ then stays unset, so the next page asks
// the loader again. Once made, the engine is kept for the life of the pane, and ResetPreview only
// blanks it.
PageEngine* PreviewPane::ensureWeb()
{
    if (!web_) {
        // The browser engine takes a moment to start: only made when needed.
        const PreviewEngines* engines = loadEngines("page");
        if (!engines) return nullptr;
        PageEngine::Hooks hooks;
        hooks.loadFinished = [this](bool ok) {
            endNotice();
            Q_EMIT webLoaded(ok);
        };
        hooks.downloadRefused = [this](const QString&) {
            showText(Translate(QStringLiteral("This is a link to a file, cannot preview")), false);
        };
        web_ = engines->makePage(stack_, std::move(hooks));
        web_->widget()->setObjectName(QStringLiteral("WebBrowser1"));
        replacePage(WebPage, web_->widget());
    }
    return web_;
}

DocumentEngine* PreviewPane::ensureOffice()
{
    if (!office_) {
        const PreviewEngines* engines = loadEngines("document");
        if (!engines) return nullptr;
        DocumentEngine::Hooks hooks;
        // The stack turns to the document only now. Until then the text page stays up with the
        // loading message from showOffice.
        hooks.shown = [this] {
            endNotice();
            stack_->setCurrentIndex(OfficePage);
        };
        hooks.failed = [this] {
            endNotice();
            cannotPreview();
        };
        office_ = engines->makeDocument(stack_, std::move(hooks));
        replacePage(OfficePage, office_->widget());
    }
    return office_;
}

void PreviewPane::notice(const QString& text)
{
    noticeOpen_ = true;
    if (showNotice) showNotice(text);
}

// May be called from any ending, whether or not a notice is open: the flag lets closeNotice run
// once for an open notice. Notices do not nest, so a second notice() before this is closed by the
// same single call.
void PreviewPane::endNotice()
{
    if (!noticeOpen_) return;
    noticeOpen_ = false;
    if (closeNotice) closeNotice();
}

PreviewPane::Shown PreviewPane::shown() const
{
    switch (stack_->currentIndex()) {
    case TextPage:
    case RichTextPage:
        return Shown::Text;
    case PicturePage:
        return Shown::Picture;
    case TreePage:
        return Shown::Tree;
    case WebPage:
        return Shown::Web;
    case OfficePage:
        return Shown::Office;
    case AddressPageIndex:
        return Shown::Address;
    default:
        return Shown::Nothing;
    }
}

// Any page but rich text falls back to the plain view, which ResetPreview does not clear. Check
// shown() before taking the result for what is on screen.
QString PreviewPane::text() const
{
    return stack_->currentIndex() == RichTextPage ? richText_->toPlainText() : text_->toPlainText();
}

QString PreviewPane::richHtml() const
{
    return stack_->currentIndex() == RichTextPage ? richText_->toHtml() : QString();
}

bool PreviewPane::versionsVisible() const
{
    // isHidden and not isVisible, which would also be false while the pane itself is not on
    // screen.
    return !versionsBox_->isHidden();
}

void PreviewPane::ResetPreview()
{
    // Raised before anything is cleared. A folder scan further up the call stack may hold nodes
    // that tree_->clear() deletes below, and it learns from this number alone that it must not
    // touch them. Queued text slices stop on it too.
    ++generation_;
    endEditing();
    picture_->clear();
    if (office_) office_->clear();
    // Needed here because office_->clear() drops a running conversion without calling its hooks,
    // so nothing else would close the notice of that conversion.
    endNotice();
    if (web_) web_->blank();
    tree_->clear();
    richText_->clear();
    stack_->setCurrentIndex(EmptyPage);
}

PreviewActions PreviewPane::showItem(const ItemRow& row, const PreviewContext& context)
{
    ++builds_;
    ResetPreview();
    context_ = context;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // contentRoot_ points at this item's content for the length of this call only; the guard puts
    // the working folder back on every way out.
    const auto forgetRoot = qScopeGuard([this] { contentRoot_ = context_.folders.workingFolder; });

    const QString& caption = row.Caption;
    const bool plainName = IsPlainFileName(caption);
    contentRoot_ = prepareContentRoot(row);

    // A caption that is not a plain file name never becomes a path. `stored` is then empty, and
    // the item is judged by its caption and content type.
    const QString stored = plainName ? ChildPath(contentRoot_, caption) : QString();
    const QFileInfo storedInfo(stored);
    // What is on disk comes first, so a stored file is shown as a file even if its name would pass
    // a later test. A link to a folder is neither walked here nor a file for the next test, and
    // falls through to the caption.
    if (!stored.isEmpty() && storedInfo.isDir() && !storedInfo.isSymLink()) {
        showFolderTree(caption, stored);
    } else if (!stored.isEmpty() && storedInfo.isFile()) {
        PreviewFile(stored);
        listVersions(row, stored);
    } else if (IsUrl(caption.toLower())) {
        // Only the user's own "Load page" fetches it.
        showAddress(caption);
    } else if (row.ContentType == IconList::Html) {
        showHtmlItem(row);
    } else if (row.ContentType == IconList::Text || row.ContentType == IconList::RichText ||
               IsEmailAddress(caption)) {
        // An e-mail address shows as its text until the composer exists.
        ShowTextContent(row);
    }

    return ActionsFor(row, context_.actionsAllowed);
}

PreviewActions ActionsFor(const ItemRow& row, bool actionsAllowed)
{
    // Worked out from the row and the flag alone, not from the page that was reached: an item that
    // could not be previewed gets the same actions as one that could.
    PreviewActions actions;
    actions.deleteSelected = actions.copyToClipboard = actions.saveItemAs = true;
    actions.detachPreview = !IsEmailAddress(row.Caption.toString());
    actions.openEdit = actionsAllowed && row.ContentType != IconList::Html;
    return actions;
}

void PreviewPane::showText(const QString& text, bool)
{
    // Long lines are cut before the view sees the text, so text() gives the cut form with its
    // notes. Until the queued slices have run it gives only the beginning.
    setTextProgressively(WithLongLinesCut(text, kLongestShownLine));
    stack_->setCurrentIndex(TextPage);
}

void PreviewPane::ShowTextContent(const ItemRow& row)
{
    if (row.ContentType == IconList::RichText) {
        richText_->setHtml(RtfToHtml(row.TheContent.toUtf8()));
        stack_->setCurrentIndex(RichTextPage);
        return;
    }
    // Only what is shown of a stored text is converted.
    setTextProgressively(WithLongLinesCut(row.TheContent, kLongestShownLine));
    // A text that is the path of a folder shows that folder.
    const QFileInfo named(row.Caption);
    // isAbsolute keeps a caption such as "docs" from being looked up in the program's current
    // directory.
    if (named.isAbsolute() && named.isDir() && !named.isSymLink()) {
        showFolderTree(row.Caption, row.Caption);
        if (shown() == Shown::Tree) return;
    }
    stack_->setCurrentIndex(TextPage);
}

// The engine takes a URL, so the document is first written to a file. If the first name cannot be
// written a second is tried, and if that fails too the stored block is shown as plain text.
void PreviewPane::showHtmlItem(const ItemRow& row)
{
    const QString document = HtmlItemDocument(row.TheContent);
    // The file name is appended without a separator, so settingsFolder must end with one.
    const QString settings = context_.folders.settingsFolder;
    QString page = settings + QStringLiteral("hItem.html");
    if (!WriteFileAtomically(page, document.toUtf8())) {
        page = settings + QStringLiteral("hItem1.html");
        if (!WriteFileAtomically(page, document.toUtf8())) {
            ShowTextContent(row);
            return;
        }
    }
    showWeb(QUrl::fromLocalFile(page), false);
}

void PreviewPane::showWeb(const QUrl& url, bool allowNetwork)
{
    PageEngine* web = ensureWeb();
    if (!web) {
        cannotPreview();
        return;
    }
    web->navigate(url, allowNetwork);
    stack_->setCurrentIndex(WebPage);
}

void PreviewPane::showAddress(const QString& address)
{
    // fromUserInput supplies a missing scheme, so a caption without one can still be loaded while
    // the field shows the caption unchanged.
    address_->showAddress(address, QUrl::fromUserInput(address));
    stack_->setCurrentIndex(AddressPageIndex);
}

void PreviewPane::showFolderTree(const QString& caption, const QString& folder)
{
    // Taken before the scan, which lets events run. If one of them starts another preview, the
    // number differs afterwards and neither `root` nor the notice belongs to this call any more.
    const int generation = generation_;
    auto* root = new QTreeWidgetItem(tree_, {caption});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    notice(Dotted(QStringLiteral("Scanning folder")));
    scannedEntries_ = 0;
    const bool complete = ScanFolderIntoTree(root, folder, 0, generation);
    // A newer preview took over while events ran: it owns the pane now.
    if (generation != generation_) return;
    endNotice();
    // A takeover has returned above, so an incomplete scan here means that the depth or entry
    // bound was met, and the extra row tells the user so.
    if (!complete) new QTreeWidgetItem(root, {QStringLiteral("...")});
    tree_->expandAll();
    tree_->scrollToItem(root);
    stack_->setCurrentIndex(TreePage);
}

// Adds the subfolders of `folder`, each with its content, and then its files below `node`. False
// means stop everything: each level returns it at once, so the first bound met or a newer preview
// ends the whole scan. After a takeover the nodes may already be deleted, so nothing may touch
// them on the way out.
bool PreviewPane::ScanFolderIntoTree(QTreeWidgetItem* node, const QString& folder, int depth,
                                     int generation)
{
    if (depth > kMaxTreeDepth) return false;
    // Static, so the interval runs on across all levels of the recursion; a clock for each folder
    // would start anew in every small one and might never reach it.
    static QElapsedTimer sinceEvents;
    if (!sinceEvents.isValid()) sinceEvents.start();
    const auto letEventsRun = [&] {
        if (sinceEvents.elapsed() < kEventsEveryMs) return true;
        // Keys and clicks wait until the scan is over, while painting and timers go on.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sinceEvents.restart();
        return generation == generation_;
    };
    const QDir dir(folder);
    // Links are not followed: a link to a parent would never end.
    const QFileInfoList subfolders = dir.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& sub : subfolders) {
        if (!letEventsRun()) return false;
        // One count for the whole tree, set to 0 by showFolderTree: entry 20000 is still added,
        // and the next one ends the scan.
        if (++scannedEntries_ > kMaxTreeEntries) return false;
        auto* child = new QTreeWidgetItem(node, {sub.fileName()});
        child->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        if (!ScanFolderIntoTree(child, sub.absoluteFilePath(), depth + 1, generation)) return false;
    }
    // System adds broken links, sockets and the like. They appear by name only, and nothing is
    // opened.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        if (!letEventsRun()) return false;
        if (++scannedEntries_ > kMaxTreeEntries) return false;
        new QTreeWidgetItem(node, {file.fileName()});
    }
    return true;
}

void PreviewPane::listVersions(const ItemRow& row, const QString& storedFile)
{
    versionList_->clear();
    versionsBox_->setTitle(Translate(QStringLiteral("Versions for")) + QStringLiteral(": ") +
                           row.Caption);
    Q_UNUSED(storedFile);
    auto* current = new QListWidgetItem(row.Caption, versionList_);
    current->setData(Qt::UserRole, true);
    current->setToolTip(Translate(QStringLiteral("current")));
    // Versions are told by the end of their name. For the caption "a.txt", "1;a.txt" is listed,
    // while "1;ba.txt" is not, and neither is ";a.txt", which has nothing before the semicolon.
    const QString suffix = QLatin1Char(';') + row.Caption;
    const QStringList entries =
        QDir(context_.folders.versionsFolder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& entry : entries) {
        if (entry.size() > suffix.size() && entry.endsWith(suffix))
            new QListWidgetItem(entry, versionList_);
    }
    // The current file is always in the list, so more than one row means that there is an older
    // version to offer.
    versionsBox_->setVisible(versionList_->count() > 1);
}

// Goes by extension first and by content only for what is left, so the order of the tests matters.
// Each branch ends by showing a page or through cannotPreview.
void PreviewPane::PreviewFile(const QString& path)
{
    const QString extension = ExtensionOf(path);
    if (extension == QLatin1String(".xml") || extension == QLatin1String(".htm") ||
        extension == QLatin1String(".html")) {
        showWeb(QUrl::fromLocalFile(path), false);
        return;
    }
    if (IsMediaFile(extension)) {
        const QString page = context_.folders.settingsFolder + QStringLiteral("playable.html");
        if (WriteFileAtomically(page, MediaPage(path).toUtf8()))
            showWeb(QUrl::fromLocalFile(page), false);
        else
            cannotPreview();
        return;
    }
    if (IsImageFile(extension)) {
        QImageReader reader(path);
        // Read from the header without decoding; a format that cannot tell its size this way is
        // refused below. The product is taken in 64 bits, since 50000 by 50000 gives
        // 2,500,000,000, more than an int holds.
        const QSize size = reader.size();
        // A header that promises an absurd picture is not decoded.
        if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels) {
            cannotPreview();
            return;
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            cannotPreview();
            return;
        }
        picture_->setPixmap(QPixmap::fromImage(image));
        stack_->setCurrentIndex(PicturePage);
        return;
    }
    // Must come before the ZIP probe: .docx, .xlsx and .pptx files are ZIP archives and would
    // otherwise be shown as a list of their parts.
    if (IsOfficeDocument(extension)) {
        showOffice(path);
        return;
    }
    QFile probe(path);
    // The content decides, so a ZIP under any extension not handled above is listed. An archive
    // without entries begins PK 05 06 and goes on to the text test, which refuses bytes below 9.
    if (probe.open(QIODevice::ReadOnly) && probe.read(4) == QByteArray("PK\x03\x04", 4)) {
        probe.close();
        showZipListing(path);
        return;
    }
    // Files named .txt or .rtf are shown whatever bytes they hold; any other name has to pass
    // IsTextFile.
    if (extension != QLatin1String(".txt") && extension != QLatin1String(".rtf") &&
        !IsTextFile(path)) {
        cannotPreview();
        return;
    }
    loadTextFile(path);
}

void PreviewPane::showOffice(const QString& path)
{
    // The converter is looked for first, so the engine module is not loaded where no document
    // could be converted.
    DocumentEngine* office = OfficeConverterAvailable() ? ensureOffice() : nullptr;
    if (!office) {
        cannotPreview();
        return;
    }
    notice(Dotted(QStringLiteral("Loading file's content")));
    // Put up before start(), as the outcome comes later through the hooks: shown turns to the
    // document, and failed replaces this text.
    showText(Dotted(QStringLiteral("Loading file's content")), false);
    office->start(path, context_.folders.tempFolder + QStringLiteral("office/"),
                  context_.folders.settingsFolder + QStringLiteral("OfficeProfile"),
                  kOfficeConversionDeadlineMs);
}

void PreviewPane::showZipListing(const QString& path)
{
    bool more = false;
    QStringList names;
    // A file can begin like a ZIP and still be damaged, and ZipListing throws on one it cannot
    // read.
    try {
        names = ZipListing(path, kMaxZipNames, &more);
    } catch (const std::exception&) {
        cannotPreview();
        return;
    }
    QString listing = Translate(QStringLiteral("File Content")) + QStringLiteral(":\n") +
                      names.join(QLatin1Char('\n'));
    if (more) listing += QStringLiteral("\n...");
    showText(listing, false);
}

void PreviewPane::loadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        cannotPreview();
        return;
    }
    notice(Dotted(QStringLiteral("Loading file's content")));
    // At most 8 MiB are read, and atEnd() then tells whether more was left. The cut is made in
    // bytes before any conversion, so the RTF reader may be given a document that stops in the
    // middle.
    const QByteArray bytes = file.read(kMaxTextFileBytes);
    const bool cut = !file.atEnd();
    QString content = ExtensionOf(path) == QLatin1String(".rtf") ? RtfToPlainText(bytes)
                                                                 : QString::fromUtf8(bytes);
    if (cut) content += QStringLiteral("\n...");
    showText(Translate(QStringLiteral("File Content")) + QStringLiteral(":\n") + content, false);
    endNotice();
}

void PreviewPane::setTextProgressively(const QString& text)
{
    // A long text shows its first screen at once; the rest follows in slices
    // between events, so the window never stalls on it.
    // A slice ends with a line where it can, and never between CR and LF.
    // Each slice loses its carriage returns as it is shown.
    const auto cutAtLineEnd = [](const QString& all, qsizetype from, qsizetype length) {
        if (from + length >= all.size()) return all.size() - from;
        // Looks back from the character just past the slice, so an LF there is taken along. With
        // `from` 0 and `length` 5, "abc\ndefgh" gives 4 and "abcd\r\nef" gives 6, which keeps CR
        // and LF together; "abcdefgh" has no LF and gives 5.
        const qsizetype end = all.lastIndexOf(QLatin1Char('\n'), from + length);
        if (end > from) return end + 1 - from;
        return all.at(from + length - 1) == QLatin1Char('\r') ? length + 1 : length;
    };
    const qsizetype first = cutAtLineEnd(text, 0, kFirstPart);
    text_->setPlainText(WithoutCarriageReturns(text.left(first)));
    if (first >= text.size()) return;
    // Each slice queues the next; the chain holds the text and ends with it.
    struct Slices
    {
        QString text;
        int generation;
    };
    auto slices = std::make_shared<Slices>(Slices{text, generation_});
    // A lambda cannot name itself, so it is handed itself as `self`, and each timer holds a copy.
    // Storing it inside the shared Slices instead would make a cycle that is never freed.
    auto appendFrom = [this, slices, cutAtLineEnd](auto& self, qsizetype from) -> void {
        if (slices->generation != generation_ || editing_)
            return; // another preview came, or the text is being edited
        const qsizetype length = cutAtLineEnd(slices->text, from, kSlice);
        // A cursor of its own on the document works although the view is read-only, and leaves the
        // user's cursor and selection alone.
        QTextCursor end(text_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(WithoutCarriageReturns(slices->text.mid(from, length)));
        if (from + length < slices->text.size())
            QTimer::singleShot(0, this, [self, next = from + length] { self(self, next); });
    };
    // `this` is the timer's context, so a slice still queued when the pane is destroyed is
    // dropped.
    QTimer::singleShot(0, this, [appendFrom, first] { appendFrom(appendFrom, first); });
}

// Returns the folder in which the caption is to be looked up. It empties the temporary folder even
// when nothing is unpacked, so files from an earlier preview must not be relied on after this
// call.
QString PreviewPane::prepareContentRoot(const ItemRow& row)
{
    const Folders& folders = context_.folders;
    // The temporary folder holds the unpacked content of this preview only.
    try {
        EmptyFolder(folders.tempFolder, false);
    } catch (const std::exception&) {
        // Leftovers of an earlier preview do not stop this one.
    }
    const QString& caption = row.Caption;
    if (!context_.zipFolder || !IsPlainFileName(caption)) return folders.workingFolder;
    // Both kinds end up at the caption inside the temporary folder. For a folder "Plans",
    // "Plans-Folder.zip" is unpacked into a subfolder "Plans"; for a file "a.txt",
    // "a.txt-File.zip" goes straight into the temporary folder.
    const bool folder = row.ContentType == IconList::Folder;
    const QString archive =
        ChildPath(folders.workingFolder,
                  caption + (folder ? QStringLiteral("-Folder.zip") : QStringLiteral("-File.zip")));
    if (QFileInfo(archive).isFile()) {
        try {
            // A preview never unpacks more than it could reasonably show.
            UnzipAll(archive, folder ? ChildPath(folders.tempFolder, caption) : folders.tempFolder,
                     kMaxPreviewUnpackBytes);
        } catch (const std::exception&) {
            // An unreadable archive previews as if nothing were stored.
        }
    }
    // Returned also where there was no archive or it could not be unpacked. The caller finds out
    // by looking for the caption there, and falls back on the caption itself.
    return folders.tempFolder;
}

// More than a query: it replaces context_ and empties the temporary folder. A returned file that
// was unpacked there lasts only until the next preview or the next call. An empty URL means that
// there is nothing to open.
QUrl PreviewPane::openTarget(const ItemRow& row, const PreviewContext& context)
{
    context_ = context;
    const QString root = prepareContentRoot(row);
    const QString& caption = row.Caption;
    const QString stored = IsPlainFileName(caption) ? ChildPath(root, caption) : QString();
    if (!stored.isEmpty() && QFileInfo::exists(stored)) return QUrl::fromLocalFile(stored);
    if (IsUrl(caption.trimmed().toLower())) return QUrl::fromUserInput(caption.trimmed());
    if (IsEmailAddress(caption.trimmed()))
        return QUrl(QStringLiteral("mailto:") + caption.trimmed());
    return {};
}

// Loads the whole text anew, because the preview may hold cut lines and their notes, which must
// not be saved as content. Returns false, with the view unchanged, when a plain text has a line
// over the bound; rich text is not measured.
bool PreviewPane::beginEditing(const ItemRow& row)
{
    if (row.ContentType == IconList::RichText) {
        richText_->setHtml(RtfToHtml(row.TheContent.toUtf8()));
        // Loading the text is not a change by the user: richTextModified() is to report only what
        // is edited from here on.
        richText_->document()->setModified(false);
        stack_->setCurrentIndex(RichTextPage);
        richText_->setReadOnly(false);
        // setReadOnly sets the interaction flags itself, so these come after it.
        richText_->setTextInteractionFlags(Qt::TextEditorInteraction);
        richText_->setFocus();
        saveChanges_->show();
        editing_ = true;
        return true;
    }
    // Every key pressed lays out its line anew.
    if (LongestLineBytes(row.TheContent.view()) > kLongestEditedLine) return false;
    QString text = WithoutCarriageReturns(row.TheContent);
    // A text naming a folder is edited as its first line only.
    const QFileInfo named(row.Caption);
    // The carriage returns are already gone here, so a first line that ended in CR LF does not
    // keep a stray CR.
    if (named.isAbsolute() && named.isDir()) text = text.section(QLatin1Char('\n'), 0, 0);
    text_->setPlainText(text);
    stack_->setCurrentIndex(TextPage);
    text_->setReadOnly(false);
    text_->setFocus();
    saveChanges_->show();
    // Also stops a text slice still queued from the preview, which would otherwise be appended to
    // the text being edited.
    editing_ = true;
    return true;
}

// Only locks the views again; nothing is saved and the text stays as it was edited. ResetPreview
// calls this for every new item, whether or not editing was on.
void PreviewPane::endEditing()
{
    text_->setReadOnly(true);
    richText_->setReadOnly(true);
    richText_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    saveChanges_->hide();
    editing_ = false;
}

QString PreviewPane::editedText() const
{
    // Line ends come back as LF whatever the stored text had, as beginEditing dropped the carriage
    // returns.
    return text_->toPlainText();
}

// To be read before the next ResetPreview, which clears the rich text view.
QByteArray PreviewPane::editedRtf() const
{
    return RichTextToRtf(*richText_->document());
}

bool PreviewPane::richTextModified() const
{
    return richText_->document()->isModified();
}

void PreviewPane::cannotPreview()
{
    // The message is an ordinary text page, so shown() reports Text after a failure as well.
    showText(Translate(QStringLiteral("Cannot preview this file")), false);
}

} // namespace keepora
