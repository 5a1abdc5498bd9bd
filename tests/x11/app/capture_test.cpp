// Copies made by real X11 clients reach the real program and end as rows in
// its container on disk.
#include "tests/x11/app/keepora_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace keepora::test;

namespace {

// Fixture for tests that copy with real clients and then read the stored rows back. GoogleTest
// builds a new fixture for each test, so no rows, settings or clipboard owner carry over from one
// test to the next. A test calls `startKeepora` first, then copies, then polls the rows, because a
// copy reaches the disk some time after the client has made it.
class Capture : public ::testing::Test
{
protected:
    // A fatal failure in `SetUp` makes GoogleTest skip the test body, so no test runs without a
    // display.
    void SetUp() override { ASSERT_TRUE(x.isReady()) << "no private X display"; }

    // Returns void because `ASSERT_NE` can only stand in a void function; the started process is
    // left in `program`.
    void startKeepora(const QStringList& settings = {})
    {
        program = StartKeepora(x, folder, settings);
        ASSERT_NE(program, nullptr) << "Keepora did not start";
    }

    // Copies with a client that stays in the foreground as the owner.
    QProcess* copy(const QString& client, const QStringList& args, const QByteArray& data)
    {
        QProcess* p = x.start(client, args);
        p->write(data);
        p->waitForBytesWritten(3000);
        // Closing the channel gives the client its end of input. A client such as `xsel --input`
        // reads up to there before it offers the data, so without this the copy would not be made.
        p->closeWriteChannel();
        return p;
    }
    QProcess* xclip(const QByteArray& data, const QString& type = QString())
    {
        return CopyWithXclip(x, data, type);
    }

    // Owns the clipboard with several types at once, as browsers do.
    QProcess* own(const QStringList& typesAndValues)
    {
        // The arguments alternate between a type and its value, so two types take four strings.
        QProcess* p =
            x.start(QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-test-owner"),
                    typesAndValues);
        // Returns at the owner's first output, or after five seconds without any.
        p->waitForReadyRead(5000);
        return p;
    }

    QJsonArray items() { return Items(x, folder); }
    QJsonArray waitForItems(int count) { return WaitForItems(x, folder, count); }

    XSession x;
    ProgramFolder folder;
    QProcess* program = nullptr;
};

// With no rows the result is an empty object, whose fields read as 0 or an empty string, so a
// check on them fails instead of reading past the end.
QJsonObject lastRow(const QJsonArray& rows)
{
    return rows.isEmpty() ? QJsonObject() : rows.last().toObject();
}

} // namespace

TEST_F(Capture, EachKindOfCopyBecomesItsRow)
{
    startKeepora();
    // A null `type` is a copy without a named type. The order matters: the checks after the loop
    // find the text at index 0 and the HTML at index 3.
    const struct
    {
        const char* type;
        QByteArray data;
        int kind;
        const char* caption;
    } cases[] = {
        {nullptr, "Grüße aus dem Zwischenspeicher\nzweite Zeile", 0,
         "Grüße aus dem Zwischenspeicher"},
        {nullptr, "https://example.org/path?q=1", 4, "https://example.org/path?q=1"},
        {nullptr, "Ann Example <ann@example.org>", 4, "Ann Example <ann@example.org>"},
        {"text/html", "<b>Bold</b> and <i>plain</i> words", 5, "Bold and plain words"},
        {"text/rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Rich \\b text\\b0\\par more}", 6,
         "Rich text"},
    };
    int expected = 0;
    for (const auto& c : cases) {
        xclip(c.data, c.type ? QString::fromLatin1(c.type) : QString());
        // Rows pile up over the cases, so the wait is for the running total: the third case waits
        // for three rows, and its own is the last.
        const QJsonArray rows = waitForItems(++expected);
        ASSERT_EQ(rows.size(), expected) << c.data.constData();
        const QJsonObject row = lastRow(rows);
        EXPECT_EQ(row.value(QStringLiteral("ContentType")).toInt(), c.kind) << c.data.constData();
        EXPECT_EQ(row.value(QStringLiteral("Caption")).toString(), QString::fromUtf8(c.caption));
        EXPECT_EQ(row.value(QStringLiteral("TimesUsed")).toInt(), 1);
        EXPECT_EQ(row.value(QStringLiteral("ApplicationName")).toString(), QStringLiteral("xclip"));
    }
    // The text keeps its lines, each ended by CR LF.
    EXPECT_EQ(items().at(0).toObject().value(QStringLiteral("TheContent")).toString(),
              QStringLiteral("Grüße aus dem Zwischenspeicher\r\nzweite Zeile\r\n"));
    // The HTML row holds the clipboard block with its offsets.
    EXPECT_TRUE(items()
                    .at(3)
                    .toObject()
                    .value(QStringLiteral("TheContent"))
                    .toString()
                    .startsWith(QStringLiteral("Version:")));
}

TEST_F(Capture, RepeatedCopyCountsAUseInsteadOfARow)
{
    startKeepora();
    xclip("same words");
    ASSERT_EQ(waitForItems(1).size(), 1);
    xclip("other words");
    ASSERT_EQ(waitForItems(2).size(), 2);
    // The surrounding spaces must not make this a new item, and the copy in between means the
    // repeat is not of the latest one.
    xclip("  same words  ");
    // The number of rows stays at two, so waiting for rows would not show that this copy has
    // arrived; the use count going from 1 to 2 does.
    EXPECT_TRUE(WaitUntil(
        [&] { return items().at(0).toObject().value(QStringLiteral("TimesUsed")).toInt() == 2; },
        5000));
    EXPECT_EQ(items().size(), 2);
}

TEST_F(Capture, InactiveKeepsNothing)
{
    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("OrvantoActive=0")});
    xclip("not to be kept");
    // A copy that is kept is on disk in well under this time.
    EXPECT_FALSE(WaitUntil([&] { return !items().isEmpty(); }, 1500));
}

TEST_F(Capture, ExcludedProgramsAreNotKeptOthersAre)
{
    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("AppsNotToStore=xclip")});
    xclip("secret from xclip");
    EXPECT_FALSE(WaitUntil([&] { return !items().isEmpty(); }, 1500));
    // The text is the same as before, so only the copying program can explain a different outcome.
    copy(QStringLiteral("xsel"), {QStringLiteral("--clipboard"), QStringLiteral("--input")},
         "secret from xclip");
    const QJsonArray rows = waitForItems(1);
    ASSERT_EQ(rows.size(), 1);
    // Checks only that the row is not credited to the excluded program, not which name it carries.
    EXPECT_NE(lastRow(rows).value(QStringLiteral("ApplicationName")).toString(),
              QStringLiteral("xclip"));
}

TEST_F(Capture, PasswordManagerCopiesAreNeverStored)
{
    startKeepora();
    own({QStringLiteral("text/plain"), QStringLiteral("hunter2"),
         QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("secret")});
    EXPECT_FALSE(WaitUntil([&] { return !items().isEmpty(); }, 1500));
    // The same owner without the mark is kept: the mark made the difference.
    own({QStringLiteral("text/plain"), QStringLiteral("hunter2")});
    EXPECT_EQ(waitForItems(1).size(), 1);
}

TEST_F(Capture, WebPageCopyRecordsThePageAddress)
{
    startKeepora();
    // One copy offers three types, with the page address in a type of its own and not in the HTML.
    own({QStringLiteral("text/html"), QStringLiteral("<p>Selected <b>words</b> of a page</p>"),
         QStringLiteral("chromium/x-source-url"), QStringLiteral("https://example.org/article"),
         QStringLiteral("text/plain"), QStringLiteral("Selected words of a page")});
    const QJsonArray rows = waitForItems(1);
    ASSERT_EQ(rows.size(), 1); // HTMLStore 0: the HTML row only
    const QJsonObject row = lastRow(rows);
    EXPECT_EQ(row.value(QStringLiteral("ContentType")).toInt(), 5);
    EXPECT_EQ(row.value(QStringLiteral("Caption")).toString(),
              QStringLiteral("Selected words of a page"));
    EXPECT_EQ(row.value(QStringLiteral("CopiedFrom")).toString(),
              QStringLiteral("https://example.org/article"));
    // The address is expected twice: in its own column and inside the stored clipboard block.
    EXPECT_TRUE(row.value(QStringLiteral("TheContent"))
                    .toString()
                    .contains(QStringLiteral("SourceURL:https://example.org/article")));
}
