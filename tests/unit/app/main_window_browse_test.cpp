// Browsing in the running program (BrowseController, its widgets placed in
// the main window): the search shared by both views, the focus and preview
// rules, the saved table layout, and what it asks of the item actions.
#include "app/alert_window.h"
#include "browse/model/item_model.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/card_view.h"
#include "browse/views/item_browser.h"
#include "browse/views/layout_store.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "common/rtf_reader.h"
#include "tests/unit/app/main_window_fixture.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTextBrowser>

namespace keepora::test {
namespace {

// Fixture for tests that run the whole program. A test calls start(), puts rows straight into the
// session's item table with add(), lets pending work run with settle(), then drives the browse
// controller or its widgets and checks the widgets, the models or the saved files. Settings and
// layout files a test depends on must be written before start().
class BrowseTest : public MainWindowTest
{
protected:
    // Handling an event can post further events, so several rounds are run to let such chains
    // finish. It does not wait: a timer that is not yet due stays pending.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Appends a row to the item table directly, without the clipboard, and returns its ID. With no
    // content given, the caption doubles as the content, so a test about content must pass one
    // that differs from the caption.
    qint32 add(const QString& caption, const QString& app = QString(),
               const QString& from = QString(), const QString& notes = QString(),
               const QString& content = QString(), bool isProtected = false)
    {
        ItemRow row;
        row.Caption = caption;
        row.TheContent = content.isEmpty() ? caption : content;
        row.ApplicationName = app;
        row.CopiedFrom = from;
        row.Notes = notes;
        row.Protected = isProtected;
        // Gives each row its own time, one second newer than the row before: the first lies 999
        // seconds before the test clock, the second 998. Rows added later therefore sort as newer,
        // and the times stay in the past for fewer than 1000 rows.
        row.LastUsed = clock.now().addSecs(++seconds_ - 1000); // before anything copied now
        return window->session().items().append(row);
    }

    // Sets the text and then presses Return in the box itself, so the search is started through
    // the widget's own key handling, as it is for a user.
    void search(const QString& text)
    {
        window->browse().navigation()->searchBox()->setText(text);
        QTest::keyClick(window->browse().navigation()->searchBox(), Qt::Key_Return);
        settle();
    }

    // Captions that pass the filters of the given view, whether or not that view is the one on
    // screen. They are read from the sort model and not from the view's model, because a grouped
    // table has group rows at its top level.
    QStringList shownCaptions(ItemBrowser::View view) const
    {
        QStringList captions;
        ItemBrowser* browser = window->browse().browser();
        const QAbstractItemModel* model =
            view == ItemBrowser::View::Cards
                ? static_cast<QAbstractItemModel*>(browser->cardView()->sortModel())
                : browser->tableView()->sortModel();
        for (int r = 0; r < model->rowCount(); ++r)
            captions << model->index(r, ItemModel::ColCaption).data().toString();
        // Sorted so that a comparison does not depend on the view's row order. The sort is
        // case-sensitive, and expected lists must be written in the same order.
        captions.sort();
        return captions;
    }

    // Has to return void, because ASSERT_EQ leaves the function with a plain return. Can be called
    // again after window.reset() to play a second run over the same settings folder.
    void start()
    {
        window = create();
        ASSERT_EQ(created, TfrmMain::CreateResult::Running);
        // Tests click at positions taken from visualRect(), so the window needs a real size, must
        // be shown and must have been laid out before a test goes on.
        window->window().resize(1200, 700);
        window->window().show();
        settle();
    }

    // The running program. Resetting it ends the run and destroys its widgets, so pointers taken
    // from it must be fetched again after the next start().
    std::unique_ptr<Program> window;
    // Number of rows add() has made. GoogleTest builds a new fixture object for each test, so it
    // starts at 0 every time.
    int seconds_ = 0;
};

// Each of the first four rows carries "abc" in a different searched field and in mixed case. The
// fifth has it in the content, where the search must not find it, and the last has the letters
// apart, for the wildcard case.
TEST_F(BrowseTest, SearchLooksInFourFieldsOfBothViews)
{
    start();
    add(QStringLiteral("has ABC in caption"));
    add(QStringLiteral("by app"), QStringLiteral("xAbCx"));
    add(QStringLiteral("by source"), QString(), QStringLiteral("/home/abc/"));
    add(QStringLiteral("by notes"), QString(), QString(), QStringLiteral("see aBc"));
    add(QStringLiteral("content only"), QString(), QString(), QString(),
        QStringLiteral("abc inside"));
    add(QStringLiteral("a-b-c"));
    settle();

    // In the order shownCaptions() returns, which is sorted and not the order of adding.
    const QStringList all = {QStringLiteral("a-b-c"),        QStringLiteral("by app"),
                             QStringLiteral("by notes"),     QStringLiteral("by source"),
                             QStringLiteral("content only"), QStringLiteral("has ABC in caption")};
    // The order matters: the blank search follows one that hid rows, so getting the full list back
    // proves that the filter was cleared. In "a_b%c" the "_" and the "%" each stand for a "-" of
    // "a-b-c"; the "abc" rows do not match because "_" needs a character between a and b.
    const struct
    {
        const char* what;
        QString text;
        QStringList shown;
    } cases[] = {
        {"any case, four fields, not the content",
         QStringLiteral("abc"),
         {QStringLiteral("by app"), QStringLiteral("by notes"), QStringLiteral("by source"),
          QStringLiteral("has ABC in caption")}},
        {"blanks only clear the search", QStringLiteral("   "), all},
        {"% and _ are wildcards", QStringLiteral("a_b%c"), {QStringLiteral("a-b-c")}},
        {"nothing matches", QStringLiteral("zzz"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The search is made with the table on screen and the view is switched afterwards, so the
        // second check shows that the result is shared and not worked out for one view alone.
        window->browse().ResearchViewClick(true);
        search(c.text);
        EXPECT_EQ(shownCaptions(ItemBrowser::View::Table), c.shown);
        // The card view shows the same result without searching again.
        window->browse().DefaultViewClick(true);
        EXPECT_EQ(shownCaptions(ItemBrowser::View::Cards), c.shown);
    }
    // Escape clears.
    QTest::keyClick(window->browse().navigation()->searchBox(), Qt::Key_Escape);
    settle();
    // The last case left "zzz" in force with no rows shown, so the full list can only come from
    // Escape having cleared the search.
    EXPECT_EQ(shownCaptions(ItemBrowser::View::Cards), all);
    EXPECT_TRUE(window->browse().navigation()->searchBox()->text().isEmpty());
}

// Follows the focus from the first card to the second and then to no card at all, using the pane's
// build counter to tell a preview that was kept from one that was built again with the same text.
TEST_F(BrowseTest, PreviewFollowsTheFocusedRowAndIsBuiltOnce)
{
    start();
    add(QStringLiteral("first text"));
    const qint32 second = add(QStringLiteral("second text"));
    settle();
    window->browse().DefaultViewClick(true);
    window->browse().FocusFirstRecord();
    settle();
    // Newest first: the first card is the second item.
    EXPECT_EQ(window->browse().browser()->focusedId(), second);
    EXPECT_EQ(window->browse().preview()->text(), QStringLiteral("second text"));

    // A click on the previewed card again builds nothing.
    QListView* cards = window->browse().browser()->cardView();
    const QRect firstCard = cards->visualRect(cards->model()->index(0, ItemModel::ColCaption));
    // Taken before the click. The text would be the same after a needless rebuild, so the counter
    // is what shows the difference.
    const int builds = window->browse().preview()->builds();
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, firstCard.center());
    settle();
    EXPECT_EQ(window->browse().preview()->builds(), builds);

    // Another card is shown, and the table's cursor follows it.
    const QRect secondCard = cards->visualRect(cards->model()->index(1, ItemModel::ColCaption));
    // Row 1 is the older item, "first text", since the cards run from newest to oldest.
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, secondCard.center());
    settle();
    EXPECT_EQ(window->browse().preview()->text(), QStringLiteral("first text"));
    // The session's item table has a cursor of its own. Code that works on the current item would
    // use the wrong row if it stayed behind the view.
    EXPECT_EQ(window->session().items().current().Caption, QStringLiteral("first text"));

    // A search that hides everything empties the preview.
    search(QStringLiteral("nothing like it"));
    // Checks the pane's state and not its text, since an item with no text could also leave the
    // text empty.
    EXPECT_EQ(window->browse().preview()->shown(), PreviewPane::Shown::Nothing);
}

// A group row stands for no item. Once it has the focus, the preview must be empty and the actions
// that need an item must be disabled.
TEST_F(BrowseTest, GroupRowClickEmptiesThePreview)
{
    start();
    // One protected and one unprotected row, so that grouping by that column gives two groups of
    // one item each.
    add(QStringLiteral("kept"), QString(), QString(), QString(), QString(), true);
    add(QStringLiteral("loose"));
    settle();
    window->browse().ResearchViewClick(true);
    ItemTableView* table = window->browse().browser()->tableView();
    table->setGroupColumn(ItemModel::ColProtected);
    settle();
    // While the table is grouped, the top level of its model holds the groups, and the items are
    // their children.
    ASSERT_EQ(table->model()->rowCount(), 2);
    const QModelIndex group = table->model()->index(0, 0);
    // The group text puts four blanks after the value, before the count. The first section is the
    // part ahead of them, here "Protected: No".
    EXPECT_EQ(group.data().toString().section(QStringLiteral("    "), 0, 0),
              QStringLiteral("Protected: No"));
    EXPECT_TRUE(group.data().toString().endsWith(QStringLiteral("1 Items")));
    // A child of a collapsed group has no rectangle on screen, so the groups are opened before the
    // item's position is asked for.
    table->expandAll();
    const QModelIndex item = table->model()->index(0, ItemModel::ColCaption, group);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(item).center());
    settle();
    // The preview has to show something first; otherwise finding it empty after the click on the
    // group would prove nothing.
    EXPECT_EQ(window->browse().preview()->text(), QStringLiteral("loose"));

    const QRect groupRow = table->visualRect(group.siblingAtColumn(ItemModel::ColCaption));
    // An empty rectangle would put the click somewhere other than on the group row, and the checks
    // below could then pass or fail for the wrong reason.
    ASSERT_FALSE(groupRow.isEmpty());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, groupRow.center());
    settle();
    EXPECT_EQ(window->browse().preview()->shown(), PreviewPane::Shown::Nothing);
    for (const char* action :
         {"Delete Selected", "Copy To Clipboard", "Open/Edit", "Save Item As...", "Detach Preview"})
        EXPECT_FALSE(window->browse().navigation()->entry(QString::fromLatin1(action))->isEnabled())
            << action;
}

// Three runs over one settings folder: the first saves a changed layout, the second restores it
// and then goes back to the design, the third shows that this reset was written to the file too.
TEST_F(BrowseTest, TableLayoutRoundTripsAndDefaultLayoutOverwritesIt)
{
    start();
    add(QStringLiteral("one"), QStringLiteral("appA"));
    add(QStringLiteral("two"), QStringLiteral("appB"));
    settle();
    window->browse().ResearchViewClick(true);
    ItemTableView* table = window->browse().browser()->tableView();
    // Each setting from here to SaveLayoutClick() is moved off its design value, so that finding
    // it after the restart means it was read from the file.
    table->setColumnHidden(ItemModel::ColNotes, true);
    table->setColumnWidth(ItemModel::ColCaption, 333);
    table->sortByColumn(ItemModel::ColApplicationName, Qt::DescendingOrder);
    table->setGroupColumn(ItemModel::ColGroup);
    table->setLastUsedFilter(LastUsedPeriod::Today);
    // Blanks and capitals are there on purpose: the filter is kept trimmed and in lower case, so "
    // APPA " is expected back as "appa" and still matches the application "appA".
    table->setValueFilter(ItemModel::ColApplicationName, QStringLiteral(" APPA "));
    // Called while the table is on screen, which saving needs; the end of this test shows that
    // nothing is written from the card view.
    window->browse().SaveLayoutClick();
    const QString file = settingsFolder() + QStringLiteral("DataLayout.stm");
    ASSERT_TRUE(QFile::exists(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("KPL1")) << "the layout is stored scrambled";
    saved.close();
    EXPECT_EQ(window->window().cxLabel1->text(), QStringLiteral("Data layout was saved"));
    // Ends the first run, so that the values checked below cannot be left over in memory. The
    // table pointer is dead from here until it is fetched again.
    window.reset();

    // The next start restores it.
    start();
    table = window->browse().browser()->tableView();
    EXPECT_TRUE(table->isColumnHidden(ItemModel::ColNotes));
    EXPECT_EQ(table->columnWidth(ItemModel::ColCaption), 333);
    EXPECT_EQ(table->header()->sortIndicatorSection(), int(ItemModel::ColApplicationName));
    EXPECT_EQ(table->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(table->groupColumn(), int(ItemModel::ColGroup));
    EXPECT_EQ(table->lastUsedFilter(), LastUsedPeriod::Today);
    EXPECT_EQ(table->valueFilters(),
              (QMap<int, QString>{{int(ItemModel::ColApplicationName), QStringLiteral("appa")}}));
    // (The items were used on the test clock's day, not today.)
    table->setLastUsedFilter(LastUsedPeriod::All);
    // With the period filter out of the way, the application filter is the one at work: it keeps
    // "one" from appA and hides "two" from appB.
    EXPECT_EQ(shownCaptions(ItemBrowser::View::Table), QStringList{QStringLiteral("one")});
    // The table's own filters leave the card view alone.
    EXPECT_EQ(shownCaptions(ItemBrowser::View::Cards).size(), 2);

    // "Default Layout" writes the design layout at once.
    window->browse().DefaultLayoutClick();
    EXPECT_FALSE(table->isColumnHidden(ItemModel::ColNotes));
    EXPECT_EQ(table->groupColumn(), -1);
    // The run ends without another save, so the design layout found by the next start must have
    // been written by DefaultLayoutClick() itself.
    window.reset();
    start();
    table = window->browse().browser()->tableView();
    EXPECT_FALSE(table->isColumnHidden(ItemModel::ColNotes));
    EXPECT_EQ(table->groupColumn(), -1);
    EXPECT_EQ(table->lastUsedFilter(), LastUsedPeriod::All);
    EXPECT_TRUE(table->valueFilters().isEmpty());
    EXPECT_EQ(shownCaptions(ItemBrowser::View::Table).size(), 2);

    // A filter for blank cells: "two" has no group, "one" gets one.
    ItemModel& model = window->browse().browser()->model();
    // The ID is looked up again because the rows were loaded anew by this run. Giving one row a
    // group leaves exactly one blank cell for the filter to find.
    model.setData(model.index(model.rowOfId(window->session().items().rows().front().ID),
                              ItemModel::ColGroup),
                  QStringLiteral("Work"), Qt::EditRole);
    table->setValueFilter(ItemModel::ColGroup, QStringLiteral(""));
    EXPECT_EQ(shownCaptions(ItemBrowser::View::Table), QStringList{QStringLiteral("two")});
    table->setValueFilter(ItemModel::ColGroup, QString());

    // "Save Layout" does nothing while the card view is shown.
    QFile::remove(file);
    window->browse().DefaultViewClick(true);
    window->browse().SaveLayoutClick();
    // The file was removed just before, so its presence here would mean that the click had written
    // a new one.
    EXPECT_FALSE(QFile::exists(file));
}

// An unreadable layout file must not stop the program from starting: the user gets a message and
// the table keeps its design columns and no grouping.
TEST_F(BrowseTest, DamagedLayoutKeepsTheDesignAndSaysSo)
{
    // The file has to be in place before start(), which reads it, and the program has not yet run
    // to create the folder.
    QDir().mkpath(settingsFolder());
    QFile damaged(settingsFolder() + QStringLiteral("DataLayout.stm"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a layout at all");
    damaged.close();
    start();
    EXPECT_FALSE(prompts.messages.isEmpty());
    EXPECT_EQ(window->browse().browser()->tableView()->groupColumn(), -1);
    EXPECT_FALSE(window->browse().browser()->tableView()->isColumnHidden(ItemModel::ColCaption));
}

// The stored formats and Qt's use different letters: in the stored ones "mm" is the month and "nn"
// the minutes, in Qt's "MM" is the month and "mm" the minutes. With both settings applied, 5 March
// 2024, 14:07 reads "2024-03-05 14:07".
TEST_F(BrowseTest, TheStoredDateAndTimeFormatsAreUsedFromTheStart)
{
    writeSettings(settingsFolder(),
                  {QStringLiteral("[General Settings]"), QStringLiteral("DateFormat=yyyy-mm-dd"),
                   QStringLiteral("TimeFormat=hh:nn"), QStringLiteral("[General]"),
                   QStringLiteral("FAQAdded=1")});
    start();
    const qint32 id = add(QStringLiteral("dated"));
    settle();
    const ItemModel& model = window->browse().browser()->model();
    const QString shown = model.index(model.rowOfId(id), ItemModel::ColLastUsed).data().toString();
    // The cell shows local time, so the stored time is converted before it is formatted for the
    // comparison.
    const QDateTime local = window->session().items().findById(id)->LastUsed.toLocalTime();
    EXPECT_EQ(shown, local.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
}

// Plays a copy made in another program: the fake clipboard is given a text and reports a change,
// and the new row must take the focus, the selection and the preview without a click.
TEST_F(BrowseTest, ACaptureIsShownSelectedAtOnce)
{
    // The help-page item is taken as added, so the copy makes the only new row.
    writeSettings(settingsFolder(), {QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")});
    start();
    add(QStringLiteral("older"));
    settle();
    clipboard.clear();
    clipboard.textData = QStringLiteral("just copied");
    clipboard.emitChanged();
    settle();
    // An ID of 0 means that no row has the focus. This has to stop the test, since the next line
    // uses the result of findById() without checking it.
    ASSERT_TRUE(window->browse().browser()->focusedId() != 0);
    EXPECT_EQ(window->session().items().findById(window->browse().browser()->focusedId())->Caption,
              QStringLiteral("just copied"));
    // Compares the beginning only, because a copied text is kept with a line end after its last
    // line.
    EXPECT_TRUE(window->browse().preview()->text().startsWith(QStringLiteral("just copied")));
    // The new row replaces the earlier selection and is not added to it.
    EXPECT_EQ(window->browse().browser()->selectedIds().size(), 1);
}

// Edits two cells through the model, as the table's cell editors would, and then reads the item
// file back to see what was stored.
TEST_F(BrowseTest, EditedGroupAndNotesAreSaved)
{
    start();
    const qint32 id = add(QStringLiteral("note me"));
    settle();
    ItemModel& model = window->browse().browser()->model();
    const int row = model.rowOfId(id);
    // Ten characters over the limit. The edit is still accepted, and the group is cut to its first
    // 50 characters instead of being refused.
    ASSERT_TRUE(model.setData(model.index(row, ItemModel::ColGroup), QString(60, QLatin1Char('g')),
                              Qt::EditRole));
    ASSERT_TRUE(model.setData(model.index(row, ItemModel::ColNotes), QStringLiteral("remember"),
                              Qt::EditRole));
    settle();
    // Loaded from disk into a table of its own; the session's table would show the new values even
    // if nothing had been written.
    ItemTable onDisk;
    LoadItemTable(onDisk, settingsFolder());
    const ItemRow* saved = onDisk.findById(id);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Group, QString(50, QLatin1Char('g')))
        << "a group name holds at most 50 characters";
    EXPECT_EQ(saved->Notes, QStringLiteral("remember"));
}

// Three edits of one text item, one after the other: saved, abandoned by a click on another card,
// and saved while blank. After each the item file is loaded again, and the last two must leave the
// result of the first in place.
TEST_F(BrowseTest, OpenEditSavesAnEditedTextAndAGridClickAbandonsIt)
{
    start();
    const qint32 other = add(QStringLiteral("other item"));
    const qint32 id = add(QStringLiteral("first line"), QString(), QString(), QString(),
                          QStringLiteral("first line\r\nsecond line\r\n"));
    settle();
    window->browse().DefaultViewClick(true);
    // Opening works on the focused item, so the wanted one is located first.
    ASSERT_TRUE(window->browse().browser()->locate(id));
    window->window().OpenContent();
    ASSERT_TRUE(window->browse().preview()->editing());
    // The editor and its button are found by object name, so renaming them in the preview pane
    // breaks this test at the ASSERT_TRUE below.
    auto* text =
        window->browse().preview()->findChild<QPlainTextEdit*>(QStringLiteral("reClipboardItem"));
    auto* save =
        window->browse().preview()->findChild<QPushButton*>(QStringLiteral("btnSaveChanges"));
    ASSERT_TRUE(text && save);
    EXPECT_FALSE(text->isReadOnly());
    EXPECT_TRUE(save->isVisible());

    // Saved as typed (trimmed), every line ended by CR LF as a copied text is
    // kept, caption from the first line.
    text->setPlainText(QStringLiteral("  changed line\nand more  "));
    save->click();
    settle();
    EXPECT_FALSE(window->browse().preview()->editing());
    EXPECT_FALSE(save->isVisible());
    ItemTable onDisk;
    LoadItemTable(onDisk, settingsFolder());
    ASSERT_NE(onDisk.findById(id), nullptr);
    EXPECT_EQ(onDisk.findById(id)->TheContent, QStringLiteral("changed line\r\nand more\r\n"));
    EXPECT_EQ(onDisk.findById(id)->Caption, QStringLiteral("changed line"));

    // A click on another card abandons an edit: nothing is written.
    window->window().OpenContent();
    ASSERT_TRUE(window->browse().preview()->editing());
    text->setPlainText(QStringLiteral("never saved"));
    QListView* cards = window->browse().browser()->cardView();
    // A card's place depends on the sort order, so the item's row in the source model is
    // translated into a view index before it is clicked.
    const QModelIndex otherCard = window->browse().browser()->cardView()->viewIndexOfSourceRow(
        window->browse().browser()->model().rowOfId(other));
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->visualRect(otherCard).center());
    settle();
    EXPECT_FALSE(window->browse().preview()->editing());
    ItemTable after;
    LoadItemTable(after, settingsFolder());
    EXPECT_EQ(after.findById(id)->TheContent, QStringLiteral("changed line\r\nand more\r\n"));

    // An edit left blank changes nothing.
    ASSERT_TRUE(window->browse().browser()->locate(id));
    // The click on the other card took the focus away, which is why the item is located again
    // before this edit is opened.
    window->window().OpenContent();
    text->setPlainText(QStringLiteral("   "));
    save->click();
    settle();
    ItemTable blank;
    LoadItemTable(blank, settingsFolder());
    EXPECT_EQ(blank.findById(id)->TheContent, QStringLiteral("changed line\r\nand more\r\n"));
}

// Covers two saves: one without a change, which must not rewrite the document, and one with typed
// text, which is written as RTF and read back with ReadRtf() to compare text and formatting.
TEST_F(BrowseTest, OpenEditOfARichTextItemSavesItsFormattingAsRtf)
{
    start();
    // Two fonts, a bold word, a blue word and a second paragraph in the other font, so that each
    // kind of formatting can be looked for after the save.
    const QByteArray original =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}{\\f1\\fmodern Liberation "
        "Mono;}}"
        "{\\colortbl ;\\red0\\green0\\blue255;}Plain {\\b bold} {\\cf1 blue}\\par {\\f1 second}}";
    ItemRow rich;
    rich.Caption = QStringLiteral("Plain bold blue");
    rich.TheContent = QString::fromLatin1(original);
    rich.ContentType = IconList::RichText;
    rich.LastUsed = clock.now().addSecs(-10);
    // Appended by hand because add() has no parameter for the content type.
    const qint32 id = window->session().items().append(rich);
    settle();
    window->browse().DefaultViewClick(true);
    ASSERT_TRUE(window->browse().browser()->locate(id));
    auto* editor =
        window->browse().preview()->findChild<QTextBrowser*>(QStringLiteral("reRichItem"));
    auto* save =
        window->browse().preview()->findChild<QPushButton*>(QStringLiteral("btnSaveChanges"));
    ASSERT_TRUE(editor && save);

    // Saved without a change: the stored document stays byte for byte.
    window->window().OpenContent();
    ASSERT_TRUE(window->browse().preview()->editing());
    EXPECT_FALSE(editor->isReadOnly());
    save->click();
    settle();
    ItemTable unchanged;
    LoadItemTable(unchanged, settingsFolder());
    // An exact comparison: RTF written anew by the editor could look the same on screen and still
    // differ here.
    EXPECT_EQ(unchanged.findById(id)->TheContent, QString::fromLatin1(original));

    // Typed at the end, in italics, with a character beyond ASCII.
    window->window().OpenContent();
    ASSERT_TRUE(window->browse().preview()->editing());
    editor->moveCursor(QTextCursor::End);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    // Sets the format for what is typed next at the cursor; the text already there stays upright,
    // as the check on "second" confirms.
    editor->mergeCurrentCharFormat(italic);
    QTest::keyClicks(editor, QStringLiteral(" na"));
    editor->insertPlainText(QStringLiteral("ï")); // key clicks take ASCII only
    QTest::keyClicks(editor, QStringLiteral("ve"));
    save->click();
    settle();
    EXPECT_FALSE(editor->textInteractionFlags() & Qt::TextEditable)
        << "read-only again after saving";
    ItemTable onDisk;
    LoadItemTable(onDisk, settingsFolder());
    const ItemRow* saved = onDisk.findById(id);
    ASSERT_NE(saved, nullptr);
    // The typing went into the second line, so the caption, which matches the first, stays as it
    // was.
    EXPECT_EQ(saved->Caption, rich.Caption);
    const RtfDocument read = ReadRtf(saved->TheContent.toString().toLatin1());
    EXPECT_EQ(read.text, QStringLiteral("Plain bold blue\nsecond naïve"));
    // Format at a text position: the last run that starts at or before it wins, which relies on
    // the runs being in ascending order. "bold" begins at 6, so a run starting at 6 covers it and
    // one starting at 10 does not. Ahead of the first run the default format is returned.
    auto formatAt = [&](qsizetype at) {
        RtfFormat format;
        for (const auto& run : read.runs)
            if (run.start <= at) format = run.format;
        return format;
    };
    EXPECT_TRUE(formatAt(read.text.indexOf(QStringLiteral("bold"))).bold);
    EXPECT_FALSE(formatAt(read.text.indexOf(QStringLiteral("Plain"))).bold);
    // Opaque blue as alpha, red, green and blue bytes: ff, 00, 00, ff, from the colour table's
    // \red0\green0\blue255.
    EXPECT_EQ(formatAt(read.text.indexOf(QStringLiteral("blue"))).colour, 0xff0000ffu);
    EXPECT_TRUE(formatAt(read.text.indexOf(QStringLiteral("naïve"))).italic);
    EXPECT_FALSE(formatAt(read.text.indexOf(QStringLiteral("second"))).italic);
    // Its fonts are kept: the default one and the one of the second line.
    const auto fontAt = [&](const QString& word) {
        const int font = formatAt(read.text.indexOf(word)).font;
        // A negative font number means that the run names no font, so the document's default font
        // applies. If that is missing too, the name comes back empty.
        const int index = font >= 0 ? font : read.defaultFont;
        return index >= 0 ? read.fonts[std::size_t(index)].name : QString();
    };
    EXPECT_EQ(fontAt(QStringLiteral("Plain")), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(fontAt(QStringLiteral("second")), QStringLiteral("Liberation Mono"));
    // The size is kept in units of 1024 characters of the stored RTF, not of the visible text: 512
    // characters give 0.5. It has to be worked out again when the content is saved.
    EXPECT_DOUBLE_EQ(saved->ItemSize, saved->TheContent.toString().size() / 1024.0);
}

// Items that are neither plain nor rich text are handed to the desktop and never edited in the
// preview. A stored file is named by its content alone and looked for in the working folder.
TEST_F(BrowseTest, OpenEditOpensOtherItemsWithTheDesktop)
{
    start();
    QList<QUrl> opened;
    // Replaces the call to the desktop, so that the test records the address and no outside
    // program is started. Returning true reports success.
    window->window().openWithDesktop = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    const QString working = window->session().folders().workingFolder;
    QFile stored(working + QStringLiteral("report.pdf"));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("%PDF-1.4");
    stored.close();
    auto addKind = [&](const QString& caption, int type) {
        ItemRow row;
        row.Caption = caption;
        row.TheContent = caption;
        row.ContentType = type;
        row.LastUsed = clock.now().addSecs(-100);
        return window->session().items().append(row);
    };
    // An empty expected address marks the case in which nothing may be opened; no file named
    // "gone.txt" is ever made.
    const struct
    {
        const char* what;
        QString caption;
        int type;
        QUrl expected;
    } cases[] = {
        {"a stored file", QStringLiteral("report.pdf"), IconList::File,
         QUrl::fromLocalFile(working + QStringLiteral("report.pdf"))},
        {"an address", QStringLiteral("https://example.org/page"), IconList::Address,
         QUrl(QStringLiteral("https://example.org/page"))},
        {"a stored file that vanished", QStringLiteral("gone.txt"), IconList::File, QUrl()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is shared by the cases, and each one expects to find its own address alone.
        opened.clear();
        const qint32 id = addKind(c.caption, c.type);
        settle();
        ASSERT_TRUE(window->browse().browser()->locate(id));
        window->window().OpenContent();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(window->window().cxLabel1->text(), QStringLiteral("Cannot open this item"));
        } else {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened.first(), c.expected);
        }
        EXPECT_FALSE(window->browse().preview()->editing());
    }
}

// Tries both values of the double-click option in both views: 0 copies the item to the clipboard,
// 1 opens it, which for a text means editing it in the preview.
TEST_F(BrowseTest, ADoubleClickOnARowCopiesOrOpensTheItemAsChosen)
{
    start();
    const qint32 id = add(QStringLiteral("double me"));
    settle();
    ItemBrowser* browser = window->browse().browser();
    const struct
    {
        const char* what;
        ItemBrowser::View view;
        int option;
        QString copied;
        bool edited;
    } cases[] = {
        {"a card, copied to the clipboard", ItemBrowser::View::Cards, 0,
         QStringLiteral("double me"), false},
        {"a card, opened: a text is edited in the preview", ItemBrowser::View::Cards, 1, QString(),
         true},
        {"a table row, copied", ItemBrowser::View::Table, 0, QStringLiteral("double me"), false},
        {"a table row, opened", ItemBrowser::View::Table, 1, QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.view == ItemBrowser::View::Cards)
            window->browse().DefaultViewClick(true);
        else
            window->browse().ResearchViewClick(true);
        settle();
        // An "opened" case leaves the preview in edit mode. Without this, the next case would
        // start with editing() already true.
        if (window->browse().preview()->editing()) window->browse().preview()->endEditing();
        // Changed while the program runs, so the option must be read at the time of the double
        // click and not once at the start.
        window->session().settings()->setInt(keys::DoubleClickOption, c.option);
        // Drops what an earlier case wrote. If nothing is written now, the check below sees an
        // empty text, which is what the "opened" cases expect.
        clipboard.written.reset();
        ASSERT_TRUE(browser->locate(id));
        // The view's own signal: a double click as the view reports it.
        QAbstractItemView* view = browser->shownView();
        // Uses the view's current index, which locate() has just moved to the item.
        Q_EMIT view->doubleClicked(view->currentIndex());
        settle();
        EXPECT_EQ(clipboard.written ? clipboard.written->text() : QString(), c.copied);
        EXPECT_EQ(window->browse().preview()->editing(), c.edited);
    }
}

// The same pane gives the same notice with the setting on and then off, without a restart, so the
// setting has to be looked up for each notice.
TEST_F(BrowseTest, ThePreviewsProgressNoticesShowAsAlertsWhenWanted)
{
    start();
    AlertWindow* alert = window->window().awProcessing;
    PreviewPane* preview = window->browse().preview();
    window->session().settings()->setBool(keys::ShowProgressPopup, true);
    preview->showNotice(QStringLiteral("Scanning folder..."));
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Scanning folder..."));
    preview->closeNotice();
    // Also prepares the second half: the alert must be hidden before the notice is shown with the
    // setting off, or the last check could not tell the two apart.
    EXPECT_FALSE(alert->isVisible());

    window->session().settings()->setBool(keys::ShowProgressPopup, false);
    preview->showNotice(QStringLiteral("Scanning folder..."));
    EXPECT_FALSE(alert->isVisible());
}

} // namespace
} // namespace keepora::test
