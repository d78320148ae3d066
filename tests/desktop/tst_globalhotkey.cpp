// The system-wide hot key on a real X server: presses sent with xdotool,
// lock keys on, a second X client holding the key, the boss key moving along
// its group, release on unregistering, and a burst of presses.
#include "base/Messages.h"
#include "desktop/BossKey.h"
#include "desktop/GlobalHotKey.h"
#include "settings/AppSettings.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#undef Status // Xlib's, which would hide CGlobalHotKey::Status

#include <cstdlib>

Q_DECLARE_METATYPE(HotKeySetting)

namespace {

constexpr int kId = 914;
constexpr int kSentinel = 99;
constexpr quint16 kNumLock = XCB_MOD_MASK_2; // where Xvfb's keyboard map puts it

HotKeySetting alt(quint16 key)
{
    return {key, false, true, false};
}

bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Another program on the same display, with its own connection.
class OtherClient final
{
public:
    OtherClient()
    {
        int screen = 0;
        m_c = xcb_connect(nullptr, &screen);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
    }
    ~OtherClient() { xcb_disconnect(m_c); } // the server drops its grabs
    Q_DISABLE_COPY_MOVE(OtherClient)

    // Looked up through Xlib, not the code under test.
    static xcb_keycode_t keycode(KeySym sym)
    {
        Display *d = XOpenDisplay(nullptr);
        const xcb_keycode_t code = d ? XKeysymToKeycode(d, sym) : 0;
        if (d)
            XCloseDisplay(d);
        return code;
    }

    bool grab(KeySym sym, quint16 modifiers)
    {
        xcb_generic_error_t *e =
            xcb_request_check(m_c, xcb_grab_key_checked(m_c, 0, m_root, modifiers, keycode(sym),
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool granted = e == nullptr;
        std::free(e);
        return granted;
    }
    // Alt+key in every mix of Caps Lock and Num Lock, as a second hall grabs it.
    bool grabAllVariants(KeySym sym)
    {
        bool ok = true;
        for (const quint16 locks :
             {quint16(0), quint16(XCB_MOD_MASK_LOCK), kNumLock, quint16(XCB_MOD_MASK_LOCK | kNumLock)})
            ok = grab(sym, XCB_MOD_MASK_1 | locks) && ok;
        return ok;
    }
    quint16 modifierState()
    {
        xcb_query_pointer_reply_t *r = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        const quint16 mask = r ? r->mask : 0;
        std::free(r);
        return mask;
    }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

// Counts the key presses the process receives, repeats included.
class PressCounter final : public QAbstractNativeEventFilter
{
public:
    PressCounter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~PressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(PressCounter)

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type == "xcb_generic_event_t" &&
            (static_cast<xcb_generic_event_t *>(message)->response_type & 0x7f) == XCB_KEY_PRESS)
            ++count;
        return false;
    }
    int count = 0;
};

// Receives the frame's private message, as the main frame would.
class Receiver final : public QObject
{
public:
    int hotKeysChanged = 0;
    bool event(QEvent *e) override
    {
        if (KelmoEvent::Is(e, WM_HOTKEYS_CHANGED)) {
            ++hotKeysChanged;
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class TestGlobalHotKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pressReachesTheSignal_data();
    void pressReachesTheSignal();
    void heldKeyReportsOnce();
    void takenKeyFailsAndTheBossKeyMoves_data();
    void takenKeyFailsAndTheBossKeyMoves();
    void unregisteringReleasesTheKey();
    void burstOfPresses();

private:
    void setLocks(bool capsLock, bool numLock);
};

void TestGlobalHotKey::initTestCase()
{
    QVERIFY2(CGlobalHotKey::IsAvailable(), "needs an X server");
    QVERIFY(OtherClient::keycode(XK_x) != 0);
}

void TestGlobalHotKey::cleanup()
{
    setLocks(false, false);
    DestroySettings();
}

void TestGlobalHotKey::setLocks(bool capsLock, bool numLock)
{
    OtherClient probe;
    const quint16 state = probe.modifierState();
    if (bool(state & XCB_MOD_MASK_LOCK) != capsLock)
        QVERIFY(xdotool({"key", "Caps_Lock"}));
    if (bool(state & kNumLock) != numLock)
        QVERIFY(xdotool({"key", "Num_Lock"}));
    const quint16 now = probe.modifierState();
    QCOMPARE(bool(now & XCB_MOD_MASK_LOCK), capsLock);
    QCOMPARE(bool(now & kNumLock), numLock);
}

void TestGlobalHotKey::pressReachesTheSignal_data()
{
    QTest::addColumn<HotKeySetting>("key");
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<bool>("numLock");

    QTest::newRow("Alt+X") << alt(88) << "alt+x" << false << false;
    QTest::newRow("Alt+X with Num Lock on") << alt(88) << "alt+x" << false << true;
    QTest::newRow("Alt+X with Caps Lock and Num Lock on") << alt(88) << "alt+x" << true << true;
    QTest::newRow("Ctrl+Shift+F5") << HotKeySetting{116, true, false, true} << "ctrl+shift+F5" << false
                                   << false;
    QTest::newRow("Alt+` (code 192)") << alt(192) << "alt+grave" << false << true;
    QTest::newRow("Shift+Alt+/ (code 191)")
        << HotKeySetting{191, false, true, true} << "shift+alt+slash" << true << false;
}

void TestGlobalHotKey::pressReachesTheSignal()
{
    QFETCH(HotKeySetting, key);
    QFETCH(QString, press);
    QFETCH(bool, capsLock);
    QFETCH(bool, numLock);

    CGlobalHotKey hotKey;
    QSignalSpy spy(&hotKey, &CGlobalHotKey::Activated);
    QCOMPARE(hotKey.Register(kId, key), CGlobalHotKey::Status::Registered);
    QVERIFY(hotKey.IsRegistered(kId));
    QCOMPARE(hotKey.RegisteredKey(kId), key);
    setLocks(capsLock, numLock);

    QVERIFY(xdotool({"key", press}));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), kId);

    // The same key without its modifiers is someone else's.
    CGlobalHotKey sentinel;
    QSignalSpy sentinelSpy(&sentinel, &CGlobalHotKey::Activated);
    QCOMPARE(sentinel.Register(1, HotKeySetting{123, true, true, true}), CGlobalHotKey::Status::Registered);
    QVERIFY(xdotool({"key", press.section(u'+', -1), "ctrl+shift+alt+F12"}));
    QTRY_COMPARE(sentinelSpy.count(), 1); // X delivers in order: the bare key came first
    QCOMPARE(spy.count(), 1);
}

void TestGlobalHotKey::heldKeyReportsOnce()
{
    CGlobalHotKey hotKey;
    QSignalSpy spy(&hotKey, &CGlobalHotKey::Activated);
    QCOMPARE(hotKey.Register(kId, alt(88)), CGlobalHotKey::Status::Registered);
    QCOMPARE(hotKey.Register(kSentinel, alt(90)), CGlobalHotKey::Status::Registered);
    PressCounter presses; // installed last, so it sees every press first

    // Held well past the server's repeat delay, then the sentinel; one
    // xdotool run, as the server lets go of a client's keys when it leaves.
    QVERIFY(xdotool({"keydown", "alt+x", "sleep", "1.5", "keyup", "x", "keyup", "alt", "key", "alt+z"}));
    QTRY_VERIFY(spy.contains(QVariantList{kSentinel}));
    // X delivers in order: every repeat came before the sentinel.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), kId);
    if (presses.count <= 2)
        QSKIP("the server sent no repeats");
}

void TestGlobalHotKey::takenKeyFailsAndTheBossKeyMoves_data()
{
    QTest::addColumn<int>("holder");
    QTest::newRow("another program holds every variant") << 0;
    QTest::newRow("another program holds only the Num Lock variant") << 1;
    QTest::newRow("another key object of this program") << 2;
}

void TestGlobalHotKey::takenKeyFailsAndTheBossKeyMoves()
{
    QFETCH(int, holder);

    OtherClient other;
    CGlobalHotKey first;
    if (holder == 0)
        QVERIFY(other.grabAllVariants(XK_x));
    if (holder == 1)
        QVERIFY(other.grab(XK_x, XCB_MOD_MASK_1 | kNumLock));
    if (holder == 2)
        QCOMPARE(first.Register(7, alt(88)), CGlobalHotKey::Status::Registered);

    CGlobalHotKey hotKey;
    QSignalSpy spy(&hotKey, &CGlobalHotKey::Activated);
    QCOMPARE(hotKey.Register(kId, alt(88)), CGlobalHotKey::Status::Taken);
    QVERIFY(!hotKey.IsRegistered(kId));
    if (holder == 1) // the variants that went through were given back
        QVERIFY(other.grabAllVariants(XK_x));

    AppSettings &settings = GetSettings();
    QCOMPARE(settings.BossKey, alt(88));
    Receiver frame;
    const auto outcome = RegisterBossKey(hotKey, &frame);
    QCOMPARE(int(outcome.status), int(HotKeyRules::BossKeyStatus::Moved));
    QCOMPARE(outcome.key, alt(67)); // Alt+C, the next of the group
    QCOMPARE(settings.BossKey, alt(67));
    QVERIFY(settings.bossKeyAdjusted);
    QCOMPARE(settings.registeredBossKey, alt(88));
    QCOMPARE(frame.hotKeysChanged, 1);
    QCOMPARE(hotKey.RegisteredKey(BOSS_HOTKEY_ID), alt(67));

    QVERIFY(xdotool({"key", "alt+x", "alt+c"}));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), BOSS_HOTKEY_ID);
}

void TestGlobalHotKey::unregisteringReleasesTheKey()
{
    OtherClient other;
    {
        CGlobalHotKey hotKey;
        QCOMPARE(hotKey.Register(kId, alt(88)), CGlobalHotKey::Status::Registered);
        QCOMPARE(hotKey.Register(kId + 1, alt(90)), CGlobalHotKey::Status::Registered);
        QVERIFY(!other.grab(XK_x, XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));

        hotKey.Unregister(kId);
        QVERIFY(!hotKey.IsRegistered(kId));
        QVERIFY(other.grabAllVariants(XK_x));
        QVERIFY(!other.grab(XK_z, XCB_MOD_MASK_1 | kNumLock));
        // Registering an id again first lets its old key go.
        QCOMPARE(hotKey.Register(kId + 1, alt(86)), CGlobalHotKey::Status::Registered);
        QVERIFY(other.grabAllVariants(XK_z));
        QVERIFY(!other.grab(XK_v, XCB_MOD_MASK_1));
    }
    // Destroyed: every key it held is free.
    QVERIFY(other.grabAllVariants(XK_v));
}

void TestGlobalHotKey::burstOfPresses()
{
    // The frame's part: each press hides or shows a window.
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    CGlobalHotKey hotKey;
    int presses = 0;
    connect(&hotKey, &CGlobalHotKey::Activated, &window, [&](int id) {
        if (id != kId)
            return;
        ++presses;
        window.setVisible(!window.isVisible());
    });
    QCOMPARE(hotKey.Register(kId, alt(88)), CGlobalHotKey::Status::Registered);

    QProcess burst;
    burst.start(QStringLiteral("xdotool"), {"key", "--delay", "20", "--repeat", "50", "alt+x"});
    QVERIFY(burst.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(presses, 50, 60000);
    QTRY_COMPARE(burst.state(), QProcess::NotRunning);
    QCOMPARE(burst.exitCode(), 0);
    QVERIFY(hotKey.IsRegistered(kId));

    // A sentinel behind the burst: once it is in, nothing is still on its way.
    QSignalSpy spy(&hotKey, &CGlobalHotKey::Activated);
    QCOMPARE(hotKey.Register(kSentinel, alt(90)), CGlobalHotKey::Status::Registered);
    QVERIFY(xdotool({"key", "alt+z"}));
    QTRY_VERIFY(spy.contains(QVariantList{kSentinel}));
    QCOMPARE(presses, 50);
    QVERIFY(window.isVisible()); // an even number of toggles

    QVERIFY(xdotool({"key", "alt+x"}));
    QTRY_COMPARE(presses, 51);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestGlobalHotKey)
#include "tst_globalhotkey.moc"
