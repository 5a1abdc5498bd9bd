// The preview pane with real files, real archives, the real browser engine
// and a web server on this machine.
#include "browse/preview/address_page.h"
#include "browse/preview/long_lines.h"
#include "browse/preview/preview_engines.h"
#include "browse/preview/preview_kinds.h"
#include "browse/preview/preview_pane.h"
#include "browse/preview/rtf_html.h"
#include "repository/compact_text.h"
#include "repository/zip_archive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

// Runs the event loop until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Answers every request with the page for its path; a path under /files/
// answers with a file to download.
class LocalWebServer
{
public:
    LocalWebServer()
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    requests << path;
                    QByteArray body;
                    QByteArray headers = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
                    if (path.startsWith("/files/")) {
                        body = "binary file";
                        headers += "Content-Type: application/octet-stream\r\n"
                                   "Content-Disposition: attachment; filename=data.bin\r\n";
                    } else {
                        body = "<html><head><title>Served page</title></head><body><p>served</p>"
                               "<a id=\"f\" href=\"/files/data.bin\">file</a></body></html>";
                        headers += "Content-Type: text/html\r\n";
                    }
                    socket->write(headers + "Content-Length: " + QByteArray::number(body.size()) +
                                  "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    QList<QByteArray> requests;

private:
    QTcpServer server_;
};

class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = dir.path() + QLatin1Char('/');
        context.folders.setWorkingFolder(root + QStringLiteral("work/"));
        for (const QString& folder : {context.folders.workingFolder, context.folders.tempFolder,
                                      context.folders.versionsFolder})
            QDir().mkpath(folder);
    }

    QString working(const QString& name) const { return context.folders.workingFolder + name; }
    void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static ItemRow item(const QString& caption, int type, const QString& content = QString())
    {
        ItemRow row;
        row.Caption = caption;
        row.ContentType = type;
        row.TheContent = content.isNull() ? caption : content;
        return row;
    }
    // Shows the item and, for a page, waits until the browser has loaded it.
    void show(const ItemRow& row)
    {
        QSignalSpy loaded(&pane, &PreviewPane::webLoaded);
        pane.showItem(row, context);
        if (pane.shown() == PreviewPane::Shown::Web && loaded.isEmpty()) loaded.wait(15000);
    }
    QString pageText()
    {
        QString text;
        bool done = false;
        pane.web()->plainText([&](const QString& t) {
            text = t;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, 5000)) << "the page's text never came";
        return text;
    }

    QTemporaryDir dir;
    PreviewContext context;
    PreviewPane pane;
};

} // namespace

TEST(PreviewKinds, HtmlItemDocument)
{
    const QString doc = QStringLiteral(
        "<html><body>\r\n<!--StartFragment-->hi<!--EndFragment-->\r\n</body></html>");
    const QString header = QStringLiteral("Version:0.9\r\nStartHTML:%1\r\nEndHTML:%2\r\n");
    // The offsets as the block's writer sets them, for a header of fixed width.
    QString block = header.arg(QStringLiteral("0000000000"), QStringLiteral("0000000000"));
    const qsizetype start = block.size();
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

TEST_F(PreviewTest, EachKindShowsInItsControl)
{
    write(working(QStringLiteral("notes.txt")), "line one\r\nline two");
    write(working(QStringLiteral("blob.dat")), QByteArray("\x00\x01\x02binary", 9));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(working(QStringLiteral("shot.png"))));
    write(working(QStringLiteral("fake.png")), "not a picture");
    write(dir.path() + QStringLiteral("/src/a.txt"), "a");
    write(dir.path() + QStringLiteral("/src/b.txt"), "b");
    {
        ZipWriter zip(working(QStringLiteral("bundle.zip")), ZipWriter::Mode::Replace);
        zip.addFile(QStringLiteral("one.txt"), dir.path() + QStringLiteral("/src/a.txt"));
        zip.addFile(QStringLiteral("dir/two.txt"), dir.path() + QStringLiteral("/src/b.txt"));
        zip.commit();
    }
    write(working(QStringLiteral("broken.zip")), QByteArray("PK\x03\x04 not really", 16));
    write(working(QStringLiteral("docs/sub/deep.txt")), "d");
    write(working(QStringLiteral("docs/top.txt")), "t");
    const QString rtf = QStringLiteral("{\\rtf1\\ansi Hello \\b bold\\b0\\par second}");

    using S = PreviewPane::Shown;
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
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("docs"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("sub"));
    EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("deep.txt"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("top.txt"));
}

TEST_F(PreviewTest, RichTextKeepsItsFormatting)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}"
                           "Plain \\b bold\\b0 , \\i italic\\i0 , \\ul under\\ulnone , "
                           "\\cf1 red\\cf0 , \\fs40 big\\fs24 \\par {\\b <not a tag>}}";
    show(item(QStringLiteral("Plain"), 6, QString::fromLatin1(rtf)));
    ASSERT_EQ(pane.shown(), PreviewPane::Shown::Text);
    EXPECT_EQ(pane.text(), QStringLiteral("Plain bold, italic, under, red, big\n<not a tag>"));
    const QString html = pane.richHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:700;\">bold"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("font-style:italic;\">italic")));
    EXPECT_TRUE(html.contains(QStringLiteral("text-decoration: underline;\">under")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#ff0000;\">red")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-size:20pt;\">big")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;not a tag&gt;")));

    // Not RTF at all: shown as the text there is.
    show(item(QStringLiteral("x"), 6, QStringLiteral("just <b>words</b>")));
    EXPECT_EQ(pane.text(), QStringLiteral("just <b>words</b>"));
}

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
    EXPECT_TRUE(WaitFor([&] { return pane.text().size() == expected.size(); }, 20000));
    EXPECT_TRUE(pane.text() == expected);

    // Another item shown while a long text is still arriving ends its arrival.
    show(item(QStringLiteral("long"), 0, big));
    show(item(QStringLiteral("short"), 0, QStringLiteral("short text")));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(pane.text(), QStringLiteral("short text"));
}

TEST(LongLines, EachTooLongLineIsCutAndSaysHowMuchIsNotShown)
{
    // Lines of more than five: UTF-16 code units of a QString, UTF-8 bytes
    // of a stored text.
    const QString note = QStringLiteral(" [... %1 more characters of this line are not shown]");
    const QString emoji = QStringLiteral("\U0001F642");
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
    QString line(20 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i)
        line[i] = QChar(char16_t(u'a' + i % 26));
    const ItemRow row =
        item(QStringLiteral("one line"), 0, line + QStringLiteral("\r\nthe next line"));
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
    write(context.folders.versionsFolder + QStringLiteral("0;other.txt"), "x");
    show(item(QStringLiteral("report.txt"), 8));
    EXPECT_TRUE(pane.versionsVisible());
    QStringList entries;
    for (int i = 0; i < pane.versions()->count(); ++i)
        entries << pane.versions()->item(i)->text();
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("0;report.txt"), QStringLiteral("1;report.txt"),
                                    QStringLiteral("report.txt")}));
    // A click on an older version shows it.
    QListWidgetItem* older =
        pane.versions()->findItems(QStringLiteral("0;report.txt"), Qt::MatchExactly).first();
    Q_EMIT pane.versions()->itemClicked(older);
    EXPECT_EQ(pane.text(), QStringLiteral("File Content:\nolder"));
}

TEST_F(PreviewTest, HtmlItemIsRenderedWithoutReachingTheNetwork)
{
    LocalWebServer server;
    const QString html =
        QStringLiteral("<html><body><p>Local <b>words</b></p><img src=\"%1\"></body></html>")
            .arg(server.url(QStringLiteral("/tracker.png")));
    show(item(QStringLiteral("Local words"), 5, html));
    ASSERT_EQ(pane.shown(), PreviewPane::Shown::Web);
    EXPECT_TRUE(QFileInfo::exists(context.folders.settingsFolder + QStringLiteral("hItem.html")));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Local words")));
    WaitFor([] { return false; }, 300); // give a stray request time to arrive
    EXPECT_TRUE(server.requests.isEmpty()) << server.requests.join(' ').constData();
}

// An address is fetched only when the user asks: copying a one-time link
// must not use it up. Then its page shows, and a link to a file is refused.
TEST_F(PreviewTest, AddressItemLoadsItsPageOnlyOnRequestAndRefusesDownloads)
{
    LocalWebServer server;
    const QString address = server.url(QStringLiteral("/reset?token=ONE-TIME"));
    show(item(address, 4));
    ASSERT_EQ(pane.shown(), PreviewPane::Shown::Address);
    auto* field = pane.addressPage()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), address);
    EXPECT_EQ(pane.web(), nullptr) << "the browser engine was started for an address";
    WaitFor([&] { return !server.requests.isEmpty(); }, 1500);
    EXPECT_TRUE(server.requests.isEmpty()) << server.requests.join(' ').constData();

    // From the keyboard: the button takes the focus and Space presses it.
    auto* load = pane.addressPage()->findChild<QPushButton*>(QStringLiteral("btnLoadPage"));
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->accessibleName(), QStringLiteral("Load page"));
    EXPECT_NE(load->focusPolicy() & Qt::TabFocus, 0);
    QSignalSpy loaded(&pane, &PreviewPane::webLoaded);
    QTest::keyClick(load, Qt::Key_Space);
    ASSERT_EQ(pane.shown(), PreviewPane::Shown::Web);
    if (loaded.isEmpty()) loaded.wait(15000);
    EXPECT_EQ(server.requests.value(0), QByteArray("/reset?token=ONE-TIME"));
    EXPECT_TRUE(pageText().contains(QStringLiteral("served")));

    // A link to a file: no download, the text says why.
    pane.web()->runJavaScript(QStringLiteral("document.getElementById('f').click();"));
    WaitFor([&] { return pane.shown() != PreviewPane::Shown::Web; }, 10000);
    EXPECT_EQ(pane.shown(), PreviewPane::Shown::Text);
    EXPECT_EQ(pane.text(), QStringLiteral("This is a link to a file, cannot preview"));
}

TEST_F(PreviewTest, OfficeDocumentIsShownOrSaysItCannotBe)
{
    if (!OfficeConverterAvailable()) {
        write(working(QStringLiteral("letter.docx")), "not really a document");
        show(item(QStringLiteral("letter.docx"), 11));
        EXPECT_EQ(pane.text(), QStringLiteral("Cannot preview this file"));
        GTEST_SKIP() << "LibreOffice is not installed: only the fallback was checked";
    }
    // A real document, made by LibreOffice itself from a text file.
    write(dir.path() + QStringLiteral("/src/letter.txt"), "Dear reader,\nthis is a letter.");
    QProcess convert;
    convert.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(dir.path() + QStringLiteral("/lo")).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("docx"), QStringLiteral("--outdir"),
                   context.folders.workingFolder, dir.path() + QStringLiteral("/src/letter.txt")});
    ASSERT_TRUE(convert.waitForFinished(120000));
    ASSERT_TRUE(QFileInfo::exists(working(QStringLiteral("letter.docx"))));

    show(item(QStringLiteral("letter.docx"), 11));
    EXPECT_TRUE(WaitFor([&] { return pane.shown() == PreviewPane::Shown::Office; }, 60000));

    // A document LibreOffice cannot make sense of falls back to the text.
    write(working(QStringLiteral("broken.docx")), QByteArray("PK\x03\x04 broken", 13));
    show(item(QStringLiteral("broken.docx"), 11));
    EXPECT_TRUE(
        WaitFor([&] { return pane.text() == QStringLiteral("Cannot preview this file"); }, 60000))
        << pane.text().toStdString();
}

// What the rich-text editor saves is read by another program as it was shown.
TEST_F(PreviewTest, EditedRichTextIsReadByLibreOffice)
{
    if (!OfficeConverterAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
    QTextDocument document;
    document.setHtml(QStringLiteral(
        "<p>Grüße <b>bold {x} \\ 漢字</b></p><p><span style=\"color:#cc0000\">red</span> <span "
        "style=\"font-family:'Nimbus Mono PS'\">end</span></p>"));
    const QByteArray rtf = RichTextToRtf(document);
    write(dir.path() + QStringLiteral("/rt/edited.rtf"), rtf);
    for (const char* format : {"txt:Text", "html"}) {
        QProcess convert;
        // A profile of its own, so another LibreOffice running does not take the job.
        convert.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=") +
                           QUrl::fromLocalFile(dir.path() + QStringLiteral("/lo")).toString(),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QLatin1String(format), QStringLiteral("--outdir"),
                       dir.path() + QStringLiteral("/rt"),
                       dir.path() + QStringLiteral("/rt/edited.rtf")});
        ASSERT_TRUE(convert.waitForFinished(120000));
    }
    QFile text(dir.path() + QStringLiteral("/rt/edited.txt"));
    QFile html(dir.path() + QStringLiteral("/rt/edited.html"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly) && html.open(QIODevice::ReadOnly));
    QString read = QString::fromUtf8(text.readAll());
    read.remove(QChar(0xfeff));
    EXPECT_EQ(read.trimmed(), QStringLiteral("Grüße bold {x} \\ 漢字\nred end"));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("<b>bold"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("#cc0000"), Qt::CaseInsensitive))
        << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("<b>Gr")));
    EXPECT_TRUE(page.contains(QStringLiteral("Nimbus Mono PS"))) << "in its own font";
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
        QString folder;
        const char* reason;
    };
    for (const Case& c :
         {Case{empty, "not beside the program"}, Case{broken, "keepora-preview-engines.so"}}) {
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

        if (OfficeConverterAvailable()) {
            write(working(QStringLiteral("letter.docx")), "a document");
            fresh.showItem(item(QStringLiteral("letter.docx"), 11), context);
            EXPECT_EQ(fresh.text(), QStringLiteral("Cannot preview this file"));
        }
        fresh.showItem(item(QStringLiteral("plain words"), 0, QStringLiteral("plain words\r\n")),
                       context);
        EXPECT_EQ(fresh.shown(), PreviewPane::Shown::Text);
        EXPECT_EQ(fresh.text(), QStringLiteral("plain words\n"));
    }
}
