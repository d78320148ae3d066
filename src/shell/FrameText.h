// Texts and address rules of the main frame that need no window: the
// title suffix and what an address typed into the address bar opens.
#pragma once

#include <QString>

// "Kelmo游戏大厅 - 让人们得到快乐" plus " - " and the nickname when signed
// in, or the sign-in state while one is in progress.
QString FrameTitle(const QString &base, bool signedIn, bool signInInProgress, bool switchingAccount,
                   const QString &nickname);

// What a typed address opens: http(s) addresses as they are, a bare host or
// path gets "http://", an address relative to the current page resolves
// against it; empty text and addresses that would run script or read local
// files give an empty string (nothing opens).
QString NormaliseTypedAddress(const QString &typed, const QString &currentPage);
