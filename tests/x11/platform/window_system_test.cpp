/*
 * Checks X11WindowSystem against a live X server and window manager, using real windows and real
 * desktop files. The window manager answers in its own time, so most expectations poll with
 * WaitUntil and call settle() inside the condition to let Qt take in what has changed.
 * Command-line tools run through the shared session change or read window state from outside,
 * which keeps those steps independent of the class under test. The last test needs no window: it
 * builds a small desktop configuration in temporary folders and points the environment at it.
 */
#include "platform/x11/x11_window_system.h"
#include "tests/x11/harness/x_session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

extern keepora::test::XSession* g_session;

using namespace keepora;
using keepora::test::WaitUntil;

namespace {

// One pass is not enough: handling an event can send new requests, and the server's answers to
// those arrive as further events. Ten rounds let such short chains run out.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QApplication::sync();
    }
}

// Shows a top-level window at a place and waits until the server has it there.
void showAt(QWidget& w, const QRect& rect)
{
    w.setGeometry(rect);
    w.show();
    WaitUntil(
        [&] {
            // WaitUntil does not run this program's event loop, so without this call the expose
            // event would never be handled and the wait would last its full 5 seconds.
            settle();
            return w.isVisible() && w.windowHandle()->isExposed();
        },
        5000);
    settle();
}

// Reads the property in a separate process, so only what has reached the server counts. For a
// missing property xprop prints "not found", which callers look for.
QByteArray property(QWidget& w, const char* name)
{
    return g_session
        ->run(QStringLiteral("xprop"),
              {QStringLiteral("-id"), QString::number(w.winId()), QString::fromLatin1(name)})
        .out;
}

} // namespace

TEST(X11WindowSystem, CoveredOnlyWhenEveryPixelIsHidden)
{
    X11WindowSystem windows;
    QWidget target, cover;
    target.setWindowTitle(QStringLiteral("target"));
    cover.setWindowTitle(QStringLiteral("cover"));
    // The target spans x 100 to 400 and y 100 to 300. The cover shown next spans 50 to 550 and 50
    // to 450, leaving at least 50 pixels on each side for the target's frame.
    showAt(target, QRect(100, 100, 300, 200));
    EXPECT_FALSE(windows.isWindowCovered(&target));

    // A larger window on top hides the target and its frame completely.
    showAt(cover, QRect(50, 50, 500, 400));
    cover.raise();
    settle();
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return windows.isWindowCovered(&target);
        },
        3000));

    // Move the cover so that a strip of the target shows again.
    cover.move(200, 50);
    // The cover now begins at x = 200, so the target's part from about 100 to 200 is in view
    // although most of it is still hidden.
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return !windows.isWindowCovered(&target);
        },
        3000));

    // A hidden window is not counted as covering (once the window manager
    // has unmapped its frame, which happens a moment after the hide).
    cover.move(50, 50);
    // The cover has just been moved back over the whole target, so only its being hidden can make
    // the target count as uncovered.
    cover.hide();
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return !windows.isWindowCovered(&target);
        },
        3000));
}

TEST(X11WindowSystem, TaskbarEntryAndGlassFrameAreWindowHints)
{
    X11WindowSystem windows;
    QWidget w;
    showAt(w, QRect(10, 10, 200, 100));
    // The state property of a shown window is kept by the window manager, which acts on a request
    // later, hence the polling here and after switching back.
    windows.setTaskbarEntryVisible(&w, false);
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return property(w, "_NET_WM_STATE").contains("SKIP_TASKBAR");
        },
        3000));
    windows.setTaskbarEntryVisible(&w, true);
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return !property(w, "_NET_WM_STATE").contains("SKIP_TASKBAR");
        },
        3000));

    windows.setGlassFrame(&w, true);
    settle();
    // The property has to exist while the glass frame is on and be gone, not just empty, once it
    // is off.
    EXPECT_FALSE(property(w, "_KDE_NET_WM_BLUR_BEHIND_REGION").contains("not found"));
    windows.setGlassFrame(&w, false);
    settle();
    EXPECT_TRUE(property(w, "_KDE_NET_WM_BLUR_BEHIND_REGION").contains("not found"));
}

TEST(X11WindowSystem, ForegroundWindowTitleFollowsTheActiveWindow)
{
    X11WindowSystem windows;
    QWidget first, second;
    // The blanks at both ends must be trimmed from the result, and the characters beyond Latin-1
    // survive only if the title is read as UTF-8.
    first.setWindowTitle(QStringLiteral("  Entwurf – Grüße ✓ 日本  "));
    second.setWindowTitle(QStringLiteral("Zweites Fenster"));
    showAt(first, QRect(20, 20, 300, 200));
    showAt(second, QRect(400, 20, 300, 200));

    // Activation goes through the window manager as a user's switch would, and --sync makes the
    // tool wait until the window is active.
    const auto activate = [](QWidget& w) {
        g_session->run(QStringLiteral("xdotool"),
                       {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                        QString::number(w.winId())});
    };
    activate(first);
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return windows.foregroundWindowTitle() == QStringLiteral("Entwurf – Grüße ✓ 日本");
        },
        3000))
        << qPrintable(windows.foregroundWindowTitle());
    activate(second);
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return windows.foregroundWindowTitle() == QStringLiteral("Zweites Fenster");
        },
        3000))
        << qPrintable(windows.foregroundWindowTitle());

    // A title changed while the window is in front is read anew.
    second.setWindowTitle(QStringLiteral("Café über"));
    // This title has only Latin-1 letters, which lets the old-style name checked next hold it
    // unchanged.
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return windows.foregroundWindowTitle() == QStringLiteral("Café über");
        },
        3000));

    // With the EWMH name gone, the old WM_NAME is what is left (Latin-1).
    g_session->run(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), QString::number(second.winId()),
                    QStringLiteral("-remove"), QStringLiteral("_NET_WM_NAME")});
    settle();
    // Makes sure the removal took effect; otherwise the next line could pass by reading the newer
    // name.
    ASSERT_TRUE(property(second, "_NET_WM_NAME").contains("not found"));
    EXPECT_EQ(windows.foregroundWindowTitle(), QStringLiteral("Café über"));

    first.hide();
    second.hide();
    // With both windows hidden the title must become empty instead of staying at the last one
    // seen.
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return windows.foregroundWindowTitle().isEmpty();
        },
        3000))
        << qPrintable(windows.foregroundWindowTitle());
    // icewm says so by naming no window rather than by removing the hint.
    EXPECT_TRUE(g_session
                    ->run(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                    .out.contains("# 0x0"));
}

TEST(X11WindowSystem, ForegroundWindowTitleFallsBackToTheFocus)
{
    // A window manager without EWMH hints: the window holding the keyboard
    // focus is the one in front.
    X11WindowSystem windows;
    QWidget w;
    w.setWindowTitle(QStringLiteral("Fokus ✓"));
    showAt(w, QRect(30, 30, 200, 100));
    // Activation has to come before the hint is removed: it gives the window the keyboard focus,
    // and it makes the window manager write the very hint that the next step deletes.
    g_session->run(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(w.winId())});
    g_session->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"),
                                             QStringLiteral("_NET_ACTIVE_WINDOW")});
    settle();
    ASSERT_TRUE(g_session
                    ->run(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                    .out.contains("not found"));
    EXPECT_EQ(windows.foregroundWindowTitle(), QStringLiteral("Fokus ✓"));
}

TEST(X11WindowSystem, ForegroundProcessIsTheProgramOfTheWindowInFront)
{
    X11WindowSystem windows;
    // Another program's window in front: its program file, lower-cased.
    QProcess* message = g_session->start(
        QStringLiteral("xmessage"),
        {QStringLiteral("-name"), QStringLiteral("Front"), QStringLiteral("in front")});
    ASSERT_NE(message, nullptr);
    const QString id = g_session->waitForWindow(QStringLiteral("^Front$|xmessage"), 10000);
    ASSERT_FALSE(id.isEmpty());
    // The tool is given the id found by the search, since a window of another process has no
    // QWidget to ask.
    g_session->run(QStringLiteral("xdotool"),
                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return windows.foregroundProcessName() == QStringLiteral("xmessage");
        },
        5000))
        << qPrintable(windows.foregroundProcessName());

    // Our own window in front names this test program.
    QWidget own;
    own.setWindowTitle(QStringLiteral("own window"));
    showAt(own, QRect(40, 40, 200, 100));
    g_session->run(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(own.winId())});
    // Expected names are compared in lower case, so the test's own file name is lowered too.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
    EXPECT_TRUE(WaitUntil(
        [&] {
            settle();
            return windows.foregroundProcessName() == self;
        },
        5000))
        << qPrintable(windows.foregroundProcessName());
    // The other program runs until here, so the name above changed because of which window is in
    // front and not because that program had ended.
    message->kill();
    message->waitForFinished(3000);
}

TEST(X11WindowSystem, FileManagerIsTheDesktopsFolderOpener)
{
    // The desktop's choice, as xdg-mime reads it from the user's folders.
    QTemporaryDir config, data;
    QDir().mkpath(data.path() + QStringLiteral("/applications"));
    QFile list(config.path() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\ninode/directory=folder-tool.desktop\n");
    list.close();
    // xdg-mime passes over entries whose program it cannot find (it does not
    // read a quoted Exec either).
    const QString program = data.path() + QStringLiteral("/Folder-Tool");
    // The capitals in the file name are deliberate input: the expected result is lower-case.
    QFile tool(program);
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    // A plain file would not count as a program; the execute permission is what lets the lookup
    // accept the entry.
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile entry(data.path() + QStringLiteral("/applications/folder-tool.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The arguments after the program and the second Exec line under another group are there to be
    // ignored: only the main group's program may be reported.
    entry.write("[Desktop Entry]\nType=Application\nName=Folders\nExec=" + program.toUtf8() +
                " --new-window %U\nMimeType=inode/directory;\n[Desktop Action "
                "other]\nExec=other-program\n");
    entry.close();
    // Both variables must be set before the query, as the lookup reads its folders from them. They
    // are cleared again before the result is checked, so a failed expectation cannot leave them
    // set for later tests.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    X11WindowSystem windows;
    const QString found = windows.fileManagerProcessName();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    // The Exec line's folder path and arguments are dropped and Folder-Tool is lowered, giving
    // folder-tool.
    EXPECT_EQ(found, QStringLiteral("folder-tool"));
}
