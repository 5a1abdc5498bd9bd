// The preview pane with the programs it starts: the browser engine (kept
// off the network, and on a web server of this machine when asked), and
// LibreOffice for Office documents and for reading the rich text it saves.
#include "browse/preview/address_page.h"
#include "browse/preview/preview_engines.h"
#include "browse/preview/preview_pane.h"
#include "browse/preview/rtf_html.h"
#include "tests/unit/browse/preview_fixture.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace keepora;
using keepora::test::PreviewTest;
using keepora::test::WaitFor;

namespace {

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

} // namespace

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
    // The page is loaded, pictures included: a request it made would be here
    // already; give a late one a moment to arrive all the same.
    EXPECT_FALSE(WaitFor([&] { return !server.requests.isEmpty(); }, 300))
        << server.requests.join(' ').constData();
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
    EXPECT_FALSE(WaitFor([&] { return !server.requests.isEmpty(); }, 1500))
        << server.requests.join(' ').constData();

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

    // The pane gives LibreOffice its own time limit; the margin is for the
    // start of the conversion and the loading of its result.
    const int deadline = PreviewPane::kOfficeConversionDeadlineMs + 5000;
    show(item(QStringLiteral("letter.docx"), 11));
    EXPECT_TRUE(WaitFor([&] { return pane.shown() == PreviewPane::Shown::Office; }, deadline));

    // A document LibreOffice cannot make sense of falls back to the text.
    write(working(QStringLiteral("broken.docx")), QByteArray("PK\x03\x04 broken", 13));
    show(item(QStringLiteral("broken.docx"), 11));
    EXPECT_TRUE(WaitFor([&] { return pane.text() == QStringLiteral("Cannot preview this file"); },
                        deadline))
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
