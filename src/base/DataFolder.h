// The per-user data folder that holds settings, saved accounts, the catalogue
// cache and the icon cache.
#pragma once

#include <QString>

// "$XDG_DATA_HOME/Kelmo/Plazor/" (default ~/.local/share) with a trailing slash.
// Does not create anything: start-up reads work without the folder.
QString DataFolderRoot();

// The folder path with fileName appended (an empty name gives the folder
// itself, ending in '/'). Creates the folder and its missing parents; the
// folder itself gets mode 0700 because it will hold saved passwords.
QString DataFolderPath(const QString &fileName = {});
