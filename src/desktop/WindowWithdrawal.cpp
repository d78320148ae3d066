/*
 * Tells whether a widget that Qt already reports hidden has not yet been withdrawn by the window
 * manager. It does this by reading the ICCCM WM_STATE property of its X11 window. The result is
 * true only when that property holds a non-zero state. No X11 connection, no atom, no native
 * window or no reply all give false.
 */
#include "desktop/WindowWithdrawal.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t wmStateAtom(xcb_connection_t *c)
{
    // A found atom is kept for later calls; a failed lookup leaves NONE, so the next call asks
    // again.
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        constexpr char name[] = "WM_STATE";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr);
        if (reply) {
            atom = reply->atom;
            std::free(reply);
        }
    }
    return atom;
}

} // namespace

bool WindowWithdrawalPending(const QWidget *window)
{
    if (!window || window->isVisible() || !window->windowHandle())
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c))
        return false;
    const xcb_atom_t atom = wmStateAtom(c);
    if (atom == XCB_ATOM_NONE)
        return false;
    const auto id = xcb_window_t(window->windowHandle()->winId());
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom, atom, 0, 1), nullptr);
    if (!reply)
        return false;
    // ICCCM: 0 Withdrawn, 1 Normal, 3 Iconic; no property at all is withdrawn.
    bool pending = false;
    // A missing property comes back with type 0 and, like any malformed value, counts as
    // withdrawn.
    if (reply->type == atom && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        const auto state = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        pending = state != 0;
    }
    std::free(reply);
    return pending;
}
