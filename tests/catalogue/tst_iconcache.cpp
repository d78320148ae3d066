// CIconCache: the fixed images, the 16x16 fitting rules, pictures it must
// refuse, and downloads from the local portal (first sight, the daily
// refresh, failures, name clashes, hostile names, icons.xml).
#include "catalogue/IconCache.h"

#include "base/Messages.h"
#include "base/XmlCursor.h"

#include "PortalFixture.h"
#include "TempDataHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {

// Stands in for the window that CIconCache notifies; it only counts WM_ICONS_CHANGED events, so
// tests can wait until the cache reports a finished batch of downloads.
class FakeFrame final : public QObject
{
public:
    // Tests poll this with QTRY_COMPARE_WITH_TIMEOUT; it reaches 1 after the first notice and 2
    // after the second, as in sameFileNameGetsCounter.
    int iconsChanged = 0;

protected:
    bool event(QEvent *e) override
    {
        // Returning true marks the notice as handled; every other event goes on to QObject::event
        // so normal object events still work.
        if (KelmoEvent::Is(e, WM_ICONS_CHANGED)) {
            ++iconsChanged;
            return true;
        }
        return QObject::event(e);
    }
};

// Creates any missing parent folders first; returns true only if the file opened and every byte
// was written, so a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Encodes the image as PNG into an in-memory buffer rather than a file, so test data can be
// written anywhere or cut short.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// ARGB32 keeps an alpha channel, so these images can be compared pixel for pixel with FitIcon
// results.
QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Writes one PNG chunk: a big-endian 4-byte data length, the 4-byte type, the data, then a CRC-32
// over type plus data but not the length. For example, IEND with no data comes out as 12 bytes:
// length 0, the four letters, and their CRC.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    uchar length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(reinterpret_cast<const char *>(length), 4);
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    uchar crc[4];
    // zlib's crc32 with a starting value of 0 gives the plain CRC-32 that PNG chunks use.
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc);
    png.append(reinterpret_cast<const char *>(crc), 4);
}

// A real, complete 1-bit PNG of any size: a few kilobytes on disk, gigabytes
// once decoded.
QByteArray hugePng(quint32 width, quint32 height)
{
    // The fixed eight-byte signature that every PNG file starts with.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // IHDR holds 13 bytes: width, height, bit depth, colour type, compression, filter and
    // interlace. Every field left at zero takes PNG's basic choice.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 1; // bit depth; colour type 0 (grey), no interlace
    appendChunk(png, "IHDR", header);

    // A zero-initialised stream leaves the allocator fields null, so zlib uses its own allocation.
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // Each scanline is one filter byte (0, no filter) plus one bit per pixel rounded up to whole
    // bytes. Width 20000 gives 1 + 2500 = 2501 bytes; width 65535 gives 1 + 8192 = 8193.
    const QByteArray row(1 + int((width + 7) / 8), '\0');
    QByteArray compressed;
    char out[65536];
    // The same all-zero row is fed once per line; at best compression, repeated zeros shrink to
    // almost nothing, which keeps the file small.
    for (quint32 y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = uInt(row.size());
        // Only the last row asks for Z_FINISH, so the stream is closed exactly once, after all
        // rows are in.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        // A full 64 KiB output buffer may mean deflate has more output waiting, so the loop drains
        // it until a call leaves room to spare.
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            compressed.append(out, int(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // All compressed rows go into a single IDAT chunk, followed by the empty IEND that closes the
    // file.
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

// Short helper so the pixel checks read the icon the same way every time.
QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y);
}

} // namespace

// Qt Test runs init before and cleanup after each test function, and once per data row for the
// data-driven ones, so every case starts with an empty data home, a new portal, pool, frame and
// cache.
class TestIconCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fixedImagesAreDrawn();
    void fitIntoSixteen_data();
    void fitIntoSixteen();
    void squareIsTakenFromTheTop_data();
    void squareIsTakenFromTheTop();
    void badPicturesGiveNoBitmap_data();
    void badPicturesGiveNoBitmap();

    void firstSightDownloadsOnce();
    void failedDownloadIsNotRetried();
    void sameFileNameGetsCounter();
    void dayOldIconRefreshesInPlace();
    void failedRefreshKeepsTheIcon();
    void missingCachedFileShowsNothingUntilDue();
    void badDownloadsKeepNothing_data();
    void badDownloadsKeepNothing();
    void hostileFileNamesStayInCache_data();
    void hostileFileNamesStayInCache();

private:
    // Starts the local portal with extra command-line arguments, such as a fault to inject or a
    // different site folder.
    bool startPortal(const QStringList &args = {});
    QString indexPath() const { return m_home->dataFolder() + QStringLiteral("icons.xml"); }

    // A temporary data home, so the cache folder, Download folder and icons.xml never touch a real
    // profile.
    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<PortalFixture> m_portal;
    std::unique_ptr<CDownloadPool> m_pool;
    std::unique_ptr<FakeFrame> m_frame;
    std::unique_ptr<CIconCache> m_cache;
};

// The cache is built on the pool it uses for downloads and sends its notices to the fake frame.
void TestIconCache::init()
{
    m_home = std::make_unique<TempDataHome>();
    m_portal = std::make_unique<PortalFixture>();
    m_pool = std::make_unique<CDownloadPool>();
    m_frame = std::make_unique<FakeFrame>();
    m_cache = std::make_unique<CIconCache>(m_pool.get());
    m_cache->SetNotifyTarget(m_frame.get());
}

// The cache goes first because it was handed raw pointers to the pool and the frame. The data home
// goes last, after everything set up inside it.
void TestIconCache::cleanup()
{
    m_cache.reset();
    m_pool.reset();
    m_frame.reset();
    m_portal.reset();
    m_home.reset();
}

// On failure, prints the portal's own error text as a warning, so a failed QVERIFY(startPortal())
// shows why.
bool TestIconCache::startPortal(const QStringList &args)
{
    if (m_portal->start(args))
        return true;
    qWarning("%s", qPrintable(m_portal->errorText()));
    return false;
}

// Each fixed image must be 16x16 with at least 30 of its 256 pixels having alpha above 128. No two
// may be equal, except PortalHome and ProgramIcon, which must be identical.
void TestIconCache::fixedImagesAreDrawn()
{
    const QVector<QImage> &images = m_cache->ImageList();
    QCOMPARE(images.size(), CIconCache::FixedImageCount);
    for (int i = 0; i < images.size(); ++i) {
        QCOMPARE(images[i].size(), QSize(16, 16));
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(images[i].pixel(x, y)) > 128;
        QVERIFY2(opaque >= 30, qPrintable(QStringLiteral("image %1 is nearly empty").arg(i)));
        for (int j = 0; j < i; ++j) {
            const bool same = images[i] == images[j];
            // Because j runs below i, the one allowed match is found only if ProgramIcon has a
            // lower index than PortalHome. Reordering them would fail this check.
            QCOMPARE(same, (i == CIconCache::PortalHome && j == CIconCache::ProgramIcon));
        }
    }
}

// Traced offsets: 8x6 sits at ((16-8)/2, (16-6)/2) = (4, 5); 5x3 gives 11/2 = 5 and 13/2 = 6. For
// 40x10, 16 columns are kept starting at source column (40-16)/2 = 12, and the rows sit at
// (16-10)/2 = 3. For 17x1, the start column is 1/2 = 0 and the row sits at 15/2 = 7. For 10x40,
// the top 16 rows are kept, starting at x = 3.
void TestIconCache::fitIntoSixteen_data()
{
    // A picture whose every pixel tells where it came from; (dx, dy) must
    // show source pixel (sx, sy), and the destination rectangle is exact.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("destination");
    QTest::addColumn<QPoint>("sourceOfTopLeft");

    QTest::newRow("small: centred") << QSize(8, 6) << QRect(4, 5, 8, 6) << QPoint(0, 0);
    QTest::newRow("small, odd: rounded down") << QSize(5, 3) << QRect(5, 6, 5, 3) << QPoint(0, 0);
    QTest::newRow("wide, low: middle columns") << QSize(40, 10) << QRect(0, 3, 16, 10) << QPoint(12, 0);
    QTest::newRow("wide, one row") << QSize(17, 1) << QRect(0, 7, 16, 1) << QPoint(0, 0);
    QTest::newRow("narrow, tall: top rows") << QSize(10, 40) << QRect(3, 0, 10, 16) << QPoint(0, 0);
    QTest::newRow("exact") << QSize(16, 16) << QRect(0, 0, 16, 16) << QPoint(0, 0);
}

// Red and green hold x*5 and y*5, so each pixel is unique and a wrong offset shows up as a wrong
// colour. The widest picture is 40, so 39*5 = 195 stays within 255.
void TestIconCache::fitIntoSixteen()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, destination);
    QFETCH(QPoint, sourceOfTopLeft);

    QImage source(picture, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            source.setPixel(x, y, qRgba(x * 5, y * 5, 200, 255));
    const QImage icon = CIconCache::FitIcon(source);
    QCOMPARE(icon.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QPoint p(x, y);
            // Everything outside the expected rectangle must be fully transparent, not merely
            // dark.
            if (!destination.contains(p)) {
                QCOMPARE(qAlpha(at(icon, x, y)), 0);
                continue;
            }
            // Maps an icon pixel back to its source. In the "wide, low" row, icon (0,3) must show
            // source (12,0), and icon (15,12) must show source (27,9).
            const QPoint s = sourceOfTopLeft + (p - destination.topLeft());
            QCOMPARE(at(icon, x, y), source.pixel(s));
        }
    }
}

// The square is the largest one that fits, centred across and starting at the top: 64x32 gives
// side 32 at x = (64-32)/2 = 16, 32x64 gives the top 32 rows, and 300x200 gives side 200 at x =
// 50.
void TestIconCache::squareIsTakenFromTheTop_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("square");
    QTest::newRow("wide") << QSize(64, 32) << QRect(16, 0, 32, 32);
    QTest::newRow("tall") << QSize(32, 64) << QRect(0, 0, 32, 32);
    QTest::newRow("large") << QSize(300, 200) << QRect(50, 0, 200, 200);
}

// Every icon pixel must be exactly opaque green, so any red from outside the square blended in by
// scaling would fail the test.
void TestIconCache::squareIsTakenFromTheTop()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, square);
    // Green inside the square, red outside: scaled down, only green remains.
    QImage source = solid(picture.width(), picture.height(), Qt::red);
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            source.setPixel(x, y, qRgb(0, 255, 0));
    const QImage icon = CIconCache::FitIcon(source);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(at(icon, x, y), qRgb(0, 255, 0));
}

// A null QByteArray means no file is written at all, which differs from QByteArray(""), an empty
// but existing file.
void TestIconCache::badPicturesGiveNoBitmap_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<bool>("decodes");

    const QByteArray png = pngOf(solid(24, 24, Qt::blue));
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("zero bytes") << QByteArray("") << false;
    QTest::newRow("not a picture") << QByteArray("<html>not found</html>") << false;
    QTest::newRow("truncated png") << png.left(png.size() / 2) << false;
    // 20000 x 20000 is 400 million pixels, about 1.6 GB at four bytes each, and must be refused.
    // 65535 x 1 is only 65535 pixels and must load.
    QTest::newRow("20000 x 20000") << hugePng(20000, 20000) << false;
    QTest::newRow("65535 x 1") << hugePng(65535, 1) << true;
    QTest::newRow("good png") << png << true;
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        solid(20, 20, Qt::yellow).save(&buffer, "JPG");
    }
    // The content is JPEG but the file is named icon.png; the test expects it to decode anyway.
    QTest::newRow("jpeg under a png name") << jpeg << true;
}

// Each row gets its own temporary folder, and the file is always called icon.png, so only the
// content changes between rows.
void TestIconCache::badPicturesGiveNoBitmap()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("icon.png"));
    if (!content.isNull())
        QVERIFY(writeFile(path, content));
    const QImage icon = CIconCache::LoadIconBitmap(path);
    // QTEST compares against the row's "decodes" value; any image that does load must already be
    // fitted to 16x16.
    QTEST(!icon.isNull(), "decodes");
    if (!icon.isNull())
        QCOMPARE(icon.size(), QSize(16, 16));
}

// An unknown address returns -1 and queues one download; asking again queues no second one, and an
// empty address queues nothing.
void TestIconCache::firstSightDownloadsOnce()
{
    QVERIFY(startPortal());
    QVERIFY(!m_cache->LoadIconIndex(indexPath())); // none yet; the path is kept
    const QString address = m_portal->url(QStringLiteral("/icons/32x32/casual.png"));
    QCOMPARE(m_cache->GetIconIndex(address), -1);
    QCOMPARE(m_cache->GetIconIndex(address), -1);
    QCOMPARE(m_cache->PendingCount(), 1);
    QCOMPARE(m_cache->GetIconIndex(QString()), -1);
    QCOMPARE(m_cache->PendingCount(), 1);

    // Waits up to 20 seconds for the notice. The new picture then takes the first index after the
    // fixed images.
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 1, 20000);
    const int index = m_cache->GetIconIndex(address);
    QCOMPARE(index, CIconCache::FixedImageCount);
    QCOMPARE(m_cache->ImageList().size(), CIconCache::FixedImageCount + 1);
    // The stored icon must equal FitIcon applied to the cached file read back from disk.
    QCOMPARE(m_cache->ImageList()[index], CIconCache::FitIcon(QImage(m_cache->Entry(address)->file)));
    QCOMPARE(m_cache->PendingCount(), 0);

    const QString file = m_cache->Entry(address)->file;
    QCOMPARE(file, m_cache->CacheFolder() + QStringLiteral("casual.png"));
    QVERIFY(QFileInfo::exists(file));
    // The Download folder must be empty afterwards, so the finished file was moved into the cache
    // rather than copied.
    QVERIFY(QDir(CDownloadPool::DownloadFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The index was saved when the last download ended; a new cache reads it.
    CIconCache next(m_pool.get());
    QVERIFY(next.LoadIconIndex(indexPath()));
    QCOMPARE(next.GetIconIndex(address), CIconCache::FixedImageCount);
    QCOMPARE(next.PendingCount(), 0);
    QCOMPARE(next.Entry(address)->file, file);
}

// Both downloads are queued before the wait, and a single notice comes after both have ended.
void TestIconCache::failedDownloadIsNotRetried()
{
    QVERIFY(startPortal());
    QVERIFY(!m_cache->LoadIconIndex(indexPath()));
    const QString good = m_portal->url(QStringLiteral("/icons/16x16/snake.png"));
    const QString bad = m_portal->url(QStringLiteral("/icons/16x16/nosuchmotif.png"));
    m_cache->GetIconIndex(good);
    m_cache->GetIconIndex(bad);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 1, 20000);

    QCOMPARE(m_cache->FailedList(), QStringList{bad});
    // The failed entry stores imageIndex 0 and no file, yet GetIconIndex is expected to return -1
    // for it.
    QCOMPARE(m_cache->Entry(bad)->imageIndex, 0);
    QVERIFY(m_cache->Entry(bad)->file.isEmpty());
    QCOMPARE(m_cache->GetIconIndex(bad), -1);
    QCOMPARE(m_cache->PendingCount(), 0); // no second attempt in this run

    // icons.xml is read back directly: it must hold exactly one icon element, whose text is the
    // good address. The failed one was not saved.
    CXmlCursor index;
    QVERIFY(index.Open(indexPath()));
    QVERIFY(index.Descend(u"icon"));
    QString address;
    index.GetValue(address);
    QCOMPARE(address, good);
    QVERIFY(!index.NextSibling());
}

// All three addresses end in snake.png. Sorting the names makes the check independent of which
// download finishes first; the other two get six-digit counters.
void TestIconCache::sameFileNameGetsCounter()
{
    QVERIFY(startPortal());
    const QStringList addresses{m_portal->url(QStringLiteral("/icons/16x16/snake.png")),
                                m_portal->url(QStringLiteral("/icons/24x24/snake.png")),
                                m_portal->url(QStringLiteral("/icons/20x20/snake.png"))};
    for (const QString &a : addresses)
        m_cache->GetIconIndex(a);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 1, 20000);
    QStringList files;
    for (const QString &a : addresses)
        files << QFileInfo(m_cache->Entry(a)->file).fileName();
    files.sort();
    QCOMPARE(files, (QStringList{"snake.png", "snake000001.png", "snake000002.png"}));
    // Exactly three files must be in the cache folder, so no name was reused or overwritten.
    QCOMPARE(QDir(m_cache->CacheFolder()).entryList(QDir::Files).size(), 3);

    // A name that already ends in six digits counts on from them.
    m_cache->GetIconIndex(m_portal->url(QStringLiteral("/icons/16x16/2048.png")));
    // The placeholder takes 2048.png after the request is queued, so the finished download must
    // choose another name. The expected result appends 000001 to the stem 2048.
    QVERIFY(writeFile(m_cache->CacheFolder() + QStringLiteral("2048.png"), "taken"));
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 2, 20000);
    QCOMPARE(QFileInfo(m_cache->Entry(m_portal->url(QStringLiteral("/icons/16x16/2048.png")))->file).fileName(),
             QStringLiteral("2048000001.png"));
}

// The hand-written entry is 90000 seconds old, a day (86400) plus an hour (3600), so it is due for
// a refresh.
void TestIconCache::dayOldIconRefreshesInPlace()
{
    QVERIFY(startPortal());
    const QString address = m_portal->url(QStringLiteral("/icons/48x48/puzzle.png"));
    const QString oldFile = m_cache->CacheFolder() + QStringLiteral("old.png");
    QVERIFY(writeFile(oldFile, pngOf(solid(16, 16, Qt::green))));
    const qint64 dayAndHourAgo = QDateTime::currentSecsSinceEpoch() - 90000;
    CXmlCursor index;
    QVERIFY(index.Create(u"icons"));
    QVERIFY(index.AddChild(u"icon", address, true));
    QVERIFY(index.SetAttr(u"file", oldFile));
    QVERIFY(index.SetAttr(u"cached", QString::number(dayAndHourAgo)));
    QVERIFY(index.Save(indexPath()));

    CIconCache cache(m_pool.get());
    cache.SetNotifyTarget(m_frame.get());
    QVERIFY(cache.LoadIconIndex(indexPath()));
    const int position = CIconCache::FixedImageCount;
    // The green picture from the old file is loaded into the slot right after the fixed images as
    // soon as the index is read.
    QCOMPARE(cache.ImageList()[position].pixel(8, 8), qRgb(0, 255, 0));
    // Shown at once, refreshed behind the scenes, asked for once however often.
    QCOMPARE(cache.GetIconIndex(address), position);
    QCOMPARE(cache.GetIconIndex(address), position);
    QCOMPARE(cache.PendingCount(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 1, 20000);
    QCOMPARE(cache.GetIconIndex(address), position);
    // The refresh replaces the picture in the same slot; no extra image is added to the list.
    QCOMPARE(cache.ImageList().size(), CIconCache::FixedImageCount + 1);
    QVERIFY(cache.ImageList()[position].pixel(8, 8) != qRgb(0, 255, 0));
    // After the refresh, the entry's cached time is reset to within the last minute, the old file
    // is deleted, and the new file is named after the address.
    QVERIFY(cache.Entry(address)->cached >= QDateTime::currentSecsSinceEpoch() - 60);
    QVERIFY(!QFileInfo::exists(oldFile));
    QCOMPARE(cache.Entry(address)->file, cache.CacheFolder() + QStringLiteral("puzzle.png"));
    QCOMPARE(cache.PendingCount(), 0);
}

// A portal that fails for a while must not cost the player the icons the
// cache already holds: the old picture, its file and its index entry stay.
void TestIconCache::failedRefreshKeepsTheIcon()
{
    // The portal fixture is started with a fault for this one path, so the refresh request fails.
    QVERIFY(startPortal({QStringLiteral("--fault"), QStringLiteral("/icons/48x48/puzzle.png=500")}));
    const QString address = m_portal->url(QStringLiteral("/icons/48x48/puzzle.png"));
    const QString oldFile = m_cache->CacheFolder() + QStringLiteral("old.png");
    QVERIFY(writeFile(oldFile, pngOf(solid(16, 16, Qt::green))));
    CXmlCursor index;
    QVERIFY(index.Create(u"icons"));
    QVERIFY(index.AddChild(u"icon", address, true));
    QVERIFY(index.SetAttr(u"file", oldFile));
    QVERIFY(index.SetAttr(u"cached", QString::number(QDateTime::currentSecsSinceEpoch() - 90000)));
    QVERIFY(index.Save(indexPath()));

    QVERIFY(m_cache->LoadIconIndex(indexPath()));
    const int position = CIconCache::FixedImageCount;
    QCOMPARE(m_cache->GetIconIndex(address), position);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 1, 20000);

    // The failure is recorded, yet the index, the green picture and the old file all stay as they
    // were.
    QCOMPARE(m_cache->FailedList(), QStringList{address});
    QCOMPARE(m_cache->GetIconIndex(address), position);
    QCOMPARE(m_cache->PendingCount(), 0);
    QCOMPARE(m_cache->ImageList()[position].pixel(8, 8), qRgb(0, 255, 0));
    QCOMPARE(m_cache->Entry(address)->file, oldFile);
    QVERIFY(QFileInfo::exists(oldFile));

    // A new cache reading icons.xml still finds the old file and picture, so the failure did not
    // remove the entry from the saved index.
    CIconCache next(m_pool.get());
    QVERIFY(next.LoadIconIndex(indexPath()));
    QCOMPARE(next.Entry(address)->file, oldFile);
    QCOMPARE(next.ImageList()[position].pixel(8, 8), qRgb(0, 255, 0));
}

// Both entries point to files that do not exist. The fresh one (cached now) shows nothing and
// queues nothing; the one 100000 seconds old also shows nothing but queues a download.
void TestIconCache::missingCachedFileShowsNothingUntilDue()
{
    QVERIFY(startPortal());
    const QString fresh = m_portal->url(QStringLiteral("/icons/16x16/action.png"));
    const QString due = m_portal->url(QStringLiteral("/icons/16x16/casual.png"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The four arg calls fill %1 to %4 in order: each entry's cached time goes in an attribute and
    // its address is the element text.
    QVERIFY(writeFile(indexPath(), QStringLiteral("<icons>"
                                                  "<icon file=\"/nonexistent/a.png\" cached=\"%1\">%2</icon>"
                                                  "<icon file=\"/nonexistent/b.png\" cached=\"%3\">%4</icon>"
                                                  "</icons>")
                                       .arg(now)
                                       .arg(fresh)
                                       .arg(now - 100000)
                                       .arg(due)
                                       .toUtf8()));
    QVERIFY(m_cache->LoadIconIndex(indexPath()));
    QCOMPARE(m_cache->GetIconIndex(fresh), -1);
    QCOMPARE(m_cache->PendingCount(), 0);
    QCOMPARE(m_cache->GetIconIndex(due), -1);
    QCOMPARE(m_cache->PendingCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 1, 20000);
    QCOMPARE(m_cache->GetIconIndex(due), CIconCache::FixedImageCount);
    // Only the due entry was fetched again; the fresh one still has no picture and was not
    // requested.
    QCOMPARE(m_cache->GetIconIndex(fresh), -1);
}

// Each file is served without an error, but none of them gives a usable picture.
void TestIconCache::badDownloadsKeepNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("20000 x 20000 png") << "huge.png" << hugePng(20000, 20000);
    QTest::newRow("zero bytes") << "empty.png" << QByteArray("");
    QTest::newRow("not a picture") << "page.png" << QByteArray("<html><body>oops</body></html>");
}

// Builds a separate site folder, with the portal's catalogue.xml copied from the source tree and
// the bad file under static/, then starts the portal on it with --site.
void TestIconCache::badDownloadsKeepNothing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    // A site of our own: the portal's catalogue plus the bad file.
    QTemporaryDir site;
    QFile::copy(QStringLiteral(KELMO_SOURCE_DIR "/portal/site/catalogue.xml"), site.filePath("catalogue.xml"));
    QVERIFY(writeFile(site.filePath(QStringLiteral("static/") + file), content));
    QVERIFY(startPortal({QStringLiteral("--site"), site.path()}));

    QVERIFY(!m_cache->LoadIconIndex(indexPath()));
    const QString address = m_portal->url(QStringLiteral("/static/") + file);
    QCOMPARE(m_cache->GetIconIndex(address), -1);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 1, 20000);

    // Downloaded fine but no picture: no image, no file, no failure.
    QCOMPARE(m_cache->GetIconIndex(address), -1);
    QVERIFY(m_cache->Entry(address)->file.isEmpty());
    QVERIFY(m_cache->FailedList().isEmpty());
    QCOMPARE(m_cache->ImageList().size(), CIconCache::FixedImageCount);
    // Neither the cache folder nor the Download folder may keep the rejected file.
    QVERIFY(QDir(m_cache->CacheFolder()).entryList(QDir::Files).isEmpty());
    QVERIFY(QDir(CDownloadPool::DownloadFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(m_cache->PendingCount(), 0);
}

// For the ".." row the kept value is never checked, because that row returns before the
// comparison. The other rows expect a leading dot dropped, the last part of a backslash path kept,
// and a newline turned into an underscore.
void TestIconCache::hostileFileNamesStayInCache_data()
{
    QTest::addColumn<QString>("name"); // as a worker might report it
    QTest::addColumn<QString>("kept");
    QTest::newRow("dot dot") << ".." << "download";
    QTest::newRow("hidden") << ".hidden.png" << "hidden.png";
    QTest::newRow("backslash path") << "..\\..\\evil.png" << "evil.png";
    QTest::newRow("control character") << "a\nb.png" << "a_b.png";
}

void TestIconCache::hostileFileNamesStayInCache()
{
    QFETCH(QString, name);
    QFETCH(QString, kept);
    // The download itself never ends here: the completion below stands in for
    // a worker that reports a file under a hostile name.
    QVERIFY(startPortal({QStringLiteral("--fault"), QStringLiteral("/hang.png=hang")}));
    const QString address = m_portal->url(QStringLiteral("/hang.png"));
    m_cache->GetIconIndex(address);

    QTemporaryDir elsewhere;
    const QString folder = elsewhere.filePath(QStringLiteral("sub"));
    QDir().mkpath(folder);
    // For "..", the reported path is the sub folder followed by "/..", which names the temporary
    // folder itself rather than a file.
    const QString reported = name == QLatin1String("..") ? folder + QStringLiteral("/..") : folder + QLatin1Char('/') + name;
    if (name != QLatin1String(".."))
        QVERIFY(writeFile(reported, pngOf(solid(16, 16, Qt::blue))));
    else
        QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("x")), "")); // ".." is a folder, not a file
    // Calls the completion handler as the pool would, with success, for this address and the
    // reported file.
    m_cache->OnDownloadComplete(DownloadDone, 1, address, reported);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->iconsChanged, 1, 20000);

    const QString file = m_cache->Entry(address)->file;
    if (name == QLatin1String("..")) {
        QVERIFY(file.isEmpty()); // a folder is never moved
        // The temporary folder must still be a folder where it was, so it was not moved into the
        // cache.
        QVERIFY(QFileInfo(elsewhere.path()).isDir());
        return;
    }
    QCOMPARE(file, m_cache->CacheFolder() + kept);
    QVERIFY(QFileInfo::exists(file));
    // Hidden entries are listed too, and only the three names below may exist in the data folder,
    // so no file ended up beside the cache folder.
    const QStringList around = QDir(m_home->dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : around)
        QVERIFY2(entry == QLatin1String("ImgCache") || entry == QLatin1String("icons.xml")
                     || entry == QLatin1String("Download"),
                 qPrintable(entry));
}

// Runs the tests under a QCoreApplication without a GUI. The .moc include that follows is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestIconCache)
#include "tst_iconcache.moc"
