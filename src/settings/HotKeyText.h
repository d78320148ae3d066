// How a stored hot key reads on screen: in the main menu, on the boss-key
// button and in the settings.
#pragma once

#include "settings/AppSettings.h"

#include <QString>

// The name of a virtual-key code as menus and labels show it: "NUM 0".."NUM 9",
// "*", "+", "-", "/", "F1".."F11", else the character with that code.
QString VirtualKeyName(quint16 key);
// "Ctrl+", "Shift+", "Alt+" as set (menu order), then the key name.
QString HotKeyText(const HotKeySetting &key);
// The main menu's full-screen item: "切换全屏(&F)\t" and the key.
QString FullScreenMenuText(const HotKeySetting &key);
