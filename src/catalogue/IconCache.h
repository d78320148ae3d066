// Catalogue icons by web address: the 16x16 image list the game tree and the
// tab bar draw from, a copy of every icon in the data folder's ImgCache, a
// daily refresh, and icons.xml so that the next start shows them at once.
#pragma once

#include "net/DownloadThread.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

struct IconEntry
{
    QString file;        // the cached copy's full path; empty if none
    int imageIndex = -1; // -1 unknown, 0 default image, 11+ a downloaded icon
    qint64 cached = 0;   // seconds since 1970 of the last successful download
    bool downloading = false;
};

// Lives on the window thread, like everything that reads the image list.
// Downloads complete on a worker, which also decodes the picture and moves
// the file into ImgCache there (file work is slow on a busy disk), then hands
// the result to the window thread through a queued call; the entries and the
// image list are only ever touched on the window thread.
class CIconCache final : public QObject, public IDownloadCallback
{
    Q_OBJECT
public:
    static constexpr int IconSize = 16;
    static constexpr int FixedImageCount = 11;
    static constexpr qint64 RefreshSeconds = 86400;
    // Pictures above this many pixels are not decoded at all: a hostile icon
    // must not cost the process hundreds of megabytes.
    static constexpr qint64 MaxPicturePixels = qint64(2048) * 2048;
    static constexpr qint64 MaxIconBytes = 8 * 1024 * 1024;

    // Fixed images, drawn for the program.
    enum FixedImage : int {
        ProgramIcon = 0,
        ServiceCentre = 1,
        PortalHome = 2,
        UserCentre = 3,
        Payment = 4,
        CustomerService = 5,
        Feedback = 6,
        PlayedGames = 7,
        FavouriteGames = 8,
        TopCategory = 9,
        Game = 10,
    };

    // The process-wide cache, created on first use on the window thread,
    // using the process-wide download pool.
    static CIconCache &Instance();
    static void DestroyInstance();

    // pool: where downloads go (the process-wide pool when none).
    explicit CIconCache(CDownloadPool *pool = nullptr, QObject *parent = nullptr);
    // Stops the pool's downloads first, so no completion is left running.
    ~CIconCache() override;
    Q_DISABLE_COPY_MOVE(CIconCache)

    // Gets WM_ICONS_CHANGED each time the last pending download ends.
    void SetNotifyTarget(QObject *target) { m_notify = target; }

    // The image index for an address, or -1 while it is not available; the
    // first sight of an address, or a copy older than a day, starts a
    // download.
    int GetIconIndex(const QString &address);
    bool LoadIconIndex(const QString &path);
    bool SaveIconIndex(const QString &path);
    const QVector<QImage> &ImageList() const { return m_images; }
    void StopDownloads();

    // Downloads asked for and not yet ended.
    int PendingCount() const { return m_pending; }
    // Addresses that failed in this run, in order of failure.
    QStringList FailedList() const { return m_failedList; }
    const IconEntry *Entry(const QString &address) const;
    QString CacheFolder() const { return m_cacheFolder; }

    // Reads a picture file into a 16x16 premultiplied ARGB image with the
    // fitting rules of the image list; null when the file is missing, is no
    // picture or is too large to decode. Any thread.
    static QImage LoadIconBitmap(const QString &path);
    static QImage FitIcon(const QImage &picture);
    static QVector<QImage> DrawFixedImages();

    // IDownloadCallback: runs on the download worker.
    void OnDownloadComplete(int status, quint64 requestId, const QString &address,
                            const QString &filePath) override;

private:
    void ApplyDownload(int status, const QString &address, const QString &cachedFile, const QImage &image);
    void QueueFor(IconEntry &entry, const QString &address);
    // Worker side: deletes the copy being replaced (if it is ours), then
    // moves the download in under its own name made safe, adding the
    // six-digit counter when the name is taken. The new path, or empty.
    QString MoveIntoCache(const QString &replacedFile, const QString &downloaded) const;
    bool IsInsideCache(const QString &path) const;

    CDownloadPool *m_pool;
    QObject *m_notify = nullptr;
    QVector<QImage> m_images;
    QHash<QString, IconEntry> m_entries;
    QString m_cacheFolder; // ends in '/'
    QString m_indexPath;
    int m_pending = 0;
    QStringList m_failedList;
    QSet<QString> m_failed;

    // Shared with the workers: the copy each running refresh replaces, and
    // one move into ImgCache at a time so two downloads never take the same
    // free name.
    mutable QMutex m_fileLock;
    QHash<QString, QString> m_replacing; // address -> file at queue time
};
