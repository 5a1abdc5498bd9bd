// keepora-clipboard-keeper: keeps the clipboard after Keepora has ended, on
// a desktop without a clipboard manager.
//
// Keepora starts it while exiting, when it owns the clipboard and nobody
// holds CLIPBOARD_MANAGER. The keeper reads every target of the clipboard
// from the program that started it (nothing else: the owner's process must
// be its parent), takes the clipboard over at once if it is still that
// program's, prints "kept" and serves the same targets and bytes until
// another program takes the clipboard; then it ends. It takes no arguments,
// opens no file and listens on nothing but its X connection: the data comes
// through the X server, as to any clipboard manager.
//
// Exit status: 0 after serving, 1 when no display, 2 on arguments, 3 when
// the clipboard is not its parent's, 4 when nothing could be read, 5 when
// the clipboard changed hands meanwhile.
#include "platform/x11/clipboard_keeper/keeper_link.h"
#include "platform/x11/clipboard_keeper/selection_copy.h"
#include "platform/x11/clipboard_keeper/selection_server.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/res.h>

using namespace keepora::keeper;

namespace {

// The whole read may take this long (a large picture, tens of megabytes of
// text); Keepora waits a little longer for the answer.
constexpr auto kCopyTime = std::chrono::seconds(20);

// The process behind the X client that created `window` (X-Resource); 0 when unknown.
pid_t ClientPid(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id);
    if (!ext || !ext->present) return 0;
    xcb_res_client_id_spec_t spec{};
    spec.client = window;
    spec.mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
    Owned<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) == 1)
            return pid_t(*xcb_res_client_id_value_value(it.data));
    }
    return 0;
}

xcb_window_t SelectionOwner(xcb_connection_t* c, xcb_atom_t selection)
{
    Owned<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// Takes `selection` over from `from` as one step: nobody can take it in
// between (the server is held for the check and the change).
bool TakeOver(Link& link, xcb_atom_t selection, xcb_window_t from, xcb_timestamp_t time)
{
    xcb_connection_t* c = link.c();
    xcb_grab_server(c);
    const bool stillTheirs = SelectionOwner(c, selection) == from;
    if (stillTheirs) xcb_set_selection_owner(c, link.window(), selection, time);
    xcb_ungrab_server(c);
    xcb_flush(c);
    return stillTheirs && SelectionOwner(c, selection) == link.window();
}

// Nothing of the program that started us stays open here (its lock and
// socket files above all), and no terminal or session ties us to it.
void Detach()
{
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
    }
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    ::setsid();
    if (::chdir("/") != 0) {
        // The folder it started in stays busy; nothing else depends on it.
    }
}

void SilenceStandardStreams()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    ::close(null);
}

} // namespace

int main(int argc, char**)
{
    if (argc != 1) return 2;
    const pid_t parent = ::getppid();
    Detach();
    Link link;
    if (!link.connected()) return 1;
    const xcb_atom_t clipboard = link.atom("CLIPBOARD");
    const xcb_window_t owner = SelectionOwner(link.c(), clipboard);
    if (owner == XCB_WINDOW_NONE || ClientPid(link.c(), owner) != parent) return 3;

    Contents contents = CopySelection(link, clipboard, Clock::now() + kCopyTime);
    if (contents.empty()) return 4;
    const xcb_timestamp_t now = link.serverTime(Clock::now() + std::chrono::seconds(5));
    if (!TakeOver(link, clipboard, owner, now)) return 5;

    static const char kKept[] = "kept\n";
    if (::write(STDOUT_FILENO, kKept, sizeof kKept - 1) < 0) {
        // The program gave up waiting; the clipboard is kept all the same.
    }
    SilenceStandardStreams();
    SelectionServer(link, clipboard, now, std::move(contents)).run();
    return 0;
}
