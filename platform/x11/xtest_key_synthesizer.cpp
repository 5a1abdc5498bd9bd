#include "platform/x11/xtest_key_synthesizer.h"
#include "platform/x11/keyboard_map.h"
#include "platform/x11/xcb_connection.h"

#include <QTimer>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace keepora {

namespace {
constexpr int kPollMs = 5;
constexpr int kLongestWaitMs = 2000;
} // namespace

XTestKeySynthesizer::XTestKeySynthesizer(QObject* parent) : QObject(parent)
{
    const x11::OwnConnection own = x11::ConnectOwn();
    if (!own.c)
        return;
    c_ = own.c;
    root_ = own.root;
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, [this] {
        if (modifiersHeld() && waiting_.elapsed() < kLongestWaitMs)
            return;
        poll_->stop();
        sendPaste();
    });
}

XTestKeySynthesizer::~XTestKeySynthesizer()
{
    if (c_)
        xcb_disconnect(c_);
}

void XTestKeySynthesizer::rememberFocus()
{
    if (!c_)
        return;
    x11::Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    focus_ = reply ? reply->focus : 0;
    if (focus_ == XCB_INPUT_FOCUS_POINTER_ROOT)
        focus_ = 0;
}

bool XTestKeySynthesizer::modifiersHeld() const
{
    x11::Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
    if (!pointer)
        return false;
    constexpr uint16_t held = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                              XCB_MOD_MASK_4;
    return (pointer->mask & held) != 0;
}

void XTestKeySynthesizer::pasteIntoRememberedFocus()
{
    if (!c_)
        return;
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
            x11::Reply<xcb_generic_error_t> error(xcb_request_check(
                c_, xcb_set_input_focus_checked(c_, XCB_INPUT_FOCUS_PARENT, focus_,
                                                XCB_CURRENT_TIME)));
        }
    }
    x11::KeyboardMap map;
    map.load(c_);
    const std::vector<uint8_t> control = map.keycodesFor(x11::XK_Control_L);
    const std::vector<uint8_t> v = map.keycodesFor(x11::XK_v);
    if (control.empty() || v.empty())
        return;
    auto key = [this](uint8_t type, uint8_t code) {
        xcb_test_fake_input(c_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    key(XCB_KEY_PRESS, control.front());
    key(XCB_KEY_PRESS, v.front());
    key(XCB_KEY_RELEASE, v.front());
    key(XCB_KEY_RELEASE, control.front());
    xcb_flush(c_);
}

} // namespace keepora
