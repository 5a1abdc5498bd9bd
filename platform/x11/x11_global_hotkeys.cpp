/*
 * Turns pairs of modifiers and a key into passive key grabs on the root window, and the key
 * presses they deliver into the activated signal. Registering goes from key to keysym, from keysym
 * to key code through map_, and then to one grab per lock combination. The socket notifier wakes
 * readEvents, which drains the queue into dispatch. grabs_ ties the two sides together: dispatch
 * matches presses against it and grabs its entries again when the keyboard mapping changes. An
 * entry with no keycodes is a hotkey that is wanted but not held.
 */
#include "platform/x11/x11_global_hotkeys.h"

#include "platform/x11/xcb_connection.h"

#include <QSocketNotifier>
#include <QTimer>
#include <xcb/xcb.h>

namespace keepora {

// Without a connection c_ stays null, and registerHotKey and isAvailable then answer false without
// touching the server.
X11GlobalHotKeys::X11GlobalHotKeys(QObject* parent) : IGlobalHotKeys(parent)
{
    const x11::OwnConnection own = x11::ConnectOwn();
    if (!own.c) return;
    c_ = own.c;
    root_ = own.root;
    map_.load(c_);
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11GlobalHotKeys::~X11GlobalHotKeys()
{
    // The notifier watches the connection's descriptor, so it has to go before xcb_disconnect
    // closes that descriptor.
    notifier_.reset();
    if (c_) xcb_disconnect(c_); // the server drops the grabs with the connection
}

uint32_t X11GlobalHotKeys::KeysymOf(quint32 key)
{
    // Function key symbols are consecutive, so an offset is enough: the third key of the range
    // gives XK_F1 + 2. Digits need no change, as their keysyms equal their ASCII codes.
    if (key >= hotkey::KeyF1 && key <= hotkey::KeyF12) return x11::XK_F1 + (key - hotkey::KeyF1);
    if (key >= '0' && key <= '9') return key;
    if (key >= 'A' && key <= 'Z')
        return key - 'A' + 'a'; // the key's own symbol is the small letter
    return 0;
}

uint16_t X11GlobalHotKeys::maskOf(quint32 modifiers) const
{
    uint16_t mask = 0;
    if (modifiers & hotkey::ModAlt) mask |= XCB_MOD_MASK_1;
    if (modifiers & hotkey::ModControl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & hotkey::ModShift) mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

// Builds all subsets of the lock masks by doubling the list once per lock. With CapsLock 0x02,
// NumLock 0x10 and ScrollLock bound to no modifier (0, skipped), {0} grows to {0, 0x02} and then
// to {0, 0x02, 0x10, 0x12}.
std::vector<uint16_t> X11GlobalHotKeys::lockVariants() const
{
    const uint16_t locks[] = {XCB_MOD_MASK_LOCK, map_.modifierMaskFor(x11::XK_Num_Lock),
                              map_.modifierMaskFor(x11::XK_Scroll_Lock)};
    std::vector<uint16_t> variants{0};
    for (uint16_t lock : locks) {
        if (lock == 0) continue;
        // The size is taken before the loop because the loop appends to the same vector; entries
        // added for this lock must not be visited again.
        const size_t n = variants.size();
        for (size_t i = 0; i < n; ++i) {
            if (!(variants[i] & lock))
                variants.push_back(static_cast<uint16_t>(variants[i] | lock));
        }
    }
    return variants;
}

bool X11GlobalHotKeys::grabAll(uint8_t keycode, uint16_t mask)
{
    const std::vector<uint16_t> variants = lockVariants();
    // All grabs are sent before the first result is awaited, so the variants share the wait
    // instead of costing a round trip each.
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t lock : variants)
        cookies.push_back(xcb_grab_key_checked(c_, 1, root_, static_cast<uint16_t>(mask | lock),
                                               keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool all = true;
    for (const xcb_void_cookie_t& cookie : cookies) {
        x11::Reply<xcb_generic_error_t> error(xcb_request_check(c_, cookie));
        if (error) all = false; // BadAccess: another client holds this combination
    }
    // Some variants may have succeeded before one failed; a hotkey that works only under certain
    // locks is given back whole.
    if (!all) ungrabAll(keycode, mask);
    return all;
}

void X11GlobalHotKeys::ungrabAll(uint8_t keycode, uint16_t mask)
{
    // Ungrabbing a combination some other client holds leaves its grab alone.
    for (uint16_t lock : lockVariants())
        xcb_ungrab_key(c_, keycode, root_, static_cast<uint16_t>(mask | lock));
    // Ungrab requests have no reply to wait for, so without a flush they could stay in xcb's
    // output buffer.
    xcb_flush(c_);
}

bool X11GlobalHotKeys::grab(Grab& g)
{
    g.keycodes.clear();
    const uint32_t keysym = KeysymOf(g.key);
    // Key 0 has no key: grabbing key code 0 would mean "any key" and take
    // the whole keyboard for these modifiers.
    if (keysym == 0) return false;
    // A symbol can sit on several key codes; only the first is grabbed, and dispatch and
    // isAvailable compare against that same first code.
    const std::vector<uint8_t> codes = map_.keycodesFor(keysym);
    if (codes.empty()) return false;
    if (!grabAll(codes.front(), g.mask)) return false;
    g.keycodes.push_back(codes.front());
    return true;
}

bool X11GlobalHotKeys::registerHotKey(int id, quint32 modifiers, quint32 key)
{
    if (!c_) return false;
    // Releases what this id held before, since insert replaces the entry and with it the only
    // record of the old key codes.
    unregisterHotKey(id);
    Grab g{modifiers, key, maskOf(modifiers), {}};
    const bool ok = grab(g);
    grabs_.insert(id, g); // kept, so that a new layout may still make it work
    // Waiting for the grab results can pull events off the socket into xcb's own queue, where the
    // notifier no longer sees them. They are drained from the event loop, after this call has
    // returned.
    QTimer::singleShot(0, this, [this] { readEvents(); });
    return ok;
}

void X11GlobalHotKeys::unregisterHotKey(int id)
{
    const auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    for (uint8_t code : it->keycodes)
        ungrabAll(code, it->mask);
    grabs_.erase(it);
}

bool X11GlobalHotKeys::isAvailable(quint32 modifiers, quint32 key)
{
    if (!c_) return false;
    const uint16_t mask = maskOf(modifiers);
    const uint32_t keysym = KeysymOf(key);
    const std::vector<uint8_t> codes = map_.keycodesFor(keysym);
    if (keysym == 0 || codes.empty()) return false;
    // Must come before the trial grab: the server lets one client grab the same combination twice,
    // and the ungrab after the trial would then release the live hotkey.
    for (const Grab& g : std::as_const(grabs_)) {
        if (g.mask == mask && !g.keycodes.empty() && g.keycodes.front() == codes.front())
            return true; // ours already
    }
    if (!grabAll(codes.front(), mask)) return false;
    ungrabAll(codes.front(), mask);
    QTimer::singleShot(0, this, [this] { readEvents(); });
    return true;
}

void X11GlobalHotKeys::readEvents()
{
    if (!c_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        dispatch(event);
        std::free(event);
    }
}

void X11GlobalHotKeys::dispatch(void* raw)
{
    auto* event = static_cast<xcb_generic_event_t*>(raw);
    // The top bit marks events sent by another client with SendEvent; masking it off leaves the
    // plain event code.
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The passive grab has made the keyboard ours until the key is let
        // go; give it back at once so the menu that opens can take it.
        xcb_ungrab_keyboard(c_, press->time);
        xcb_flush(c_);
        const uint16_t locks =
            static_cast<uint16_t>(XCB_MOD_MASK_LOCK | map_.modifierMaskFor(x11::XK_Num_Lock) |
                                  map_.modifierMaskFor(x11::XK_Scroll_Lock));
        // Leaves only modifiers that count. Control and Alt with NumLock on 0x10 arrive as 0x1c
        // and become 0x0c, which equals the stored mask; 0xff also drops the mouse button bits
        // above it.
        const uint16_t state = press->state & ~locks & 0xff;
        for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) {
            const Grab& g = it.value();
            if (g.mask == state && !g.keycodes.empty() && g.keycodes.front() == press->detail) {
                const int id = it.key();
                // Emitted from the event loop, because a receiver may register or unregister
                // hotkeys, which would change grabs_ during this iteration.
                QTimer::singleShot(0, this, [this, id] { Q_EMIT activated(id); });
            }
        }
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_POINTER) break;
        // The keys sit at other key codes now: release the old grabs (with
        // the old lock variants) and grab again.
        for (Grab& g : grabs_) {
            for (uint8_t code : g.keycodes)
                ungrabAll(code, g.mask);
        }
        // Has to stand between the two loops: ungrabAll derives the lock variants from the old
        // map, and grab looks up key codes in the new one. A hotkey that failed earlier gets
        // another try here.
        map_.load(c_);
        for (Grab& g : grabs_)
            grab(g);
        break;
    }
    default:
        break;
    }
}

} // namespace keepora
