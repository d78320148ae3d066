#include "desktop/GlobalHotKey.h"

#include "settings/VirtualKeyMap.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr quint8 kBadAccess = 10;
constexpr quint32 kNumLockKeysym = 0xff7f;
// Modifier bits that change what a key means; the lock keys do not.
constexpr quint16 kKeyModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                  XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Grabs held by every CGlobalHotKey of this process. The server lets one
// client grab a combination twice, so a second id on the same combination
// has to be refused here, as the server refuses another program.
std::vector<std::pair<quint8, quint16>> &processGrabs()
{
    static std::vector<std::pair<quint8, quint16>> grabs;
    return grabs;
}

xcb_connection_t *x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    // The screen Qt opened: the one $DISPLAY names.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        char *host = nullptr;
        int number = 0;
        if (xcb_parse_display(display.constData(), &host, &number, &screen) == 0)
            screen = 0;
        std::free(host);
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : XCB_NONE;
}

// The key code that produces the symbol, searching the map column by column
// as Xlib does, so the unshifted face of a key wins. 0 when none does.
xcb_keycode_t keycodeFor(xcb_connection_t *c, quint32 keysym)
{
    if (!keysym)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), quint8(count)), nullptr));
    if (!reply)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perCode = reply->keysyms_per_keycode;
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    for (int col = 0; col < perCode; ++col)
        for (int k = 0; k < count && k * perCode + col < length; ++k)
            if (syms[k * perCode + col] == keysym)
                return xcb_keycode_t(first + k);
    return 0;
}

// Which modifier bit Num Lock sets on this server (usually Mod2); 0 if none.
quint16 numLockMask(xcb_connection_t *c)
{
    const xcb_keycode_t numLock = keycodeFor(c, kNumLockKeysym);
    if (!numLock)
        return 0;
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!reply)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < perModifier; ++i)
            if (codes[mod * perModifier + i] == numLock)
                return quint16(1u << mod);
    return 0;
}

// The grab's modifiers with each mix of the lock bits: none, Caps Lock,
// Num Lock, both. Duplicates vanish when Num Lock has no bit.
std::vector<quint16> lockVariants(quint16 modifiers, quint16 lockMasks)
{
    std::vector<quint16> variants;
    for (quint16 extra :
         {quint16(0), quint16(XCB_MOD_MASK_LOCK), quint16(lockMasks & ~XCB_MOD_MASK_LOCK), lockMasks}) {
        const quint16 m = modifiers | (extra & lockMasks);
        if (std::find(variants.begin(), variants.end(), m) == variants.end())
            variants.push_back(m);
    }
    return variants;
}

} // namespace

CGlobalHotKey::CGlobalHotKey(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

CGlobalHotKey::~CGlobalHotKey()
{
    UnregisterAll();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool CGlobalHotKey::IsAvailable()
{
    return x11Connection() != nullptr;
}

CGlobalHotKey::Status CGlobalHotKey::Register(int id, const HotKeySetting &key)
{
    Unregister(id);
    xcb_connection_t *c = x11Connection();
    if (!c)
        return Status::Unavailable;
    const xcb_window_t root = rootWindow(c);
    if (root == XCB_NONE)
        return Status::Unavailable;
    const xcb_keycode_t keycode = keycodeFor(c, VirtualKeyMap::ToKeysym(key.key));
    if (!keycode)
        return Status::NoSuchKey;

    Grab grab;
    grab.id = id;
    grab.key = key;
    grab.keycode = keycode;
    grab.modifiers = quint16((key.Ctrl ? XCB_MOD_MASK_CONTROL : 0) | (key.Alt ? XCB_MOD_MASK_1 : 0) |
                             (key.Shift ? XCB_MOD_MASK_SHIFT : 0));
    grab.lockMasks = quint16(XCB_MOD_MASK_LOCK | numLockMask(c));

    auto &taken = processGrabs();
    const std::pair<quint8, quint16> combination{keycode, grab.modifiers};
    if (std::find(taken.begin(), taken.end(), combination) != taken.end())
        return Status::Taken;

    // Send every grab, then collect the answers: one round trip, and the
    // grabs that went through can be taken back if one was refused.
    const std::vector<quint16> variants = lockVariants(grab.modifiers, grab.lockMasks);
    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 m : variants)
        cookies.push_back(
            xcb_grab_key_checked(c, 0, root, m, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    bool accessDenied = false;
    std::vector<quint16> granted;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t *error = xcb_request_check(c, cookies[i])) {
            refused = true;
            accessDenied = accessDenied || error->error_code == kBadAccess;
            std::free(error);
        } else {
            granted.push_back(variants[i]);
        }
    }
    if (refused) {
        for (quint16 m : granted)
            xcb_ungrab_key(c, keycode, root, m);
        xcb_flush(c);
        return accessDenied ? Status::Taken : Status::NoSuchKey;
    }
    m_connection = c;
    m_root = root;
    m_grabs.push_back(grab);
    taken.push_back(combination);
    return Status::Registered;
}

void CGlobalHotKey::ungrab(const Grab &grab)
{
    auto &taken = processGrabs();
    const auto it =
        std::find(taken.begin(), taken.end(), std::pair<quint8, quint16>{grab.keycode, grab.modifiers});
    if (it != taken.end())
        taken.erase(it);
    // The connection may be gone when the application object died first.
    if (m_connection && m_connection == x11Connection()) {
        for (quint16 m : lockVariants(grab.modifiers, grab.lockMasks))
            xcb_ungrab_key(m_connection, grab.keycode, m_root, m);
        xcb_flush(m_connection);
    }
}

void CGlobalHotKey::Unregister(int id)
{
    const auto it = std::find_if(m_grabs.begin(), m_grabs.end(), [id](const Grab &g) { return g.id == id; });
    if (it == m_grabs.end())
        return;
    ungrab(*it);
    m_grabs.erase(it);
}

void CGlobalHotKey::UnregisterAll()
{
    for (const Grab &g : m_grabs)
        ungrab(g);
    m_grabs.clear();
}

bool CGlobalHotKey::IsRegistered(int id) const
{
    return std::any_of(m_grabs.begin(), m_grabs.end(), [id](const Grab &g) { return g.id == id; });
}

HotKeySetting CGlobalHotKey::RegisteredKey(int id) const
{
    for (const Grab &g : m_grabs)
        if (g.id == id)
            return g.key;
    return {};
}

bool CGlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_grabs.empty() || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    if (key->root != m_root)
        return false;

    if (type == XCB_KEY_RELEASE) {
        // A release ends the hold whatever modifiers are still down: Alt is
        // often let go before the key.
        bool ours = false;
        for (Grab &g : m_grabs) {
            if (g.keycode == key->detail && g.held) {
                g.held = false;
                g.lastRelease = key->time;
                ours = true;
            }
        }
        return ours;
    }

    const quint16 modifiers = key->state & kKeyModifiers;
    for (Grab &g : m_grabs) {
        if (g.keycode != key->detail || (modifiers & ~g.lockMasks) != g.modifiers)
            continue;
        // Auto-repeat comes as presses without releases, or, from servers
        // without detectable repeat, as a release and a press with the same
        // time stamp. Either way the hall toggles once per real press.
        const bool repeat = g.held || (g.lastRelease != 0 && key->time == g.lastRelease);
        g.held = true;
        if (!repeat) {
            const int id = g.id;
            emit Activated(id); // a receiver may unregister: g is not used after this
        }
        return true;
    }
    return false;
}
