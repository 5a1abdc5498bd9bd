// Global hotkeys and synthesised keys against the real X server, with
// another client (a small grabbing program, xdotool) on the other side.
#include "platform/x11/client_pid.h"
#include "platform/x11/x11_global_hotkeys.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xtest_key_synthesizer.h"
#include "tests/x11/harness/x_session.h"
#include "tests/x11/platform/pump_events.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

// Tests hotkey grabs and synthesised paste keys on the X server behind g_session, using separate
// processes as counterparts. The first test registers and unregisters through X11GlobalHotKeys and
// after each step asks a second client, through OtherClientGrab, whether it can get the same
// combination. The second starts a paste target and a clipboard owner, moves the focus to another
// window, and reads from a file what reached the target. g_session must be set beforehand, because
// the child processes run in its environment.
extern keepora::test::XSession* g_session;

using namespace keepora;
using keepora::test::PumpUntil;

namespace {

constexpr quint32 kCtrlAlt = hotkey::ModControl | hotkey::ModAlt;

// What the grabbing program answers for Ctrl+Alt+<keysym>: "grabbed" or "refused".
QByteArray OtherClientGrab(const char* keysym, QProcess** keep = nullptr)
{
    auto* grabber = new QProcess;
    grabber->setProcessEnvironment(g_session->environment());
    grabber->start(QStringLiteral(KEEPORA_KEY_GRABBER), {QString::fromLatin1(keysym)});
    grabber->waitForReadyRead(5000);
    // Stays empty if the program prints nothing within 5 s, so a failed start matches neither
    // answer.
    const QByteArray answer = grabber->readLine().trimmed();
    // With keep, the process lives on holding its grab, and the caller must end and delete it.
    // Otherwise it ends here, since the server frees a client's grabs only when its connection
    // closes.
    if (keep) {
        *keep = grabber;
    } else {
        grabber->kill();
        grabber->waitForFinished(3000);
        delete grabber;
    }
    return answer;
}

TEST(GlobalHotKeys, AGrabIsExclusiveAvailabilityLeavesNothingGrabbedAndUnregisterFreesIt)
{
    X11GlobalHotKeys keys;
    int fired = 0;
    QObject::connect(&keys, &IGlobalHotKeys::activated, [&](int id) { fired += id == 7; });

    // A free combination: available, and still free after asking.
    EXPECT_TRUE(keys.isAvailable(kCtrlAlt, 'V'));
    // The keysyms are hexadecimal: 76 is v, 6b is k and 78 is x.
    EXPECT_EQ(OtherClientGrab("76"), "grabbed");

    ASSERT_TRUE(keys.registerHotKey(7, kCtrlAlt, 'V'));
    EXPECT_EQ(OtherClientGrab("76"), "refused");
    EXPECT_TRUE(keys.isAvailable(kCtrlAlt, 'V')); // it is ours
    g_session->run(QStringLiteral("xdotool"),
                   {QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    EXPECT_TRUE(PumpUntil([&] { return fired == 1; }, 5000));

    keys.unregisterHotKey(7);
    EXPECT_EQ(OtherClientGrab("76"), "grabbed");

    // Held by another program: refused, and not available.
    QProcess* other = nullptr;
    ASSERT_EQ(OtherClientGrab("6b", &other), "grabbed");
    EXPECT_FALSE(keys.isAvailable(kCtrlAlt, 'K'));
    EXPECT_FALSE(keys.registerHotKey(8, kCtrlAlt, 'K'));
    other->kill();
    other->waitForFinished(3000);
    delete other;

    // Key 0 names no key: never grabbed (key code 0 would be every key).
    EXPECT_FALSE(keys.registerHotKey(9, kCtrlAlt, 0));
    EXPECT_FALSE(keys.isAvailable(kCtrlAlt, 0));
    // A grab on every key with Ctrl+Alt would show here as "refused" for x, a key this test has
    // not registered.
    EXPECT_EQ(OtherClientGrab("78"), "grabbed");
}

} // namespace

namespace {

TEST(KeySynthesizer, CtrlVWaitsUntilTheModifiersAreLetGoAndGoesToTheWindowThatHadTheFocus)
{
    QTemporaryDir dir;
    const QString received = dir.filePath(QStringLiteral("received.txt"));
    QProcess target;
    target.setProcessEnvironment(g_session->environment());
    target.start(QStringLiteral(KEEPORA_PASTE_TARGET), {received});
    const QString window = g_session->waitForWindow(QStringLiteral("^Paste target$"), 20000);
    ASSERT_FALSE(window.isEmpty());
    g_session->run(QStringLiteral("xdotool"),
                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QProcess owner;
    owner.setProcessEnvironment(g_session->environment());
    // With -quiet xclip stays in the foreground, so the selection's owner has the process id that
    // is compared below.
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-quiet")});
    owner.write("pasted text");
    // xclip reads its input to the end before it takes the clipboard.
    owner.closeWriteChannel();
    xcb_connection_t* c = x11::QtConnection();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return x11::ClientProcessId(c, x11::SelectionOwner(c, "CLIPBOARD")) ==
                   owner.processId();
        },
        5000))
        << "xclip did not take the clipboard";

    XTestKeySynthesizer keys;
    // Must run while the target is still focused, so before the other window is shown.
    keys.rememberFocus();
    // Another window takes the focus meanwhile (as the menu may).
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other window"));
    other.resize(200, 100);
    other.show();
    PumpUntil([&] { return other.windowHandle() && other.windowHandle()->isExposed(); }, 5000);
    g_session->run(QStringLiteral("xdotool"),
                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                    QString::number(other.winId())});
    // Without this check, text in the target could merely mean that the focus never moved.
    ASSERT_EQ(
        g_session->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).out.trimmed(),
        QByteArray::number(qulonglong(other.winId())));
    // The user still holds Alt of the hotkey.
    g_session->run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt")});
    keys.pasteIntoRememberedFocus(PasteKeys{});
    auto text = [&] {
        QFile file(received);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Passes only if the file is still empty after the full 400 ms.
    EXPECT_FALSE(PumpUntil([&] { return !text().isEmpty(); }, 400))
        << "pasted while Alt was held: " << text().constData();
    g_session->run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("alt")});
    // Compares the whole text, so a partly written file just leads to another look.
    EXPECT_TRUE(PumpUntil([&] { return text() == "pasted text"; }, 5000)) << text().constData();
    owner.kill();
    owner.waitForFinished(3000);
    target.kill();
    target.waitForFinished(3000);
}

} // namespace
