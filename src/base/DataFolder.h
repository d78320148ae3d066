// The per-user data folder that holds settings, saved accounts, the catalogue
// cache and the icon cache.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// "$XDG_DATA_HOME/Kelmo/Plazor/" (default ~/.local/share) with a trailing slash.
// Does not create anything: start-up reads work without the folder.
QString DataFolderRoot();

// The folder path with fileName appended (an empty name gives the folder
// itself, ending in '/'). Creates the folder and its missing parents; the
// folder itself gets mode 0700 because it will hold saved passwords.
QString DataFolderPath(const QString &fileName = {});

// Replaces the file at path with bytes so that a crash, a kill or a full disk
// at any moment leaves either the old file or the new one, never a mix: the
// bytes go to a temporary file beside it that is renamed over it once they
// are all on disk. Returns false, with the old file untouched, when anything
// fails. `permissions`, when given, are the new file's from its first byte
// (otherwise it keeps the old file's). Temporary files that an earlier
// process left behind when it died mid-save are removed first.
bool SaveFileAtomically(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {});
