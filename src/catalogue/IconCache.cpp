/*
 * Turns icon addresses into positions in one image list: the first FixedImageCount positions hold
 * pictograms drawn here, and later ones hold downloaded pictures fitted to IconSize. GetIconIndex
 * answers from the entries at once and queues a download for an unknown or stale address.
 * OnDownloadComplete runs on a pool worker, where it decodes the file and moves it into the cache
 * folder. It then posts ApplyDownload to the object's thread, which updates the entry, records
 * failures, and, once no download is pending, posts WM_ICONS_CHANGED and saves the index file.
 * m_fileLock guards the files to be replaced and the moves into the cache folder, which both
 * threads touch.
 */
#include "catalogue/IconCache.h"

#include "base/DataFolder.h"
#include "base/Messages.h"
#include "base/XmlCursor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Created by Instance on first use; DestroyInstance deletes it and sets it back to null, so a
// later Instance builds a fresh cache.
CIconCache *g_cache = nullptr;

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QImage blankIcon()
{
    // Fully transparent, so anything a painter leaves blank shows the row's background.
    QImage image(CIconCache::IconSize, CIconCache::IconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// --- The fixed pictograms. Plain shapes, no text: they must read at 16x16.

const QColor kBrand(3, 176, 228);
const QColor kDark(40, 60, 80);

void drawProgramIcon(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3.5, 3.5);
    p.setBrush(Qt::white);
    const QPointF play[] = {{5.5, 4}, {12, 8}, {5.5, 12}};
    p.drawPolygon(play, 3);
}

void drawServiceCentre(QPainter &p)
{
    p.setPen(Qt::NoPen);
    // Four coloured tiles, filled row by row: 6 pixel squares at 1 and 9 on each axis.
    const QColor colours[] = {QColor(236, 88, 64), QColor(250, 176, 40), kBrand, QColor(92, 184, 92)};
    int i = 0;
    for (int y : {1, 9})
        for (int x : {1, 9})
            p.setBrush(colours[i++]), p.drawRoundedRect(QRectF(x, y, 6, 6), 1.5, 1.5);
}

void drawUserCentre(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 130, 200));
    p.drawEllipse(QRectF(5, 1, 6, 6));
    QPainterPath body;
    body.moveTo(1.5, 15);
    body.cubicTo(1.5, 9, 14.5, 9, 14.5, 15);
    body.closeSubpath();
    p.drawPath(body);
}

void drawPayment(QPainter &p)
{
    p.setPen(QPen(QColor(180, 120, 0), 1));
    p.setBrush(QColor(250, 200, 40));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(QColor(180, 120, 0), 1.5));
    p.drawLine(QPointF(8, 4), QPointF(8, 12));
    p.drawLine(QPointF(5.5, 6.5), QPointF(10.5, 6.5));
    p.drawLine(QPointF(5.5, 9.5), QPointF(10.5, 9.5));
}

void drawCustomerService(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kDark, 1.6));
    p.drawArc(QRectF(2.5, 2, 11, 11), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(92, 184, 92));
    p.drawRoundedRect(QRectF(1, 7, 4, 6), 1.2, 1.2);
    p.drawRoundedRect(QRectF(11, 7, 4, 6), 1.2, 1.2);
}

void drawFeedback(QPainter &p)
{
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
}

void drawPlayedGames(QPainter &p)
{
    p.setPen(QPen(kDark, 1));
    p.setBrush(QColor(230, 245, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(kDark, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 10));
}

void drawFavouriteGames(QPainter &p)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Ten points alternate between the outer and inner radius at 36 degree steps, starting
        // straight up (-π/2), which gives a five-pointed star.
        const double radius = (i % 2 == 0) ? 7.5 : 3.2;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(8 + radius * std::cos(angle), 8.5 + radius * std::sin(angle));
    }
    p.setPen(QPen(QColor(200, 130, 0), 0.8));
    p.setBrush(QColor(255, 200, 30));
    p.drawPolygon(star);
}

void drawTopCategory(QPainter &p)
{
    p.setPen(QPen(QColor(190, 140, 30), 1));
    p.setBrush(QColor(250, 205, 90));
    QPainterPath folder;
    folder.moveTo(1.5, 3.5);
    folder.lineTo(6, 3.5);
    folder.lineTo(7.5, 5);
    folder.lineTo(14.5, 5);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    p.drawPath(folder);
}

void drawGame(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 100, 120));
    p.drawRoundedRect(QRectF(0.5, 4, 15, 8.5), 4, 4);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 7.5, 4, 1.5));
    p.drawRect(QRectF(4.25, 6.25, 1.5, 4));
    p.setBrush(QColor(236, 88, 64));
    p.drawEllipse(QRectF(10.5, 6, 2, 2));
    p.setBrush(QColor(92, 184, 92));
    p.drawEllipse(QRectF(12, 8.5, 2, 2));
}

} // namespace

CIconCache &CIconCache::Instance()
{
    // Lazily created with the default pool; not guarded against two threads calling it at once.
    if (!g_cache)
        g_cache = new CIconCache();
    return *g_cache;
}

void CIconCache::DestroyInstance()
{
    delete std::exchange(g_cache, nullptr);
}

// The image list starts with the drawn pictograms, so the first downloaded picture gets index
// FixedImageCount.
CIconCache::CIconCache(CDownloadPool *pool, QObject *parent)
    : QObject(parent), m_pool(pool ? pool : &CDownloadPool::Instance()), m_images(DrawFixedImages())
{
    m_cacheFolder = DataFolderPath(QStringLiteral("ImgCache/"));
    // The folder is created at once because MoveIntoCache renames files straight into it.
    QDir().mkpath(m_cacheFolder);
}

CIconCache::~CIconCache()
{
    // A completion still running on a worker would call into this object.
    m_pool->StopDownloads();
}

QVector<QImage> CIconCache::DrawFixedImages()
{
    using Draw = void (*)(QPainter &);
    // Positions in this table are the image indices of the drawn pictograms; the program icon is
    // drawn at two of them.
    static const Draw painters[FixedImageCount] = {
        drawProgramIcon,     drawServiceCentre, drawProgramIcon,    drawUserCentre,
        drawPayment,         drawCustomerService, drawFeedback,     drawPlayedGames,
        drawFavouriteGames,  drawTopCategory,   drawGame,
    };
    QVector<QImage> images;
    // The extra room is for the first downloaded icons.
    images.reserve(FixedImageCount + 8);
    for (Draw draw : painters) {
        QImage image = blankIcon();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        images.append(image);
    }
    return images;
}

const IconEntry *CIconCache::Entry(const QString &address) const
{
    // The pointer stays valid only until the next change to the entries hash.
    const auto it = m_entries.constFind(address);
    return it == m_entries.cend() ? nullptr : &*it;
}

// --- Decoding ---------------------------------------------------------------

QImage CIconCache::FitIcon(const QImage &picture)
{
    const int w = picture.width();
    const int h = picture.height();
    // A null or zero-sized picture gives a null image, which callers read as a failed load.
    if (w <= 0 || h <= 0)
        return {};
    constexpr int T = IconSize;
    QImage out = blankIcon();
    QPainter painter(&out);
    // Source mode copies the picture's pixels, alpha included, over the blank icon instead of
    // blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (w >= T && h >= T) {
        // The top square, centred across; scaled down by area averaging.
        const int side = qMin(w, h);
        // Example: a 48x32 picture gives side 32 and x 8, so the square from (8,0) to (40,32) is
        // scaled to 16x16.
        const int x = w > h ? (w - h) / 2 : 0;
        const QImage square = picture.copy(x, 0, side, side)
                                  .scaled(T, T, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        painter.drawImage(0, 0, square);
    } else if (w >= T) {
        // Wide but short: the middle IconSize columns, centred across the height; a 40x10 picture
        // takes columns 12 to 27 and is drawn at y 3.
        painter.drawImage(QPoint(0, (T - h) / 2), picture, QRect((w - T) / 2, 0, T, h));
    } else if (h >= T) {
        painter.drawImage(QPoint((T - w) / 2, 0), picture, QRect(0, 0, w, T));
    } else {
        // Both sides small: drawn unscaled in the middle, so a 10x10 picture lands at (3,3).
        painter.drawImage(QPoint((T - w) / 2, (T - h) / 2), picture);
    }
    painter.end();
    return out;
}

QImage CIconCache::LoadIconBitmap(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // The byte limit is checked before the reader opens the file.
    if (!info.isFile() || info.size() <= 0 || info.size() > MaxIconBytes)
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // The header gives the size before anything is decoded; a format that
    // cannot tell is decoded only within the file-size limit above and Qt's
    // own allocation limit.
    const QSize size = reader.size();
    // A size read from the header lets an oversized or empty picture be refused without decoding;
    // an invalid size means the header could not say.
    if (size.isValid() && (size.isEmpty() || qint64(size.width()) * size.height() > MaxPicturePixels))
        return {};
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return {};
    // Checked again after decoding, since a header may be missing or may not match the data.
    if (qint64(picture.width()) * picture.height() > MaxPicturePixels)
        return {};
    return FitIcon(picture);
}

// --- Index file ---------------------------------------------------------------

bool CIconCache::LoadIconIndex(const QString &path)
{
    // Kept even when the file cannot be opened, so later saves still go to this path.
    m_indexPath = path;
    CXmlCursor document;
    if (!document.Open(path))
        return false;
    if (document.Descend(u"icon")) {
        do {
            IconEntry entry;
            // An icon element without a cached attribute counts as fetched now, which postpones
            // its refresh.
            entry.cached = now();
            document.GetValue(u"file", entry.file);
            int cached = int(entry.cached);
            document.GetInt(u"cached", cached);
            entry.cached = cached;
            QString address;
            // The element's text is the address the icon belongs to.
            document.GetValue(address);
            // An entry whose file no longer decodes is still stored, keeping its date, but gets no
            // image.
            const QImage image = LoadIconBitmap(entry.file);
            if (!image.isNull()) {
                m_images.append(image);
                entry.imageIndex = int(m_images.size()) - 1;
            }
            // A repeated address replaces the earlier entry, although that entry's image stays in
            // the list.
            m_entries.insert(address, entry);
        } while (document.NextSibling());
    }
    return true;
}

bool CIconCache::SaveIconIndex(const QString &path)
{
    m_indexPath = path;
    CXmlCursor document;
    if (!document.Create(u"icons"))
        return false;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // Entries still downloading for the first time, or whose download failed, have no file and
        // are not written.
        if (it->file.isEmpty())
            continue;
        document.AddChild(u"icon", it.key(), true);
        document.SetAttr(u"file", it->file);
        document.SetAttr(u"cached", QString::number(it->cached));
        document.Ascend();
    }
    return document.Save(path);
}

// --- Lookups and downloads ----------------------------------------------------

void CIconCache::QueueFor(IconEntry &entry, const QString &address)
{
    // Each queued download raises the pending count, and ApplyDownload lowers it once per answer.
    ++m_pending;
    entry.downloading = true;
    {
        QMutexLocker guard(&m_fileLock);
        // The file this download will replace; the worker takes it under the same lock.
        m_replacing.insert(address, entry.file);
    }
    // The pool is also given the byte limit, as is every load of a cached file.
    m_pool->QueueDownload(address, nullptr, this, MaxIconBytes);
}

int CIconCache::GetIconIndex(const QString &address)
{
    if (address.isEmpty())
        return -1;
    // Fixed pictograms are not returned for a failed address, so the caller's own default applies.
    if (m_failed.contains(address)) {
        // Not tried again this run; an icon kept from before still shows.
        const auto kept = m_entries.constFind(address);
        return kept != m_entries.cend() && kept->imageIndex >= FixedImageCount ? kept->imageIndex : -1;
    }
    const auto it = m_entries.find(address);
    if (it != m_entries.end()) {
        // One refresh at a time: the tree asks for the same address often.
        if (it->cached + RefreshSeconds < now() && !it->downloading)
            QueueFor(*it, address);
        // While a refresh runs the old image is still returned, and a new one takes its place at
        // the same index.
        return it->imageIndex;
    }
    IconEntry entry;
    entry.cached = now();
    // The entry exists before the download is queued, so repeated asks for this address find it
    // instead of queueing again.
    IconEntry &stored = *m_entries.insert(address, entry);
    QueueFor(stored, address);
    // -1 for now; the caller has to ask again after the change message.
    return -1;
}

void CIconCache::OnDownloadComplete(int status, quint64, const QString &address, const QString &filePath)
{
    // Worker thread: decoding and file moves cost the window nothing here.
    // A queued call to a deleted object is dropped by Qt, and the destructor
    // joins the workers first.
    QImage image;
    QString cachedFile;
    if (status == DownloadDone) {
        // The downloaded file goes through the same size and pixel limits as a cached one.
        image = LoadIconBitmap(filePath);
        if (!image.isNull()) {
            QString replaced;
            {
                QMutexLocker guard(&m_fileLock);
                // Removed under the lock, so that a later refresh of the same address queues its
                // own file.
                replaced = m_replacing.take(address);
            }
            cachedFile = MoveIntoCache(replaced, filePath);
        }
        // An undecodable answer keeps no file.
        CDownloadPool::ReleaseDownload(filePath);
    }
    // The lambda captures copies of its values because the entries and the image list may only
    // change on the object's thread.
    QMetaObject::invokeMethod(
        this, [this, status, address, cachedFile, image] { ApplyDownload(status, address, cachedFile, image); },
        Qt::QueuedConnection);
}

void CIconCache::ApplyDownload(int status, const QString &address, const QString &cachedFile, const QImage &image)
{
    const auto it = m_entries.find(address);
    // An answer for an address no longer known, or with any other status, is dropped along with
    // the file it brought into the cache.
    if (it == m_entries.end() || (status != DownloadDone && status != DownloadFailed)) {
        if (!cachedFile.isEmpty())
            QFile::remove(cachedFile);
        return;
    }
    IconEntry &entry = *it;
    entry.downloading = false;
    // Never below zero, even if more answers arrive than were counted.
    if (m_pending > 0)
        --m_pending;

    if (status == DownloadDone) {
        entry.cached = now();
        if (!image.isNull()) {
            // A first image is appended; a refresh replaces the picture in place, so indices
            // already held by tree items stay valid.
            if (entry.imageIndex < 0) {
                m_images.append(image);
                entry.imageIndex = int(m_images.size()) - 1;
            } else if (entry.imageIndex >= 1 && entry.imageIndex < m_images.size()) {
                m_images[entry.imageIndex] = image; // positions stay stable
            }
            entry.file = cachedFile; // empty when the move failed
        }
        // Undecodable: no image and no new file; an older copy stays.
    } else {
        // A failed refresh of an icon we already show keeps that icon, its
        // file and its date (so the next run tries again): a portal that is
        // down for a while must not wipe the cache. A first download that
        // fails shows the default image.
        const bool keepOld = entry.imageIndex >= FixedImageCount && !entry.file.isEmpty()
                             && QFileInfo::exists(entry.file);
        // Without an image of its own or with its file gone, the entry falls back to image 0 and a
        // cached date of 0.
        if (!keepOld) {
            entry.imageIndex = 0;
            entry.file.clear();
            entry.cached = 0;
        }
        // The set answers lookups, and the list keeps the order in which the failures happened.
        if (!m_failed.contains(address)) {
            m_failed.insert(address);
            m_failedList.append(address);
        }
    }

    // One message and one save once every queued download has answered, not one per icon.
    if (m_pending == 0) {
        PostKelmoMessage(m_notify, WM_ICONS_CHANGED);
        if (!m_indexPath.isEmpty())
            SaveIconIndex(m_indexPath);
    }
}

void CIconCache::StopDownloads()
{
    m_pool->StopDownloads();
}

bool CIconCache::IsInsideCache(const QString &path) const
{
    const QFileInfo info(path);
    // Canonical paths are empty for a file that does not exist, and follow links, so a link that
    // points outside the folder does not count.
    const QString canonical = info.canonicalFilePath();
    const QString folder = QFileInfo(m_cacheFolder).canonicalFilePath();
    if (canonical.isEmpty() || folder.isEmpty())
        return false;
    // Only files directly in the cache folder count, not ones in its subfolders.
    return QFileInfo(canonical).absolutePath() == folder;
}

QString CIconCache::MoveIntoCache(const QString &replacedFile, const QString &downloaded) const
{
    if (downloaded.isEmpty() || !QFileInfo(downloaded).isFile())
        return {};
    QMutexLocker guard(&m_fileLock);
    // A file outside the cache folder is never deleted, even if an entry names it.
    if (!replacedFile.isEmpty() && IsInsideCache(replacedFile))
        QFile::remove(replacedFile);

    // The name came from the network: keep it only in a form that cannot
    // leave the cache folder or hide in it.
    const qsizetype cut = qMax(downloaded.lastIndexOf(u'/'), downloaded.lastIndexOf(u'\\'));
    // The name is cut after the last slash or backslash, whichever comes later, and then passed
    // through SafeFileName.
    const QString name = CDownloadPool::SafeFileName(downloaded.mid(cut + 1));
    QString target = m_cacheFolder + name;
    if (QFile::rename(downloaded, target))
        return target;
    // If the rename failed for some reason other than an existing target, nothing is retried.
    if (!QFileInfo::exists(target))
        return {};

    // Taken: a six-digit counter before the extension, counting up from the
    // one the name already carries, or from 000001.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot >= 0 ? name.left(dot) : name;
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    QString stem = base;
    uint counter = 1;
    // A name ending in six digits continues from them; for example, a taken "icon000041.png" tries
    // "icon000042.png" next, while a taken "logo.png" tries "logo000001.png".
    if (base.size() >= 6) {
        bool digits = true;
        for (qsizetype i = base.size() - 6; i < base.size(); ++i)
            digits = digits && base[i] >= u'0' && base[i] <= u'9';
        if (digits) {
            stem = base.left(base.size() - 6);
            // Six digits read as at most 999999, so the counter starts at 1000000 at most, and the
            // loop below then skips.
            counter = base.right(6).toUInt() + 1;
        }
    }
    // Stops at the first free name.
    for (; counter <= 999999; ++counter) {
        target = m_cacheFolder + stem + QStringLiteral("%1").arg(counter, 6, 10, QLatin1Char('0')) + extension;
        if (!QFileInfo::exists(target))
            break;
    }
    // If all counters up to 999999 are taken, or the last rename fails, an empty string is
    // returned.
    if (counter > 999999 || !QFile::rename(downloaded, target))
        return {};
    return target;
}
