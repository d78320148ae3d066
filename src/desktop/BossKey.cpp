/*
 * Puts the boss key into force by joining the decisions of HotKeyRules to real grabs on a
 * CGlobalHotKey, always under BOSS_HOTKEY_ID. RegisterBossKey drops the old grab, lets the rules
 * try keys through a callback that turns each grab status into an attempt, then tells the frame.
 * SetBossKey asks the rules first and calls RegisterBossKey only for an accepted new key.
 */
#include "desktop/BossKey.h"

#include "base/Messages.h"
#include "desktop/GlobalHotKey.h"

HotKeyRules::BossKeyOutcome RegisterBossKey(CGlobalHotKey &hotKeys, QObject *notify)
{
    // The old grab is released before the rules run.
    hotKeys.Unregister(BOSS_HOTKEY_ID);
    const auto outcome = HotKeyRules::RegisterBossKey(GetSettings(), [&hotKeys](const HotKeySetting &key) {
        switch (hotKeys.Register(BOSS_HOTKEY_ID, key)) {
        case CGlobalHotKey::Status::Registered:
            return HotKeyRules::Attempt::Registered;
        case CGlobalHotKey::Status::Unavailable:
            return HotKeyRules::Attempt::Unavailable;
        case CGlobalHotKey::Status::Taken:
        // A key missing from this keyboard counts as taken, so the rules go on along the group.
        case CGlobalHotKey::Status::NoSuchKey:
            break;
        }
        return HotKeyRules::Attempt::Taken;
    });
    // Even a refused key changes what the button should show.
    SendKelmoMessage(notify, WM_HOTKEYS_CHANGED);
    return outcome;
}

bool SetBossKey(CGlobalHotKey &hotKeys, QObject *notify, const HotKeySetting &key, QString *message)
{
    const HotKeyRules::Decision decision = HotKeyRules::SetBossKey(GetSettings(), key);
    if (decision.verdict == HotKeyRules::Verdict::Unchanged)
        return true;
    // Refused or accepted, the previous key stops working here.
    hotKeys.Unregister(BOSS_HOTKEY_ID);
    if (decision.verdict == HotKeyRules::Verdict::Refused) {
        if (message)
            *message = decision.message;
        SendKelmoMessage(notify, WM_HOTKEYS_CHANGED);
        return false;
    }
    const HotKeyRules::BossKeyOutcome outcome = RegisterBossKey(hotKeys, notify);
    if (message)
        *message = outcome.message;
    return outcome.Ok();
}
