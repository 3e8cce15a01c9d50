/*
 * Works out which part of a monitor is free of panels by asking the X server. x11WorkArea first
 * intersects the monitor with the area the window manager publishes for the current desktop. Where
 * none is published, it collects the struts of the client windows, or of the root's visible
 * children, and subtractStruts trims the monitor with them. That arithmetic uses no X connection,
 * so it also builds without xcb, where x11WorkArea itself answers with nothing.
 */
#include "runner/x11_work_area.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace qorv::runner {
namespace {

// Both ranges include their ends, so sharing a single pixel is enough.
bool spans(long start, long end, int from, int to) { return start <= to && end >= from; }

}  // namespace

Strut fullEdgeStrut(long left, long right, long top, long bottom, int rootWidth, int rootHeight) {
    Strut s;
    s.left = left, s.right = right, s.top = top, s.bottom = bottom;
    s.leftStartY = s.rightStartY = 0;
    // Range ends are inclusive: a root 1080 high is covered from 0 to 1079.
    s.leftEndY = s.rightEndY = rootHeight - 1;
    s.topStartX = s.bottomStartX = 0;
    s.topEndX = s.bottomEndX = rootWidth - 1;
    return s;
}

PhysRect subtractStruts(const PhysRect &screen, int rootWidth, int rootHeight, const std::vector<Strut> &struts) {
    PhysRect r = screen;
    // right and bottom lie one past the last pixel, while spans() expects inclusive ends.
    const int lastX = screen.right - 1, lastY = screen.bottom - 1;
    for (const Strut &s : struts) {
        // Struts are measured from the root's edges, not the monitor's. A 30 pixel top strut does
        // not reach a monitor that starts at y 1080, as 30 > 1080 fails. One that does reach in is
        // capped at the monitor's far edge.
        if (s.top > 0 && spans(s.topStartX, s.topEndX, screen.left, lastX) && s.top > screen.top)
            r.top = std::max<long>(r.top, std::min<long>(s.top, screen.bottom));
        // With a root 2160 high, a bottom strut of 40 puts the edge at 2120: a monitor ending at
        // 2160 loses 40 pixels, one ending at 1080 loses none.
        const long bottomEdge = rootHeight - s.bottom;
        if (s.bottom > 0 && spans(s.bottomStartX, s.bottomEndX, screen.left, lastX) && bottomEdge < screen.bottom)
            r.bottom = std::min<long>(r.bottom, std::max<long>(bottomEdge, screen.top));
        if (s.left > 0 && spans(s.leftStartY, s.leftEndY, screen.top, lastY) && s.left > screen.left)
            r.left = std::max<long>(r.left, std::min<long>(s.left, screen.right));
        const long rightEdge = rootWidth - s.right;
        if (s.right > 0 && spans(s.rightStartY, s.rightEndY, screen.top, lastY) && rightEdge < screen.right)
            r.right = std::min<long>(r.right, std::max<long>(rightEdge, screen.left));
    }
    // Each edge is capped against the monitor but not against the opposite edge, so large struts
    // from both sides can cross. The result then collapses to zero size instead of a negative one.
    if (r.bottom < r.top) r.bottom = r.top;
    if (r.right < r.left) r.right = r.left;
    return r;
}

#if QT_CONFIG(xcb)
namespace {

// xcb hands out replies from malloc, and the caller must release them with free, not delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atomNamed(xcb_connection_t *c, const char *name) {
    // The 1 asks only for an atom that already exists, so a name no client has used yields
    // XCB_ATOM_NONE and is not created on the server.
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Up to `count` 32-bit items of a property of `type`; empty when absent.
std::vector<std::uint32_t> property32(xcb_connection_t *c, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type,
                                      std::uint32_t count) {
    if (atom == XCB_ATOM_NONE) return {};
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, type, 0, count), nullptr));
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto *data = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // The length comes in bytes, while `count` in the request is in 32-bit units.
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(data, data + std::max(0, n));
}

}  // namespace

std::optional<PhysRect> x11WorkArea(const PhysRect &screen) {
    // The interface is null when Qt runs on another platform plug-in, such as Wayland.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!root) return std::nullopt;
    const int rootWidth = root->width_in_pixels, rootHeight = root->height_in_pixels;

    // What the window manager says, for the desktop shown now; it spans all monitors.
    const std::vector<std::uint32_t> area =
        property32(c, root->root, atomNamed(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4 * 64);
    if (area.size() >= 4) {
        const std::vector<std::uint32_t> current =
            property32(c, root->root, atomNamed(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
        std::size_t desktop = current.empty() ? 0 : current.front();
        // The property holds x, y, width and height per desktop. With 8 values and desktop 2, 4 *
        // 2 + 4 = 12 exceeds 8, so the first desktop's area is used instead of reading past the
        // end.
        if (4 * desktop + 4 > area.size()) desktop = 0;
        const long x = area[4 * desktop], y = area[4 * desktop + 1];
        const PhysRect wa{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + area[4 * desktop + 2]),
                          static_cast<int>(y + area[4 * desktop + 3])};
        PhysRect r{std::max(screen.left, wa.left), std::max(screen.top, wa.top), std::min(screen.right, wa.right),
                   std::min(screen.bottom, wa.bottom)};
        // A published area that misses this monitor altogether would leave an empty rectangle, so
        // the whole monitor is returned.
        if (r.right > r.left && r.bottom > r.top) return r;
        return screen;
    }

    // No window manager that publishes one: the docks' own reservations. Their windows are the
    // managed clients, or without a manager the root's mapped children.
    const xcb_atom_t partialAtom = atomNamed(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strutAtom = atomNamed(c, "_NET_WM_STRUT");
    // If neither name exists on the server, no window can carry a strut, and the round trips per
    // window are spared.
    if (partialAtom == XCB_ATOM_NONE && strutAtom == XCB_ATOM_NONE) return screen;
    std::vector<xcb_window_t> windows;
    const std::vector<std::uint32_t> clients =
        property32(c, root->root, atomNamed(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    if (!clients.empty()) {
        windows.assign(clients.begin(), clients.end());
    } else if (XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root->root), nullptr));
               tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
            // A child can vanish between the tree query and this one, which gives a null reply.
            // Unmapped windows are skipped because they take up no space.
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) windows.push_back(children[i]);
        }
    }
    std::vector<Strut> struts;
    for (xcb_window_t w : windows) {
        const std::vector<std::uint32_t> p = property32(c, w, partialAtom, XCB_ATOM_CARDINAL, 12);
        if (p.size() >= 12) {
            // Strut's fields are declared in the property's own order, so this positional list
            // breaks if they are rearranged. The `continue` keeps a window that sets both
            // properties from being counted twice.
            struts.push_back({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11]});
            continue;
        }
        const std::vector<std::uint32_t> s = property32(c, w, strutAtom, XCB_ATOM_CARDINAL, 4);
        if (s.size() >= 4) struts.push_back(fullEdgeStrut(s[0], s[1], s[2], s[3], rootWidth, rootHeight));
    }
    return subtractStruts(screen, rootWidth, rootHeight, struts);
}
#else
std::optional<PhysRect> x11WorkArea(const PhysRect &) { return std::nullopt; }
#endif

}  // namespace qorv::runner
