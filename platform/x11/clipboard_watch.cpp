#include "platform/x11/clipboard_watch.h"

#include "platform/clipboard_content.h"
#include "platform/x11/client_pid.h"
#include "platform/x11/clipboard_reading.h"
#include "platform/x11/owner_source.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/xcb_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace keepora::x11 {

namespace {
// Changes closer together than this are a burst (a program that takes the
// clipboard again and again); a person copies far less often.
constexpr auto kBurstGap = std::chrono::milliseconds(100);
// How long the owner of a change in a burst must stay put to be read.
constexpr auto kSettle = std::chrono::milliseconds(50);
} // namespace

ClipboardWatch::ClipboardWatch(std::function<void()> ready)
    : ownPid_(qint64(::getpid())), ready_(std::move(ready))
{
    reader_ = std::make_unique<SelectionReader>();
    xcb_connection_t* c = reader_->connection();
    if (!c) return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    // The extension answers nothing before its version has been agreed on.
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version) return;
    changeEvent_ = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    clipboardAtom_ = Atom(c, "CLIPBOARD");
    // A window of the watch's own: the reader replaces its window after a
    // transfer it gave up on, and the selection events stay with this one.
    window_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, RootWindow(c), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(c, window_, clipboardAtom_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return;
    // A change that comes while a read waits ends that read at once.
    reader_->setInterruption(wakeFd_,
                             [this](const xcb_generic_event_t* event) { return noteEvent(event); });
    thread_ = std::thread([this] { run(); });
}

ClipboardWatch::~ClipboardWatch()
{
    if (thread_.joinable()) {
        stop_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (window_ && reader_->connection()) {
        xcb_destroy_window(reader_->connection(), window_);
        xcb_flush(reader_->connection());
    }
}

std::shared_ptr<ClipboardContent> ClipboardWatch::take()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(waiting_, nullptr);
}

void ClipboardWatch::discardWaiting()
{
    const std::lock_guard lock(mutex_);
    waiting_.reset();
    ++generation_;
}

uint64_t ClipboardWatch::generation()
{
    const std::lock_guard lock(mutex_);
    return generation_;
}

void ClipboardWatch::run()
{
    xcb_connection_t* c = reader_->connection();
    const int fd = xcb_get_file_descriptor(c);
    while (!stop_ && !xcb_connection_has_error(c)) {
        drainEvents();
        int waitMs = -1;
        if (pending_) {
            // A change in a burst is read once its owner has stayed put a
            // while: the ones before would be superseded halfway anyway.
            const auto quiet = Clock::now() - lastChange_;
            if (!inBurst_ || quiet >= kSettle) {
                handle(*std::exchange(pending_, std::nullopt));
                continue;
            }
            waitMs = int(std::chrono::ceil<std::chrono::milliseconds>(kSettle - quiet).count());
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        ::poll(fds, 2, waitMs);
    }
}

void ClipboardWatch::drainEvents()
{
    xcb_connection_t* c = reader_->connection();
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
        noteEvent(event.get());
}

bool ClipboardWatch::noteEvent(const xcb_generic_event_t* event)
{
    if (!event) return stop_; // only a stop wakes the watch
    if ((event->response_type & 0x7f) != changeEvent_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != clipboardAtom_) return false;
    // Gone owners and cleared selections come as owner None.
    pending_ = notify->owner;
    const auto now = Clock::now();
    inBurst_ = now - lastChange_ < kBurstGap;
    lastChange_ = now;
    return true;
}

void ClipboardWatch::handle(uint32_t owner)
{
    xcb_connection_t* c = reader_->connection();
    const uint64_t generation = this->generation();
    const qint64 pid = ClientProcessId(c, owner);
    if (owner != XCB_WINDOW_NONE && pid == ownPid_) {
        // What waits was read before the program's own change.
        discardWaiting();
        return;
    }
    auto content = std::make_shared<ClipboardContent>();
    content->setOwnerProcessId(pid);
    if (owner != XCB_WINDOW_NONE) {
        OwnerSource source(*reader_, atomNames_, readLimit_);
        ReadClipboardContent(source, *content);
        if (source.interrupted()) return; // the newer change is handled next
        // One that came with the last answer makes this read old already.
        drainEvents();
        if (pending_ || stop_) return;
    }
    hand(std::move(content), generation);
}

void ClipboardWatch::hand(std::shared_ptr<ClipboardContent> content, uint64_t generation)
{
    bool wasEmpty = false;
    {
        const std::lock_guard lock(mutex_);
        if (generation != generation_) return;
        wasEmpty = !waiting_;
        waiting_ = std::move(content);
    }
    // One notice while reads wait: a taker that is busy finds the newest.
    if (wasEmpty) ready_();
}

} // namespace keepora::x11
