// The download pool against the local portal: reports by message and by
// callback, the five-worker limit, cancel and stop, and safe file names.
#include "net/DownloadThread.h"

#include "base/Messages.h"

#include "PortalFixture.h"
#include "TempDataHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <numeric>

namespace {

class Receiver final : public QObject
{
public:
    QList<int> statuses;
    QList<DownloadRecord> records;

protected:
    bool event(QEvent *e) override
    {
        // Only the download-done message is consumed; every other event still goes to
        // QObject::event, so the receiver keeps behaving as an ordinary object. Each message
        // carries one record, taken out and copied into records beside its status from wParam, in
        // arrival order.
        if (KelmoEvent::Is(e, WM_DOWNLOAD_DONE)) {
            const auto *message = static_cast<KelmoEvent *>(e);
            statuses.append(int(message->wParam()));
            records.append(*TakeDownloadRecord(*message));
            return true;
        }
        return QObject::event(e);
    }
};

// OnDownloadComplete is called from the pool's worker threads, so every access to calls goes
// through lock. onWorker starts true and stays true only while every call comes from a thread
// other than mainThread; one call on the test thread turns it false for good.
class Callback final : public IDownloadCallback
{
public:
    void OnDownloadComplete(int status, quint64 id, const QString &address, const QString &path) override
    {
        QMutexLocker guard(&lock);
        calls.append({id, address, path, status});
        onWorker = onWorker && QThread::currentThread() != mainThread;
    }
    int count()
    {
        QMutexLocker guard(&lock);
        return int(calls.size());
    }

    QMutex lock;
    QList<DownloadRecord> calls;
    // Captured at construction, which happens on the test thread, so it is the thread that
    // callbacks must not arrive on.
    QThread *mainThread = QThread::currentThread();
    bool onWorker = true;
};

} // namespace

class TestDownloadThread : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a fresh data home, so the emptiness checks on the download folder see only
    // that test's files.
    void init() { m_home = std::make_unique<TempDataHome>(); }
    void cleanup() { m_home.reset(); }

    void reportsByMessage_data();
    void reportsByMessage();
    void reportsByCallbackOnWorker();
    void atMostFiveWorkersShortestQueueFirst();
    void cancelAndStopReportNothing();
    void safeFileName_data();
    void safeFileName();
    void releaseLeavesOtherFoldersAlone();

private:
    std::unique_ptr<TempDataHome> m_home;
};

void TestDownloadThread::reportsByMessage_data()
{
    QTest::addColumn<QString>("path"); // on the portal; a full address when it has a scheme
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("icon") << "/icons/24x24/snake.png" << int(DownloadDone) << "snake.png";
    QTest::newRow("query string dropped") << "/icons/16x16/2048.png?v=3" << int(DownloadDone) << "2048.png";
    QTest::newRow("no file name") << "/pay/?mod=apply&ctl=gamelist" << int(DownloadDone) << "download";
    // Failed rows return before the file name is checked, so their empty name is never compared.
    QTest::newRow("not found") << "/icons/16x16/nosuchmotif.png" << int(DownloadFailed) << "";
    QTest::newRow("local file refused") << "file:///etc/hostname" << int(DownloadFailed) << "";
    QTest::newRow("other scheme refused") << "ftp://127.0.0.1/x.png" << int(DownloadFailed) << "";
}

void TestDownloadThread::reportsByMessage()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, fileName);

    PortalFixture portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorText()));
    CDownloadPool pool;
    Receiver receiver;
    // Rows that carry a scheme go to the pool as written, so file: and ftp: addresses reach it
    // unchanged.
    const QString address = path.contains(QLatin1String("://")) ? path : portal.url(path);
    const quint64 id = pool.QueueDownload(address, &receiver, nullptr);
    // Even addresses that will be refused get a nonzero id; the refusal comes later as a
    // DownloadFailed report.
    QVERIFY(id != 0);
    // QTRY spins the event loop, which is what delivers the posted message to the receiver.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.statuses.size(), 1, 20000);
    QCOMPARE(receiver.statuses[0], status);
    const DownloadRecord &record = receiver.records[0];
    QCOMPARE(record.requestId, id);
    QCOMPARE(record.address, address);
    QCOMPARE(record.status, status);
    if (status == DownloadFailed) {
        QVERIFY(record.filePath.isEmpty());
        // Nothing half-written is left behind.
        QDir download(CDownloadPool::DownloadFolder());
        QVERIFY(download.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        return;
    }
    const QFileInfo file(record.filePath);
    QCOMPARE(file.fileName(), fileName);
    QVERIFY(file.size() > 0);
    // The file sits one folder below DownloadFolder, for example DownloadFolder/<sub>/snake.png,
    // so each download has a folder of its own.
    QCOMPARE(QDir::cleanPath(QFileInfo(file.absolutePath()).absolutePath()),
             QDir::cleanPath(CDownloadPool::DownloadFolder()));

    // The receiver owns the file; releasing removes it and its folder.
    CDownloadPool::ReleaseDownload(record.filePath);
    QVERIFY(!QFileInfo::exists(record.filePath));
    QVERIFY(!QFileInfo::exists(file.absolutePath()));
}

void TestDownloadThread::reportsByCallbackOnWorker()
{
    PortalFixture portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorText()));
    CDownloadPool pool;
    Callback callback;
    Receiver receiver;
    const QString ok = portal.url(QStringLiteral("/icons/16x16/casual.png"));
    const QString missing = portal.url(QStringLiteral("/icons/16x16/none.png"));
    // With a callback the window gets no message.
    pool.QueueDownload(ok, &receiver, &callback);
    pool.QueueDownload(missing, &receiver, &callback);
    QTRY_COMPARE_WITH_TIMEOUT(callback.count(), 2, 20000);
    // Flushes any message still posted, so an empty statuses list means none was sent, not that
    // none had been delivered yet.
    QCoreApplication::sendPostedEvents();
    QVERIFY(receiver.statuses.isEmpty());
    // The two calls may come from different workers in either order, so each one is checked
    // against its own address rather than its position.
    QMutexLocker guard(&callback.lock);
    QVERIFY(callback.onWorker);
    for (const DownloadRecord &call : std::as_const(callback.calls)) {
        QCOMPARE(call.status, call.address == ok ? int(DownloadDone) : int(DownloadFailed));
        QCOMPARE(call.filePath.isEmpty(), call.address != ok);
    }
}

void TestDownloadThread::atMostFiveWorkersShortestQueueFirst()
{
    PortalFixture portal;
    // A 5 s delay keeps every transfer open, so the queue lengths read right after queuing are
    // stable.
    QVERIFY2(portal.start({QStringLiteral("--latency-ms"), QStringLiteral("5000")}), qPrintable(portal.errorText()));
    CDownloadPool pool;
    Receiver receiver;
    const QString address = portal.url(QStringLiteral("/icons/16x16/casual.png"));
    for (int i = 0; i < 5; ++i)
        pool.QueueDownload(address, &receiver, nullptr);
    QCOMPARE(pool.WorkerCount(), 5);
    QCOMPARE(pool.QueueLengths(), (std::vector<int>{1, 1, 1, 1, 1}));

    // All five busy: the sixth waits behind the first of the shortest queues.
    pool.QueueDownload(address, &receiver, nullptr);
    QCOMPARE(pool.WorkerCount(), 5);
    // With all queues at length 1, the tie goes to the first worker. The next four downloads then
    // fill the others, giving 2,2,2,2,2.
    QCOMPARE(pool.QueueLengths(), (std::vector<int>{2, 1, 1, 1, 1}));
    for (int i = 0; i < 4; ++i)
        pool.QueueDownload(address, &receiver, nullptr);
    QCOMPARE(pool.QueueLengths(), (std::vector<int>{2, 2, 2, 2, 2}));

    // Ten downloads are still open here. Stopping drops the workers to zero, and none of them
    // reports.
    pool.StopDownloads();
    QCOMPARE(pool.WorkerCount(), 0);
    QCoreApplication::sendPostedEvents();
    QVERIFY(receiver.statuses.isEmpty());
}

void TestDownloadThread::cancelAndStopReportNothing()
{
    PortalFixture portal;
    // Only casual.png hangs; snake.png and 2048.png are answered normally.
    QVERIFY2(portal.start({QStringLiteral("--fault"), QStringLiteral("/icons/16x16/casual.png=hang")}),
             qPrintable(portal.errorText()));
    CDownloadPool pool;
    Receiver receiver;
    const quint64 hung = pool.QueueDownload(portal.url(QStringLiteral("/icons/16x16/casual.png")), &receiver, nullptr);
    const quint64 waiting = pool.QueueDownload(portal.url(QStringLiteral("/icons/16x16/snake.png")), &receiver, nullptr);
    // The hung transfer occupies one worker, so the second download opens another.
    QCOMPARE(pool.WorkerCount(), 2);
    pool.CancelDownload(hung);
    const quint64 after = pool.QueueDownload(portal.url(QStringLiteral("/icons/16x16/2048.png")), &receiver, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.statuses.size(), 2, 20000);
    // The arrival order is not fixed, so the ids are compared as a sum. With ids 1, 2 and 3, for
    // example, the expected total is 2 + 3 = 5.
    QCOMPARE(receiver.records[0].requestId + receiver.records[1].requestId, waiting + after);

    // Stopping with a transfer hanging: joined at once, nothing reported,
    // no download left on disk.
    pool.QueueDownload(portal.url(QStringLiteral("/icons/16x16/casual.png")), &receiver, nullptr);
    pool.QueueDownload(portal.url(QStringLiteral("/icons/16x16/casual.png")), &receiver, nullptr);
    pool.StopDownloads();
    QCoreApplication::sendPostedEvents();
    // Still the two earlier reports; the two hanging casual.png downloads added none.
    QCOMPARE(receiver.statuses.size(), 2);
    for (const DownloadRecord &record : std::as_const(receiver.records))
        CDownloadPool::ReleaseDownload(record.filePath);
    QVERIFY(QDir(CDownloadPool::DownloadFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestDownloadThread::safeFileName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "http://h/a/b/icon.png" << "icon.png";
    QTest::newRow("parent folder") << "http://h/a/.." << "download";
    QTest::newRow("encoded parent") << "http://h/a/%2E%2E" << "download";
    // %2F decodes to a slash, so only the last segment, evil.png, survives.
    QTest::newRow("encoded slashes") << "http://h/..%2F..%2Fevil.png" << "evil.png";
    // %5C decodes to a backslash, which becomes an underscore: "..\..\evil.png" turns into
    // ".._.._evil.png", and dropping the leading dots, as with .bashrc, leaves "_.._evil.png".
    QTest::newRow("backslashes") << "http://h/..%5C..%5Cevil.png" << "_.._evil.png";
    QTest::newRow("hidden") << "http://h/.bashrc" << "bashrc";
    QTest::newRow("control characters") << "http://h/a%0Ab%00c.png" << "a_b_c.png";
    QTest::newRow("chinese kept") << "http://h/%E5%9B%BE%E6%A0%87.png" << QString::fromUtf8("图标.png");
    QTest::newRow("folder address") << "http://h/icons/" << "download";
    // Names are cut to 72 characters with the extension kept: 300 x's plus ".png" becomes 68 x's
    // plus ".png".
    QTest::newRow("long name keeps extension") << "http://h/" + QString(300, 'x') + ".png"
                                               << QString(68, 'x') + ".png";
}

void TestDownloadThread::safeFileName()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    const QString safe = CDownloadPool::FileNameForAddress(address);
    QCOMPARE(safe, name);
    // SafeFileName applied to an already safe name must return it unchanged.
    QCOMPARE(CDownloadPool::SafeFileName(safe), safe); // already safe stays as it is
}

void TestDownloadThread::releaseLeavesOtherFoldersAlone()
{
    const QString outside = m_home->dataFolder() + QStringLiteral("keep.txt");
    QDir().mkpath(m_home->dataFolder());
    QFile f(outside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    CDownloadPool::ReleaseDownload(outside);
    // Neither a file outside the download folder nor a path climbing out of it with ".." is
    // removed by a release.
    CDownloadPool::ReleaseDownload(CDownloadPool::DownloadFolder() + QStringLiteral("../keep.txt"));
    QVERIFY(QFileInfo::exists(outside));
}

QTEST_GUILESS_MAIN(TestDownloadThread)
#include "tst_downloadthread.moc"
