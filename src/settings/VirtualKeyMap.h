// The one table between the stored key codes (Windows virtual-key codes, so
// setting.xml stays the same file everywhere), Qt's keys and X11 key symbols.
#pragma once

#include "settings/AppSettings.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <QtGlobal>

#include <optional>

class VirtualKeyMap final
{
public:
    VirtualKeyMap() = delete;

    // Qt's key for a code; the keypad codes carry Qt::KeypadModifier.
    // Empty (Qt::Key(0)) for a code the table does not know.
    static QKeyCombination ToQtKey(quint16 vk);
    // The code of a key Qt reports. Shifted symbols of a US keyboard ("!",
    // "?", "{") give the code of the key they are on. 0 when unknown.
    static quint16 FromQtKey(QKeyCombination key);
    // The key symbol of the key's unshifted face (lowercase for letters), the
    // one a keyboard map lists first. 0 for a code without one.
    static quint32 ToKeysym(quint16 vk);
    static quint16 FromKeysym(quint32 keysym);

    // A whole combination as Qt sees it, for accelerators. Empty when the
    // code is 0 or unknown.
    static QKeySequence ToKeySequence(const HotKeySetting &key);
    // What a key editor produced, as a stored combination; nothing when the
    // key has no code or carries a modifier the file cannot hold (Meta).
    static std::optional<HotKeySetting> FromKeySequence(const QKeySequence &sequence);
};
