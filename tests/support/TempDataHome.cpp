/*
 * The constructor records whether each XDG variable was set and its old value, creates both
 * folders and points the variables at them. The destructor restores each old value, or unsets a
 * variable that was absent.
 */
#include "TempDataHome.h"

#include <QDir>

TempDataHome::TempDataHome()
{
    // Whether a variable was set is kept apart from its value, because an unset variable and an
    // empty one must be restored differently.
    m_hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldData = qgetenv("XDG_DATA_HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
}

TempDataHome::~TempDataHome()
{
    if (m_hadData)
        qputenv("XDG_DATA_HOME", m_oldData);
    else
        qunsetenv("XDG_DATA_HOME");
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
}
