// Whether the window manager still holds a window the program has hidden.
// A window mapped again before the manager has finished taking it down can
// end up unmanaged or never shown (the manager may unmanage it after the new
// map request), so a hidden window is shown again only once the manager has
// let go of it. Only X11 is asked; elsewhere nothing is ever pending.
#pragma once

class QWidget;

// True while a hidden top-level window still carries a WM_STATE other than
// Withdrawn, i.e. the window manager has not yet processed its withdrawal.
// Without a window manager, nothing sets WM_STATE and this is false.
bool WindowWithdrawalPending(const QWidget *window);
