// The clipboard layer against real X11 clients: xclip and xsel, and a small
// Qt owner for copies that offer several types together.
#include "platform/linux/linux_processes.h"
#include "platform/x11/client_pid.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/xcb_connection.h"
#include "tests/x11/harness/x_session.h"
#include "tests/x11/platform/pump_events.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs the clipboard layer against other programs on a real X display and checks the kinds, bytes,
// owner and timing it reports. The fixture holds one clipboard object, counts its change signals
// and remembers the owner programs it starts. Usually a program makes a copy, the test pumps
// events until content() names that program's process id, and only then looks at the content.
// Waiting has to keep the event loop running, because other programs' changes are announced
// through it and this program's own data is served from it. TearDown ends the remembered owners
// that still run.
extern keepora::test::XSession* g_session;

using namespace keepora;
using keepora::test::PumpUntil;

namespace {

// The kinds a copy offers, as a set of bits.
constexpr unsigned Text = 1, Html = 2, Rtf = 4, Files = 8, Image = 16, Secret = 32;

// Comparing the whole set also catches kinds that should not be there: text with HTML must give
// exactly 1 + 2 = 3, and a stray image bit would make it 19.
unsigned KindsOf(const ClipboardContent& c)
{
    return (c.hasText() ? Text : 0) | (c.hasHtml() ? Html : 0) | (c.hasRtf() ? Rtf : 0) |
           (c.hasFileDrop() ? Files : 0) | (c.hasImage() ? Image : 0) | (c.isSecret() ? Secret : 0);
}

// The encoder adds no mark by default, so the bytes FF FE are put in front here when asked for. No
// terminator is added; cases that want one append two zero bytes.
QByteArray Utf16Le(const QString& text, bool byteOrderMark)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return (byteOrderMark ? QByteArray("\xFF\xFE") : QByteArray()) + QByteArray(encoder(text));
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Width and height differ, so a swap of the two would show. The single colour lets one pixel stand
// for the whole picture.
QImage TestPicture()
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 60));
    return image;
}

// Runs a client while our own event loop keeps going: when we own the
// clipboard, the client's request is answered from that loop.
QProcess::ExitStatus RunPumping(QProcess& p, const QString& program, const QStringList& args)
{
    p.setProcessEnvironment(g_session->environment());
    p.start(program, args);
    // The process state changes only as events are handled, so this loop both serves the client's
    // request and notices its end.
    PumpUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return p.exitStatus();
}

// Holds characters of one, two and three UTF-8 bytes and a line break, so a wrong guess at the
// encoding or a cut at the line end shows up in a plain comparison.
const QString kSampleText = QStringLiteral("Grüße – ✓ 日本語\nzweite Zeile");

class X11ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests save the count before an action and wait for it to grow, which works however many
        // changes came before.
        QObject::connect(&clipboard, &IClipboard::changed, [this] { ++changes; });
    }

    void TearDown() override
    {
        // Leave a clipboard nobody owns, and let its change notice pass
        // before the next test's clipboard is made.
        const qint64 owner = clipboard.content()->ownerProcessId();
        bool ownerEnded = false;
        for (QProcess* p : owners) {
            if (p->state() != QProcess::NotRunning) {
                // Only the end of the current owner brings a change to wait for. Ending a program
                // that has already lost the clipboard brings none, and waiting for one would be
                // pointless.
                ownerEnded = ownerEnded || (owner != 0 && p->processId() == owner);
                p->kill();
                p->waitForFinished(3000);
            }
        }
        if (ownerEnded) {
            EXPECT_TRUE(PumpUntil([&] { return clipboard.content()->ownerProcessId() == 0; }, 3000))
                << "the owner's exit was not announced";
        }
    }

    // Each call gets a new name, data0, data1 and so on, so a payload is not overwritten while a
    // program may still read it. The file is closed on return, which puts the bytes on disk before
    // the program is started with the path.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("data%1").arg(files++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Waits until the copy made by `p` has arrived, i.e. `p` is seen as the owner.
    bool arrived(const QProcess* p, int timeoutMs = 3000)
    {
        return PumpUntil(
            [&] {
                // An unowned clipboard reports owner 0, and a process that is not running has id 0
                // as well. Without the first check those two would match and pass for an arrived
                // copy.
                return p->processId() != 0 &&
                       clipboard.content()->ownerProcessId() == p->processId();
            },
            timeoutMs);
    }

    // xclip with -quiet stays in the foreground as the owner, offering one type.
    QProcess* copyWithXclip(const QByteArray& bytes, const QString& target = {})
    {
        QStringList args = {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                            QStringLiteral("-quiet"), QStringLiteral("-i"), writeFile(bytes)};
        // Without -t xclip offers its default text type, which is what the cases with an empty
        // target are about.
        if (!target.isEmpty()) args << QStringLiteral("-t") << target;
        QProcess* p = g_session->start(QStringLiteral("xclip"), args);
        owners.push_back(p);
        EXPECT_TRUE(arrived(p)) << "xclip copy of " << qPrintable(target) << " not seen";
        return p;
    }

    // The Qt owner program, offering several types at once.
    QProcess* copyWithOwner(const QList<std::pair<QString, QByteArray>>& types)
    {
        // The arguments come in pairs, a type followed by @ and the path of its payload, for
        // instance text/html and then @ with the path ending in data0. Bytes that would not
        // survive a command line, such as the NULs of UTF-16, travel in the file.
        QStringList args;
        for (const auto& [type, bytes] : types)
            args << type << u'@' + writeFile(bytes);
        QProcess* p = g_session->start(QStringLiteral(KEEPORA_TEST_OWNER), args);
        owners.push_back(p);
        EXPECT_TRUE(arrived(p, 5000)) << "test owner's copy not seen";
        return p;
    }

    X11Clipboard clipboard;
    QTemporaryDir dir;
    int files = 0;
    int changes = 0;
    // The processes belong to the session, which holds them in its own list; the fixture keeps
    // plain pointers only to end them early.
    std::vector<QProcess*> owners;
};

} // namespace

TEST_F(X11ClipboardTest, ReadsWhatEachSingleTypeCopyOffers)
{
    const QByteArray png = Encoded(TestPicture(), "PNG");
    const QByteArray rtf = "{\\rtf1\\ansi Gr\\u252\\'fc\\'dfe}";
    struct Case
    {
        const char* name;
        QString target;
        QByteArray bytes;
        unsigned kinds;
        std::function<void(const ClipboardContent&)> check;
    };
    // A kinds value of 0, as for the browser's link, means that the offered type must not count as
    // content at all.
    const std::vector<Case> cases = {
        {"UTF8_STRING, xclip's default",
         {},
         kSampleText.toUtf8(),
         Text,
         [](const ClipboardContent& c) { EXPECT_EQ(c.text(), kSampleText); }},
        {"text/plain;charset=utf-8", QStringLiteral("text/plain;charset=utf-8"),
         kSampleText.toUtf8(), Text,
         [](const ClipboardContent& c) { EXPECT_EQ(c.text(), kSampleText); }},
        {"bare text/plain in UTF-16LE with BOM and terminator", QStringLiteral("text/plain"),
         Utf16Le(kSampleText, true) + QByteArray(2, '\0'), Text,
         [](const ClipboardContent& c) { EXPECT_EQ(c.text(), kSampleText); }},
        {"bare text/plain in UTF-16LE without BOM", QStringLiteral("text/plain"),
         Utf16Le(kSampleText, false), Text,
         [](const ClipboardContent& c) { EXPECT_EQ(c.text(), kSampleText); }},
        {"invalid UTF-8 keeps its valid parts",
         {},
         QByteArray("ok \xC3\x28 \xFF end"),
         Text,
         [](const ClipboardContent& c) {
             // C3 opens a two-byte sequence that 28, an opening parenthesis, does not continue,
             // and FF occurs nowhere in UTF-8. The number of replacement characters is left open;
             // the text on both sides has to survive.
             const QString text = c.text();
             EXPECT_TRUE(text.startsWith(u"ok ")) << qPrintable(text);
             EXPECT_TRUE(text.endsWith(u" end")) << qPrintable(text);
             EXPECT_TRUE(text.contains(QChar::ReplacementCharacter)) << qPrintable(text);
         }},
        {"HTML fragment in UTF-8, no source address", QStringLiteral("text/html"),
         QStringLiteral("<b>fett ✓</b>").toUtf8(), Html,
         [](const ClipboardContent& c) {
             // Even a bare fragment comes back as a block with a header in front. The address line
             // must be left out altogether when the copy named no page.
             const QByteArray block = c.htmlBlock();
             EXPECT_TRUE(block.startsWith("Version:")) << block.constData();
             EXPECT_TRUE(block.contains(QStringLiteral("<b>fett ✓</b>").toUtf8()))
                 << block.constData();
             EXPECT_FALSE(block.contains("SourceURL:"));
         }},
        {"HTML document in UTF-16LE with BOM and NUL", QStringLiteral("text/html"),
         Utf16Le(QStringLiteral("<html><body><i>kursiv ✓</i></body></html>"), true) +
             QByteArray(2, '\0'),
         Html,
         [](const ClipboardContent& c) {
             const QByteArray block = c.htmlBlock();
             EXPECT_TRUE(block.contains(QStringLiteral("<i>kursiv ✓</i>").toUtf8()))
                 << block.constData();
             // ASCII letters in UTF-16 carry a zero byte each, so this catches text that was not
             // converted as well as a terminator left at the end.
             EXPECT_FALSE(block.contains('\0'));
         }},
        {"text/rtf ending in NUL", QStringLiteral("text/rtf"), rtf + '\0', Rtf,
         [rtf](const ClipboardContent& c) { EXPECT_EQ(c.rtf(), rtf); }},
        {"text/richtext", QStringLiteral("text/richtext"), rtf, Rtf,
         [rtf](const ClipboardContent& c) { EXPECT_EQ(c.rtf(), rtf); }},
        {"application/rtf", QStringLiteral("application/rtf"), rtf, Rtf,
         [rtf](const ClipboardContent& c) { EXPECT_EQ(c.rtf(), rtf); }},
        {"file manager's uri-list", QStringLiteral("text/uri-list"),
         QByteArray("# copied\r\nfile:///tmp/mit%20Leerzeichen/caf%C3%A9.txt\r\n"
                    "https://example.org/page\r\nfile://localhost/etc/hosts\r\n") +
             '\0',
         Files,
         [](const ClipboardContent& c) {
             // The comment line and the web address are dropped, and the NUL at the end must not
             // stick to the last path.
             EXPECT_EQ(c.fileDrop(), QStringList({QStringLiteral("/tmp/mit Leerzeichen/café.txt"),
                                                  QStringLiteral("/etc/hosts")}));
         }},
        {"a browser's link is no file drop", QStringLiteral("text/uri-list"),
         QByteArray("https://example.org/\r\n"), 0,
         [](const ClipboardContent& c) { EXPECT_TRUE(c.fileDrop().isEmpty()); }},
        {"gnome-copied-files", QStringLiteral("x-special/gnome-copied-files"),
         QByteArray("cut\nfile:///srv/a%20b\nfile:///srv/c"), Files,
         [](const ClipboardContent& c) {
             EXPECT_EQ(c.fileDrop(),
                       QStringList({QStringLiteral("/srv/a b"), QStringLiteral("/srv/c")}));
         }},
        {"image/png kept as its bytes", QStringLiteral("image/png"), png, Image,
         [png](const ClipboardContent& c) {
             // Compared byte for byte, so the picture may not be decoded and encoded again on the
             // way.
             EXPECT_EQ(c.imagePng(), png);
             EXPECT_EQ(c.image().size(), TestPicture().size());
         }},
        {"image/bmp decoded", QStringLiteral("image/bmp"), Encoded(TestPicture(), "BMP"), Image,
         [](const ClipboardContent& c) {
             EXPECT_TRUE(c.imagePng().isEmpty());
             const QImage image = c.image();
             // ASSERT leaves only this lambda, which is enough to keep the pixel below from being
             // read out of a picture of the wrong size.
             ASSERT_EQ(image.size(), TestPicture().size());
             EXPECT_EQ(image.pixelColor(3, 2), QColor(200, 30, 60));
         }},
        {"password manager hint alone", QStringLiteral("x-kde-passwordManagerHint"),
         QByteArray("secret"), Secret, [](const ClipboardContent&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns after the copy has been seen, so the content checked below is this case's and
        // not the one before.
        QProcess* xclip = copyWithXclip(c.bytes, c.target);
        EXPECT_EQ(KindsOf(*clipboard.content()), c.kinds);
        c.check(*clipboard.content());
        xclip->kill();
        xclip->waitForFinished(3000);
    }
}

TEST_F(X11ClipboardTest, ReadsTypesOfferedTogether)
{
    {
        SCOPED_TRACE("Chromium-like: HTML fragment with its page address");
        copyWithOwner(
            {{QStringLiteral("text/html"), QByteArray("<p>Hallo <b>Welt</b></p>")},
             {QStringLiteral("chromium/x-source-url"), QByteArray("https://example.org/a?b=1\n")},
             {QStringLiteral("text/plain;charset=utf-8"), QByteArray("Hallo Welt")}});
        // Three types are offered but only two kinds result: the page address is no content of its
        // own and shows up inside the HTML block.
        EXPECT_EQ(KindsOf(*clipboard.content()), Text | Html);
        EXPECT_EQ(clipboard.content()->text(), QStringLiteral("Hallo Welt"));
        const QByteArray block = clipboard.content()->htmlBlock();
        EXPECT_TRUE(block.contains("SourceURL:https://example.org/a?b=1\r\n")) << block.constData();
        EXPECT_TRUE(block.contains("<p>Hallo <b>Welt</b></p>")) << block.constData();
    }
    // Both blocks below use this list and differ only in the password hint, so the second one
    // shows that the hint by itself hides the text and the HTML. The address has no byte-order
    // mark, so its encoding must be recognised from the bytes.
    const QList<std::pair<QString, QByteArray>> firefox = {
        {QStringLiteral("text/html"),
         QByteArray("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
                    "<em>geheim</em>")},
        {QStringLiteral("text/x-moz-url-priv"),
         Utf16Le(QStringLiteral("https://example.org"), false)},
        {QStringLiteral("text/plain;charset=utf-8"), QByteArray("geheim")}};
    {
        SCOPED_TRACE("Firefox-like: origin in UTF-16LE");
        copyWithOwner(firefox);
        EXPECT_EQ(KindsOf(*clipboard.content()), Text | Html);
        const QByteArray block = clipboard.content()->htmlBlock();
        EXPECT_TRUE(block.contains("SourceURL:https://example.org\r\n")) << block.constData();
        EXPECT_TRUE(block.contains("<em>geheim</em>")) << block.constData();
    }
    {
        SCOPED_TRACE("Firefox-like private window: marked secret, nothing else is read");
        copyWithOwner(firefox +
                      QList<std::pair<QString, QByteArray>>{
                          {QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret")}});
        // Text and HTML are offered here too, yet Secret has to be the only bit set.
        EXPECT_EQ(KindsOf(*clipboard.content()), Secret);
        EXPECT_TRUE(clipboard.content()->text().isEmpty());
        EXPECT_TRUE(clipboard.content()->htmlBlock().isEmpty());
    }
}

TEST_F(X11ClipboardTest, OwnerIsTheCopyingProcessAndTheChangeArrivesQuickly)
{
    {
        SCOPED_TRACE("xclip in the foreground");
        const int before = changes;
        QElapsedTimer timer;
        timer.start();
        QProcess* xclip = copyWithXclip(kSampleText.toUtf8());
        // Covers writing the payload, starting xclip and the wait for its id to appear as owner,
        // so the limit applies to the whole way and not just to the notice.
        const qint64 latency = timer.elapsed();
        EXPECT_GT(changes, before);
        EXPECT_LT(latency, 1000);
        std::printf("[ measured ] xclip start to changed(): %lld ms\n",
                    static_cast<long long>(latency));
        EXPECT_EQ(clipboard.content()->ownerProcessId(), xclip->processId());
        EXPECT_EQ(LinuxProcesses().ProcessImageName(clipboard.content()->ownerProcessId(), false),
                  QStringLiteral("xclip"));
    }
    {
        SCOPED_TRACE("xsel, kept from detaching");
        // Left to itself xsel would go on in a forked child, and the id of the started process
        // could not be compared with the owner.
        QProcess* xsel = g_session->start(QStringLiteral("xsel"),
                                          {QStringLiteral("--clipboard"), QStringLiteral("--input"),
                                           QStringLiteral("--nodetach")});
        // Started without the fixture's helpers, so it has to be entered by hand for TearDown to
        // end it.
        owners.push_back(xsel);
        xsel->write(QStringLiteral("von xsel ✓").toUtf8());
        xsel->closeWriteChannel();
        ASSERT_TRUE(arrived(xsel))
            << "owner " << clipboard.content()->ownerProcessId() << ", xsel " << xsel->processId();
        EXPECT_EQ(clipboard.content()->text(), QStringLiteral("von xsel ✓"));
    }
}

TEST_F(X11ClipboardTest, ForkingClientIsRecordedUnderItsExitedParent)
{
    // Plain xclip connects, then forks a child that keeps the selection and
    // lets the parent exit: the server recorded the parent's PID.
    QProcess xclip;
    xclip.setProcessEnvironment(g_session->environment());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-i"), writeFile("forked")});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    // Taken while the process runs, because QProcess reports 0 once it has finished.
    const qint64 parent = xclip.processId();
    const int before = changes;
    ASSERT_TRUE(xclip.waitForFinished(5000));
    ASSERT_TRUE(PumpUntil([&] { return changes > before; }, 3000));
    EXPECT_EQ(clipboard.content()->text(), QStringLiteral("forked"));
    EXPECT_EQ(clipboard.content()->ownerProcessId(), parent);
    // The recorded id is still reported although no such process is left, so the name lookup must
    // come back empty and not fail.
    EXPECT_TRUE(LinuxProcesses().ProcessImageName(parent, true).isEmpty())
        << "the recorded parent should have exited";
}

TEST_F(X11ClipboardTest, OwnWritesAreAnnouncedAndServedToOtherClients)
{
    const int before = changes;
    auto* mime = new QMimeData;
    mime->setText(kSampleText);
    mime->setData(QStringLiteral("text/rtf"), "{\\rtf1 eigen}");
    clipboard.setMimeData(mime);
    ASSERT_TRUE(PumpUntil([&] { return changes > before; }, 1000));
    // The program's own writes name this process as owner, just as a foreign copy names its
    // program.
    EXPECT_EQ(clipboard.content()->ownerProcessId(), QCoreApplication::applicationPid());
    EXPECT_EQ(clipboard.content()->text(), kSampleText);
    EXPECT_EQ(clipboard.content()->rtf(), QByteArray("{\\rtf1 eigen}"));

    QProcess text, rtf;
    // xclip asks this process for the data, so a wait that blocks the event loop would leave the
    // request unanswered until the time runs out.
    RunPumping(text, QStringLiteral("xclip"),
               {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    EXPECT_EQ(QString::fromUtf8(text.readAllStandardOutput()), kSampleText);
    RunPumping(rtf, QStringLiteral("xclip"),
               {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                QStringLiteral("-t"), QStringLiteral("text/rtf")});
    EXPECT_EQ(rtf.readAllStandardOutput(), QByteArray("{\\rtf1 eigen}"));
}

TEST_F(X11ClipboardTest, HugeTextArrivesWhole)
{
    QString huge;
    const QString line = QStringLiteral("Zeile ✓ äöü 0123456789 ");
    // The line is 28 bytes in UTF-8, so a round adds 2,800,001 bytes. The limit is 20,971,520,
    // which seven rounds miss and the eighth passes: 22,400,008 bytes, or 18,400,008 UTF-16 units.
    while (huge.toUtf8().size() < 20 * 1024 * 1024)
        huge += line.repeated(100000) + u'\n';
    const QByteArray bytes = huge.toUtf8();
    // Written before the timer starts, so that the measured time holds the copy and the read but
    // not the writing of the file.
    const QString file = writeFile(bytes);
    // From the copy to its change announced, read whole (on the reader's
    // thread while this one goes on).
    QElapsedTimer timer;
    timer.start();
    qint64 stall = 0;
    QProcess* xclip = g_session->start(QStringLiteral("xclip"),
                                       {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                        QStringLiteral("-quiet"), QStringLiteral("-i"), file});
    owners.push_back(xclip);
    ASSERT_TRUE(
        PumpUntil([&] { return clipboard.content()->ownerProcessId() == xclip->processId(); },
                  10000, &stall));
    const qint64 elapsed = timer.elapsed();
    const QString text = clipboard.content()->text();
    EXPECT_EQ(text.size(), huge.size());
    // A plain comparison in EXPECT_TRUE keeps a failure from printing both texts of some 18
    // million characters; the sizes above already tell a cut from a garbled transfer.
    EXPECT_TRUE(text == huge);
    // xclip reading the same selection, for what the transfer itself costs.
    timer.restart();
    const auto reference = g_session->run(
        QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    const qint64 referenceMs = timer.elapsed();
    // Only the size is compared; this run is there to give a time to measure against.
    EXPECT_EQ(reference.out.size(), bytes.size());
    std::printf("[ measured ] %.1f MB text: copied and read in %lld ms (this thread held up "
                "%lld ms at most), xclip -o %lld ms\n",
                bytes.size() / 1048576.0, static_cast<long long>(elapsed),
                static_cast<long long>(stall), static_cast<long long>(referenceMs));
    // Reading the selection on this thread would hold up the event loop for the length of the
    // transfer; this limit is what shows it.
    EXPECT_LT(stall, 100);
}

// An owner that exits takes its content along: the change is announced,
// with nothing in it.
TEST_F(X11ClipboardTest, VanishedOwnerIsAnEmptyChange)
{
    QProcess* xclip = copyWithXclip(kSampleText.toUtf8());
    // Makes sure there was content to lose; otherwise the empty result below would prove nothing.
    ASSERT_EQ(clipboard.content()->text(), kSampleText);
    const int before = changes;
    xclip->kill();
    xclip->waitForFinished(3000);
    ASSERT_TRUE(PumpUntil([&] { return changes > before; }, 3000));
    const auto content = clipboard.content();
    EXPECT_EQ(KindsOf(*content), 0u);
    EXPECT_EQ(content->ownerProcessId(), 0);
    // An empty clipboard is a valid state and must be told apart from a read that failed.
    EXPECT_EQ(content->readProblem(), IClipboard::ReadProblem::None);
}

// The program's own change is announced once, at once, from memory, and a
// read of another program's change made before it never follows it.
TEST_F(X11ClipboardTest, OwnChangeComesAfterEveryEarlierOne)
{
    QStringList seen;
    QObject::connect(&clipboard, &IClipboard::changed,
                     [&] { seen << clipboard.content()->text(); });
    int qtNotices = 0;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { ++qtNotices; });
    // Whether their change is still being read when ours is made depends on timing, so the race is
    // run many times, each round starting with an empty list.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        seen.clear();
        QProcess xclip;
        xclip.setProcessEnvironment(g_session->environment());
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-quiet"), QStringLiteral("-i"), writeFile("theirs")});
        ASSERT_TRUE(xclip.waitForStarted(3000));
        // Counted before the wait for the server, during which no events are handled; Qt's notice
        // of this round's copy is therefore still to come.
        const int noticesBefore = qtNotices;
        // Ours follows theirs as closely as the machine allows, often while
        // their change is still being read: the server is asked directly.
        xcb_connection_t* c = x11::QtConnection();
        QElapsedTimer timer;
        timer.start();
        while (x11::ClientProcessId(c, x11::SelectionOwner(c, "CLIPBOARD")) != xclip.processId())
            ASSERT_LT(timer.elapsed(), 3000) << "xclip did not take the clipboard";
        // Qt takes the clipboard only with a time later than theirs, which it
        // learns from the change notice it gets itself.
        ASSERT_TRUE(PumpUntil([&] { return qtNotices > noticesBefore; }, 3000));
        auto* mime = new QMimeData;
        mime->setText(QStringLiteral("ours"));
        clipboard.setMimeData(mime);
        // No events are pumped between the write and this check, so the change must have been
        // announced from within setMimeData.
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), QStringLiteral("ours"));
        // Nothing of theirs comes later, and ours only once.
        EXPECT_FALSE(PumpUntil(
            [&] {
                // This holds only when the order is broken, so a good round waits out the full 300
                // ms. A late "theirs" would become the last entry, and a second notice for our own
                // write would raise the count to 2.
                return seen.last() != QStringLiteral("ours") ||
                       seen.count(QStringLiteral("ours")) > 1;
            },
            300))
            << seen.join(u',').toStdString();
        xclip.kill();
        xclip.waitForFinished(3000);
    }
}
