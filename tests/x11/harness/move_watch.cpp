// Prints every top edge the X server reports for a window, one per line, as
// it moves: what a user would see of a slide, step by step. Takes the window
// id; follows the window manager's frame when the window has one. Prints
// "ready" once it watches.
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

int main(int argc, char* argv[])
{
    if (argc < 2) return 2;
    const xcb_window_t window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The child of root holding the window: the window itself or its frame.
    xcb_window_t top = window;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        if (!tree) return 3;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root || parent == XCB_NONE) break;
        top = parent;
    }
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, top, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);
    int last = 1 << 30;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->window == top && configure->y != last) {
                last = configure->y;
                std::printf("%d\n", last);
                std::fflush(stdout);
            }
        } else if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            std::free(event);
            break;
        }
        std::free(event);
    }
    return 0;
}
