// Which combinations the full-screen key and the boss key may take, and how
// the boss key moves along its group to a free key when another program
// (typically a second running hall) already holds it. No window system here:
// the caller says whether a key could be registered.
#pragma once

#include "settings/AppSettings.h"

#include <QString>

#include <functional>
#include <span>

class HotKeyRules final
{
public:
    HotKeyRules() = delete;

    static const QString FullScreenRefusedText; // "热键设置失败,请替换一个合适的热键"
    static const QString BossKeyDuplicateText;  // "热键存在重复,请替换一个合适的热键"
    static const QString BossKeyUnusableText;   // "该热键无法使用,请替换一个合适的热键"

    static constexpr int GroupCount = 3;
    // Groups are numbered 1 to 3; any other number gives an empty list.
    static std::span<const quint16> FullScreenGroup(int group);
    static std::span<const quint16> BossKeyGroup(int group);

    // A combination as a hot-key editor gives it: flags as bit masks (Shift 1,
    // Ctrl 2, Alt 4). Any set bit reads as on, so it compares equal to a
    // stored combination with the same keys.
    static HotKeySetting FromEditorFlags(quint16 key, int flags);

    // Ctrl+A/C/V/X, Alt+F4 and the Pause, Num Lock and Scroll Lock keys:
    // combinations the desktop or every program already uses.
    static bool IsReserved(const HotKeySetting &key);
    // Keys the hall's window answers itself: page navigation, the address
    // bar, the tab and zoom keys, and full screen's fixed Ctrl+F.
    static bool IsHallKey(const HotKeySetting &key);

    struct GroupPosition
    {
        int group = 0; // 0: in no group
        int position = -1;
        bool IsValid() const { return group > 0; }
    };
    // The key's first position, trying groups 1, 2, 3 in turn.
    static GroupPosition FindBossKey(quint16 key);

    enum class Verdict { Unchanged, Accepted, Refused };
    struct Decision
    {
        Verdict verdict = Verdict::Unchanged;
        QString message; // to show the player when refused
    };

    // Accepts a new full-screen key or puts the last accepted one back. The
    // caller rebuilds the accelerator afterwards either way and shows the
    // message of a refusal.
    static Decision SetFullScreenKey(AppSettings &settings, const HotKeySetting &key);
    // Accepts a new screenshot key (a key of the hall's window, any key but
    // a bare character, which would be typed) or puts the last accepted one
    // back when it clashes with the full-screen or boss key or is reserved.
    // Key code 0 is accepted: no key.
    static Decision SetScreenshotKey(AppSettings &settings, const HotKeySetting &key);
    // Accepts a new boss key, or empties it when it would clash. On a refusal
    // and on acceptance the caller drops the system-wide key; after
    // acceptance it registers the new one (RegisterBossKey).
    static Decision SetBossKey(AppSettings &settings, const HotKeySetting &key);

    // What one attempt to register a combination system-wide gave.
    enum class Attempt {
        Registered,
        Taken,      // held elsewhere, or no key of this keyboard: try the next
        Unavailable // no system-wide keys at all here: trying others is useless
    };
    enum class BossKeyStatus {
        NoKey,      // key code 0: nothing to register
        Registered, // the stored key
        Moved,      // another key of the group, for this run
        NotInGroup, // the key is in no group; stays stored, unregistered
        AllTaken,   // every usable key of the group failed; stays unregistered
        Unavailable // no system-wide keys here; the key works only in the hall
    };
    struct BossKeyOutcome
    {
        BossKeyStatus status = BossKeyStatus::NoKey;
        HotKeySetting key; // the key registered, else the key stored
        QString message;   // to show the player (NotInGroup)
        // Whether the boss key is as wanted: registered, or none was wanted.
        bool Ok() const
        {
            return status == BossKeyStatus::NoKey || status == BossKeyStatus::Registered ||
                   status == BossKeyStatus::Moved;
        }
    };
    // Registers BossKey through tryRegister, moving along its group while the
    // key is taken; each key is tried at most once. Keys the boss key may not
    // take (reserved ones, the full-screen key, whose accelerator a global
    // grab would swallow) are passed over. A moved key becomes BossKey and
    // sets bossKeyAdjusted; when nothing could be registered BossKey keeps
    // the key the player chose.
    static BossKeyOutcome RegisterBossKey(AppSettings &settings,
                                          const std::function<Attempt(const HotKeySetting &)> &tryRegister);
};
