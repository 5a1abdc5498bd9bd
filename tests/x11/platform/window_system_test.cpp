#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "platform/x11/x11_window_system.h"
#include "tests/x11/harness/x_session.h"

extern keepora::test::XSession* g_session;

using namespace keepora;
using keepora::test::WaitUntil;

namespace {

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
    WaitUntil([&] { settle(); return w.isVisible() && w.windowHandle()->isExposed(); }, 5000);
    settle();
}

QByteArray property(QWidget& w, const char* name)
{
    return g_session->run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()),
                                                    QString::fromLatin1(name)}).out;
}

} // namespace

TEST(X11WindowSystem, CoveredOnlyWhenEveryPixelIsHidden)
{
    X11WindowSystem windows;
    QWidget target, cover;
    target.setWindowTitle(QStringLiteral("target"));
    cover.setWindowTitle(QStringLiteral("cover"));
    showAt(target, QRect(100, 100, 300, 200));
    EXPECT_FALSE(windows.isWindowCovered(&target));

    // A larger window on top hides the target and its frame completely.
    showAt(cover, QRect(50, 50, 500, 400));
    cover.raise();
    settle();
    EXPECT_TRUE(WaitUntil([&] { settle(); return windows.isWindowCovered(&target); }, 3000));

    // Move the cover so that a strip of the target shows again.
    cover.move(200, 50);
    EXPECT_TRUE(WaitUntil([&] { settle(); return !windows.isWindowCovered(&target); }, 3000));

    // A hidden window is not counted as covering.
    cover.move(50, 50);
    cover.hide();
    settle();
    EXPECT_FALSE(windows.isWindowCovered(&target));
}

TEST(X11WindowSystem, TaskbarEntryAndGlassFrameAreWindowHints)
{
    X11WindowSystem windows;
    QWidget w;
    showAt(w, QRect(10, 10, 200, 100));
    windows.setTaskbarEntryVisible(&w, false);
    EXPECT_TRUE(WaitUntil([&] { settle(); return property(w, "_NET_WM_STATE").contains("SKIP_TASKBAR"); }, 3000));
    windows.setTaskbarEntryVisible(&w, true);
    EXPECT_TRUE(WaitUntil([&] { settle(); return !property(w, "_NET_WM_STATE").contains("SKIP_TASKBAR"); }, 3000));

    windows.setGlassFrame(&w, true);
    settle();
    EXPECT_FALSE(property(w, "_KDE_NET_WM_BLUR_BEHIND_REGION").contains("not found"));
    windows.setGlassFrame(&w, false);
    settle();
    EXPECT_TRUE(property(w, "_KDE_NET_WM_BLUR_BEHIND_REGION").contains("not found"));
}
