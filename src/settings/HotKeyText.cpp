/*
 * Turns stored virtual-key codes into on-screen text. Number-pad and function keys get names; any
 * other code shows as the character with that code. Modifiers are put in front of the name.
 */
#include "settings/HotKeyText.h"

QString VirtualKeyName(quint16 key)
{
    if (key >= 96 && key <= 105)
        return QStringLiteral("NUM %1").arg(key - 96);
    switch (key) {
    case 106:
        return QStringLiteral("*");
    case 107:
        return QStringLiteral("+");
    case 109:
        return QStringLiteral("-");
    case 111:
        return QStringLiteral("/");
    default:
        break;
    }
    // For example, 120 gives "F9".
    if (key >= 112 && key <= 122)
        return QStringLiteral("F%1").arg(key - 111);
    // Code 0 gives an empty name, so a cleared key shows only its modifiers.
    return key ? QString(QChar(key)) : QString();
}

QString HotKeyText(const HotKeySetting &key)
{
    QString text;
    if (key.Ctrl)
        text += QStringLiteral("Ctrl+");
    if (key.Shift)
        text += QStringLiteral("Shift+");
    if (key.Alt)
        text += QStringLiteral("Alt+");
    return text + VirtualKeyName(key.key);
}

QString FullScreenMenuText(const HotKeySetting &key)
{
    return QStringLiteral("切换全屏(&F)\t") + HotKeyText(key);
}
