// Texts and address rules of the main frame that need no window: the
// title suffix, the key names of the menu and the boss-key label, and what
// an address typed into the address bar opens.
#pragma once

#include "settings/AppSettings.h"

#include <QString>

// "Kelmo游戏大厅 - 让人们得到快乐" plus " - " and the nickname when signed
// in, or the sign-in state while one is in progress.
QString FrameTitle(const QString &base, bool signedIn, bool signInInProgress, bool switchingAccount,
                   const QString &nickname);

// The name of a virtual-key code as menus and labels show it: "NUM 0".."NUM 9",
// "*", "+", "-", "/", "F1".."F11", else the character with that code.
QString VirtualKeyName(quint16 key);
// "Ctrl+", "Shift+", "Alt+" as set (menu order), then the key name.
QString HotKeyText(const HotKeySetting &key);
// The main menu's full-screen item: "切换全屏(&F)\t" and the key.
QString FullScreenMenuText(const HotKeySetting &key);

// What a typed address opens: http(s) addresses as they are, a bare host or
// path gets "http://", an address relative to the current page resolves
// against it; empty text and addresses that would run script or read local
// files give an empty string (nothing opens).
QString NormaliseTypedAddress(const QString &typed, const QString &currentPage);
