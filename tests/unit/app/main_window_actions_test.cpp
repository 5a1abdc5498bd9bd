// Item actions through the main window: copying items back to the clipboard
// in the forms of their kinds, and deleting the selection.
#include "actions/html_clipboard_writer.h"
#include "actions/marking.h"
#include "browse/model/item_model.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/card_view.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "capture/capture_controller.h"
#include "common/rtf_reader.h"
#include "quick/quick_access_controller.h"
#include "repository/container_file.h"
#include "repository/content_files.h"
#include "settings/value_codecs.h"
#include "tests/unit/app/main_window_fixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QUrl>

namespace keepora::test {
namespace {

// The header has a fixed length because its numbers are padded to eight digits: the five lines
// take 13 + 20 + 18 + 24 + 22 = 97 bytes with their line breaks. Both start offsets can therefore
// be the constant 97.
TEST(HtmlClipboardBlock, HeaderIs97BytesAndOffsetsCountUtf8Bytes)
{
    struct Case
    {
        QByteArray html;
        int length;
    };
    const QByteArray umlauts =
        QStringLiteral("<p>Gr\u00fc\u00dfe \u2013 \u00e9t\u00e9</p>").toUtf8();
    // The end offset covers the header, the html and the closing line break. For "<b>bold</b>"
    // that is 97 + 11 + 2 = 110, written as 00000110; for the umlauts it is 97 + 24 + 2 = 123.
    for (const Case& c :
         {Case{"<b>bold</b>", 97 + 11 + 2}, Case{umlauts, 97 + int(umlauts.size()) + 2}}) {
        const QByteArray block = BuildHtmlClipboardBlock(c.html);
        const QByteArray end = QByteArray::number(c.length).rightJustified(8, '0');
        const QByteArray expected = "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:" + end +
                                    "\r\nStartFragment:00000097\r\nEndFragment:" + end + "\r\n" +
                                    c.html + "\r\n";
        EXPECT_EQ(block, expected);
        EXPECT_EQ(block.size(), c.length);
        // Cutting at the stated start offset must give the html back, which ties the number in the
        // header to the real position.
        EXPECT_EQ(block.mid(97, c.html.size()), c.html);
    }
    // 18 characters, 24 bytes: the offsets count bytes.
    EXPECT_EQ(umlauts.size(), 24);
}

TEST(GroupNames, LineBreaksControlsAndSeparatorsNeverReachTheList)
{
    // The line break and the tab each become one space, and the blanks at both ends go. A name
    // that kept its line break could pass for a section or a key in the settings file.
    EXPECT_EQ(CleanGroupName(QStringLiteral("  Work\r\n[General]\tKey=1 ")),
              QStringLiteral("Work [General] Key=1"));
    // The names are kept as a comma-separated list, so a comma inside one would split it in two
    // when read back.
    EXPECT_EQ(CleanGroupName(QStringLiteral("a,b")), QStringLiteral("a b"));
    EXPECT_EQ(CleanGroupName(QStringLiteral("\x01\x02")), QString());
    // A name is cut to 50 characters; the group editor of the table keeps to the same limit.
    EXPECT_EQ(CleanGroupName(QString(80, u'x')).size(), 50);
    // "work" differs from the listed "Work" only in case, so the list stays as it is, with the
    // first spelling.
    EXPECT_EQ(WithGroupName({QStringLiteral("Work")}, QStringLiteral("work")),
              QStringList{QStringLiteral("Work")});
}

// Drives the running main window as a user would. Items go straight into the session's table
// through add() and their files into the working folder through storeFile(); the tests then call
// window handlers or send clicks and keys, and read the result from the fake clipboard, the
// prompts, the table or the saved container. start() must come first, since the other helpers use
// the window or the folder it sets.
class ActionsTest : public MainWindowTest
{
protected:
    static void settle()
    {
        // Handling one event can post others, so several passes are made. This does not wait: a
        // timer that is not yet due stays pending.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void start()
    {
        window = create();
        ASSERT_EQ(created, TfrmMain::CreateResult::Running);
        // Several tests click at the positions of cells, which needs a shown window with a size
        // that gives the views room.
        window->window().resize(1200, 700);
        window->window().show();
        settle();
        // Known once the program has opened its session. Names are appended to it directly, so it
        // has to end with a separator.
        working = window->session().folders().workingFolder;
    }

    qint32 add(int type, const QString& caption, const QString& content = QString(),
               bool isProtected = false)
    {
        ItemRow row;
        row.ContentType = type;
        row.Caption = caption;
        row.TheContent = content;
        row.Protected = isProtected;
        // Each item is one second newer than the one added before it, and still in the past: the
        // first was last used 999 seconds ago, the second 998. The order by use is therefore
        // definite, without two equal times.
        row.LastUsed = clock.now().addSecs(++seconds_ - 1000);
        return window->session().items().append(row);
    }

    QString storeFile(const QString& name, const QByteArray& bytes)
    {
        // The file is closed as the function returns, so its bytes are on disk before the caller
        // goes on.
        QFile file(working + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Focuses the item in the active view and copies it back.
    void copy(qint32 id)
    {
        ASSERT_TRUE(window->browse().browser()->locate(id));
        settle();
        // Emptied just before the action: whatever is there afterwards was written by this copy,
        // and an empty value means that it wrote nothing.
        clipboard.written.reset();
        window->window().dxNavBar1CopyClipboardClick(false);
    }

    // The id must still be in the table, because the lookup is dereferenced unchecked. Tests that
    // delete items ask findById() and compare with nullptr.
    const ItemRow& row(qint32 id) const { return *window->session().items().findById(id); }

    // Selects exactly these items in the table view.
    void selectInTable(const QList<qint32>& ids)
    {
        // Groups are opened first so that the rows inside them can be selected. The view sorts and
        // groups, so a row of the item table has to be translated into an index of the view. The
        // old selection is cleared once and each match added to it; an id that is not in the table
        // adds nothing, which is why a test may check selectedIds() first.
        ItemTableView* table = window->browse().browser()->tableView();
        table->expandAll();
        table->selectionModel()->clearSelection();
        const auto& rows = window->session().items().rows();
        for (const qint32 id : ids)
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (rows[r].ID == id)
                    table->selectionModel()->select(table->viewIndexOfSourceRow(int(r)),
                                                    QItemSelectionModel::Select |
                                                        QItemSelectionModel::Rows);
    }

    std::unique_ptr<Program> window;
    QString working;
    int seconds_ = 0;
};

TEST_F(ActionsTest, TextKindsGoBackAsTextAndCountOneUse)
{
    start();
    QTemporaryDir folder;
    // One stored item and the text expected on the clipboard; ownText is the value the capture's
    // copyFromWithin flag must have afterwards.
    struct Case
    {
        int type;
        QString caption;
        QString content;
        QString expected;
        // The item's own text goes back, no new text for the capture cycle.
        bool ownText = true;
    };
    // Only the last line end is dropped: "two\r\nlines\r\n" goes back as "two\r\nlines", with the
    // inner break kept. Every case also checks that the stored content still has its own ending.
    const QList<Case> cases = {
        {0, QStringLiteral("first line"), QStringLiteral("first line\r\nsecond line"),
         QStringLiteral("first line\r\nsecond line")},
        // The line end the capture gave the last line stays behind.
        {0, QStringLiteral("ls -l"), QStringLiteral("ls -l\r\n"), QStringLiteral("ls -l")},
        {0, QStringLiteral("two"), QStringLiteral("two\r\nlines\r\n"),
         QStringLiteral("two\r\nlines")},
        // An address copies the address, whatever the preview shows.
        {4, QStringLiteral("https://example.org/page"), QStringLiteral("https://example.org/page"),
         QStringLiteral("https://example.org/page")},
        // A text whose caption is an existing folder copies the path.
        {0, folder.path(), folder.path() + QStringLiteral("\r\nand more text"), folder.path(),
         false},
    };
    for (const Case& c : cases) {
        const qint32 id = add(c.type, c.caption, c.content);
        settle();
        // Read after the item has settled in the views, so that the comparison below measures the
        // copy alone.
        const qint64 usesBefore = row(id).TimesUsed;
        copy(id);
        ASSERT_TRUE(clipboard.written) << c.caption.toStdString();
        EXPECT_EQ(clipboard.written->text(), c.expected);
        EXPECT_EQ(window->capture().copyFromWithin(), c.ownText);
        EXPECT_EQ(row(id).TimesUsed, usesBefore + 1);
        EXPECT_EQ(row(id).TheContent, c.content) << "the stored content is not changed";
        ASSERT_EQ(window->window().lvSelected->count(), 1);
        EXPECT_EQ(window->window().lvSelected->item(0)->text(), c.caption);
    }
}

TEST_F(ActionsTest, HtmlAndRichTextGoBackInTwoFormatsWithoutANewRow)
{
    start();
    const QString html = QStringLiteral("<b>Gr\u00fc\u00dfe</b> aus K\u00f6ln");
    // Stored the way another program would have put it there: a whole page with the fragment
    // between its markers.
    const QString block = QString::fromUtf8(BuildHtmlClipboardBlock(
        ("<html><body>\r\n<!--StartFragment-->" + html + "<!--EndFragment-->\r\n</body></html>")
            .toUtf8()));
    const qint32 htmlId = add(5, QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln"), block);
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier "
                           "New;}}\\f0 plain {\\b bold} "
                           "{\\f1 end}\\par}";
    const qint32 rtfId = add(6, QStringLiteral("plain bold end"), QString::fromLatin1(rtf));
    settle();

    copy(htmlId);
    ASSERT_TRUE(clipboard.written);
    const QByteArray written = clipboard.written->data(QString::fromLatin1(kHtmlBlockMimeType));
    // The block is built anew around the fragment alone. The page around it and the markers are
    // gone, so the offsets differ from those of the stored block.
    EXPECT_EQ(written, BuildHtmlClipboardBlock(html.toUtf8()));
    EXPECT_EQ(clipboard.written->text(), QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln"));
    EXPECT_TRUE(window->capture().copyFromWithin());

    // Cleared by hand, so that the flag found set at the end comes from the rich-text copy and not
    // from the HTML copy before it.
    window->capture().copyFromWithin() = false;
    copy(rtfId);
    ASSERT_TRUE(clipboard.written);
    // Written anew: the same text and formatting as the stored document.
    const QByteArray served = clipboard.written->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(served.startsWith("{\\rtf1"));
    // The written document may be laid out differently from the stored one, so both are read back
    // and their texts compared, not their bytes.
    const RtfDocument read = ReadRtf(served);
    EXPECT_EQ(read.text, ReadRtf(rtf).text);
    ASSERT_FALSE(read.runs.empty());
    bool boldWord = false;
    // It is enough that one bold run starts exactly at the word "bold".
    for (const auto& run : read.runs)
        boldWord =
            boldWord || (run.format.bold && read.text.mid(run.start, 4) == QStringLiteral("bold"));
    EXPECT_TRUE(boldWord);
    // In the item's own fonts.
    EXPECT_TRUE(
        served.contains("{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}"))
        << served.constData();
    ASSERT_EQ(read.fonts.size(), 2u);
    int fontOfEnd = -1;
    // Each run that starts at or before "end" overwrites the value, so with the runs in text order
    // the last one left is the run that holds the word. Its font must be number 1, Courier New,
    // and not the Arial of the text before it.
    for (const auto& run : read.runs)
        if (run.start <= read.text.indexOf(QStringLiteral("end"))) fontOfEnd = run.format.font;
    EXPECT_EQ(fontOfEnd, 1);
    EXPECT_EQ(clipboard.written->text().trimmed(), QStringLiteral("plain bold end"));
    EXPECT_TRUE(window->capture().copyFromWithin());
    // Still the two items added above: neither copy came back as a new row.
    EXPECT_EQ(window->session().items().totalCount(), 2);
}

TEST_F(ActionsTest, PicturesFollowGraphicsStoreAndTheQuestion)
{
    start();
    // A tiny picture encoded in memory, so that the exact bytes of the stored file are at hand for
    // the comparison.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString path = storeFile(QStringLiteral("shot.png"), png);
    const qint32 id = add(7, QStringLiteral("shot.png"));
    settle();

    // GraphicsStore chooses the form of a copied picture: 2 gives the file, 1 the picture itself,
    // and 0 asks each time.
    window->session().settings()->setInt(keys::GraphicsStore, 2);
    copy(id);
    ASSERT_TRUE(clipboard.written);
    EXPECT_EQ(clipboard.written->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    // The form in which GNOME's file manager takes files: the word "copy" on the first line, then
    // the encoded address.
    EXPECT_EQ(clipboard.written->data(QStringLiteral("x-special/gnome-copied-files")),
              "copy\n" + QUrl::fromLocalFile(path).toEncoded());

    // As a picture: the stored bytes, under the one type they are.
    window->session().settings()->setInt(keys::GraphicsStore, 1);
    copy(id);
    ASSERT_TRUE(clipboard.written);
    EXPECT_TRUE(clipboard.written->data(QStringLiteral("image/png")) == png);
    EXPECT_EQ(clipboard.written->formats(), QStringList{QStringLiteral("image/png")});
    EXPECT_TRUE(window->capture().copyFromWithin());
    EXPECT_TRUE(prompts.questions.isEmpty());
    // A picture stored in another format: as PNG, and as itself.
    QByteArray jpeg;
    // JPEG loses detail, so the stored bytes are kept to be found again unchanged under
    // image/jpeg. Of the PNG made from them just the size is compared.
    QBuffer jpegBuffer(&jpeg);
    jpegBuffer.open(QIODevice::WriteOnly);
    picture.save(&jpegBuffer, "JPEG");
    storeFile(QStringLiteral("photo.jpg"), jpeg);
    const qint32 photo = add(7, QStringLiteral("photo.jpg"));
    settle();
    copy(photo);
    ASSERT_TRUE(clipboard.written);
    EXPECT_TRUE(clipboard.written->data(QStringLiteral("image/jpeg")) == jpeg);
    EXPECT_EQ(QImage::fromData(clipboard.written->data(QStringLiteral("image/png")), "PNG").size(),
              QSize(8, 6));

    // Asked: Cancel copies nothing and counts no use.
    window->session().settings()->setInt(keys::GraphicsStore, 0);
    // Taken after the earlier copies, which have counted uses of this item already.
    const qint64 uses = row(id).TimesUsed;
    // One answer for each of the two copies that follow: Cancel for the first, No, meaning as a
    // file, for the second.
    prompts.answers = {IPrompts::Answer::Cancel, IPrompts::Answer::No};
    copy(id);
    EXPECT_FALSE(clipboard.written);
    EXPECT_EQ(row(id).TimesUsed, uses);
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0],
              QStringLiteral("Click \"Yes\" to copy as an image, \"No\" to copy as a file or "
                             "\"Cancel\" to cancel the operation"));
    copy(id);
    ASSERT_TRUE(clipboard.written);
    EXPECT_TRUE(clipboard.written->hasUrls());
    EXPECT_EQ(row(id).TimesUsed, uses + 1);
    // From the quick menu or the sidebar the program in front decides, and
    // nothing is asked: the file manager and no program at all take a file.
    windows.fileManagerProcess = QStringLiteral("pcmanfm");
    // GraphicsStore is still 0 here, so an ordinary copy would ask. Each entry names the program
    // in front and whether the picture must arrive as a file: an image editor gets the picture,
    // the file manager named above and an empty name get the file.
    const struct
    {
        const char* foreground;
        bool asFile;
    } quick[] = {{"gimp-2.10", false}, {"pcmanfm", true}, {"", true}};
    for (const auto& c : quick) {
        SCOPED_TRACE(c.foreground);
        prompts.questions.clear();
        windows.foregroundProcess = QLatin1String(c.foreground);
        // Marks the next copy as coming from the quick menu or the sidebar. It has to be set
        // before the copy, which reads it, and goes back to 0 afterwards.
        window->window().CopyToClipboardTag = 1;
        copy(id);
        window->window().CopyToClipboardTag = 0;
        ASSERT_TRUE(clipboard.written);
        EXPECT_EQ(clipboard.written->hasUrls(), c.asFile);
        EXPECT_EQ(clipboard.written->hasFormat(QStringLiteral("image/png")), !c.asFile);
        EXPECT_TRUE(prompts.questions.isEmpty());
    }
}

TEST_F(ActionsTest, PackedFilesGoBackFromTheUnzipFolderAndMissingOnesSaySo)
{
    start();
    window->session().settings()->setBool(keys::ZipFolder, true);
    // A file packed in the working folder, and one item whose content is gone.
    const QString original = storeFile(QStringLiteral("report.txt"), "quarterly numbers\n");
    // Packing deletes the original, as the next line confirms, so the text found on the
    // clipboard's path can come from the archive alone.
    ZipItemFile(original, working);
    ASSERT_FALSE(QFile::exists(original));
    storeFile(QStringLiteral("stale leftover"), "x");
    QDir().mkpath(window->session().folders().unzipFolder());
    // Left in the unzip folder as if from an earlier copy. The copy below must clear it away: the
    // folder is then expected to hold report.txt and nothing else.
    QFile::copy(working + QStringLiteral("stale leftover"),
                window->session().folders().unzipFolder() + QStringLiteral("old.txt"));
    const qint32 packed = add(8, QStringLiteral("report.txt"));
    const qint32 gone = add(8, QStringLiteral("vanished.txt"));
    const qint32 folderGone = add(2, QStringLiteral("Old Folder"));
    // The name is the one the archive of broken.txt would have, so the archive is found, but its
    // content cannot be unpacked.
    storeFile(QStringLiteral("broken.txt-File.zip"), "PK\x03\x04 not an archive any more");
    const qint32 broken = add(8, QStringLiteral("broken.txt"));
    settle();

    copy(packed);
    ASSERT_TRUE(clipboard.written);
    const QString dropped =
        window->session().folders().unzipFolder() + QStringLiteral("report.txt");
    // The address points into the unzip folder, not at the archive in the working folder.
    EXPECT_EQ(clipboard.written->urls(), QList<QUrl>{QUrl::fromLocalFile(dropped)});
    EXPECT_EQ(QDir(window->session().folders().unzipFolder())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.txt")});
    QFile file(dropped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "quarterly numbers\n");

    // Three ways to fail: no file and no archive, a folder item without its content, and an
    // archive that cannot be read. All must end alike.
    for (const qint32 id : {gone, folderGone, broken}) {
        window->window().cxLabel1->clear();
        // Set beforehand, so that the false expected below shows that the failed copy cleared the
        // flag. Without this, a flag that was false all along would pass as well.
        window->capture().copyFromWithin() = true;
        const qint64 uses = row(id).TimesUsed;
        copy(id);
        EXPECT_FALSE(clipboard.written) << "nothing half-made reaches the clipboard";
        EXPECT_FALSE(window->capture().copyFromWithin());
        EXPECT_FALSE(window->window().cxLabel1->text().isEmpty());
        // A copy that fails for want of content still counts as a use, unlike one that was
        // cancelled at the question.
        EXPECT_EQ(row(id).TimesUsed, uses + 1);
    }
}

TEST_F(ActionsTest, DeletionKeepsProtectedItemsAndRemovesStoredFiles)
{
    start();
    // Switches to the table view, on which selectInTable() and the deletion of several rows rely.
    window->browse().ResearchViewClick(true);
    QList<qint32> ids;
    for (int i = 0; i < 5; ++i) {
        storeFile(QStringLiteral("file%1.txt").arg(i), "content");
        // Items 1 and 3 are protected. Each item has a file in the working folder, so that the
        // fate of the file can be checked along with the row.
        ids << add(8, QStringLiteral("file%1.txt").arg(i), QString(), i == 1 || i == 3);
    }
    const qint32 other = add(0, QStringLiteral("not selected"), QStringLiteral("not selected"));
    settle();
    selectInTable(ids);
    // Stops here if the selection is incomplete; otherwise items that were not selected would look
    // like items kept by their protection.
    ASSERT_EQ(window->browse().browser()->selectedIds().size(), 5);

    prompts.answers = {IPrompts::Answer::Yes};
    window->window().dxNavBar1DeleteClick();
    settle();
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(
        prompts.questions[0],
        QStringLiteral("Are you sure?\nProtected items will remain\nGroups cannot be deleted"));
    QList<qint32> left;
    for (const ItemRow& r : window->session().items().rows())
        left << r.ID;
    // The order of the rows in the table is not part of this test, so the ids are sorted before
    // they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (QList<qint32>{ids[1], ids[3], other}));
    // The files must follow their rows: 0, 2 and 4 are gone, those of the protected items 1 and 3
    // remain.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QFile::exists(working + QStringLiteral("file%1.txt").arg(i)), i == 1 || i == 3)
            << i;

    // The container on disk agrees.
    ItemTable saved;
    // Read from disk into a table of its own, so what counts is what was saved: the two protected
    // items and the one not selected.
    LoadItemTable(saved, settingsFolder());
    EXPECT_EQ(saved.totalCount(), 3);
}

TEST_F(ActionsTest, ConfirmDeleteOffAsksNothingAndNoAnswerKeepsAll)
{
    start();
    const qint32 a = add(0, QStringLiteral("a"), QStringLiteral("a"));
    const qint32 b = add(0, QStringLiteral("b"), QStringLiteral("b"));
    settle();
    window->browse().ResearchViewClick(true);

    selectInTable({a});
    // The question is still asked here, and No must leave both items in the table.
    prompts.answers = {IPrompts::Answer::No};
    window->window().dxNavBar1DeleteClick();
    EXPECT_EQ(window->session().items().totalCount(), 2);

    window->session().settings()->setBool(keys::ConfirmDelete, false);
    prompts.questions.clear();
    // Selected anew, so that this step does not depend on what the refused deletion left selected.
    selectInTable({a});
    // Through the keyboard this time: the Delete key on the table must lead to the same deletion
    // as the command in the sidebar.
    QTest::keyClick(window->browse().browser()->tableView(), Qt::Key_Delete);
    settle();
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(window->session().items().findById(a), nullptr);
    EXPECT_NE(window->session().items().findById(b), nullptr);

    // Deleting the last item empties the preview.
    selectInTable({b});
    // The confirmation is still off, so no answer has to be prepared.
    window->window().dxNavBar1DeleteClick();
    settle();
    EXPECT_EQ(window->session().items().totalCount(), 0);
    EXPECT_EQ(window->browse().preview()->shown(), PreviewPane::Shown::Nothing);
}

TEST_F(ActionsTest, AGroupRowSelectedWithItemsDeletesOnlyTheItems)
{
    start();
    window->session().settings()->setBool(keys::ConfirmDelete, false);
    const qint32 a = add(0, QStringLiteral("a"), QStringLiteral("a"));
    const qint32 b = add(0, QStringLiteral("b"), QStringLiteral("b"));
    const qint32 c = add(0, QStringLiteral("c"), QStringLiteral("c"));
    settle();
    window->browse().ResearchViewClick(true);
    ItemTableView* table = window->browse().browser()->tableView();
    // None of the three items is protected, so they all fall into one group, whose row is the
    // first at the top level.
    table->setGroupColumn(ItemModel::ColProtected);
    settle();
    // The items come before the group row, because selectInTable() clears the selection it finds.
    selectInTable({a, b});
    const QModelIndex group = table->model()->index(0, 0);
    ASSERT_TRUE(table->isGroupRow(group));
    table->selectionModel()->select(group, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->window().dxNavBar1DeleteClick();
    settle();
    // The item c belongs to the selected group but was not selected itself. It must survive: a
    // group row does not stand for its members.
    EXPECT_EQ(window->session().items().totalCount(), 1);
    EXPECT_NE(window->session().items().findById(c), nullptr);
}

} // namespace
} // namespace keepora::test

namespace keepora::test {
namespace {

// The questions run an event loop: a session end in the middle closes the
// program, and the action must neither delete nor copy afterwards.
TEST_F(ActionsTest, ASessionEndDuringTheQuestionsDeletesAndCopiesNothing)
{
    start();
    // The bytes are no picture. The copy is expected to stop at the question, before the content
    // matters.
    storeFile(QStringLiteral("pic.png"), "not read");
    const qint32 picture = add(7, QStringLiteral("pic.png"));
    const qint32 text = add(0, QStringLiteral("keep me"), QStringLiteral("keep me"));
    settle();
    window->browse().ResearchViewClick(true);
    // The two signals of a session end in their order: first the question whether the session may
    // end, then the end itself.
    auto endSession = [this] {
        Q_EMIT session.queryEndSession();
        Q_EMIT session.endSession();
    };

    selectInTable({text});
    // Runs while the question is open, so the program has already closed when the Yes arrives. The
    // action has to notice that after the question returns and must not act on the answer.
    prompts.whileShown = endSession;
    prompts.answers = {IPrompts::Answer::Yes};
    window->window().dxNavBar1DeleteClick();
    settle();
    // The saved container is the witness: the text must still be in it although the question was
    // answered with Yes.
    ItemTable saved;
    LoadItemTable(saved, settingsFolder());
    EXPECT_NE(saved.findById(text), nullptr);

    // The same for a copy, asked for after the session has ended. Emptied first, so that any write
    // would show.
    clipboard.written.reset();
    prompts.answers = {IPrompts::Answer::Yes};
    prompts.whileShown = endSession;
    window->browse().browser()->locate(picture);
    window->window().dxNavBar1CopyClipboardClick(false);
    EXPECT_FALSE(clipboard.written);
}

} // namespace
} // namespace keepora::test

namespace keepora::test {
namespace {

QStringList EntryTexts(const QMenu* menu)
{
    // A separator has no text and gives an empty string, so it keeps its place in the lists the
    // tests compare with.
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

TEST_F(ActionsTest, NewGroupJoinsTheSubmenuAndTheSettingAndClearGroupKeepsIt)
{
    start();
    const qint32 a = add(0, QStringLiteral("a"), QStringLiteral("a"));
    const qint32 b = add(0, QStringLiteral("b"), QStringLiteral("b"));
    const qint32 c = add(0, QStringLiteral("c"), QStringLiteral("c"));
    settle();
    window->browse().ResearchViewClick(true);
    selectInTable({a, b});

    // Typed with a line break: the name is cleaned before it is kept anywhere.
    prompts.textAnswers = {QStringLiteral("Tax\r\nreturn, 2026")};
    // The popup handler fills the submenu from the current selection and the known names, so it
    // has to run before the entries are looked up by position.
    window->window().pmGridPopup();
    QAction* newGroup = window->window().SetGroupName1->actions().at(0);
    EXPECT_EQ(newGroup->text(), QStringLiteral("New Group"));
    newGroup->trigger();
    EXPECT_EQ(prompts.questions.value(0), QStringLiteral("Group name:"));
    // From "Tax\r\nreturn, 2026": the line break becomes one space, and so does the comma with the
    // space after it.
    const QString name = QStringLiteral("Tax return 2026");
    EXPECT_EQ(row(a).Group, name);
    EXPECT_EQ(row(b).Group, name);
    EXPECT_EQ(row(c).Group, QString());
    // Read from the saved settings file rather than from the running program. The result is one
    // name, where an uncleaned comma would have given two.
    EXPECT_EQ(SplitCommaList(savedSettings(settingsFolder())
                                 .readString(QStringLiteral("General Settings"),
                                             QStringLiteral("Groups"), {})),
              QStringList{name});

    // Called again, because the entries were built before the new name existed. The empty text in
    // the expected list is the separator between the commands and the names.
    window->window().pmGridPopup();
    EXPECT_EQ(
        EntryTexts(window->window().SetGroupName1),
        (QStringList{QStringLiteral("New Group"), QStringLiteral("Clear Group"), QString(), name}));

    // "Clear Group" empties the items' group; the name stays listed.
    window->window().SetGroupName1->actions().at(1)->trigger();
    EXPECT_EQ(row(a).Group, QString());
    EXPECT_EQ(row(b).Group, QString());
    window->window().pmGridPopup();
    EXPECT_EQ(EntryTexts(window->window().SetGroupName1).last(), name);

    // A listed name assigns it; Cancel in the input box changes nothing.
    selectInTable({c});
    // Uses the entries of the popup just above, whose last one is the name.
    window->window().SetGroupName1->actions().last()->trigger();
    EXPECT_EQ(row(c).Group, name);
    // With no answer prepared the input box counts as cancelled, so the group assigned above has
    // to stay.
    prompts.textAnswers.clear();
    window->window().SetGroupName1->actions().at(0)->trigger();
    EXPECT_EQ(row(c).Group, name);
}

TEST_F(ActionsTest, MarksFromTheMenuAndTheIconCells)
{
    start();
    const qint32 a = add(0, QStringLiteral("a"), QStringLiteral("a"));
    const qint32 b = add(0, QStringLiteral("b"), QStringLiteral("b"));
    settle();
    window->browse().ResearchViewClick(true);
    selectInTable({a, b});
    window->window().pmGridPopup();
    window->window().Protect1->trigger();
    window->window().Favorite1->trigger();
    EXPECT_TRUE(row(a).Protected && row(b).Protected);
    EXPECT_TRUE(row(a).Favorite && row(b).Favorite);
    // The quick menu must learn that the marks have changed, so that it is built anew before it is
    // next used.
    EXPECT_TRUE(window->quick().menuOutdated());
    // From here on the two items differ: a is protected and a favourite, b is neither.
    selectInTable({b});
    window->window().Unprotect1->trigger();
    window->window().Unfavorite1->trigger();
    EXPECT_TRUE(row(a).Protected);
    EXPECT_FALSE(row(b).Protected || row(b).Favorite);

    // The favourite cell flips at once, the protected cell once the click
    // has been handled.
    ItemTableView* table = window->browse().browser()->tableView();
    const QModelIndex first = table->firstItemIndex();
    // The sort order decides whether a or b comes first, so the id and its marks are read from the
    // view. The checks below compare with these starting values instead of fixed ones.
    const qint32 id = window->browse().browser()->model().rowAt(table->sourceRow(first)).ID;
    const bool favorite = row(id).Favorite;
    const bool isProtected = row(id).Protected;
    // The mouse events go to a position in the viewport, so the cell has to be in view before its
    // rectangle is asked for.
    table->scrollTo(first.siblingAtColumn(ItemModel::ColFavorite));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(first.siblingAtColumn(ItemModel::ColFavorite)).center());
    EXPECT_EQ(row(id).Favorite, !favorite);
    table->scrollTo(first.siblingAtColumn(ItemModel::ColProtected));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(first.siblingAtColumn(ItemModel::ColProtected)).center());
    EXPECT_EQ(row(id).Protected, isProtected) << "not yet: the click is still being handled";
    // Runs the events left over from the click, and with them the change of the protected mark
    // that was put off.
    settle();
    EXPECT_EQ(row(id).Protected, !isProtected);

    // The saved container agrees.
    ItemTable saved;
    // Both marks are now the opposite of their starting values, and the file on disk must say so
    // too.
    LoadItemTable(saved, settingsFolder());
    EXPECT_EQ(saved.findById(id)->Protected, !isProtected);
    EXPECT_EQ(saved.findById(id)->Favorite, !favorite);

    // The same cells of a card; a press that leaves the cell flips nothing.
    window->browse().DefaultViewClick(true);
    settle();
    ItemCardView* cards = window->browse().browser()->cardView();
    // The cards have an order of their own, so the row in the item model is translated into an
    // index of this view.
    const QModelIndex card =
        cards->viewIndexOfSourceRow(window->browse().browser()->model().rowOfId(id));
    const QRect cardRect = cards->visualRect(card);
    const QPoint favoriteCell = CardDelegate::markRect(cardRect, ItemModel::ColFavorite).center();
    const QPoint protectedCell = CardDelegate::markRect(cardRect, ItemModel::ColProtected).center();
    // Makes sure that the computed points hit the two marks; otherwise the clicks below would test
    // nothing.
    ASSERT_EQ(cards->markAt(favoriteCell), int(ItemModel::ColFavorite));
    ASSERT_EQ(cards->markAt(protectedCell), int(ItemModel::ColProtected));
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, favoriteCell);
    // The second flip brings the mark back to its starting value. The same holds for the protected
    // mark after the pending events have run.
    EXPECT_EQ(row(id).Favorite, favorite);
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, protectedCell);
    EXPECT_EQ(row(id).Protected, !isProtected) << "not yet: the click is still being handled";
    settle();
    EXPECT_EQ(row(id).Protected, isProtected);
    // Pressed on the favourite mark but released near the lower left corner, still inside the
    // card. Press and release must both be on the mark for it to flip.
    QTest::mousePress(cards->viewport(), Qt::LeftButton, {}, favoriteCell);
    QTest::mouseRelease(cards->viewport(), Qt::LeftButton, {},
                        cardRect.bottomLeft() + QPoint(10, -10));
    EXPECT_EQ(row(id).Favorite, favorite);
}

TEST_F(ActionsTest, TheTableGroupCellOffersTheKnownNames)
{
    start();
    const qint32 id = add(0, QStringLiteral("a"), QStringLiteral("a"));
    window->session().settings()->setList(keys::Groups,
                                          {QStringLiteral("Work"), QStringLiteral("Home")});
    settle();
    window->browse().ResearchViewClick(true);
    ItemTableView* table = window->browse().browser()->tableView();
    const QModelIndex cell = table->firstItemIndex().siblingAtColumn(ItemModel::ColGroup);
    table->setCurrentIndex(cell);
    table->edit(cell);
    // The editor is a child of the viewport while the cell is being edited, and it is found by its
    // object name.
    auto* box = table->viewport()->findChild<QComboBox*>(QStringLiteral("groupEditor"));
    ASSERT_NE(box, nullptr);
    QStringList offered;
    for (int i = 0; i < box->count(); ++i)
        offered << box->itemText(i);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Work"), QStringLiteral("Home")}));
    // Index 1 is "Home". Choosing it is not enough: Return ends the editing and stores the value
    // in the item.
    box->setCurrentIndex(1);
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    EXPECT_EQ(row(id).Group, QStringLiteral("Home"));

    // A typed name holds at most 50 characters and joins the list.
    table->edit(cell);
    // Looked up again, because each edit has an editor of its own and the pointer to the earlier
    // one may no longer be valid.
    box = table->viewport()->findChild<QComboBox*>(QStringLiteral("groupEditor"));
    ASSERT_NE(box, nullptr);
    box->lineEdit()->selectAll();
    // Sixty characters are typed over the old text, and fifty must arrive in the item and in the
    // list of names.
    QTest::keyClicks(box->lineEdit(), QString(60, QLatin1Char('n')));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(row(id).Group, QString(50, QLatin1Char('n')));
    EXPECT_TRUE(
        window->session().settings()->list(keys::Groups).contains(QString(50, QLatin1Char('n'))));
}

TEST_F(ActionsTest, ARightClickOnARowOpensTheItemMenu)
{
    start();
    add(0, QStringLiteral("a"), QStringLiteral("a"));
    settle();
    window->browse().ResearchViewClick(true);
    ItemTableView* table = window->browse().browser()->tableView();
    const QModelIndex first = table->firstItemIndex().siblingAtColumn(ItemModel::ColCaption);
    // The left click makes the row current and selected, so the menu opens for an item and its
    // commands are enabled.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
    settle();
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, table->visualRect(first).center());
    settle();
    // The test goes on while the menu is open, so its state can be read here. It is closed at the
    // end so that it does not outlast the test.
    ASSERT_TRUE(window->window().pmGrid->isVisible());
    EXPECT_EQ(EntryTexts(window->window().pmGrid).first(), QStringLiteral("Copy to clipboard"));
    EXPECT_TRUE(window->window().CopyToClipboard1->isEnabled());
    EXPECT_TRUE(window->window().DeleteSelected1->isEnabled());
    window->window().pmGrid->close();
}

TEST_F(ActionsTest, VersionsListsTheStoredVersionsOfTheOneSelectedFile)
{
    start();
    const QString versions = window->session().folders().versionsFolder;
    QDir().mkpath(versions);
    // A version is named by a number, a semicolon and the file name. "0;xreport.docx" ends in the
    // wanted name too, so a plain comparison of the ending would wrongly list it.
    for (const char* name : {"0;report.docx", "1;report.docx", "0;other.docx", "0;xreport.docx"}) {
        QFile file(versions + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Both items have the same caption and differ in their type, so it is the type that decides
    // whether versions are offered.
    const qint32 report = add(9, QStringLiteral("report.docx"));
    const qint32 text = add(0, QStringLiteral("report.docx"), QStringLiteral("report.docx"));
    settle();
    window->browse().ResearchViewClick(true);

    selectInTable({report});
    window->window().pmGridPopup();
    EXPECT_TRUE(window->window().Versions1->isEnabled());
    QStringList entries = EntryTexts(window->window().Versions1);
    // The order of the entries is not part of the test, so they are sorted before the comparison.
    entries.sort();
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("0;report.docx"), QStringLiteral("1;report.docx")}));

    // A text item, or two rows: no versions.
    for (const QList<qint32>& selection : {QList<qint32>{text}, QList<qint32>{report, text}}) {
        selectInTable(selection);
        window->window().pmGridPopup();
        EXPECT_FALSE(window->window().Versions1->isEnabled());
        // The popup before this one had filled the submenu, so the old entries must be removed,
        // not just disabled.
        EXPECT_TRUE(window->window().Versions1->actions().isEmpty());
    }
}

TEST_F(ActionsTest, AGroupRowInTheSelectionDisablesGroupingAndProtection)
{
    start();
    add(0, QStringLiteral("a"), QStringLiteral("a"));
    settle();
    window->browse().ResearchViewClick(true);
    ItemTableView* table = window->browse().browser()->tableView();
    table->setGroupColumn(ItemModel::ColProtected);
    settle();
    // The selection holds the group row alone, at the top of the table because its rows are
    // grouped by the protected mark.
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->window().pmGridPopup();
    EXPECT_FALSE(window->window().SetGroupName1->isEnabled());
    EXPECT_FALSE(window->window().Protect1->isEnabled());
    EXPECT_FALSE(window->window().Unprotect1->isEnabled());
    // Marking as a favourite stays available, which shows that the menu is not simply switched off
    // as a whole for group rows.
    EXPECT_TRUE(window->window().Favorite1->isEnabled());
}

} // namespace
} // namespace keepora::test
