// The boss key put into force: the group rule of the hot-key settings over a
// real system-wide grab, and the change the settings page makes.
#pragma once

#include "settings/HotKeyRules.h"

class CGlobalHotKey;
class QObject;

inline constexpr int BOSS_HOTKEY_ID = 914;

// Registers the settings' BossKey under BOSS_HOTKEY_ID, moving along its
// group for this run while the key is taken, then sends WM_HOTKEYS_CHANGED to
// notify (the main frame) so what shows the key follows. The outcome names
// the key in force and the message to show, if any; Ok() is false when no
// boss key could be registered though one was wanted.
HotKeyRules::BossKeyOutcome RegisterBossKey(CGlobalHotKey &hotKeys, QObject *notify);

// The settings page's new boss key: refused (the key is emptied and dropped,
// message "热键存在重复,...") or accepted and registered as above. True when
// the key is in force or unchanged; message receives what to show, if any.
bool SetBossKey(CGlobalHotKey &hotKeys, QObject *notify, const HotKeySetting &key,
                QString *message = nullptr);
