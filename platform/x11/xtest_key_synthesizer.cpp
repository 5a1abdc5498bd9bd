/*
 * Pastes into another program's window by sending fake key events over an X connection of its own.
 * rememberFocus notes the focused window and its class; pasteIntoRememberedFocus stores the keys
 * and either sends them at once or starts a timer that polls until the modifiers are up or the
 * wait runs out. sendPaste then puts the focus back if it has moved, looks up the key codes and
 * sends presses and releases. Without a connection both calls return at once, and the timer is
 * never made.
 */
#include "platform/x11/xtest_key_synthesizer.h"

#include "platform/x11/keyboard_map.h"
#include "platform/x11/xcb_connection.h"

#include <QTimer>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace keepora {

namespace {
constexpr int kPollMs = 5;
constexpr int kLongestWaitMs = 2000;

// The window class of `window` or of the nearest window above it that has
// one: the focus is often on a child of the program's top-level window
// (xterm's text area), which carries no class of its own.
QStringList WindowClassOf(xcb_connection_t* c, uint32_t window)
{
    // The bound ends the climb after 16 windows even if the root has not been reached.
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 16; ++depth) {
        if (const auto value = x11::AnyProperty(c, window, XCB_ATOM_WM_CLASS)) {
            // "instance\0class\0"
            QStringList names;
            for (const QByteArray& name : value->value.split('\0'))
                if (!name.isEmpty()) names << QString::fromLocal8Bit(name);
            if (!names.isEmpty()) return names;
        }
        window = x11::ParentOf(c, window);
    }
    return {};
}

// The key symbol of a key the paste table names (letters, digits, Insert).
uint32_t KeysymOf(Qt::Key key)
{
    // Qt's letter codes are those of capitals, the key symbols here those of small letters: Key_V
    // is 21 past Key_A and gives XK_a + 21, "v". Shift comes from the modifiers alone.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return x11::XK_a + uint32_t(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return x11::XK_0 + uint32_t(key - Qt::Key_0);
    if (key == Qt::Key_Insert) return x11::XK_Insert;
    return 0;
}
} // namespace

XTestKeySynthesizer::XTestKeySynthesizer(QObject* parent) : QObject(parent)
{
    const x11::OwnConnection own = x11::ConnectOwn();
    if (!own.c) return;
    c_ = own.c;
    root_ = own.root;
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, [this] {
        // waiting_ was started by pasteIntoRememberedFocus, so the limit counts from the request,
        // not from the first tick.
        if (modifiersHeld() && waiting_.elapsed() < kLongestWaitMs) return;
        poll_->stop();
        sendPaste();
    });
}

XTestKeySynthesizer::~XTestKeySynthesizer()
{
    if (c_) xcb_disconnect(c_);
}

void XTestKeySynthesizer::rememberFocus()
{
    if (!c_) return;
    x11::Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    focus_ = reply ? reply->focus : 0;
    // "Pointer root" is a focus mode, not a window with a class to read. It is stored as 0, which
    // makes sendPaste leave the focus alone.
    if (focus_ == XCB_INPUT_FOCUS_POINTER_ROOT) focus_ = 0;
    windowClass_ = focus_ ? WindowClassOf(c_, focus_) : QStringList();
}

bool XTestKeySynthesizer::modifiersHeld() const
{
    x11::Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
    // A failed query counts as nothing held, so the paste goes out without waiting.
    if (!pointer) return false;
    // The lock modifiers are left out: Caps Lock stays on after its key is let go and would use up
    // the whole wait.
    constexpr uint16_t held =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    return (pointer->mask & held) != 0;
}

void XTestKeySynthesizer::pasteIntoRememberedFocus(const PasteKeys& keys)
{
    if (!c_) return;
    // Kept in a member because sendPaste may run from the timer, after this call has returned.
    keys_ = keys;
    waiting_.start();
    if (!modifiersHeld()) {
        sendPaste();
        return;
    }
    poll_->start();
}

void XTestKeySynthesizer::sendPaste()
{
    if (focus_ != 0) {
        x11::Reply<xcb_get_input_focus_reply_t> now(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        if (now && now->focus != focus_) {
            // The window may have gone meanwhile; then the error is dropped
            // and the keys go wherever the focus is.
            x11::Reply<xcb_generic_error_t> error(
                xcb_request_check(c_, xcb_set_input_focus_checked(c_, XCB_INPUT_FOCUS_PARENT,
                                                                  focus_, XCB_CURRENT_TIME)));
        }
    }
    x11::KeyboardMap map;
    map.load(c_);
    std::vector<uint8_t> held;
    for (const auto& [modifier, keysym] : {std::pair{Qt::ControlModifier, x11::XK_Control_L},
                                           std::pair{Qt::ShiftModifier, x11::XK_Shift_L},
                                           std::pair{Qt::AltModifier, x11::XK_Alt_L}}) {
        if (!keys_.modifiers.testFlag(modifier)) continue;
        const std::vector<uint8_t> codes = map.keycodesFor(keysym);
        // Every code is looked up before the first press, so giving up here or below leaves no
        // modifier pressed down.
        if (codes.empty()) return;
        held.push_back(codes.front());
    }
    const std::vector<uint8_t> key = map.keycodesFor(KeysymOf(keys_.key));
    if (key.empty()) return;
    auto send = [this](uint8_t type, uint8_t code) {
        xcb_test_fake_input(c_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    // Ctrl+Shift+V goes out as Control, Shift and V down, then V, Shift and Control up.
    for (const uint8_t code : held)
        send(XCB_KEY_PRESS, code);
    send(XCB_KEY_PRESS, key.front());
    send(XCB_KEY_RELEASE, key.front());
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        send(XCB_KEY_RELEASE, *it);
    // xcb buffers requests and no reply is awaited here, so without the flush the keys could stay
    // unsent.
    xcb_flush(c_);
}

} // namespace keepora
