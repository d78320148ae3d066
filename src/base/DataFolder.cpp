#include "base/DataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace {

// QSaveFile names its temporary file "<target>.XXXXXX". One older than this
// cannot belong to a save still running in another hall: saves take
// milliseconds.
constexpr qint64 StaleSaveSeconds = 600;

void removeStaleSaves(const QString &path)
{
    const QFileInfo target(path);
    QDir dir = target.absoluteDir();
    const QString pattern = QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}");
    const QRegularExpression temp(QRegularExpression::anchoredPattern(pattern));
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-StaleSaveSeconds);
    const QStringList names = dir.entryList({target.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QFileInfo leftover(dir, name);
        if (temp.match(name).hasMatch() && leftover.lastModified() < stale)
            QFile::remove(leftover.absoluteFilePath());
    }
}

} // namespace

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

bool SaveFileAtomically(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    removeStaleSaves(path);
    QSaveFile file(path);
    // Never fall back to writing the target in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (permissions && !file.setPermissions(permissions)) {
        file.cancelWriting();
        return false;
    }
    // A short write (no space, a file size limit) must fail the save. Qt
    // buffers small writes, and QSaveFile::commit renames the file even when
    // flushing that buffer came up short, so the flush is checked here; and
    // it ignores a failing fsync, which on some file systems is where a full
    // disk first shows.
    if (file.write(bytes) != bytes.size() || !file.flush()
        || (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
