// Quick access as a user meets it on a real desktop: the program grabs its
// hotkey on the X server, xdotool presses it and walks the quick menu, and
// the chosen item arrives by a synthesised Ctrl+V in another program's
// window (a small editor of the test suite's own that records what it gets).
#include "tests/unit/common/qt_print.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// The showing accessible named `name` with role `role`; empty when none.
QJsonObject Showing(const QJsonArray& view, const QString& name, const QString& role = {})
{
    for (const QJsonValue& value : view) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("name")).toString() == name &&
            object.value(QStringLiteral("showing")).toBool() &&
            (role.isEmpty() || object.value(QStringLiteral("role")).toString() == role))
            return object;
    }
    return {};
}

class QuickAccessSession
{
public:
    QuickAccessSession(XSession& x, QStringList settings, bool accessibility = true) : x_(x)
    {
        ready_ = x_.isReady() && (!accessibility || StartAccessibility(x_));
        settings.prepend(QStringLiteral("[General Settings]"));
        program_ = ready_ ? StartKeepora(x_, folder_, settings, &window_) : nullptr;
        ready_ = program_ != nullptr;
    }

    bool ready() const { return ready_; }
    QProcess* program() const { return program_; }
    qint64 pid() const { return program_->processId(); }
    QString window() const { return window_; }
    const ProgramFolder& folder() const { return folder_; }

    // Copies `text` with xclip and waits until it is item number `count`;
    // xclip then ends.
    bool capture(const QByteArray& text, int count)
    {
        QProcess* owner = CopyWithXclip(x_, text);
        const bool kept = WaitForItems(x_, folder_, count, 30000).size() >= count;
        owner->kill();
        owner->waitForFinished(5000);
        return kept;
    }

    // Starts the recording editor and gives it the focus.
    QString startTarget()
    {
        targetOutput_ = targetDir_.filePath(QStringLiteral("received.txt"));
        target_ =
            x_.start(QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-paste-target"),
                     {targetOutput_});
        const QString id = x_.waitForWindow(QStringLiteral("^Paste target$"), 20000);
        if (!id.isEmpty())
            x_.run(QStringLiteral("xdotool"),
                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        return id;
    }
    QByteArray received() const
    {
        QFile file(targetOutput_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void keys(const QStringList& names) const
    {
        x_.run(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
                   names);
    }
    // The quick menu and its open sub-menu.
    int menusShowing() const { return MenusShowing(x_); }
    bool menuShowing() const { return menusShowing() > 0; }
    QString activeWindow() const
    {
        return QString::fromUtf8(
                   x_.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).out)
            .trimmed();
    }

private:
    XSession& x_;
    ProgramFolder folder_;
    QProcess* program_ = nullptr;
    QString window_;
    bool ready_ = false;
    QTemporaryDir targetDir_;
    QString targetOutput_;
    QProcess* target_ = nullptr;
};

bool Screenshots()
{
    return qEnvironmentVariableIsSet("KEEPORA_TEST_SCREENSHOTS");
}

TEST(QuickAccess, TheHotkeyMenuPastesTheChosenItemIntoTheFocusedWindowAfterClearingTheSearch)
{
    XSession x;
    QuickAccessSession quick(x, {QStringLiteral("HotKey=CTRL+ALT+V")});
    ASSERT_TRUE(quick.ready());
    ASSERT_TRUE(quick.capture("first quick item", 1));
    ASSERT_TRUE(quick.capture("second quick item", 2));

    // A search that hides the item to be chosen.
    ASSERT_TRUE(PressAccessible(x, quick.pid(), QStringLiteral("Search")));
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), quick.window()});
    ASSERT_TRUE(
        WaitUntil([&] { return FocusAccessible(x, quick.pid(), QStringLiteral("Search")); }, 5000));
    x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                      QStringLiteral("30"), QStringLiteral("second")});
    quick.keys({QStringLiteral("Return")});
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Showing(AccessibleView(x, quick.pid()), QStringLiteral("Search"),
                           QStringLiteral("text"))
                       .value(QStringLiteral("text")) == QStringLiteral("second");
        },
        5000));

    const QString target = quick.startTarget();
    ASSERT_FALSE(target.isEmpty());
    ASSERT_EQ(quick.activeWindow(), target);

    quick.keys({QStringLiteral("ctrl+alt+v")});
    const bool shown = WaitUntil([&] { return quick.menuShowing(); }, 10000);
    if (!shown) x.screenshot(QStringLiteral("/tmp/quick-nomenu.png"));
    ASSERT_TRUE(shown);
    // The menu is a window of its own: the main window stays where it was.
    EXPECT_EQ(quick.activeWindow(), target);
    // "Last Used", newest first: the second entry is the first copy.
    quick.keys({QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down")});
    EXPECT_TRUE(WaitUntil([&] { return quick.menusShowing() == 2; }, 5000));
    if (Screenshots()) x.screenshot(QStringLiteral("/tmp/quick-menu.png"));
    quick.keys({QStringLiteral("Return")});

    EXPECT_TRUE(WaitUntil([&] { return quick.received() == "first quick item"; }, 10000))
        << quick.received().constData();
    EXPECT_EQ(quick.activeWindow(), target);
    const RunResult clipboard =
        x.run(QStringLiteral("xclip"),
              {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // Pasted as it was copied: the line end the kept text gives its last line stays behind.
    EXPECT_EQ(clipboard.out, "first quick item");
    // The search was cleared so that the hidden item could be found.
    EXPECT_EQ(
        Showing(AccessibleView(x, quick.pid()), QStringLiteral("Search"), QStringLiteral("text"))
            .value(QStringLiteral("text"))
            .toString(),
        QString());
    // The copy back kept no new item.
    EXPECT_EQ(Items(x, quick.folder()).size(), 2);
    if (quick.received() != "first quick item")
        x.screenshot(QStringLiteral("/tmp/quick-paste-failed.png"));
}

// Terminals take Ctrl+V for "insert the next key literally": the menu pastes
// into them with their own keys, chosen by the window class. Each terminal
// runs `cat` on a raw terminal line into a file, which shows what arrived.
TEST(QuickAccess, TheQuickMenuPastesIntoRealTerminalsWithTheirOwnKeys)
{
    XSession x;
    QuickAccessSession quick(x,
                             {QStringLiteral("HotKey=CTRL+ALT+V"),
                              QStringLiteral("PasteKeysByWindowClass=Scratchpad=SHIFT+INSERT")},
                             false);
    ASSERT_TRUE(quick.ready());
    const QByteArray item = "first line of the item\nsecond – Grüße ✓";
    QProcess* owner = CopyWithXclip(x, item, QStringLiteral("UTF8_STRING"));
    ASSERT_GE(WaitForItems(x, quick.folder(), 1, 30000).size(), 1);
    owner->kill();
    owner->waitForFinished(5000);
    // Terminals in a UTF-8 locale, as on a desktop. xfce4-terminal asks
    // before it pastes more than one line (the lines could run as commands);
    // its user has switched that question off here.
    x.setVariable(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QDir().mkpath(x.home() + QStringLiteral("/config/xfce4/terminal"));
    QFile terminalrc(x.home() + QStringLiteral("/config/xfce4/terminal/terminalrc"));
    ASSERT_TRUE(terminalrc.open(QIODevice::WriteOnly));
    terminalrc.write("[Configuration]\nMiscShowUnsafePasteDialog=FALSE\n");
    terminalrc.close();
    const QString script = QStringLiteral("stty -icanon -echo && : > \"$1\" && exec cat > \"$2\"");

    struct Case
    {
        QString program;
        QStringList options; // before the title and the command
        bool pastesPrimary;
    };
    const QList<Case> cases = {
        // A default xterm: Shift+Insert, which pastes the primary selection.
        {QStringLiteral("xterm"), {}, true},
        // A VTE terminal: Ctrl+Shift+V.
        {QStringLiteral("xfce4-terminal"), {QStringLiteral("--disable-server")}, false},
        // A class the built-in table does not know, from the setting.
        {QStringLiteral("xterm"),
         {QStringLiteral("-name"), QStringLiteral("scratch"), QStringLiteral("-class"),
          QStringLiteral("Scratchpad")},
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString title = QStringLiteral("Terminal case %1").arg(++n);
        SCOPED_TRACE(title.toStdString() + " " + c.program.toStdString() + " " +
                     c.options.join(u' ').toStdString());
        QTemporaryDir dir;
        const QString ready = dir.filePath(QStringLiteral("ready"));
        const QString received = dir.filePath(QStringLiteral("received"));
        QStringList args = c.options;
        if (c.program == QStringLiteral("xterm"))
            args << QStringLiteral("-title") << title << QStringLiteral("-e");
        else
            args << QStringLiteral("--title=") + title << QStringLiteral("-x");
        args << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh")
             << ready << received;
        QProcess* terminal = x.start(c.program, args);
        const QString window = x.waitForWindow(QLatin1Char('^') + title + QLatin1Char('$'), 30000);
        ASSERT_FALSE(window.isEmpty()) << terminal->readAllStandardError().constData();
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(ready); }, 20000));
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        ASSERT_TRUE(WaitUntil([&] { return quick.activeWindow() == window; }, 5000));

        quick.keys({QStringLiteral("ctrl+alt+v")});
        ASSERT_TRUE(WaitUntil([&] { return quick.menuShowing(); }, 10000));
        quick.keys({QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Return")});
        auto arrived = [&] {
            QFile file(received);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        EXPECT_TRUE(WaitUntil([&] { return arrived() == item; }, 10000)) << arrived().toStdString();
        const QByteArray primary =
            x.run(QStringLiteral("xclip"),
                  {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")})
                .out;
        if (c.pastesPrimary) {
            EXPECT_EQ(primary.toStdString(), item.toStdString())
                << "the item is in the primary selection too";
        }
        terminal->kill();
        terminal->waitForFinished(5000);
        // The next case starts with another primary selection.
        QProcess* selection =
            x.start(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                              QStringLiteral("primary"), QStringLiteral("-quiet")});
        selection->write("selected elsewhere");
        while (selection->bytesToWrite() > 0 && selection->waitForBytesWritten(3000)) {
        }
        selection->closeWriteChannel();
        EXPECT_TRUE(WaitUntil(
            [&] {
                return x.run(QStringLiteral("xclip"),
                             {QStringLiteral("-o"), QStringLiteral("-selection"),
                              QStringLiteral("primary")})
                           .out == "selected elsewhere";
            },
            5000));
        selection->kill();
        selection->waitForFinished(5000);
    }
}

TEST(QuickAccess, AHotkeyAnotherProgramHoldsIsRefusedSilently)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    QProcess* grabber =
        x.start(QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-key-grabber"), {});
    ASSERT_TRUE(grabber->waitForReadyRead(10000));
    ASSERT_EQ(grabber->readLine().trimmed(), "grabbed");

    QuickAccessSession quick(x, {QStringLiteral("HotKey=CTRL+ALT+V")}, false);
    ASSERT_TRUE(quick.ready());
    quick.keys({QStringLiteral("ctrl+alt+v")});
    // The press goes to the program that holds the combination.
    ASSERT_TRUE(grabber->waitForReadyRead(5000));
    EXPECT_EQ(grabber->readLine().trimmed(), "pressed");
    EXPECT_FALSE(WaitUntil([&] { return quick.menuShowing(); }, 300));
    // No message: the program's only window is its main window, and it runs on.
    EXPECT_EQ(x.waitForWindow(QStringLiteral("^Keepora$"), 500), QString());
    EXPECT_EQ(quick.program()->state(), QProcess::Running);
    ASSERT_TRUE(quick.capture("still capturing", 1));
}

TEST(QuickAccess, TheHotkeyFiresWithCapsLockAndNumLockOn)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    QuickAccessSession quick(x, {QStringLiteral("HotKey=CTRL+ALT+V")}, false);
    ASSERT_TRUE(quick.ready());
    quick.keys({QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")});
    quick.keys({QStringLiteral("ctrl+alt+v")});
    EXPECT_TRUE(WaitUntil([&] { return quick.menuShowing(); }, 10000));
    quick.keys({QStringLiteral("Escape")});
    EXPECT_TRUE(WaitUntil([&] { return !quick.menuShowing(); }, 10000));
    quick.keys({QStringLiteral("Caps_Lock")}); // NumLock alone
    quick.keys({QStringLiteral("ctrl+alt+v")});
    EXPECT_TRUE(WaitUntil([&] { return quick.menuShowing(); }, 10000));
}

TEST(QuickAccess, AnotherKeyboardLayoutGrabsTheKeyAtItsNewPlace)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_EQ(x.run(QStringLiteral("setxkbmap"), {QStringLiteral("us")}).exitCode, 0);
    QuickAccessSession quick(x, {QStringLiteral("HotKey=CTRL+ALT+Z")}, false);
    ASSERT_TRUE(quick.ready());
    // On a German keyboard Z and Y change places: the key code of "z" differs.
    ASSERT_EQ(x.run(QStringLiteral("setxkbmap"), {QStringLiteral("de")}).exitCode, 0);
    QProcess* grabber = nullptr;
    // What the program no longer holds, another client can take: the old key
    // code (now "y") is free, the new one ("z") is the program's.
    ASSERT_TRUE(WaitUntil(
        [&] {
            grabber =
                x.start(QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-key-grabber"),
                        {QStringLiteral("7a")});
            grabber->waitForReadyRead(5000);
            const QByteArray answer = grabber->readLine().trimmed();
            grabber->kill();
            grabber->waitForFinished(3000);
            return answer == "refused";
        },
        10000));
    grabber = x.start(QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-key-grabber"),
                      {QStringLiteral("79")});
    ASSERT_TRUE(grabber->waitForReadyRead(5000));
    EXPECT_EQ(grabber->readLine().trimmed(), "grabbed");
    grabber->kill();
    grabber->waitForFinished(3000);
    // And the hotkey opens the menu at its new place.
    quick.keys({QStringLiteral("ctrl+alt+z")});
    EXPECT_TRUE(WaitUntil([&] { return quick.menuShowing(); }, 10000));
}

} // namespace
} // namespace keepora::test
