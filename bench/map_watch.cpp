// keepora-bench-map-watch: prints "<CLOCK_MONOTONIC ns> map|unmap <window>"
// for every top-level window that bypasses the window manager (menus,
// popups) as the X server maps or unmaps it, and "ready" once it watches.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <xcb/xcb.h>

int main()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        const int type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->override_redirect) std::printf("%lld map %u\n", ns, map->window);
        } else if (type == XCB_UNMAP_NOTIFY) {
            auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            std::printf("%lld unmap %u\n", ns, unmap->window);
        }
        std::fflush(stdout);
        std::free(event);
    }
    return 0;
}
