// System-wide hot keys on X11: a passive key grab on the root window, and a
// native event filter that turns the grabbed presses into a signal. Without
// an X11 connection (Wayland, offscreen) every registration fails cleanly.
#pragma once

#include "settings/AppSettings.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <vector>

struct xcb_connection_t;

class CGlobalHotKey final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    enum class Status {
        Registered,
        Taken,       // another program (or another id here) holds the combination
        NoSuchKey,   // key code 0, unknown, or on no key of this keyboard
        Unavailable, // no X11 connection: system-wide keys do not exist here
    };

    // Create after the application object: the event filter goes on it.
    explicit CGlobalHotKey(QObject *parent = nullptr);
    ~CGlobalHotKey() override;
    Q_DISABLE_COPY_MOVE(CGlobalHotKey)

    // Whether this process talks to an X11 server, so keys can be grabbed.
    static bool IsAvailable();

    // Grabs the combination for the whole desktop under id, whatever the
    // Num Lock and Caps Lock states. An earlier key under the same id is
    // released first. Window thread only.
    Status Register(int id, const HotKeySetting &key);
    void Unregister(int id);
    void UnregisterAll();
    bool IsRegistered(int id) const;
    // The key held under id; key code 0 when none.
    HotKeySetting RegisteredKey(int id) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // A registered combination was pressed. A key held down reports once.
    void Activated(int id);

private:
    struct Grab
    {
        int id = 0;
        HotKeySetting key;
        quint8 keycode = 0;
        quint16 modifiers = 0; // X modifier bits of Ctrl, Alt, Shift
        quint16 lockMasks = 0; // Caps Lock and Num Lock bits, grabbed in every mix
        bool held = false;     // pressed and not yet released: later presses repeat
        quint32 lastRelease = 0;
    };

    void ungrab(const Grab &grab);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    std::vector<Grab> m_grabs;
};
