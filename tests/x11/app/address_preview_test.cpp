// A copied web address in the real program is shown, never fetched, until
// the user asks: not the one-time link just copied, and not the help page's
// address the program adds at its first start. "Load page", pressed through
// the accessibility bus as a keyboard or screen-reader user presses it,
// fetches it. The server is a real one on this machine that logs every
// request it gets.
#include "settings/settings_file.h"
#include "tests/test_files.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

const QString kMainWindow = QStringLiteral("^Keepora 2.4.0$");

// Python's own HTTP server on a free port of 127.0.0.1, writing the request
// line of every request it gets to a file. Its pages load a script, which
// asks for one more address, and a picture.
class LoggingServer
{
public:
    explicit LoggingServer(XSession& x)
    {
        const QByteArray page = "<html><head><title>Page</title></head><body>page"
                                "<img src=\"/picture.png\"><script>fetch('/from-script');</script>"
                                "</body></html>";
        WriteFileBytes(dir_.filePath(QStringLiteral("reset-password")), page);
        WriteFileBytes(dir_.filePath(QStringLiteral("faq.html")), page);
        x.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import http.server, os, sys\n"
                 "class Logged(http.server.SimpleHTTPRequestHandler):\n"
                 "    def guess_type(self, path): return 'text/html'\n"
                 "    def log_message(self, *args):\n"
                 "        with open(sys.argv[2], 'a') as log: log.write(self.requestline + '\\n')\n"
                 "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0),\n"
                 "    lambda *a, **k: Logged(*a, directory=sys.argv[1], **k))\n"
                 "with open(sys.argv[3] + '.new', 'w') as f: "
                 "f.write(str(server.server_address[1]))\n"
                 "os.rename(sys.argv[3] + '.new', sys.argv[3])\n"
                 "server.serve_forever()\n"),
             dir_.path(), logPath(), dir_.filePath(QStringLiteral("port"))});
        WaitUntil([&] { return QFile::exists(dir_.filePath(QStringLiteral("port"))); }, 20000);
        port_ = ReadFileBytes(dir_.filePath(QStringLiteral("port"))).toInt();
    }
    bool ready() const { return port_ > 0; }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    // The request lines so far.
    QByteArray log() const { return ReadFileBytes(logPath()); }

private:
    QString logPath() const { return dir_.filePath(QStringLiteral("requests.log")); }
    QTemporaryDir dir_;
    int port_ = 0;
};

// The text of the showing field `name`, as a screen reader reads it.
QString FieldText(const QJsonArray& view, const QString& name)
{
    for (const QJsonValue& value : view) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("name")).toString() == name &&
            object.value(QStringLiteral("showing")).toBool())
            return object.value(QStringLiteral("text")).toString();
    }
    return {};
}

TEST(AddressPreview, ACopiedAddressIsFetchedOnlyWhenTheUserAsks)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    LoggingServer server(x);
    ASSERT_TRUE(server.ready()) << "the web server did not start";

    // A first start: the program adds the help page's address itself, after
    // the first copy. The site is this machine's server.
    ProgramFolder folder;
    QDir().mkpath(folder.settingsFolder());
    ASSERT_TRUE(
        WriteScrambledText({QStringLiteral("[General Settings]"),
                            QStringLiteral("SiteAddress=") + server.url(QStringLiteral("/"))},
                           folder.settingsFolder() + QStringLiteral("/OrvantoSettings.stm")));
    QProcess* program = x.start(folder.program(), {}, folder.path());
    ASSERT_FALSE(x.waitForWindow(kMainWindow, 90000).isEmpty()) << "Keepora did not start";
    const qint64 pid = program->processId();

    const QString first = server.url(QStringLiteral("/first-copy"));
    ASSERT_NE(CopyWithXclip(x, first.toUtf8()), nullptr);
    ASSERT_EQ(WaitForItems(x, folder, 2, 20000).size(), 2)
        << "the copy and the help page's address";
    const QString faq = server.url(QStringLiteral("/faq.html"));
    EXPECT_TRUE(WaitUntil(
        [&] { return FieldText(AccessibleView(x, pid), QStringLiteral("Web address")) == faq; },
        20000))
        << "the help page's address is not previewed";

    // The one-time link, durable and previewed: its address is shown.
    const QString link = server.url(QStringLiteral("/reset-password?token=ONE-TIME-SECRET"));
    ASSERT_NE(CopyWithXclip(x, link.toUtf8()), nullptr);
    ASSERT_EQ(WaitForItems(x, folder, 3, 20000).size(), 3);
    ASSERT_TRUE(WaitUntil(
        [&] { return FieldText(AccessibleView(x, pid), QStringLiteral("Web address")) == link; },
        20000))
        << "the link is not previewed";
    // A generous while for a request that must not come.
    EXPECT_FALSE(WaitUntil([&] { return !server.log().isEmpty(); }, 5000))
        << "fetched without being asked:\n"
        << server.log().constData();

    // Asked for: the page, and what it loads, is fetched.
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("Load page")));
    EXPECT_TRUE(WaitUntil(
        [&] { return server.log().contains("GET /reset-password?token=ONE-TIME-SECRET "); }, 60000))
        << server.log().constData();
    EXPECT_TRUE(WaitUntil([&] { return server.log().contains("GET /from-script "); }, 30000))
        << "the page's script did not run once it was loaded:\n"
        << server.log().constData();
    EXPECT_FALSE(server.log().contains("first-copy") || server.log().contains("faq.html"))
        << server.log().constData();
}

} // namespace
} // namespace keepora::test
