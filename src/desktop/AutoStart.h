// Starting the hall when the user logs on, through XDG autostart entries: a
// machine-wide entry, a per-user entry, or the per-user "shortcut" entry, in
// that order of preference.
#pragma once

#include <QByteArray>
#include <QString>

class CAutoStart final
{
public:
    CAutoStart() = delete;

    // The first $XDG_CONFIG_DIRS folder (else /etc/xdg) + /autostart/KelmoPlazor.desktop.
    static QString MachineEntryPath();
    // $XDG_CONFIG_HOME (else ~/.config) + /autostart/KelmoPlazor.desktop.
    static QString UserEntryPath();
    // $XDG_CONFIG_HOME + /autostart/Plazor.desktop.
    static QString ShortcutPath();

    // Whether any of the three entries starts the hall. A per-user entry that
    // is hidden masks the machine-wide one of the same name.
    static bool IsEnabled();
    // Makes the desktop match: on writes the first entry that can be written,
    // off removes all three. False when nothing could be changed to match.
    static bool Enable(bool on);

    // The text of an entry that starts program with no arguments.
    static QByteArray DesktopEntry(const QString &program);
    // The program as one argument of an entry's Exec line: quoted, with the
    // characters the entry format gives meaning escaped.
    static QString ExecArgument(const QString &program);
};

// Reads the real state into the settings' autoStart and returns it.
bool ReadAutoStart();
// Nothing when on equals the settings' autoStart; otherwise makes the desktop
// match and sets autoStart to on, even when no entry could be written (the
// next ReadAutoStart shows the truth).
void SetAutoStart(bool on);
