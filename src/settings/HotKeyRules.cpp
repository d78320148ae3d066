#include "settings/HotKeyRules.h"

#include <algorithm>
#include <vector>

const QString HotKeyRules::FullScreenRefusedText = QStringLiteral("热键设置失败,请替换一个合适的热键");
const QString HotKeyRules::BossKeyDuplicateText = QStringLiteral("热键存在重复,请替换一个合适的热键");
const QString HotKeyRules::BossKeyUnusableText = QStringLiteral("该热键无法使用,请替换一个合适的热键");

namespace {

// Virtual-key codes in the order the boss key tries them: the rows of the
// keyboard from the left hand outwards.
constexpr quint16 kFullScreenGroup1[] = {90, 88, 67, 86, 66, 65, 83, 68, 70,  71,  81,  87,  69,
                                         82, 84, 49, 50, 51, 52, 53, 54, 112, 113, 114, 115, 116};
constexpr quint16 kBossKeyGroup1[] = {90, 88, 67,  86, 66, 65, 83, 68, 70, 71,  81,  87,  69,  82,
                                      84, 49, 192, 49, 50, 51, 52, 53, 54, 112, 113, 114, 115, 116};
constexpr quint16 kGroup2[] = {47, 190, 188, 77, 78, 222, 186, 76, 75, 74,  72,  220, 93,  91,  80, 79,
                               73, 85,  89,  55, 56, 57,  48,  45, 61, 122, 121, 120, 119, 118, 117};
constexpr quint16 kGroup3[] = {110, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 111, 106, 109, 107};

static_assert(std::size(kFullScreenGroup1) == 26 && std::size(kBossKeyGroup1) == 28);
static_assert(std::size(kGroup2) == 31 && std::size(kGroup3) == 15);

bool contains(std::span<const quint16> group, quint16 key)
{
    return std::find(group.begin(), group.end(), key) != group.end();
}

} // namespace

std::span<const quint16> HotKeyRules::FullScreenGroup(int group)
{
    switch (group) {
    case 1:
        return kFullScreenGroup1;
    case 2:
        return kGroup2;
    case 3:
        return kGroup3;
    default:
        return {};
    }
}

std::span<const quint16> HotKeyRules::BossKeyGroup(int group)
{
    return group == 1 ? std::span<const quint16>(kBossKeyGroup1) : FullScreenGroup(group);
}

HotKeySetting HotKeyRules::FromEditorFlags(quint16 key, int flags)
{
    return HotKeySetting{key, (flags & 2) != 0, (flags & 4) != 0, (flags & 1) != 0};
}

bool HotKeyRules::IsHallKey(const HotKeySetting &key)
{
    const bool none = !key.Ctrl && !key.Alt && !key.Shift;
    const bool ctrl = key.Ctrl && !key.Alt && !key.Shift;
    const bool ctrlShift = key.Ctrl && !key.Alt && key.Shift;
    const bool alt = !key.Ctrl && key.Alt && !key.Shift;
    switch (key.key) {
    case 116: // F5 refresh, F6 the address bar
    case 117:
        return none;
    case 76: // Ctrl+L the address bar, Ctrl+W close, Ctrl+F full screen
    case 87:
    case 70:
    case 187: // Ctrl+= and Ctrl+- zoom
    case 189:
        return ctrl;
    case 84: // Ctrl+Shift+T reopens
        return ctrlShift;
    case 9: // Ctrl+Tab, Ctrl+Shift+Tab
        return ctrl || ctrlShift;
    case 37: // Alt+Left back, Alt+Right forward
    case 39:
        return alt;
    default:
        return ctrl && key.key >= 48 && key.key <= 57; // Ctrl+0 zoom, Ctrl+1..9 tabs
    }
}

bool HotKeyRules::IsReserved(const HotKeySetting &key)
{
    switch (key.key) {
    case 19:  // Pause
    case 144: // Num Lock
    case 145: // Scroll Lock
        return true;
    case 65: // A, C, V, X: select all and the clipboard
    case 67:
    case 86:
    case 88:
        return key.Ctrl;
    case 115: // F4: closing a window
        return key.Alt;
    default:
        return false;
    }
}

HotKeyRules::GroupPosition HotKeyRules::FindBossKey(quint16 key)
{
    for (int g = 1; g <= GroupCount; ++g) {
        const auto group = BossKeyGroup(g);
        const auto it = std::find(group.begin(), group.end(), key);
        if (it != group.end())
            return {g, int(it - group.begin())};
    }
    return {};
}

HotKeyRules::Decision HotKeyRules::SetFullScreenKey(AppSettings &settings, const HotKeySetting &key)
{
    if (key == settings.FullScreenKey)
        return {};
    bool inGroup = false;
    for (int g = 1; g <= GroupCount && !inGroup; ++g)
        inGroup = contains(FullScreenGroup(g), key.key);
    // The boss key in force counts as well as the accepted one: after a move
    // for this run its global grab would swallow the accelerator.
    const bool clashes = key == settings.acceptedBossKey || (settings.BossKey.key && key == settings.BossKey)
                         || (settings.acceptedScreenshotKey.key && key == settings.acceptedScreenshotKey);
    if (clashes || IsReserved(key) || !inGroup) {
        settings.FullScreenKey = settings.acceptedFullScreenKey;
        return {Verdict::Refused, FullScreenRefusedText};
    }
    settings.FullScreenKey = key;
    settings.acceptedFullScreenKey = key;
    return {Verdict::Accepted, {}};
}

HotKeyRules::Decision HotKeyRules::SetScreenshotKey(AppSettings &settings, const HotKeySetting &key)
{
    if (key == settings.ScreenshotKey)
        return {};
    if (key.key == 0) {
        settings.ScreenshotKey = settings.acceptedScreenshotKey = HotKeySetting{};
        return {Verdict::Accepted, {}};
    }
    // Without Ctrl or Alt a letter, digit or punctuation key would be taken
    // from every text field of the hall and its pages.
    const bool typed = !key.Ctrl && !key.Alt
                       && (key.key == 32 || (key.key >= 48 && key.key <= 90) || (key.key >= 96 && key.key <= 111)
                           || (key.key >= 186 && key.key <= 222));
    // The boss key in force counts as well as the accepted one (see above),
    // and so do the hall's own keys, which would leave neither working.
    const bool clashes = key == settings.acceptedFullScreenKey || key == settings.acceptedBossKey
                         || (settings.BossKey.key && key == settings.BossKey) || IsHallKey(key);
    if (clashes || typed || IsReserved(key)) {
        settings.ScreenshotKey = settings.acceptedScreenshotKey;
        return {Verdict::Refused, clashes ? BossKeyDuplicateText : BossKeyUnusableText};
    }
    settings.ScreenshotKey = settings.acceptedScreenshotKey = key;
    return {Verdict::Accepted, {}};
}

HotKeyRules::Decision HotKeyRules::SetBossKey(AppSettings &settings, const HotKeySetting &key)
{
    if (key == settings.BossKey)
        return {};
    if (key == settings.acceptedFullScreenKey || IsReserved(key)
        || (settings.acceptedScreenshotKey.key && key == settings.acceptedScreenshotKey)) {
        settings.BossKey = HotKeySetting{};
        return {Verdict::Refused, BossKeyDuplicateText};
    }
    settings.BossKey = key;
    settings.acceptedBossKey = key;
    return {Verdict::Accepted, {}};
}

HotKeyRules::BossKeyOutcome
HotKeyRules::RegisterBossKey(AppSettings &settings,
                             const std::function<Attempt(const HotKeySetting &)> &tryRegister)
{
    settings.bossKeyAdjusted = false;
    const HotKeySetting wanted = settings.BossKey;
    if (wanted.key == 0)
        return {BossKeyStatus::NoKey, wanted, {}};
    const GroupPosition start = FindBossKey(wanted.key);
    if (!start.IsValid())
        return {BossKeyStatus::NotInGroup, wanted, BossKeyUnusableText};

    const auto group = BossKeyGroup(start.group);
    std::vector<quint16> tried;
    for (std::size_t step = 0; step < group.size(); ++step) {
        HotKeySetting candidate = wanted;
        candidate.key = group[(std::size_t(start.position) + step) % group.size()];
        // The group lists the digit 1 twice; a key that failed once fails again.
        if (std::find(tried.begin(), tried.end(), candidate.key) != tried.end())
            continue;
        tried.push_back(candidate.key);
        if (IsReserved(candidate) || candidate == settings.acceptedFullScreenKey
            || candidate == settings.acceptedScreenshotKey)
            continue;
        switch (tryRegister(candidate)) {
        case Attempt::Registered:
            settings.BossKey = candidate;
            if (candidate == wanted) {
                settings.registeredBossKey = candidate;
                return {BossKeyStatus::Registered, candidate, {}};
            }
            settings.bossKeyAdjusted = true;
            return {BossKeyStatus::Moved, candidate, {}};
        case Attempt::Unavailable:
            return {BossKeyStatus::Unavailable, wanted, {}};
        case Attempt::Taken:
            break;
        }
    }
    return {BossKeyStatus::AllTaken, wanted, {}};
}
