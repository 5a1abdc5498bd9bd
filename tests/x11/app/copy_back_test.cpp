// Copying items back, as a user does it: real copies from xclip become
// items, their owner goes away, "Copy To Clipboard" is pressed through the
// accessibility bus, and real clients read what the program serves.
#include "tests/unit/common/qt_print.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// The served rich text as headless LibreOffice converts it (`filter`), read
// back from `office` as served.<extension>; empty, with the reason, when it could not.
QByteArray ConvertWithOffice(XSession& x, const QTemporaryDir& office, const QByteArray& rtf,
                             const QString& filter, const QString& extension, QString* error)
{
    QFile rtfFile(office.filePath(QStringLiteral("served.rtf")));
    if (!rtfFile.open(QIODevice::WriteOnly)) return {};
    rtfFile.write(rtf);
    rtfFile.close();
    const RunResult converted =
        x.run(QStringLiteral("soffice"),
              {QStringLiteral("-env:UserInstallation=file://") +
                   office.filePath(QStringLiteral("profile")),
               QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
               QStringLiteral("--outdir"), office.path(), rtfFile.fileName()},
              120000);
    QFile result(office.filePath(QStringLiteral("served.") + extension));
    if (!result.open(QIODevice::ReadOnly)) {
        *error = QString::fromLocal8Bit(converted.err);
        return {};
    }
    return result.readAll();
}

class CopyBack
{
public:
    CopyBack(XSession& x, QStringList settings) : x_(x)
    {
        ready_ = StartAccessibility(x_);
        settings.prepend(QStringLiteral("[General Settings]"));
        program_ = ready_ ? StartKeepora(x_, folder_, settings, &window_) : nullptr;
        ready_ = program_ != nullptr;
    }

    bool ready() const { return ready_; }
    const ProgramFolder& folder() const { return folder_; }

    // Copies `data` with xclip, waits until it is kept as item number
    // `count`, and ends xclip, so that the clipboard is empty again.
    QJsonObject capture(const QByteArray& data, const QString& type, int count)
    {
        QProcess* owner = CopyWithXclip(x_, data, type);
        const QJsonArray items = WaitForItems(x_, folder_, count, 30000);
        owner->kill();
        owner->waitForFinished(5000);
        // The program saw the owner go and focused the new item.
        WaitUntil([&] { return read(QStringLiteral("TARGETS")).isEmpty(); }, 5000);
        if (items.size() < count) return {};
        // The newest item (the highest ID), as saved once its capture ended.
        QJsonObject newest;
        for (const QJsonValue& item : Items(x_, folder_))
            if (item[QStringLiteral("ID")].toInt() > newest[QStringLiteral("ID")].toInt())
                newest = item.toObject();
        return newest;
    }

    // Presses "Copy To Clipboard" and waits until the clipboard offers `type`.
    bool copyBack(const QString& type)
    {
        if (!WaitUntil(
                [&] {
                    return PressAccessible(x_, program_->processId(),
                                           QStringLiteral("Copy To Clipboard"));
                },
                10000))
            return false;
        return WaitUntil([&] { return read(QStringLiteral("TARGETS")).contains(type.toUtf8()); },
                         10000);
    }

    // Presses a showing button of the program (a navigation entry, "Save
    // changes") as assistive software does.
    bool press(const QString& name)
    {
        return WaitUntil([&] { return PressAccessible(x_, program_->processId(), name); }, 10000);
    }

    // True once a button or control `name` of the program shows.
    bool showing(const QString& name) const
    {
        return WaitUntil(
            [&] {
                for (const QJsonValue& entry : AccessibleView(x_, program_->processId()))
                    if (entry[QStringLiteral("name")].toString() == name &&
                        entry[QStringLiteral("showing")].toBool())
                        return true;
                return false;
            },
            10000);
    }

    // Types into the focused control of the program's window.
    void type(const QStringList& keys, const QString& text)
    {
        x_.run(QStringLiteral("xdotool"),
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_});
        for (const QString& key : keys)
            x_.run(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        x_.run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    // The targets the program offers that answer with nothing; the
    // selection protocol's own are left out.
    QStringList emptyTargets() const
    {
        QStringList empty;
        for (const QByteArray& target : read(QStringLiteral("TARGETS")).split('\n')) {
            const QString name = QString::fromLatin1(target.trimmed());
            if (name.isEmpty() || name == u"TARGETS" || name == u"MULTIPLE" ||
                name == u"TIMESTAMP" || name == u"SAVE_TARGETS")
                continue;
            if (read(name).isEmpty()) empty << name;
        }
        return empty;
    }

    QByteArray read(const QString& type, int timeoutMs = 10000) const
    {
        const RunResult r = x_.run(QStringLiteral("xclip"),
                                   {QStringLiteral("-o"), QStringLiteral("-selection"),
                                    QStringLiteral("clipboard"), QStringLiteral("-t"), type},
                                   timeoutMs);
        return r.exitCode == 0 ? r.out : QByteArray();
    }

    QJsonObject item(int id) const
    {
        for (const QJsonValue& item : Items(x_, folder_))
            if (item[QStringLiteral("ID")].toInt() == id) return item.toObject();
        return {};
    }
    int itemCount() const { return int(Items(x_, folder_).size()); }

    // Ends the program as a logout does (SIGTERM); true once it is gone.
    bool endProgram()
    {
        program_->terminate();
        return program_->waitForFinished(15000) && program_->exitCode() == 0;
    }

private:
    XSession& x_;
    ProgramFolder folder_;
    QProcess* program_ = nullptr;
    QString window_;
    bool ready_ = false;
};

TEST(CopyBack, TextKindsAreServedByTheProgramWithLfLineEnds)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    CopyBack run(x, {});
    ASSERT_TRUE(run.ready());
    QTemporaryDir folder;
    struct Case
    {
        QByteArray copied;
        QByteArray expected;
        // The text put back is not the stored text: the capture cycle keeps it.
        bool newText = false;
    };
    const QList<Case> cases = {
        // Kept with CR LF, the last line ended too; served with LF between
        // the lines, as it was copied.
        {"first line\r\nsecond line\r\nthird", "first line\nsecond line\nthird"},
        {"https://example.org/a/page?q=1", "https://example.org/a/page?q=1"},
        // A text whose first line is an existing folder: the path goes back.
        {folder.path().toUtf8() + "\nnotes about it", folder.path().toUtf8(), true},
    };
    int count = 0;
    for (const Case& c : cases) {
        const QJsonObject item = run.capture(c.copied, QString(), ++count);
        ASSERT_FALSE(item.isEmpty()) << c.copied.constData();
        const int id = item[QStringLiteral("ID")].toInt();
        const int uses = item[QStringLiteral("TimesUsed")].toInt();
        ASSERT_TRUE(run.copyBack(QStringLiteral("UTF8_STRING"))) << c.copied.constData();
        EXPECT_EQ(run.read(QStringLiteral("UTF8_STRING")), c.expected);
        EXPECT_EQ(run.read(QStringLiteral("text/plain;charset=utf-8")), c.expected);
        // xsel reads the same content through its own requests.
        EXPECT_EQ(x.run(QStringLiteral("xsel"), {QStringLiteral("-b"), QStringLiteral("-o")}).out,
                  c.expected);
        // One use: the capture of the program's own change counts none.
        const int expectedUses = uses + 1;
        count += c.newText ? 1 : 0;
        EXPECT_TRUE(WaitUntil(
            [&] { return run.item(id)[QStringLiteral("TimesUsed")].toInt() == expectedUses; },
            10000))
            << run.item(id)[QStringLiteral("TimesUsed")].toInt() << " uses, " << uses << " before";
        EXPECT_EQ(run.itemCount(), count);
        EXPECT_TRUE(run.item(id)[QStringLiteral("TheContent")].toString().contains(
                        QStringLiteral("\r\n")) ||
                    !c.copied.contains('\n'))
            << "the stored text keeps its CR LF";
    }
}

TEST(CopyBack, HtmlRichTextPicturesAndPackedFilesInEveryFormat)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    CopyBack run(x, {QStringLiteral("GraphicsStore=1"), QStringLiteral("ZipFolder=1")});
    ASSERT_TRUE(run.ready());
    int count = 0;

    // HTML, with non-ASCII text: text/html and its rendered text.
    const QByteArray html = QStringLiteral("<p>Gr\u00fc\u00dfe aus <b>K\u00f6ln</b></p>").toUtf8();
    ASSERT_FALSE(run.capture(html, QStringLiteral("text/html"), ++count).isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("text/html")));
    EXPECT_EQ(run.read(QStringLiteral("text/html")), html);
    EXPECT_EQ(QString::fromUtf8(run.read(QStringLiteral("UTF8_STRING"))),
              QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln"));
    EXPECT_EQ(run.itemCount(), count) << "the program's own copy is no new item";

    // Rich text: the RTF as stored, which LibreOffice reads.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Rich {\\b bold} words\\par}";
    ASSERT_FALSE(run.capture(rtf, QStringLiteral("text/rtf"), ++count).isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("text/rtf")));
    const QByteArray servedRtf = run.read(QStringLiteral("text/rtf"));
    EXPECT_TRUE(servedRtf.startsWith("{\\rtf1")) << servedRtf.constData();
    EXPECT_EQ(run.itemCount(), count) << "the program's own copy is no new item";
    QTemporaryDir office;
    QString error;
    const QByteArray converted = ConvertWithOffice(x, office, servedRtf, QStringLiteral("txt:Text"),
                                                   QStringLiteral("txt"), &error);
    ASSERT_FALSE(converted.isEmpty()) << qPrintable(error);
    EXPECT_TRUE(converted.contains("Rich bold words"));

    // A picture, packed in the working folder, goes back as a picture.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    ASSERT_FALSE(run.capture(png, QStringLiteral("image/png"), ++count).isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("image/png")));
    const QImage served = QImage::fromData(run.read(QStringLiteral("image/png")), "PNG");
    ASSERT_EQ(served.size(), QSize(40, 30));
    EXPECT_EQ(served.pixelColor(5, 5), QColor(10, 200, 30));
    EXPECT_EQ(run.itemCount(), count);

    // A file, packed: the file drop points into "unziptoclip".
    QTemporaryDir source;
    QFile file(source.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("stored file content\n");
    file.close();
    const QByteArray uri = QUrl::fromLocalFile(file.fileName()).toEncoded();
    ASSERT_FALSE(run.capture(uri + "\r\n", QStringLiteral("text/uri-list"), ++count).isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("text/uri-list")));
    const QString unzip =
        QDir(run.folder().settingsFolder()).filePath(QStringLiteral("unziptoclip/notes.txt"));
    const QByteArray expectedUri = QUrl::fromLocalFile(unzip).toEncoded();
    EXPECT_EQ(run.read(QStringLiteral("text/uri-list")).trimmed(), expectedUri);
    EXPECT_EQ(run.read(QStringLiteral("x-special/gnome-copied-files")), "copy\n" + expectedUri);
    EXPECT_EQ(run.emptyTargets().join(u' ').toStdString(), "") << "types that answer with nothing";
    QFile unpacked(unzip);
    ASSERT_TRUE(unpacked.open(QIODevice::ReadOnly));
    EXPECT_EQ(unpacked.readAll(), "stored file content\n");
    EXPECT_EQ(run.itemCount(), count) << QJsonDocument(Items(x, run.folder())).toJson().constData();
}

// What goes back is what was copied: the text a browser would give for an
// HTML item (also its caption), rich text in its own fonts without the
// markers of empty list numbers, a picture's very bytes; no type that
// answers with nothing; one use per copy back; and a text edited and saved
// is still the item it was.
TEST(CopyBack, GivesBackWhatWasCopied)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    CopyBack run(x, {QStringLiteral("GraphicsStore=1")});
    ASSERT_TRUE(run.ready());
    int count = 0;
    const auto itemUses = [&](int id) { return run.item(id)[QStringLiteral("TimesUsed")].toInt(); };

    // HTML: white space as the page lays it out, in the caption and in the
    // text offered with the HTML.
    struct HtmlCase
    {
        QByteArray html;
        QString caption;
        QByteArray text;
    };
    const QList<HtmlCase> htmlCases = {
        {"<p>A paragraph that the page's\n   source wraps over\n\tthree lines.</p>\n"
         "<p>Second   paragraph</p>",
         QStringLiteral("A paragraph that the page's source wraps over three lines."),
         "A paragraph that the page's source wraps over three lines.\n\nSecond paragraph"},
        {"<table>\n <tr><td>A</td><td>B</td></tr>\n <tr><td>C</td>\n<td> D </td></tr>\n</table>",
         QStringLiteral("A\tB"), "A\tB\nC\tD"},
        {"<h2>Fish &amp; chips</h2><pre>keep   these\n  blanks</pre>"
         "<ul>\n<li>&euro;5&nbsp;&nbsp;each</li>\n<li>&lt;b&gt; &#8212; &#x263A;</li></ul>",
         QStringLiteral("Fish & chips"),
         "Fish & chips\nkeep   these\n  blanks\n\u20ac5  each\n<b> \u2014 \u263a"},
    };
    for (const HtmlCase& c : htmlCases) {
        const QJsonObject item = run.capture(c.html, QStringLiteral("text/html"), ++count);
        ASSERT_FALSE(item.isEmpty()) << c.html.constData();
        EXPECT_EQ(item[QStringLiteral("Caption")].toString().toStdString(),
                  c.caption.toStdString());
        ASSERT_TRUE(run.copyBack(QStringLiteral("UTF8_STRING")));
        EXPECT_EQ(run.read(QStringLiteral("UTF8_STRING")).toStdString(), c.text.toStdString());
        EXPECT_EQ(run.emptyTargets().join(u' ').toStdString(), "")
            << "types that answer with nothing";
    }

    // Rich text from a word processor: a heading under its outline numbering,
    // a paragraph in two fonts, a bulleted list.
    QFile heading(QStringLiteral(KEEPORA_FIXTURES_DIR "/rtf/heading.rtf"));
    ASSERT_TRUE(heading.open(QIODevice::ReadOnly));
    const QJsonObject rich = run.capture(heading.readAll(), QStringLiteral("text/rtf"), ++count);
    ASSERT_FALSE(rich.isEmpty());
    EXPECT_EQ(rich[QStringLiteral("Caption")].toString().toStdString(), "Quarterly report");
    ASSERT_TRUE(run.copyBack(QStringLiteral("text/rtf")));
    EXPECT_EQ(run.read(QStringLiteral("UTF8_STRING")).toStdString(),
              "Quarterly report\nSales rose by twelve percent.\n\u2022\tNorth\n\u2022\tSouth\n");
    const QByteArray servedRtf = run.read(QStringLiteral("text/rtf"));
    EXPECT_FALSE(servedRtf.contains("Segoe UI"));
    EXPECT_EQ(run.emptyTargets().join(u' ').toStdString(), "") << "types that answer with nothing";
    // LibreOffice reads it in those fonts.
    QTemporaryDir office;
    QString error;
    const QByteArray pageHtml = ConvertWithOffice(x, office, servedRtf, QStringLiteral("html"),
                                                  QStringLiteral("html"), &error);
    ASSERT_FALSE(pageHtml.isEmpty()) << qPrintable(error);
    QStringList missing;
    for (const char* font : {"Nimbus Sans", "URW Bookman", "Nimbus Mono PS"})
        if (!pageHtml.contains(font)) missing << QLatin1String(font);
    EXPECT_EQ(missing.join(u',').toStdString(), "") << pageHtml.constData();
    EXPECT_EQ(run.itemCount(), count);

    // A picture: the stored bytes themselves, which Qt would not write alike
    // (no compression, a text chunk).
    QImage noise(48, 32, QImage::Format_RGB32);
    for (int py = 0; py < noise.height(); ++py)
        for (int px = 0; px < noise.width(); ++px)
            noise.setPixel(px, py,
                           qRgb((px * 37 + py * 11) % 256, (px * py) % 256, (px ^ py) * 5 % 256));
    noise.setText(QStringLiteral("Comment"), QStringLiteral("kept as it was copied"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG", 100);
    ASSERT_FALSE(run.capture(png, QStringLiteral("image/png"), ++count).isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("image/png")));
    EXPECT_TRUE(run.read(QStringLiteral("image/png")) == png) << "the stored bytes, not Qt's";
    EXPECT_EQ(run.emptyTargets().join(u' ').toStdString(), "") << "types that answer with nothing";
    EXPECT_EQ(run.itemCount(), count);

    // One copy back is one use; another program's copy of the same text is
    // one more.
    const QByteArray text = "counted once\nper copy back";
    const QJsonObject plain = run.capture(text, QString(), ++count);
    ASSERT_FALSE(plain.isEmpty());
    const int id = plain[QStringLiteral("ID")].toInt();
    const int uses = plain[QStringLiteral("TimesUsed")].toInt();
    ASSERT_TRUE(run.copyBack(QStringLiteral("UTF8_STRING")));
    EXPECT_TRUE(WaitUntil([&] { return itemUses(id) != uses; }, 10000));
    EXPECT_EQ(itemUses(id), uses + 1);
    QProcess* other = CopyWithXclip(x, text);
    EXPECT_TRUE(WaitUntil([&] { return itemUses(id) != uses + 1; }, 10000));
    EXPECT_EQ(itemUses(id), uses + 2);
    other->kill();
    other->waitForFinished(5000);
    EXPECT_EQ(run.itemCount(), count);

    // Edited in the preview and saved, then copied back: still one item.
    ASSERT_TRUE(run.press(QStringLiteral("Open/Edit")));
    ASSERT_TRUE(run.showing(QStringLiteral("Save changes")));
    run.type({QStringLiteral("ctrl+End")}, QStringLiteral("and a line typed"));
    ASSERT_TRUE(run.press(QStringLiteral("Save changes")));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return run.item(id)[QStringLiteral("TheContent")].toString().contains(
                QStringLiteral("typed"));
        },
        10000));
    EXPECT_EQ(run.item(id)[QStringLiteral("TheContent")].toString().toStdString(),
              "counted once\r\nper copy back\r\nand a line typed\r\n");
    const int usesBefore = itemUses(id);
    ASSERT_TRUE(run.copyBack(QStringLiteral("UTF8_STRING")));
    EXPECT_EQ(run.read(QStringLiteral("UTF8_STRING")).toStdString(),
              "counted once\nper copy back\nand a line typed");
    EXPECT_TRUE(WaitUntil([&] { return itemUses(id) == usesBefore + 1; }, 10000));
    EXPECT_EQ(run.itemCount(), count) << QJsonDocument(Items(x, run.folder())).toJson().constData();
}

TEST(CopyBack, APictureGoesBackAsAFileWhenGraphicsStoreSaysSo)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    CopyBack run(x, {QStringLiteral("GraphicsStore=2")});
    ASSERT_TRUE(run.ready());
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QJsonObject item = run.capture(png, QStringLiteral("image/png"), 1);
    ASSERT_FALSE(item.isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("text/uri-list")));
    const QString stored =
        QDir(run.folder().dataFolder()).filePath(item[QStringLiteral("Caption")].toString());
    const QByteArray uri = QUrl::fromLocalFile(stored).toEncoded();
    EXPECT_EQ(run.read(QStringLiteral("text/uri-list")).trimmed(), uri);
    EXPECT_EQ(run.read(QStringLiteral("x-special/gnome-copied-files")), "copy\n" + uri);
    EXPECT_TRUE(run.read(QStringLiteral("image/png")).isEmpty()) << "a file, not a picture";
    EXPECT_EQ(QImage(stored).size(), QSize(16, 16));
    EXPECT_EQ(run.itemCount(), 1);
}

// A real file manager takes the copied-back file: pasted into a folder it
// shows, the file arrives there with its content.
TEST(CopyBack, AStoredFileIsPastedIntoARealFileManager)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pcmanfm")).isEmpty())
        GTEST_SKIP() << "pcmanfm is not installed (scripts/install-deps installs it)";
    XSession x;
    ASSERT_TRUE(x.isReady());
    CopyBack run(x, {});
    ASSERT_TRUE(run.ready());
    QTemporaryDir source;
    QFile file(source.filePath(QStringLiteral("Quarterly report.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("figures of the quarter\n");
    file.close();
    ASSERT_FALSE(run.capture(QUrl::fromLocalFile(file.fileName()).toEncoded() + "\r\n",
                             QStringLiteral("text/uri-list"), 1)
                     .isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("x-special/gnome-copied-files")));

    QTemporaryDir target;
    QProcess* manager = x.start(QStringLiteral("pcmanfm"), {target.path()});
    ASSERT_NE(manager, nullptr);
    const QString window = x.waitForWindow(QFileInfo(target.path()).fileName(), 30000);
    ASSERT_FALSE(window.isEmpty()) << "the file manager showed no window";
    const QString pasted = target.filePath(QStringLiteral("Quarterly report.txt"));
    WaitUntil(
        [&] {
            x.run(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
            x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"),
                                              window, QStringLiteral("ctrl+v")});
            return WaitUntil([&] { return QFileInfo::exists(pasted); }, 3000);
        },
        20000);
    QFile arrived(pasted);
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly))
        << "nothing was pasted into the file manager's folder";
    EXPECT_EQ(arrived.readAll(), "figures of the quarter\n");
    EXPECT_TRUE(QFileInfo::exists(file.fileName())) << "a copy, not a move";
    manager->kill();
    manager->waitForFinished(5000);
}

// A desktop's clipboard keeper takes the copied-back item over when the
// program ends, so the item can still be pasted afterwards.
TEST(CopyBack, TheClipboardKeeperTakesTheItemOverAtExit)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    QProcess* keeper =
        x.start(QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-test-keeper"), {});
    ASSERT_NE(keeper, nullptr);
    ASSERT_TRUE(keeper->waitForReadyRead(10000));
    ASSERT_TRUE(keeper->readLine().startsWith("keeping"));
    CopyBack run(x, {});
    ASSERT_TRUE(run.ready());
    const QByteArray text = "kept after the program ended – Grüße";
    ASSERT_FALSE(run.capture(text, QStringLiteral("UTF8_STRING"), 1).isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("UTF8_STRING")));
    // Served as it was copied.
    const std::string expected = text.toStdString();
    EXPECT_EQ(run.read(QStringLiteral("UTF8_STRING")).toStdString(), expected)
        << "served by the program";
    ASSERT_TRUE(run.endProgram());
    ASSERT_TRUE(
        WaitUntil([&] { return keeper->canReadLine() || keeper->waitForReadyRead(200); }, 10000))
        << "the program never handed the clipboard over";
    EXPECT_TRUE(keeper->readLine().startsWith("saved"));
    const QByteArray served = run.read(QStringLiteral("UTF8_STRING"));
    EXPECT_EQ(served.toStdString(), expected) << "served by the keeper";
    keeper->kill();
    keeper->waitForFinished(5000);
}

TEST(CopyBack, ATwentyMegabyteTextIsReadBackWhole)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    CopyBack run(x, {});
    ASSERT_TRUE(run.ready());
    QByteArray big;
    big.reserve(20 * 1024 * 1024);
    for (int line = 0; big.size() < 20 * 1024 * 1024; ++line)
        big +=
            "line " + QByteArray::number(line) + " of a large copy, with some words to fill it\n";
    big += "end"; // kept with a last line end, which stays behind
    ASSERT_FALSE(run.capture(big, QString(), 1).isEmpty());
    ASSERT_TRUE(run.copyBack(QStringLiteral("UTF8_STRING")));
    const QByteArray served = run.read(QStringLiteral("UTF8_STRING"), 60000);
    EXPECT_EQ(served.size(), big.size());
    EXPECT_TRUE(served == big);
}

} // namespace
} // namespace keepora::test
