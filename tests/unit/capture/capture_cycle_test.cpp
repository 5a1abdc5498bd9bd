// The capture cycle over a scripted clipboard.
#include "capture/clipboard_capture.h"
#include "common/folders.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_sound.h"
#include "platform/fake/fake_window_system.h"
#include "repository/item_table.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "tests/unit/capture/fake_capture_host.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace keepora;

namespace {

const QByteArray kHtmlBlock =
    "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000174\r\nStartFragment:0000000131\r\n"
    "EndFragment:0000000150\r\nSourceURL:https://example.org/page\r\n"
    "<html><body><!--StartFragment--><b>Bold</b> words<!--EndFragment--></body></html>";

class CaptureCycle : public ::testing::Test
{
protected:
    CaptureCycle()
        : host(table), capture(
                           CaptureServices{clipboard, processes, windows, clock, sound, folders},
                           table, [this] { return &settings; }, host)
    {
        settings.setBool(keys::FAQAdded, true); // most cases are about one copy
        windows.foregroundTitle = QStringLiteral("Editor - notes.txt");
        processes.processes = {{QStringLiteral("/usr/bin/xclip"), 4242},
                               {QStringLiteral("/usr/bin/xsel"), 4343}};
        clipboard.ownerPid = 4242;
        folders = Folders::fromProgramFolder(dir.path());
    }

    void copyText(const QString& text)
    {
        clipboard.clear();
        clipboard.textData = text;
        cycle();
    }
    void cycle()
    {
        host.now = clock.now();
        capture.CaptureClipboard();
        clock.advanceSeconds(60);
    }
    const std::vector<ItemRow>& rows() const { return table.rows(); }

    QTemporaryDir dir;
    // Set by each test; the capture reads it at the moment of use.
    Folders folders;
    ItemTable table;
    Settings settings;
    FakeClipboard clipboard;
    FakeProcesses processes;
    FakeWindowSystem windows;
    FakeClock clock;
    FakeSoundPlayer sound;
    FakeCaptureHost host;
    ClipboardCapture capture;
};

} // namespace

TEST_F(CaptureCycle, SameTextTwiceIsOneRowUsedTwice)
{
    copyText(QStringLiteral("  hello world \n"));
    const QDateTime second = clock.now();
    copyText(QStringLiteral("hello world"));
    ASSERT_EQ(rows().size(), 1u);
    const ItemRow& row = rows().front();
    EXPECT_EQ(row.TheContent, QStringLiteral("hello world\r\n"));
    EXPECT_EQ(row.Caption, QStringLiteral("hello world"));
    EXPECT_EQ(row.ContentType, 0);
    EXPECT_EQ(row.TimesUsed, 2);
    EXPECT_EQ(row.LastUsed, second);
    EXPECT_EQ(row.CopiedFrom, QStringLiteral("Editor - notes.txt"));
    EXPECT_EQ(row.ApplicationName, QStringLiteral("xclip"));
    EXPECT_DOUBLE_EQ(row.ItemSize, 13 / 1024.0);
    EXPECT_EQ(host.lastCopied, QStringList{QStringLiteral("hello world")});
}

TEST_F(CaptureCycle, TextKindsFollowTheirSettings)
{
    const struct
    {
        const char* text;
        const SettingKey* off; // setting switched off for the second run, if any
        int kind;              // -1: no row
    } cases[] = {
        {"https://example.org", nullptr, 4},        {"www.example.org and more", nullptr, 4},
        {"HTTPS://EXAMPLE.ORG", nullptr, 0},        {"Ann <ann@example.org>", nullptr, 4},
        {"ann+tag@example.org", nullptr, 0},        {"https://example.org", &keys::CopyURLs, -1},
        {"ann@example.org", &keys::CopyEmails, -1}, {"plain words", &keys::CopyText, -1},
    };
    for (const auto& c : cases) {
        table.clear();
        settings.store().clear();
        settings.setBool(keys::FAQAdded, true);
        if (c.off) settings.setBool(*c.off, false);
        copyText(QString::fromUtf8(c.text));
        if (c.kind < 0) {
            EXPECT_TRUE(rows().empty()) << c.text;
            EXPECT_TRUE(host.lastCopied.isEmpty()) << c.text;
        } else {
            ASSERT_EQ(rows().size(), 1u) << c.text;
            EXPECT_EQ(rows().front().ContentType, c.kind) << c.text;
        }
    }
}

TEST_F(CaptureCycle, HtmlWithTextFollowsHtmlStore)
{
    const struct
    {
        int store;
        QList<int> kinds; // in the order added
        int usedKind;     // the row marked used, -1 none
    } cases[] = {{0, {5}, 5}, {1, {0}, -1}, {2, {5, 0}, 0}};
    for (const auto& c : cases) {
        table.clear();
        settings.setInt(keys::HTMLStore, c.store);
        clipboard.clear();
        clipboard.htmlData = kHtmlBlock;
        clipboard.textData = QStringLiteral("Bold words");
        cycle();
        QList<int> kinds;
        int used = -1;
        for (const ItemRow& row : rows()) {
            kinds << row.ContentType;
            if (row.TimesUsed > 0) used = row.ContentType;
        }
        EXPECT_EQ(kinds, c.kinds) << "HTMLStore " << c.store;
        EXPECT_EQ(used, c.usedKind) << "HTMLStore " << c.store;
    }
    const ItemRow html = rows().front();
    EXPECT_EQ(html.Caption, QStringLiteral("Bold words"));
    EXPECT_EQ(html.CopiedFrom, QStringLiteral("https://example.org/page"));
    EXPECT_TRUE(html.TheContent.toString().endsWith(QStringLiteral("</html>")));
}

TEST_F(CaptureCycle, RichTextWinsOverTextAndCanBeSwitchedOff)
{
    clipboard.rtfData = QByteArray("{\\rtf1\\ansi Hello \\b rich\\b0\\par second line}\0", 42);
    clipboard.textData = QStringLiteral("Hello rich\nsecond line");
    cycle();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front().ContentType, 6);
    EXPECT_EQ(rows().front().Caption, QStringLiteral("Hello rich"));
    EXPECT_EQ(rows().front().TimesUsed, 1);

    // A word processor's paragraph starts with a tab; lines end in LF here.
    for (const auto& [rtf, text] :
         {std::pair{QByteArray("{\\rtf1\\ansi \\tab Indented\\par next}"),
                    QString("\tIndented\nnext")},
          std::pair{QByteArray("{\\rtf1\\ansi \\tab Only line}"), QString("\tOnly line")}}) {
        table.clear();
        clipboard.rtfData = rtf;
        clipboard.textData = text;
        cycle();
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows().front().Caption, text.trimmed().section(QLatin1Char('\n'), 0, 0));
    }
    clipboard.rtfData = QByteArray("{\\rtf1\\ansi Hello \\b rich\\b0\\par second line}\0", 42);
    clipboard.textData = QStringLiteral("Hello rich\nsecond line");

    table.clear();
    host.marks = 0;
    settings.setBool(keys::CopyRTF, false);
    cycle();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(host.marks, 0);
}

TEST_F(CaptureCycle, PicturesSwitchedOffChangeNothing)
{
    copyText(QStringLiteral("kept before"));
    const ItemRow before = rows().front();
    settings.setBool(keys::CopyGraphics, false);
    settings.setBool(keys::PlaySound, true);
    clipboard.clear();
    clipboard.imageData = QImage(4, 4, QImage::Format_ARGB32);
    cycle();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front(), before);
    EXPECT_TRUE(sound.played.isEmpty());
}

// An item the program gives back: the copy back counts its use, the cycle
// that sees the change keeps nothing and counts nothing.
TEST_F(CaptureCycle, OwnWritesAddNothingAndCountNoUse)
{
    copyText(QStringLiteral("stored text"));
    host.fromWithin = true;
    copyText(QStringLiteral("stored text"));
    EXPECT_EQ(rows().front().TimesUsed, 1);
    EXPECT_FALSE(host.fromWithin); // cleared by the cycle
    // The same text copied by another program is a use.
    copyText(QStringLiteral("stored text"));
    EXPECT_EQ(rows().front().TimesUsed, 2);

    // Text the program wrote that is not stored as it is, and HTML with its
    // text while HTML items keep their text too: no row.
    host.fromWithin = true;
    copyText(QStringLiteral("stored text, saved without its line end"));
    settings.setInt(keys::HTMLStore, 2);
    host.fromWithin = true;
    clipboard.clear();
    clipboard.htmlData = kHtmlBlock;
    clipboard.textData = QStringLiteral("Bold words");
    cycle();
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front().TimesUsed, 2);
    EXPECT_FALSE(host.fromWithin);

    // Seen while capturing is off: the next change is another program's.
    host.fromWithin = true;
    host.active = false;
    copyText(QStringLiteral("while inactive"));
    EXPECT_FALSE(host.fromWithin);
}

TEST_F(CaptureCycle, NothingToKeepCountsNothing)
{
    copyText(QStringLiteral("first"));
    const ItemRow before = rows().front();
    host.marks = 0;
    clipboard.clear(); // an owner that left, or only types we do not keep
    cycle();
    clipboard.textData = QStringLiteral("my password");
    clipboard.secret = true;
    cycle();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front(), before);
    EXPECT_EQ(host.marks, 0);
    EXPECT_EQ(host.finished, 1); // only the first copy finished a cycle
    EXPECT_EQ(host.sidebarRefreshes, 3);
}

TEST_F(CaptureCycle, InactiveStoresNothing)
{
    host.active = false;
    settings.setBool(keys::FAQAdded, false);
    copyText(QStringLiteral("while inactive"));
    settings.setBool(keys::ClipboardAsSource, false);
    host.active = true;
    copyText(QStringLiteral("capture off"));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(host.sidebarRefreshes, 0);
}

TEST_F(CaptureCycle, HelpPageItemIsAddedExactlyOnce)
{
    settings.setBool(keys::FAQAdded, false);
    copyText(QStringLiteral("first copy"));
    copyText(QStringLiteral("second copy"));
    int faq = 0;
    for (const ItemRow& row : rows())
        faq += row.TheContent == QStringLiteral("https://www.keepora.app/faq.html");
    EXPECT_EQ(faq, 1);
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_TRUE(settings.boolValue(keys::FAQAdded));
    EXPECT_EQ(host.settingsSaves, 1);
}

TEST_F(CaptureCycle, ThreeFailedAttemptsShowTheAlertAndMarkTheCurrentRow)
{
    copyText(QStringLiteral("earlier"));
    clipboard.clear();
    clipboard.textData = QStringLiteral("unreadable");
    clipboard.failReads = 3;
    cycle();
    EXPECT_EQ(host.paused, 1500);
    EXPECT_EQ(host.alerts, QStringList{QStringLiteral("Keepora failed to keep the last item")});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front().TimesUsed, 2); // the cycle ends as if something was kept

    // Two failures and then success: the item is kept, no alert.
    host.alerts.clear();
    clipboard.failReads = 2;
    cycle();
    EXPECT_TRUE(host.alerts.isEmpty());
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(CaptureCycle, ExcludedProgramsAddNothing)
{
    settings.setList(keys::AppsNotToStore, {QStringLiteral("/usr/local/bin/XCLIP")});
    copyText(QStringLiteral("from xclip"));
    EXPECT_TRUE(rows().empty());
    clipboard.ownerPid = 4343;
    copyText(QStringLiteral("from xsel"));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front().ApplicationName, QStringLiteral("xsel"));

    // An entry that is no pattern matches nothing and costs no copy: the
    // entries after it still count, and the user hears of it once.
    settings.setList(keys::AppsNotToStore, {QStringLiteral("x(sel"), QStringLiteral("xclip")});
    copyText(QStringLiteral("another"));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows().back().TheContent.toString().trimmed(), QStringLiteral("another"));
    clipboard.ownerPid = 4242; // xclip, the second entry
    copyText(QStringLiteral("from xclip again"));
    EXPECT_EQ(rows().size(), 2u);
    clipboard.ownerPid = 4343;
    copyText(QStringLiteral("and one more"));
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_TRUE(host.alerts.isEmpty()) << host.alerts.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(host.statusTexts.size(), 1) << host.statusTexts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(host.statusTexts.front().contains(QLatin1String("\"x(sel\"")));
    EXPECT_TRUE(host.statusTexts.front().contains(QLatin1String("missing closing parenthesis")));
}

TEST_F(CaptureCycle, SoundPlaysForKeptItemsOnlyFromTheSettingsFolder)
{
    QDir().mkpath(folders.settingsFolder);
    QFile wav(folders.settingsFolder + QStringLiteral("ding.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    settings.setBool(keys::PlaySound, true);
    settings.setText(keys::SoundFile, QStringLiteral("ding.wav"));
    copyText(QStringLiteral("with sound"));
    EXPECT_EQ(sound.played, QStringList{wav.fileName()});

    settings.setText(keys::SoundFile, QStringLiteral("../../ding.wav"));
    copyText(QStringLiteral("another with sound"));
    EXPECT_EQ(sound.played.size(), 1); // a name outside the settings folder is not played
}

TEST_F(CaptureCycle, ContentWithoutVisibleTextMakesNoRow)
{
    const struct
    {
        const char* what;
        std::optional<QByteArray> html;
        std::optional<QByteArray> rtf;
        std::optional<QString> text;
    } cases[] = {
        {"html without text",
         QByteArray("Version:0.9\r\n<html><body><img src=x></body></html>"),
         {},
         {}},
        {"rtf without text", {}, QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\par\\par}"), {}},
        {"rtf with broken groups", {}, QByteArray("{\\rtf1{{{\\b"), {}},
        {"blank text", {}, {}, QStringLiteral(" \t\r\n ")},
    };
    for (const auto& c : cases) {
        clipboard.clear();
        clipboard.htmlData = c.html;
        clipboard.rtfData = c.rtf;
        clipboard.textData = c.text;
        cycle();
        EXPECT_TRUE(rows().empty()) << c.what;
        EXPECT_TRUE(host.alerts.isEmpty()) << c.what;
    }
}

TEST_F(CaptureCycle, InvalidUtf8IsKeptWithReplacementCharacters)
{
    clipboard.htmlData = QByteArray("Version:0.9\r\n<html><body>ok \xff\xfe\xc3</body></html>");
    cycle();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_TRUE(rows().front().Caption.toString().startsWith(QStringLiteral("ok \uFFFD")));
}

// A copy that could not be read whole keeps nothing, counts no use of the
// item that was current, and the status line says why; the read limit is
// the setting's.
TEST_F(CaptureCycle, CopyNotReadWholeKeepsNothingAndSaysWhy)
{
    settings.setInt(keys::ClipboardReadLimitMB, 20);
    copyText(QStringLiteral("earlier words"));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(clipboard.readLimit, 20 * 1024 * 1024);
    const struct
    {
        IClipboard::ReadProblem problem;
        const char* says;
    } cases[] = {
        {IClipboard::ReadProblem::TooLarge, "larger than the limit of 20 MB"},
        {IClipboard::ReadProblem::TimedOut, "did not answer in time"},
        {IClipboard::ReadProblem::Incomplete, "could not be read whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        clipboard.clear();
        clipboard.textData = QStringLiteral("the first part of a long text");
        clipboard.problem = c.problem;
        const int marks = host.marks;
        cycle();
        EXPECT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows().front().TimesUsed, 1);
        EXPECT_EQ(host.marks, marks);
        ASSERT_FALSE(host.statusTexts.isEmpty());
        EXPECT_TRUE(host.statusTexts.last().contains(QLatin1String(c.says)))
            << host.statusTexts.last().toStdString();
    }
    // The next copy read whole is kept as usual.
    const qsizetype told = host.statusTexts.size();
    copyText(QStringLiteral("later words"));
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(host.statusTexts.size(), told);
}

// A change that arrives while a cycle waits for its sound runs once that
// cycle is through, never inside it: each cycle keeps its own content and
// owner, and the rows come in the order of the copies. A copy back made
// meanwhile stays the program's own.
TEST_F(CaptureCycle, ChangesDuringTheSoundWaitForTheCycle)
{
    QDir().mkpath(folders.settingsFolder);
    QFile(folders.settingsFolder + QStringLiteral("ding.wav")).open(QIODevice::WriteOnly);
    settings.setBool(keys::PlaySound, true);
    settings.setText(keys::SoundFile, QStringLiteral("ding.wav"));

    sound.whilePlaying = [this] {
        clipboard.clear();
        clipboard.textData = QStringLiteral("second");
        clipboard.ownerPid = 4343;
        capture.CaptureClipboard(); // the change notice, as the window passes it on
        EXPECT_EQ(rows().size(), 1u) << "a cycle ran inside the waiting one";
    };
    copyText(QStringLiteral("first"));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0].TheContent, QStringLiteral("first\r\n"));
    EXPECT_EQ(rows()[0].ApplicationName, QStringLiteral("xclip"));
    EXPECT_EQ(rows()[1].TheContent, QStringLiteral("second\r\n"));
    EXPECT_EQ(rows()[1].ApplicationName, QStringLiteral("xsel"));
    EXPECT_EQ(rows()[0].TimesUsed, 1);
    EXPECT_EQ(rows()[1].TimesUsed, 1);
    EXPECT_EQ(host.lastCopied, QStringList{QStringLiteral("second")});
    EXPECT_EQ(sound.played.size(), 2);

    // The program puts HTML on the clipboard while the sound plays: after
    // the cycle, that change is handled as its own and adds no row.
    sound.whilePlaying = [this] {
        host.fromWithin = true;
        clipboard.clear();
        clipboard.htmlData = kHtmlBlock;
        capture.CaptureClipboard();
    };
    copyText(QStringLiteral("third"));
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[2].TheContent, QStringLiteral("third\r\n"));
    EXPECT_FALSE(host.fromWithin);
}

// An attempt that failed is not tried again once a newer change came during
// its pause: that change is the one kept, and nothing is said of the old.
TEST_F(CaptureCycle, NewerChangeDuringTheRetryPauseReplacesTheRetry)
{
    clipboard.textData = QStringLiteral("unreadable");
    clipboard.failReads = 1;
    host.whilePaused = [this] {
        clipboard.clear();
        clipboard.textData = QStringLiteral("newer");
        capture.CaptureClipboard();
    };
    cycle();
    EXPECT_EQ(host.paused, 500);
    EXPECT_TRUE(host.alerts.isEmpty());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].TheContent, QStringLiteral("newer\r\n"));
    EXPECT_EQ(host.finished, 1);
}
