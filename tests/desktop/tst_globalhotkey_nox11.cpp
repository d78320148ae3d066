// Where there is no X server (Wayland, offscreen) the system-wide key is
// simply unavailable: registration fails cleanly and says why.
#include "base/Messages.h"
#include "desktop/BossKey.h"
#include "desktop/GlobalHotKey.h"
#include "settings/AppSettings.h"

#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

namespace {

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

class TestGlobalHotKeyWithoutX11 : public QObject
{
    Q_OBJECT

private slots:
    void registrationFailsCleanly();
    void bossKeyStaysAsChosen();
};

void TestGlobalHotKeyWithoutX11::registrationFailsCleanly()
{
    QVERIFY(!CGlobalHotKey::IsAvailable());
    CGlobalHotKey hotKey;
    QSignalSpy spy(&hotKey, &CGlobalHotKey::Activated);
    QCOMPARE(hotKey.Register(BOSS_HOTKEY_ID, HotKeySetting{88, false, true, false}),
             CGlobalHotKey::Status::Unavailable);
    QVERIFY(!hotKey.IsRegistered(BOSS_HOTKEY_ID));
    QCOMPARE(hotKey.RegisteredKey(BOSS_HOTKEY_ID).key, quint16(0));
    hotKey.Unregister(BOSS_HOTKEY_ID);

    // A stray key event (another platform's) is not taken for a press.
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.detail = 53;
    press.state = XCB_MOD_MASK_1;
    QVERIFY(!hotKey.nativeEventFilter("xcb_generic_event_t", &press, nullptr));
    QCOMPARE(spy.count(), 0);
}

void TestGlobalHotKeyWithoutX11::bossKeyStaysAsChosen()
{
    CGlobalHotKey hotKey;
    Receiver frame;
    const auto outcome = RegisterBossKey(hotKey, &frame);
    QCOMPARE(int(outcome.status), int(HotKeyRules::BossKeyStatus::Unavailable));
    QVERIFY(!outcome.Ok());
    // Not walked along the group: the key the player chose stays, to work
    // while the hall has the focus.
    QCOMPARE(GetSettings().BossKey, (HotKeySetting{88, false, true, false}));
    QVERIFY(!GetSettings().bossKeyAdjusted);
    QCOMPARE(frame.hotKeysChanged, 1);

    QString message = QStringLiteral("untouched");
    QVERIFY(!SetBossKey(hotKey, &frame, HotKeySetting{90, true, true, false}, &message));
    QVERIFY(message.isEmpty());
    QCOMPARE(GetSettings().BossKey, (HotKeySetting{90, true, true, false}));
    QCOMPARE(frame.hotKeysChanged, 2);
}

QTEST_MAIN(TestGlobalHotKeyWithoutX11)
#include "tst_globalhotkey_nox11.moc"
