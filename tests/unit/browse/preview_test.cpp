// The preview pane with real files and real archives. What it shows with the
// programs it starts (the browser engine, LibreOffice) is tested in
// tests/outside.
#include "browse/preview/long_lines.h"
#include "browse/preview/preview_engines.h"
#include "browse/preview/preview_kinds.h"
#include "browse/preview/preview_pane.h"
#include "repository/compact_text.h"
#include "repository/zip_archive.h"
#include "tests/unit/browse/preview_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace keepora;
using keepora::test::PreviewTest;
using keepora::test::WaitFor;

// Builds a clipboard HTML block whose header states where the page starts and ends, then checks
// what is left once the header is cut away. Each expected page also shows the other changes: a
// lower-case root tag becomes an upper-case one with a head that declares UTF-8, and the fragment
// markers go together with the line ends beside them.
TEST(PreviewKinds, HtmlItemDocument)
{
    const QString doc = QStringLiteral(
        "<html><body>\r\n<!--StartFragment-->hi<!--EndFragment-->\r\n</body></html>");
    const QString header = QStringLiteral("Version:0.9\r\nStartHTML:%1\r\nEndHTML:%2\r\n");
    // The offsets as the block's writer sets them, for a header of fixed width.
    QString block = header.arg(QStringLiteral("0000000000"), QStringLiteral("0000000000"));
    // The placeholders are ten digits wide, like the real offsets, so the header's length is known
    // before its numbers are. Here it is 55 characters, and the page has 70, so the block says
    // StartHTML 0000000055 and EndHTML 0000000125.
    const qsizetype start = block.size();
    // Both numbers must be padded to ten digits. A shorter number would shrink the header, and the
    // offsets would then point past the real start of the page.
    block = header.arg(start, 10, 10, QLatin1Char('0'))
                .arg(start + doc.size(), 10, 10, QLatin1Char('0')) +
            doc;
    const QString withMeta =
        QStringLiteral("<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=UTF-8\" /></head><body>hi</body></html>");
    const struct
    {
        const char* what;
        QString block;
        QString page;
    } cases[] = {
        {"offsets cut the header away", block, withMeta},
        {"no offsets: the whole text", doc, withMeta},
        {"offsets beyond the text: the whole text",
         QStringLiteral("StartHTML:5\r\nEndHTML:99999\r\n") + doc,
         QStringLiteral("StartHTML:5\r\nEndHTML:99999\r\n") + withMeta},
        {"an upper-case root gets no header", QStringLiteral("<HTML><body>x</body></HTML>"),
         QStringLiteral("<HTML><body>x</body></HTML>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlItemDocument(c.block).toStdString(), c.page.toStdString()) << c.what;
}

// Runs one row per kind of item through the same pane, so each case also checks that the pane
// leaves the control of the case before it. The files must be in place first, because the stored
// items carry only a name that is looked up in the working folder.
TEST_F(PreviewTest, EachKindShowsInItsControl)
{
    write(working(QStringLiteral("notes.txt")), "line one\r\nline two");
    // The length is passed explicitly because the data starts with a zero byte, where a plain C
    // string would already end.
    write(working(QStringLiteral("blob.dat")), QByteArray("\x00\x01\x02binary", 9));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(working(QStringLiteral("shot.png"))));
    write(working(QStringLiteral("fake.png")), "not a picture");
    // The archive's sources lie beside the working folder, not in it, so only the finished ZIP can
    // be found under an item's name.
    write(dir.path() + QStringLiteral("/src/a.txt"), "a");
    write(dir.path() + QStringLiteral("/src/b.txt"), "b");
    {
        // The writer lives in its own block, so it is committed and destroyed before the pane
        // opens the archive.
        ZipWriter zip(working(QStringLiteral("bundle.zip")), ZipWriter::Mode::Replace);
        zip.addFile(QStringLiteral("one.txt"), dir.path() + QStringLiteral("/src/a.txt"));
        zip.addFile(QStringLiteral("dir/two.txt"), dir.path() + QStringLiteral("/src/b.txt"));
        zip.commit();
    }
    // Starts with the signature of a ZIP entry but holds no archive, so recognising the first
    // bytes is not enough to list it.
    write(working(QStringLiteral("broken.zip")), QByteArray("PK\x03\x04 not really", 16));
    write(working(QStringLiteral("docs/sub/deep.txt")), "d");
    write(working(QStringLiteral("docs/top.txt")), "t");
    const QString rtf = QStringLiteral("{\\rtf1\\ansi Hello \\b bold\\b0\\par second}");

    using S = PreviewPane::Shown;
    // A null text means that the case checks only which control is shown. A file that is there but
    // cannot be shown gives a message in the text control, while a file that is gone gives
    // Shown::Nothing.
    const struct
    {
        const char* what;
        ItemRow row;
        S shown;
        QString text; // what the text control shows, when it is shown
    } cases[] = {
        {"plain text without stray line ends",
         item(QStringLiteral("line"), 0, QStringLiteral("line\r\nnext\r\n")), S::Text,
         QStringLiteral("line\nnext\n")},
        {"rich text as its text", item(QStringLiteral("Hello bold"), 6, rtf), S::Text,
         QStringLiteral("Hello bold\nsecond")},
        {"stored text file", item(QStringLiteral("notes.txt"), 8), S::Text,
         QStringLiteral("File Content:\nline one\nline two")},
        {"a file that is not text", item(QStringLiteral("blob.dat"), 8), S::Text,
         QStringLiteral("Cannot preview this file")},
        {"picture", item(QStringLiteral("shot.png"), 9), S::Picture, QString()},
        {"bytes that are not a picture", item(QStringLiteral("fake.png"), 9), S::Text,
         QStringLiteral("Cannot preview this file")},
        {"ZIP listing", item(QStringLiteral("bundle.zip"), 10), S::Text,
         QStringLiteral("File Content:\none.txt\ndir/two.txt")},
        {"not an archive after all", item(QStringLiteral("broken.zip"), 10), S::Text,
         QStringLiteral("Cannot preview this file")},
        {"stored folder", item(QStringLiteral("docs"), 2), S::Tree, QString()},
        {"text naming an existing folder", item(working(QStringLiteral("docs")), 0), S::Tree,
         QString()},
        {"stored file that vanished", item(QStringLiteral("gone.txt"), 8), S::Nothing, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.row);
        EXPECT_EQ(pane.shown(), c.shown);
        if (!c.text.isNull()) {
            EXPECT_EQ(pane.text().toStdString(), c.text.toStdString());
        }
    }

    // The tree of a folder holds its subfolders first, then its files.
    show(item(QStringLiteral("docs"), 2));
    QTreeWidgetItem* root = pane.tree()->topLevelItem(0);
    // These two checks are assertions because the lines after them use the root and its children
    // by pointer, and a missing one would crash the test program instead of failing this test.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("docs"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("sub"));
    EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("deep.txt"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("top.txt"));
}

TEST_F(PreviewTest, RichTextKeepsItsFormatting)
{
    // The colour table begins with an empty entry, number 0, so \cf1 picks the red one. RTF gives
    // font sizes in half points, so \fs40 has to come out as 20pt. The space after a control word
    // belongs to that word, which is why no space stands before the commas in the expected text.
    const QByteArray rtf = "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}"
                           "Plain \\b bold\\b0 , \\i italic\\i0 , \\ul under\\ulnone , "
                           "\\cf1 red\\cf0 , \\fs40 big\\fs24 \\par {\\b <not a tag>}}";
    show(item(QStringLiteral("Plain"), 6, QString::fromLatin1(rtf)));
    ASSERT_EQ(pane.shown(), PreviewPane::Shown::Text);
    EXPECT_EQ(pane.text(), QStringLiteral("Plain bold, italic, under, red, big\n<not a tag>"));
    const QString html = pane.richHtml();
    // Each expected piece joins the end of a style to the word that follows it, so the format must
    // begin exactly at that word and not merely occur somewhere in the page.
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:700;\">bold"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("font-style:italic;\">italic")));
    EXPECT_TRUE(html.contains(QStringLiteral("text-decoration: underline;\">under")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#ff0000;\">red")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-size:20pt;\">big")));
    // Angle brackets in the item's text must be escaped, or the text control would take them for a
    // tag and the words would vanish.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;not a tag&gt;")));

    // Not RTF at all: shown as the text there is.
    show(item(QStringLiteral("x"), 6, QStringLiteral("just <b>words</b>")));
    EXPECT_EQ(pane.text(), QStringLiteral("just <b>words</b>"));
}

// Relies on the fixture's show() not running the event loop for a text: when it returns, only the
// first part can be there. The rest arrives while WaitFor processes events.
TEST_F(PreviewTest, LongTextShowsAtOnceAndTheRestFollows)
{
    QString big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += QStringLiteral("line %1 of a long text\r\n").arg(i);
    QString expected = big;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    show(item(QStringLiteral("long"), 0, big));
    EXPECT_LT(pane.text().size(), expected.size()) << "the first screen comes before the rest";
    EXPECT_TRUE(expected.startsWith(pane.text()));
    // Waits on the size alone, which is cheap to ask for again and again; the whole text is
    // compared once afterwards. That comparison uses EXPECT_TRUE so that a failure does not print
    // megabytes.
    EXPECT_TRUE(WaitFor([&] { return pane.text().size() == expected.size(); }, 20000));
    EXPECT_TRUE(pane.text() == expected);

    // Another item shown while a long text is still arriving ends its arrival:
    // in the time several more parts of it would have come, none follows.
    show(item(QStringLiteral("long"), 0, big));
    show(item(QStringLiteral("short"), 0, QStringLiteral("short text")));
    // The wait is meant to run out: false means that the text stayed the same for the whole 300
    // ms.
    EXPECT_FALSE(WaitFor([&] { return pane.text() != QStringLiteral("short text"); }, 300))
        << pane.text().left(100).toStdString();
}

TEST(LongLines, EachTooLongLineIsCutAndSaysHowMuchIsNotShown)
{
    // Lines of more than five: UTF-16 code units of a QString, UTF-8 bytes
    // of a stored text.
    const QString note = QStringLiteral(" [... %1 more characters of this line are not shown]");
    const QString emoji = QStringLiteral("\U0001F642");
    // With a bound of 5, "1234567890" keeps "12345" and reports 5 more. After "abcd" the emoji
    // would cross the bound in either form, so the cut moves back to 4. The QString then counts 5
    // UTF-16 units left, two for the emoji and three letters, while the stored text counts 4 whole
    // characters. Three letters of two bytes are 3 units, which fit, but 6 bytes, so the stored
    // form keeps two and reports one. A lone \r and U+2029 end a line too.
    const struct
    {
        const char* what;
        QString text;
        QString fromString;
        QString fromStored;
    } cases[] = {
        {"short lines", QStringLiteral("abc\r\ndefgh\nij"), QStringLiteral("abc\r\ndefgh\nij"),
         QStringLiteral("abc\r\ndefgh\nij")},
        {"a line just past the bound", QStringLiteral("12345\n123456"),
         QStringLiteral("12345\n12345") + note.arg(1),
         QStringLiteral("12345\n12345") + note.arg(1)},
        {"long lines among short ones, each line end kept",
         QStringLiteral("ab\r\n1234567890\r\ncd\r123456\u2029x"),
         QStringLiteral("ab\r\n12345") + note.arg(5) + QStringLiteral("\r\ncd\r12345") +
             note.arg(1) + QStringLiteral("\u2029x"),
         QStringLiteral("ab\r\n12345") + note.arg(5) + QStringLiteral("\r\ncd\r12345") +
             note.arg(1) + QStringLiteral("\u2029x")},
        {"never half a character", QStringLiteral("abcd") + emoji + QStringLiteral("efg"),
         QStringLiteral("abcd") + note.arg(5), QStringLiteral("abcd") + note.arg(4)},
        {"letters of two bytes", QStringLiteral("\u00e9\u00e9\u00e9"),
         QStringLiteral("\u00e9\u00e9\u00e9"), QStringLiteral("\u00e9\u00e9") + note.arg(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithLongLinesCut(c.text, 5), c.fromString);
        EXPECT_EQ(WithLongLinesCut(CompactText(c.text), 5), c.fromStored);
    }
}

TEST_F(PreviewTest, ALineOfMegabytesIsShownInPartAtOnce)
{
    // The buffer starts uninitialized to save filling 20 M characters twice, so the loop must set
    // every one before the line is read.
    QString line(20 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i)
        line[i] = QChar(char16_t(u'a' + i % 26));
    const ItemRow row =
        item(QStringLiteral("one line"), 0, line + QStringLiteral("\r\nthe next line"));
    // Times only the call that shows the item, not the wait after it. The figure is printed and
    // not checked, so a slow machine does not fail the test.
    QElapsedTimer took;
    took.start();
    show(row);
    const qint64 ms = took.elapsed();
    EXPECT_TRUE(
        WaitFor([&] { return pane.text().endsWith(QStringLiteral("the next line")); }, 5000));
    const QString shown = pane.text();
    EXPECT_TRUE(shown.startsWith(line.left(2000) + QStringLiteral(" [... ")));
    EXPECT_TRUE(shown.contains(
        QStringLiteral("more characters of this line are not shown]\nthe next line")));
    // The 2000 characters kept, the note and the next line make a little under 2100, so this bound
    // fails if much more of the line gets through.
    EXPECT_LT(shown.size(), 3000);
    // Such a text is not edited here; one with lines of a usual length is.
    EXPECT_FALSE(pane.beginEditing(row));
    EXPECT_FALSE(pane.editing());
    EXPECT_TRUE(
        pane.beginEditing(item(QStringLiteral("short"), 0, QStringLiteral("short\r\nlines"))));
    EXPECT_TRUE(pane.editing());
    pane.endEditing();
    std::fprintf(stderr, "a line of 20 M characters shown in %lld ms\n",
                 static_cast<long long>(ms));
}

// The link inside the folder points back to the folder, so a walk that followed it would go down
// through loop/again/again without end. That show() returns at all is the main check.
TEST_F(PreviewTest, FolderWithALinkLoopEnds)
{
    write(working(QStringLiteral("loop/file.txt")), "f");
    ASSERT_TRUE(
        QFile::link(working(QStringLiteral("loop")), working(QStringLiteral("loop/again"))));
    show(item(QStringLiteral("loop"), 2));
    EXPECT_EQ(pane.shown(), PreviewPane::Shown::Tree);
}

TEST_F(PreviewTest, VersionsBoxListsStoredVersions)
{
    write(working(QStringLiteral("report.txt")), "current");
    show(item(QStringLiteral("report.txt"), 8));
    EXPECT_FALSE(pane.versionsVisible()); // one entry only

    write(context.folders.versionsFolder + QStringLiteral("0;report.txt"), "older");
    write(context.folders.versionsFolder + QStringLiteral("1;report.txt"), "oldest");
    // A version of another file, which must stay out of the list for report.txt.
    write(context.folders.versionsFolder + QStringLiteral("0;other.txt"), "x");
    show(item(QStringLiteral("report.txt"), 8));
    EXPECT_TRUE(pane.versionsVisible());
    QStringList entries;
    for (int i = 0; i < pane.versions()->count(); ++i)
        entries << pane.versions()->item(i)->text();
    // Sorted so that the check does not depend on the order in which the box lists the versions.
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("0;report.txt"), QStringLiteral("1;report.txt"),
                                    QStringLiteral("report.txt")}));
    // A click on an older version shows it.
    QListWidgetItem* older =
        pane.versions()->findItems(QStringLiteral("0;report.txt"), Qt::MatchExactly).first();
    // Emitting the list's own signal runs what a mouse click would, without a visible window.
    Q_EMIT pane.versions()->itemClicked(older);
    EXPECT_EQ(pane.text(), QStringLiteral("File Content:\nolder"));
}

// Without the module of the page and document engines (missing, or a file of
// that name that is no module), pages and Office documents say they cannot
// be previewed, the reason is kept, and every other kind still shows.
TEST_F(PreviewTest, WithoutTheEnginesModulePagesAndDocumentsCannotBePreviewed)
{
    const QString empty = dir.path() + QStringLiteral("/no-module");
    const QString broken = dir.path() + QStringLiteral("/broken-module");
    QDir().mkpath(empty);
    write(broken + QStringLiteral("/keepora-preview-engines.so"), "not a shared library");
    struct Case
    {
        // The reason is a piece of the expected error: a missing module is reported as not beside
        // the program, a broken one by its file name.
        QString folder;
        const char* reason;
    };
    for (const Case& c :
         {Case{empty, "not beside the program"}, Case{broken, "keepora-preview-engines.so"}}) {
        // A new pane for each round, so that nothing loaded or refused earlier carries over. Its
        // loader must be set before the first item is shown. The loader holds c by reference,
        // which is sound because the pane is gone before the loop moves on.
        PreviewPane fresh;
        fresh.engineLoader = [&](QString* error) {
            return LoadPreviewEnginesFrom({c.folder}, error);
        };
        fresh.showItem(item(QStringLiteral("Local words"), 5,
                            QStringLiteral("<html><body>Local words</body></html>")),
                       context);
        EXPECT_EQ(fresh.shown(), PreviewPane::Shown::Text);
        EXPECT_EQ(fresh.text(), QStringLiteral("Cannot preview this file"));
        EXPECT_TRUE(fresh.engineError().contains(QLatin1String(c.reason)))
            << fresh.engineError().toStdString();

        // Checked only where a converter is present, so that the refusal cannot be put down to a
        // missing converter.
        if (OfficeConverterAvailable()) {
            write(working(QStringLiteral("letter.docx")), "a document");
            fresh.showItem(item(QStringLiteral("letter.docx"), 11), context);
            EXPECT_EQ(fresh.text(), QStringLiteral("Cannot preview this file"));
        }
        // Shown by the same pane after its refusals, so a failed load must not spoil the kinds
        // that need no engine.
        fresh.showItem(item(QStringLiteral("plain words"), 0, QStringLiteral("plain words\r\n")),
                       context);
        EXPECT_EQ(fresh.shown(), PreviewPane::Shown::Text);
        EXPECT_EQ(fresh.text(), QStringLiteral("plain words\n"));
    }
}
