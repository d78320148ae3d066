#include "base/DataFolder.h"

#include <QDir>
#include <QFile>

QString DataFolderRoot()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is invalid per the base-directory rules.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("Kelmo/Plazor/");
}

QString DataFolderPath(const QString &fileName)
{
    const QString folder = DataFolderRoot();
    QDir dir(folder);
    if (!dir.exists()) {
        if (QDir().mkpath(folder)) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner);
        }
    }
    return folder + fileName;
}
