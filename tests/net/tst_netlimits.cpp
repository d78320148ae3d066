// What the network layer does with servers that misbehave, against a scripted
// server on real sockets (the local portal cannot misbehave this way): answers
// that never end, connections closed unanswered, redirects, and the system
// proxy. Both the request thread and the download pool are held to it.
#include "net/DownloadThread.h"
#include "net/HttpRequestThread.h"

#include "base/Messages.h"

#include "ScriptedServer.h"
#include "TempDataHome.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>

namespace {

// Keeps one outcome per request handle. The mutex lets the test thread poll has() and result()
// while Complete() stores outcomes, and both readers take the same lock.
class Recorder final : public IHttpRequestCallback
{
public:
    // The defaults matter: result() on a handle that never completed returns status -1 and no
    // text. fetch() therefore scores an unfinished request as not ok.
    struct Result
    {
        int status = -1;
        std::optional<QString> text;
    };

    // Every queued request gets the same fixed User-Agent header; the handle is not used, so all
    // requests look alike to the server.
    void Prepare(HttpRequestContext &context, HttpRequestHandle) override
    {
        CHttpRequestThread::AddHeader(QStringLiteral("User-Agent"), context, QStringLiteral("Duzeze/1.0"));
    }
    // QHash::insert replaces any earlier entry, so a second completion for the same handle would
    // overwrite the first and leave one result per handle.
    void Complete(HttpRequestContext &, HttpRequestHandle handle, int status,
                  const std::optional<QString> &text) override
    {
        QMutexLocker guard(&m_lock);
        m_results.insert(handle, {status, text});
    }
    QString GetBody(HttpRequestHandle) override { return {}; }

    bool has(HttpRequestHandle handle) const
    {
        QMutexLocker guard(&m_lock);
        return m_results.contains(handle);
    }
    Result result(HttpRequestHandle handle) const
    {
        QMutexLocker guard(&m_lock);
        return m_results.value(handle);
    }

private:
    mutable QMutex m_lock;
    QHash<HttpRequestHandle, Result> m_results;
};

// Collects the download records posted to it as events, in arrival order. find() scans linearly by
// request id and returns a pointer into records, which can move on the next append, so use the
// pointer before more events are handled.
class DownloadReceiver final : public QObject
{
public:
    QList<DownloadRecord> records;

    const DownloadRecord *find(quint64 id) const
    {
        for (const DownloadRecord &record : records) {
            if (record.requestId == id)
                return &record;
        }
        return nullptr;
    }

protected:
    // Only the download-done event is consumed and reported as handled. Every other event goes to
    // QObject::event so normal object handling is kept.
    bool event(QEvent *e) override
    {
        if (!KelmoEvent::Is(e, WM_DOWNLOAD_DONE))
            return QObject::event(e);
        // The record taken from the event is copied into the list by value.
        records.append(*TakeDownloadRecord(*static_cast<KelmoEvent *>(e)));
        return true;
    }
};

// A missing or unreadable file gives an empty array rather than an error, so it only matches an
// expected text that is itself empty.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Which of the two network paths fetch() drives. The data tables store it as int and the tests
// cast it back with Via(via).
enum Via { RequestThread, DownloadPool };

// The outcome of one address fetched through either path: ok, and the text.
struct Fetched
{
    bool ok = false;
    QByteArray text;
};

} // namespace

// init() and cleanup() run around each test function and each data row, so every row gets a fresh
// temporary data home that is dropped afterwards.
class TestNetLimits : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TempDataHome>(); }
    void cleanup() { m_home.reset(); }

    void endlessAnswerEndsAndTheQueueMovesOn_data();
    void endlessAnswerEndsAndTheQueueMovesOn();
    void endlessDownloadFailsAtItsLimit();
    void eachRequestGoesOutOnce_data();
    void eachRequestGoesOutOnce();
    void systemProxyForOtherHostsOnly_data();
    void systemProxyForOtherHostsOnly();

private:
    // Fetches the addresses in order and returns each outcome.
    QList<Fetched> fetch(Via via, const QStringList &addresses);

    std::unique_ptr<TempDataHome> m_home;
};

// On the request thread all addresses are queued at once, and the wait is only for the last
// handle, for up to 20 s. A timeout returns an empty list, which the callers' size comparisons
// then reject.
QList<Fetched> TestNetLimits::fetch(Via via, const QStringList &addresses)
{
    QList<Fetched> out;
    if (via == RequestThread) {
        CHttpRequestThread thread;
        Recorder recorder;
        QList<HttpRequestHandle> handles;
        for (const QString &address : addresses)
            handles.append(thread.QueueRequest(address, &recorder));
        if (!QTest::qWaitFor([&] { return recorder.has(handles.last()); }, 20000))
            return out;
        for (HttpRequestHandle handle : handles) {
            const Recorder::Result result = recorder.result(handle);
            // A fetch counts as ok only with status 200 and some text. For example, 200 with
            // "<target/>" gives {true, "<target/>"}, while a request with no text gives {false,
            // ""}.
            out.append(
                {result.status == 200 && result.text.has_value(), result.text.value_or(QString()).toUtf8()});
        }
        return out;
    }
    CDownloadPool pool;
    DownloadReceiver receiver;
    QList<quint64> ids;
    // One after the other, like requests on the request thread.
    for (const QString &address : addresses) {
        ids.append(pool.QueueDownload(address, &receiver, nullptr));
        // Each address gets its own 20 s wait. If any wait runs out, the whole outcome becomes an
        // empty list, not a partial one.
        if (!QTest::qWaitFor([&] { return receiver.find(ids.last()); }, 20000))
            return {};
    }
    for (quint64 id : ids) {
        const DownloadRecord *record = receiver.find(id);
        // The file is read only for a finished download; a failed record's path is never opened.
        const bool ok = record->status == DownloadDone;
        out.append({ok, ok ? fileText(record->filePath) : QByteArray()});
    }
    return out;
}

// Two ways for an answer that never ends to be stopped: by the response size limit, or by the
// total-time limit. In each row the other limit is set out of reach.
void TestNetLimits::endlessAnswerEndsAndTheQueueMovesOn_data()
{
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("totalMs");
    QTest::addColumn<int>("chunk");

    // Fast enough to pass any size limit, never slow enough for the stall limit.
    QTest::newRow("over the size limit") << qint64(256 * 1024) << 600000 << 64 * 1024;
    // Here the size limit stays at its default and 16-byte chunks keep the answer small, so the
    // 500 ms total time is what must end it.
    QTest::newRow("over the time limit") << CHttpRequestThread::DefaultMaxResponseBytes << 500 << 16;
}

// Two requests are queued back to back. The first gets an answer that never ends; it must end as a
// failure with no text, and the second must still get its 200 answer. The catalogue count of 1
// shows the failed request is not sent again.
void TestNetLimits::endlessAnswerEndsAndTheQueueMovesOn()
{
    QFETCH(qint64, maxBytes);
    QFETCH(int, totalMs);
    QFETCH(int, chunk);

    ScriptedServer server;
    server.on("/catalogue", [chunk](QTcpSocket *s) { ScriptedServer::endless(s, chunk, 50); });
    server.on("/update.xml", [](QTcpSocket *s) { ScriptedServer::answer(s, "<update/>"); });
    HttpTimeouts timeouts;
    timeouts.totalMs = totalMs;
    CHttpRequestThread thread(timeouts);
    thread.SetMaxResponseBytes(maxBytes);
    Recorder recorder;
    const HttpRequestHandle endless =
        thread.QueueRequest(server.url(QStringLiteral("/catalogue")), &recorder);
    const HttpRequestHandle next = thread.QueueRequest(server.url(QStringLiteral("/update.xml")), &recorder);

    // Only the second request is waited for. The next check then requires that the endless one has
    // a result by that time as well.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(next), 20000);
    // A failure as every receiver knows it: no text.
    QVERIFY(recorder.has(endless));
    QVERIFY(!recorder.result(endless).text.has_value());
    QCOMPARE(recorder.result(next).status, 200);
    QCOMPARE(recorder.result(next).text, QStringLiteral("<update/>"));
    QCOMPARE(server.count("/catalogue"), 1);
}

void TestNetLimits::endlessDownloadFailsAtItsLimit()
{
    ScriptedServer server;
    server.on("/icon.png", [](QTcpSocket *s) { ScriptedServer::endless(s, 64 * 1024, 50); });
    server.on("/small.png", [](QTcpSocket *s) { ScriptedServer::answer(s, "png"); });
    CDownloadPool pool;
    DownloadReceiver receiver;
    // The fourth argument sets a 256 KiB limit for this download alone, well below what the
    // endless icon keeps sending. The small download queued behind it uses the default and must
    // still finish.
    const quint64 endless =
        pool.QueueDownload(server.url(QStringLiteral("/icon.png")), &receiver, nullptr, 256 * 1024);
    const quint64 next = pool.QueueDownload(server.url(QStringLiteral("/small.png")), &receiver, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.find(endless) && receiver.find(next), 20000);
    QCOMPARE(receiver.find(endless)->status, int(DownloadFailed));
    QVERIFY(receiver.find(endless)->filePath.isEmpty());
    QCOMPARE(receiver.find(next)->status, int(DownloadDone));
}

// Four scenarios, each run through both paths. Each counted entry reads "path=times" and gives how
// often the server saw that path; every count in the table is 1.
void TestNetLimits::eachRequestGoesOutOnce_data()
{
    QTest::addColumn<int>("via");
    QTest::addColumn<QStringList>("paths");     // fetched in this order
    QTest::addColumn<QList<bool>>("succeeded"); // per path
    QTest::addColumn<QStringList>("counted");   // "target=times" on the server

    for (const Via via : {RequestThread, DownloadPool}) {
        const char *name = via == RequestThread ? "request thread" : "download pool";
        QTest::addRow("%s: closed unanswered", name)
            << int(via) << QStringList{"/closes"} << QList<bool>{false} << QStringList{"/closes=1"};
        // The /target answer can leave the connection open for reuse, so /closes may go out on a
        // kept-alive connection. A close there must not lead to a resend.
        QTest::addRow("%s: closed unanswered on a kept-alive connection", name)
            << int(via) << QStringList{"/target", "/closes"} << QList<bool>{true, false}
            << QStringList{"/target=1", "/closes=1"};
        QTest::addRow("%s: redirect followed once", name)
            << int(via) << QStringList{"/moved"} << QList<bool>{true} << QStringList{"/moved=1", "/target=1"};
        // The redirect is followed to a path that closes without answering; each of the two paths
        // must still be requested only once.
        QTest::addRow("%s: redirect to a server that closes", name)
            << int(via) << QStringList{"/moved-to-closes"} << QList<bool>{false}
            << QStringList{"/moved-to-closes=1", "/closes=1"};
    }
}

void TestNetLimits::eachRequestGoesOutOnce()
{
    QFETCH(int, via);
    QFETCH(QStringList, paths);
    QFETCH(QList<bool>, succeeded);
    QFETCH(QStringList, counted);

    ScriptedServer server;
    server.on("/closes", [](QTcpSocket *s) { s->disconnectFromHost(); });
    server.on("/target", [](QTcpSocket *s) { ScriptedServer::answer(s, "<target/>"); });
    // The base is the server address with an empty path, so the Location headers are absolute, for
    // example base + "/target".
    const QByteArray base = server.url(QString()).toUtf8();
    server.on("/moved", [base](QTcpSocket *s) {
        ScriptedServer::answer(s, {}, "HTTP/1.1 302 Found\r\nLocation: " + base + "/target");
    });
    server.on("/moved-to-closes", [base](QTcpSocket *s) {
        ScriptedServer::answer(s, {}, "HTTP/1.1 302 Found\r\nLocation: " + base + "/closes");
    });

    QStringList addresses;
    for (const QString &path : std::as_const(paths))
        addresses.append(server.url(path));
    // fetch() returns an empty list on a timeout, so the size comparison is what catches a hang.
    const QList<Fetched> fetched = fetch(Via(via), addresses);
    QCOMPARE(fetched.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QCOMPARE(fetched[i].ok, succeeded[i]);
        if (succeeded[i])
            QCOMPARE(fetched[i].text, QByteArray("<target/>"));
    }
    // Late resends would arrive after the answer: give them the chance.
    QTest::qWait(300);
    // Each entry is split at '=': "/moved=1" gives path "/moved" and count 1. The final comparison
    // of all request lines against the number of entries holds only because every count is 1, so
    // any extra request line fails it.
    for (const QString &entry : std::as_const(counted)) {
        const QStringList parts = entry.split(u'=');
        QCOMPARE(server.count(parts[0].toUtf8()), parts[1].toInt());
    }
    QCOMPARE(server.requestLines().size(), counted.size());
}

void TestNetLimits::systemProxyForOtherHostsOnly_data()
{
    QTest::addColumn<int>("via");
    QTest::newRow("request thread") << int(RequestThread);
    QTest::newRow("download pool") << int(DownloadPool);
}

// The proxy variables are saved, cleared, set, and restored straight after fetch() and before any
// comparison. A failing QCOMPARE returns early, so putting the restore first keeps later tests
// from running with this proxy.
void TestNetLimits::systemProxyForOtherHostsOnly()
{
    QFETCH(int, via);

    ScriptedServer proxy;
    ScriptedServer direct;
    // A request sent through a proxy carries the absolute address in its request line, so the
    // proxy server's handler is keyed by the full address rather than by a path.
    const QByteArray remote = "http://portal.kelmo.invalid/static/update.xml";
    proxy.on(remote, [](QTcpSocket *s) { ScriptedServer::answer(s, "<via-proxy/>"); });
    direct.on("/target", [](QTcpSocket *s) { ScriptedServer::answer(s, "<direct/>"); });

    // The system proxy as a desktop session sets it, with no exceptions:
    // addresses on this machine must stay direct all the same.
    const QByteArray proxyAddress = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    // Both spellings of each variable are handled. The no_proxy pair is cleared and never set
    // again, so no exception list tells the code to skip the proxy for local addresses.
    const char *names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"};
    QHash<QByteArray, QByteArray> saved;
    for (const char *name : names) {
        if (qEnvironmentVariableIsSet(name))
            saved.insert(name, qgetenv(name));
        qunsetenv(name);
    }
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
        qputenv(name, proxyAddress);
    // Three addresses: a remote plain HTTP one expected through the proxy, the local direct server
    // expected without it, and a remote HTTPS one expected as a CONNECT that the proxy does not
    // answer.
    const QList<Fetched> fetched =
        fetch(Via(via), {QString::fromUtf8(remote), direct.url(QStringLiteral("/target")),
                         QStringLiteral("https://secure.kelmo.invalid/update.cab")});
    for (const char *name : names) {
        if (saved.contains(name))
            qputenv(name, saved.value(name));
        else
            qunsetenv(name);
    }

    // Restoring the environment first means these checks run against the saved state whatever they
    // find.
    QCOMPARE(fetched.size(), 3);
    // Plain HTTP as an absolute address; HTTPS tunnelled (this proxy refuses).
    QCOMPARE(proxy.requestLines(),
             (QList<QByteArray>{"GET " + remote + " HTTP/1.1", "CONNECT secure.kelmo.invalid:443 HTTP/1.1"}));
    QVERIFY(fetched[0].ok);
    QCOMPARE(fetched[0].text, QByteArray("<via-proxy/>"));
    QCOMPARE(direct.count("/target"), 1);
    QVERIFY(fetched[1].ok);
    QCOMPARE(fetched[1].text, QByteArray("<direct/>"));
    QVERIFY(!fetched[2].ok);
}

QTEST_GUILESS_MAIN(TestNetLimits)
#include "tst_netlimits.moc"
