/*
 * Converts between stored virtual-key codes, Qt keys and X11 key symbols using two constant
 * tables, both searched linearly. ToQtKey and ToKeysym look a code up; FromQtKey and FromKeysym
 * search the other columns, and 0 means no match. ToKeySequence and FromKeySequence wrap the Qt
 * conversion and add the Ctrl, Alt and Shift flags of a HotKeySetting. No state is kept beyond the
 * tables.
 */
#include "settings/VirtualKeyMap.h"

#include <array>

namespace {

// One row per code. keypad is set on the number-pad rows 96-111, several of which share their Qt
// key with a main-keyboard row.
struct KeyEntry
{
    // findVk returns the first row holding the code.
    quint16 vk;
    // Not unique: Key_0 to Key_9, Key_Comma, Key_Minus, Key_Period and Key_Slash each appear
    // twice, once with keypad set, so a lookup by Qt key must also compare keypad.
    Qt::Key qt;
    bool keypad;
    quint32 keysym; // X11 key symbol values are fixed by the protocol
};

// Codes 16-18 and 160-165 (the modifier keys themselves) are left out: a hot
// key is a key plus modifiers, never a modifier alone.
constexpr KeyEntry kKeys[] = {
    {8, Qt::Key_Backspace, false, 0xff08},
    {9, Qt::Key_Tab, false, 0xff09},
    {12, Qt::Key_Clear, false, 0xff0b},
    {13, Qt::Key_Return, false, 0xff0d},
    {19, Qt::Key_Pause, false, 0xff13},
    {20, Qt::Key_CapsLock, false, 0xffe5},
    {27, Qt::Key_Escape, false, 0xff1b},
    {32, Qt::Key_Space, false, 0x0020},
    {33, Qt::Key_PageUp, false, 0xff55},
    {34, Qt::Key_PageDown, false, 0xff56},
    {35, Qt::Key_End, false, 0xff57},
    {36, Qt::Key_Home, false, 0xff50},
    {37, Qt::Key_Left, false, 0xff51},
    {38, Qt::Key_Up, false, 0xff52},
    {39, Qt::Key_Right, false, 0xff53},
    {40, Qt::Key_Down, false, 0xff54},
    {41, Qt::Key_Select, false, 0xff60},
    {43, Qt::Key_Execute, false, 0xff62},
    {44, Qt::Key_Print, false, 0xff61},
    {45, Qt::Key_Insert, false, 0xff63},
    {46, Qt::Key_Delete, false, 0xffff},
    {47, Qt::Key_Help, false, 0xff6a},
    {48, Qt::Key_0, false, 0x0030},
    {49, Qt::Key_1, false, 0x0031},
    {50, Qt::Key_2, false, 0x0032},
    {51, Qt::Key_3, false, 0x0033},
    {52, Qt::Key_4, false, 0x0034},
    {53, Qt::Key_5, false, 0x0035},
    {54, Qt::Key_6, false, 0x0036},
    {55, Qt::Key_7, false, 0x0037},
    {56, Qt::Key_8, false, 0x0038},
    {57, Qt::Key_9, false, 0x0039},
    {65, Qt::Key_A, false, 0x0061},
    {66, Qt::Key_B, false, 0x0062},
    {67, Qt::Key_C, false, 0x0063},
    {68, Qt::Key_D, false, 0x0064},
    {69, Qt::Key_E, false, 0x0065},
    {70, Qt::Key_F, false, 0x0066},
    {71, Qt::Key_G, false, 0x0067},
    {72, Qt::Key_H, false, 0x0068},
    {73, Qt::Key_I, false, 0x0069},
    {74, Qt::Key_J, false, 0x006a},
    {75, Qt::Key_K, false, 0x006b},
    {76, Qt::Key_L, false, 0x006c},
    {77, Qt::Key_M, false, 0x006d},
    {78, Qt::Key_N, false, 0x006e},
    {79, Qt::Key_O, false, 0x006f},
    {80, Qt::Key_P, false, 0x0070},
    {81, Qt::Key_Q, false, 0x0071},
    {82, Qt::Key_R, false, 0x0072},
    {83, Qt::Key_S, false, 0x0073},
    {84, Qt::Key_T, false, 0x0074},
    {85, Qt::Key_U, false, 0x0075},
    {86, Qt::Key_V, false, 0x0076},
    {87, Qt::Key_W, false, 0x0077},
    {88, Qt::Key_X, false, 0x0078},
    {89, Qt::Key_Y, false, 0x0079},
    {90, Qt::Key_Z, false, 0x007a},
    {91, Qt::Key_Super_L, false, 0xffeb},
    {92, Qt::Key_Super_R, false, 0xffec},
    {93, Qt::Key_Menu, false, 0xff67},
    {96, Qt::Key_0, true, 0xffb0},
    {97, Qt::Key_1, true, 0xffb1},
    {98, Qt::Key_2, true, 0xffb2},
    {99, Qt::Key_3, true, 0xffb3},
    {100, Qt::Key_4, true, 0xffb4},
    {101, Qt::Key_5, true, 0xffb5},
    {102, Qt::Key_6, true, 0xffb6},
    {103, Qt::Key_7, true, 0xffb7},
    {104, Qt::Key_8, true, 0xffb8},
    {105, Qt::Key_9, true, 0xffb9},
    {106, Qt::Key_Asterisk, true, 0xffaa},
    {107, Qt::Key_Plus, true, 0xffab},
    {108, Qt::Key_Comma, true, 0xffac},
    {109, Qt::Key_Minus, true, 0xffad},
    {110, Qt::Key_Period, true, 0xffae},
    {111, Qt::Key_Slash, true, 0xffaf},
    {112, Qt::Key_F1, false, 0xffbe},
    {113, Qt::Key_F2, false, 0xffbf},
    {114, Qt::Key_F3, false, 0xffc0},
    {115, Qt::Key_F4, false, 0xffc1},
    {116, Qt::Key_F5, false, 0xffc2},
    {117, Qt::Key_F6, false, 0xffc3},
    {118, Qt::Key_F7, false, 0xffc4},
    {119, Qt::Key_F8, false, 0xffc5},
    {120, Qt::Key_F9, false, 0xffc6},
    {121, Qt::Key_F10, false, 0xffc7},
    {122, Qt::Key_F11, false, 0xffc8},
    {123, Qt::Key_F12, false, 0xffc9},
    {124, Qt::Key_F13, false, 0xffca},
    {125, Qt::Key_F14, false, 0xffcb},
    {126, Qt::Key_F15, false, 0xffcc},
    {127, Qt::Key_F16, false, 0xffcd},
    {128, Qt::Key_F17, false, 0xffce},
    {129, Qt::Key_F18, false, 0xffcf},
    {130, Qt::Key_F19, false, 0xffd0},
    {131, Qt::Key_F20, false, 0xffd1},
    {132, Qt::Key_F21, false, 0xffd2},
    {133, Qt::Key_F22, false, 0xffd3},
    {134, Qt::Key_F23, false, 0xffd4},
    {135, Qt::Key_F24, false, 0xffd5},
    {144, Qt::Key_NumLock, false, 0xff7f},
    {145, Qt::Key_ScrollLock, false, 0xff14},
    {173, Qt::Key_VolumeMute, false, 0x1008ff12},
    {174, Qt::Key_VolumeDown, false, 0x1008ff11},
    {175, Qt::Key_VolumeUp, false, 0x1008ff13},
    {176, Qt::Key_MediaNext, false, 0x1008ff17},
    {177, Qt::Key_MediaPrevious, false, 0x1008ff16},
    {178, Qt::Key_MediaStop, false, 0x1008ff15},
    {179, Qt::Key_MediaPlay, false, 0x1008ff14},
    {186, Qt::Key_Semicolon, false, 0x003b},
    {187, Qt::Key_Equal, false, 0x003d},
    {188, Qt::Key_Comma, false, 0x002c},
    {189, Qt::Key_Minus, false, 0x002d},
    {190, Qt::Key_Period, false, 0x002e},
    {191, Qt::Key_Slash, false, 0x002f},
    {192, Qt::Key_QuoteLeft, false, 0x0060},
    {219, Qt::Key_BracketLeft, false, 0x005b},
    {220, Qt::Key_Backslash, false, 0x005c},
    {221, Qt::Key_BracketRight, false, 0x005d},
    {222, Qt::Key_Apostrophe, false, 0x0027},
};

// Keys Qt reports under another name than the table's: the shifted faces of
// a US keyboard (a key editor sees Shift+1 as "!") and a few synonyms.
struct KeyAlias
{
    Qt::Key qt;
    quint16 vk;
};
// FromQtKey searches these after the exact (key, keypad) match and before the keypad-blind
// fallback.
constexpr KeyAlias kAliases[] = {
    {Qt::Key_Exclam, 49},      {Qt::Key_At, 50},          {Qt::Key_NumberSign, 51},  {Qt::Key_Dollar, 52},
    {Qt::Key_Percent, 53},     {Qt::Key_AsciiCircum, 54}, {Qt::Key_Ampersand, 55},   {Qt::Key_Asterisk, 56},
    {Qt::Key_ParenLeft, 57},   {Qt::Key_ParenRight, 48},  {Qt::Key_Underscore, 189}, {Qt::Key_Plus, 187},
    {Qt::Key_BraceLeft, 219},  {Qt::Key_BraceRight, 221}, {Qt::Key_Bar, 220},        {Qt::Key_Colon, 186},
    {Qt::Key_QuoteDbl, 222},   {Qt::Key_Less, 188},       {Qt::Key_Greater, 190},    {Qt::Key_Question, 191},
    {Qt::Key_AsciiTilde, 192}, {Qt::Key_Enter, 13},       {Qt::Key_Backtab, 9},      {Qt::Key_SysReq, 44},
};

// Returns nullptr for a code in no row, which ToQtKey and ToKeysym turn into their empty results.
const KeyEntry *findVk(quint16 vk)
{
    for (const KeyEntry &e : kKeys)
        if (e.vk == vk)
            return &e;
    return nullptr;
}

} // namespace

// Example: 96 gives Key_0 with KeypadModifier and 48 gives Key_0 alone. Code 16 is in no row, so
// it gives Qt::Key(0) with no modifier.
QKeyCombination VirtualKeyMap::ToQtKey(quint16 vk)
{
    const KeyEntry *e = findVk(vk);
    if (!e)
        return QKeyCombination(Qt::Key(0));
    return QKeyCombination(e->keypad ? Qt::KeypadModifier : Qt::NoModifier, e->qt);
}

quint16 VirtualKeyMap::FromQtKey(QKeyCombination key)
{
    const Qt::Key qt = key.key();
    const bool keypad = key.keyboardModifiers().testFlag(Qt::KeypadModifier);
    // The keypad flag decides between the two faces of "5" or "+"; keys that
    // exist only once (the keypad's Home with Num Lock off) match either way.
    for (const KeyEntry &e : kKeys)
        if (e.qt == qt && e.keypad == keypad)
            return e.vk;
    // Without the keypad flag, Key_Asterisk has no exact row, so this step gives 56 rather than
    // the keypad row 106. Likewise Key_Plus gives 187, not 107.
    for (const KeyAlias &a : kAliases)
        if (a.qt == qt)
            return a.vk;
    // Last, the keypad flag is ignored. Key_A with KeypadModifier fails both steps above and lands
    // here with 65.
    for (const KeyEntry &e : kKeys)
        if (e.qt == qt)
            return e.vk;
    // No row uses 0, so callers can read it as unknown.
    return 0;
}

quint32 VirtualKeyMap::ToKeysym(quint16 vk)
{
    const KeyEntry *e = findVk(vk);
    // No row stores 0 as its keysym, so 0 here means only that the code is unknown.
    return e ? e->keysym : 0;
}

// Only the A-Z range is folded. Example: 0x41 becomes 0x61 and matches the row of code 65. Any
// other keysym must appear in the table exactly, or the result is 0.
quint16 VirtualKeyMap::FromKeysym(quint32 keysym)
{
    // Capital letters are the shifted faces of the letter keys.
    if (keysym >= 0x41 && keysym <= 0x5a)
        keysym += 0x20;
    for (const KeyEntry &e : kKeys)
        if (e.keysym == keysym)
            return e.vk;
    return 0;
}

// Starting from ToQtKey's modifiers keeps KeypadModifier on keypad codes. Example: code 97 with
// Ctrl set gives Ctrl+Key_1 with the keypad flag.
QKeySequence VirtualKeyMap::ToKeySequence(const HotKeySetting &key)
{
    const QKeyCombination qt = ToQtKey(key.key);
    // Code 0 and codes in no row end here with an empty sequence.
    if (qt.key() == Qt::Key(0))
        return {};
    Qt::KeyboardModifiers mods = qt.keyboardModifiers();
    if (key.Ctrl)
        mods |= Qt::ControlModifier;
    if (key.Alt)
        mods |= Qt::AltModifier;
    if (key.Shift)
        mods |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(mods, qt.key()));
}

std::optional<HotKeySetting> VirtualKeyMap::FromKeySequence(const QKeySequence &sequence)
{
    // A stored hot key is one chord. An empty or multi-chord sequence yields nothing.
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combo = sequence[0];
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    // HotKeySetting has no field for these. Refusing the sequence avoids storing the key without
    // them.
    if (mods.testFlag(Qt::MetaModifier) || mods.testFlag(Qt::GroupSwitchModifier))
        return std::nullopt;
    // FromQtKey reads KeypadModifier from the combination, so keypad digits keep their own codes.
    const quint16 vk = FromQtKey(combo);
    if (!vk)
        return std::nullopt;
    // KeypadModifier is not stored; ToKeySequence restores it from the code.
    return HotKeySetting{vk, mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::AltModifier),
                         mods.testFlag(Qt::ShiftModifier)};
}
