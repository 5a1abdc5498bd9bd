#pragma once

#include "browse/preview/preview_engines.h"
#include "common/folders.h"
#include "repository/item_row.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QPlainTextEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace keepora {

class AddressPage;
class DocumentEngine;
class PageEngine;

// What one preview needs besides the item.
struct PreviewContext
{
    Folders folders;
    bool zipFolder = false;
    // The "Actions" group is live (the grid fills the main area).
    bool actionsAllowed = true;
};

// The item actions a preview decides on.
struct PreviewActions
{
    bool deleteSelected = false;
    bool copyToClipboard = false;
    bool saveItemAs = false;
    bool detachPreview = false;
    bool openEdit = false;
};

// The item actions `row` allows; "Open/Edit" only while the grid fills the
// main area (`actionsAllowed`).
PreviewActions ActionsFor(const ItemRow& row, bool actionsAllowed);

// The content preview of the focused item: text, rich text, an HTML item or a
// web page in a browser, pictures, Office documents, media, ZIP listings,
// folder trees, and the versions of a stored file.
class PreviewPane : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    // How long LibreOffice may take to turn an Office document into the
    // preview; past it the preview says it cannot show the document.
    static constexpr int kOfficeConversionDeadlineMs = 30000;

    // Where the page and document engines come from (by default the module
    // beside the program), and why they could not be had, once they could not.
    std::function<const PreviewEngines*(QString* error)> engineLoader = [](QString* error) {
        return LoadPreviewEngines(error);
    };
    QString engineError() const { return engineError_; }

    // Progress notices ("Scanning folder...", ...) and their end; the main
    // window shows them as its alerts when the user wants them.
    std::function<void(const QString& text)> showNotice;
    std::function<void()> closeNotice;

    // Empties and hides every control.
    void ResetPreview();
    // The font size of the text preview, in points ("ClippedTextSize").
    void setTextFontSize(int points);
    int textFontSize() const;
    // Shows `row` (the preview routine from its reset on). Returns the
    // actions the item allows.
    PreviewActions showItem(const ItemRow& row, const PreviewContext& context);
    // Shows one stored file by its kind.
    void PreviewFile(const QString& path);

    // "Open/Edit" of an item that is not text: what the desktop should open
    // (the stored file, the address, "mailto:"), found in the item's content
    // root as the preview finds it. Empty when there is nothing to open.
    QUrl openTarget(const ItemRow& row, const PreviewContext& context);
    // "Open/Edit" of a text or rich-text item: the shown text becomes
    // editable and "Save changes" appears. False, and nothing changes, for a
    // text with a line too long to edit here.
    bool beginEditing(const ItemRow& row);
    bool editing() const { return editing_; }
    // Read-only again, "Save changes" hidden.
    void endEditing();
    QString editedText() const;
    // The edited formatted text as RTF, and whether it was changed at all
    // (both for rich-text items).
    QByteArray editedRtf() const;
    bool richTextModified() const;

    // What is on show, for tests and for copying back.
    // Address: a web address with its "Load page" button, the page not loaded.
    enum class Shown
    {
        Nothing,
        Text,
        Picture,
        Tree,
        Web,
        Office,
        Address
    };
    Shown shown() const;
    QString text() const;
    // The shown formatted text as HTML; empty when plain text is shown.
    QString richHtml() const;
    QTreeWidget* tree() const { return tree_; }
    QListWidget* versions() const { return versionList_; }
    bool versionsVisible() const;
    // The browser engine's page, once a page was shown.
    PageEngine* web() const { return web_; }
    AddressPage* addressPage() const { return address_; }
    // How many previews were built since the pane was made.
    int builds() const { return builds_; }

Q_SIGNALS:
    // The browser finished loading what it was asked to show.
    void webLoaded(bool ok);
    // "Save changes" was clicked.
    void saveChangesClicked();

private:
    void showText(const QString& text, bool rich);
    void setTextProgressively(const QString& text);
    void ShowTextContent(const ItemRow& row);
    void showHtmlItem(const ItemRow& row);
    void showFolderTree(const QString& caption, const QString& folder);
    bool ScanFolderIntoTree(QTreeWidgetItem* node, const QString& folder, int depth,
                            int generation);
    void listVersions(const ItemRow& row, const QString& storedFile);
    void showWeb(const QUrl& url, bool allowNetwork);
    void showAddress(const QString& address);
    void showOffice(const QString& path);
    void showZipListing(const QString& path);
    void loadTextFile(const QString& path);
    void cannotPreview();
    // Steps 5 and 6 of a preview: empties the temporary folder and, with
    // packed content, unpacks the item there. Returns the content root.
    QString prepareContentRoot(const ItemRow& row);
    void replacePage(int index, QWidget* page);
    // The engines through engineLoader; nullptr, the reason kept and told on
    // the error output, when the module cannot be loaded.
    const PreviewEngines* loadEngines(const char* kind);
    // Both nullptr when the module of the engines cannot be loaded.
    PageEngine* ensureWeb();
    DocumentEngine* ensureOffice();
    void notice(const QString& text);
    void endNotice();

    QString engineError_;
    QStackedWidget* stack_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    // Formatted text (rich-text items), with both scroll bars.
    QTextBrowser* richText_ = nullptr;
    QScrollArea* pictureArea_ = nullptr;
    QLabel* picture_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QWidget* empty_ = nullptr;
    AddressPage* address_ = nullptr;
    PageEngine* web_ = nullptr;
    DocumentEngine* office_ = nullptr;
    QGroupBox* versionsBox_ = nullptr;
    QListWidget* versionList_ = nullptr;
    QPushButton* saveChanges_ = nullptr;
    PreviewContext context_;
    QString contentRoot_;
    // Counts resets: a long step that let events run gives up when a newer
    // preview (or a reset) came in meanwhile.
    int generation_ = 0;
    int builds_ = 0;
    bool editing_ = false;
    int scannedEntries_ = 0;
    bool noticeOpen_ = false;
};

} // namespace keepora
