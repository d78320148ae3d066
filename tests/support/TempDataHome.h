// Points XDG_DATA_HOME and XDG_CONFIG_HOME at fresh temporary folders for the
// life of the object, so a test never touches the real data folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TempDataHome final
{
public:
    TempDataHome();
    ~TempDataHome();
    Q_DISABLE_COPY_MOVE(TempDataHome)

    bool isValid() const { return m_dir.isValid(); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    // The hall's data folder inside dataHome(), with a trailing slash.
    QString dataFolder() const { return dataHome() + QStringLiteral("/Kelmo/Plazor/"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldData;
    QByteArray m_oldConfig;
    bool m_hadData = false;
    bool m_hadConfig = false;
};
