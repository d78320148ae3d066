// CHttpRequestThread against the local portal: queue order, statuses and
// bodies, cancelling, stopping, time-outs, headers and the cookie intake.
#include "net/HttpRequestThread.h"

#include "net/HttpExchange.h"

#include "PortalFixture.h"
#include "ScriptedServer.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

namespace {

// Records every call the thread makes, in order, with what it was given.
class Recorder final : public IHttpRequestCallback
{
public:
    // One entry per completed handle, filled in Complete. The default status of -1 is what
    // result() returns for a handle that never completed.
    struct Result
    {
        int status = -1;
        // nullopt is kept apart from an empty string. The tests rely on this to tell "no text at
        // all" (no answer, time-out, too large) from an empty body.
        std::optional<QString> text;
        // A copy of the context's wanted headers as they stood when Complete ran, after the thread
        // has filled in the values it found.
        QHash<QString, QString> wanted;
    };

    // The fields set the next requests' method, body, wanted headers and Complete delay. The tests
    // assign them before queueing anything.
    int method = HttpRequestContext::Get;
    QString body;
    QStringList wantedHeaders;
    int completeDelayMs = 0;

    // Logs "P<handle>" before anything else, so the event list shows when the worker began a
    // request. Each wanted header is seeded with an empty value; a name the answer lacks keeps it.
    void Prepare(HttpRequestContext &context, HttpRequestHandle handle) override
    {
        log(QStringLiteral("P%1").arg(handle));
        context.method = method;
        for (const QString &name : std::as_const(wantedHeaders))
            context.wantedResponseHeaders.insert(name, QString());
        CHttpRequestThread::AddHeader(QStringLiteral("User-Agent"), context, QStringLiteral("KelmoTest/1.0"));
        if (method == HttpRequestContext::Post)
            CHttpRequestThread::AddHeader(QStringLiteral("Content-Type"), context,
                                          QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    }

    // "C" is logged on entry, the optional sleep follows, and "E" is logged only after the result
    // is stored. An "E" therefore marks the end of Complete, and a following "P" proves the next
    // request waited for it.
    void Complete(HttpRequestContext &context, HttpRequestHandle handle, int status,
                  const std::optional<QString> &text) override
    {
        log(QStringLiteral("C%1").arg(handle));
        if (completeDelayMs)
            QThread::msleep(completeDelayMs);
        QMutexLocker guard(&m_lock);
        m_results.insert(handle, {status, text, context.wantedResponseHeaders});
        m_events.append(QStringLiteral("E%1").arg(handle));
    }

    // The "B" entry shows when the thread asked for a request body. The intake test expects this
    // for POST only.
    QString GetBody(HttpRequestHandle handle) override
    {
        log(QStringLiteral("B%1").arg(handle));
        return body;
    }

    // Returns a copy taken under the lock, so the test can read it while the worker keeps
    // appending.
    QStringList events() const
    {
        QMutexLocker guard(&m_lock);
        return m_events;
    }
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
    void log(const QString &event)
    {
        QMutexLocker guard(&m_lock);
        m_events.append(event);
    }

    // The lock is mutable so the const accessors can lock it. Every access to the events and the
    // results goes through it, because the worker thread and the test thread both touch them.
    mutable QMutex m_lock;
    QStringList m_events;
    QHash<HttpRequestHandle, Result> m_results;
};

// Written by the cookie intake callback on the worker thread and read by the test, both under the
// lock.
struct Intake
{
    QMutex lock;
    int calls = 0;
    QString headers;
    QString address;
};

// Long enough that a hung request can only end by being cancelled.
constexpr HttpTimeouts kPatient{600000, 600000, 600000, 600000};

} // namespace

class TestHttpRequestThread : public QObject
{
    Q_OBJECT

private slots:
    void requestsRunOneAtATimeInQueueOrder();
    void statusAndBody_data();
    void statusAndBody();
    void noAnswerGives500WithoutText();
    void noEngineGivesStatusZero();
    void receiveTimeoutEndsHungRequest();
    void oversizedAnswerHasNoText();
    void cancelledRequestsNeverComplete();
    void stopCancelsHeadAndJoins();
    void addHeader_data();
    void addHeader();
    void cookieIntakeOnlyAfterSuccessfulPost_data();
    void cookieIntakeOnlyAfterSuccessfulPost();
    void postNeverFollowsARedirectAway_data();
    void postNeverFollowsARedirectAway();
    void cookiesFiledUnderTheAddressThatSetThem();
};

void TestHttpRequestThread::requestsRunOneAtATimeInQueueOrder()
{
    PortalFixture portal;
    // The portal's added latency makes each exchange slow enough that overlapping requests would
    // show in the event order.
    QVERIFY2(portal.start({QStringLiteral("--latency-ms"), QStringLiteral("50")}), qPrintable(portal.errorText()));
    CHttpRequestThread thread;
    Recorder recorder;
    recorder.completeDelayMs = 150; // the next request must wait for this
    const QString address = portal.url(QStringLiteral("/pay/?mod=apply&ctl=gamelist"));
    const HttpRequestHandle first = thread.QueueRequest(address, &recorder);
    const HttpRequestHandle second = thread.QueueRequest(address, &recorder);
    const HttpRequestHandle third = thread.QueueRequest(address, &recorder);
    // Handles are nonzero and distinct, so the tests can tell completions apart and treat zero as
    // no handle.
    QVERIFY(first && second && third && first != second && second != third);

    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(third), 20000);
    QStringList expected;
    // The expected list is P, C, E for each handle in turn. A request prepared before the previous
    // Complete returned would put its P ahead of an E and break the comparison.
    for (HttpRequestHandle h : {first, second, third})
        expected << QStringLiteral("P%1").arg(h) << QStringLiteral("C%1").arg(h) << QStringLiteral("E%1").arg(h);
    QCOMPARE(recorder.events(), expected);
    QCOMPARE(thread.PendingCount(), 0);
}

void TestHttpRequestThread::statusAndBody_data()
{
    QTest::addColumn<QStringList>("portalArgs");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("bodyPart"); // empty: the body must be empty
    QTest::addColumn<QString>("contentType");

    // The rows expect the thread to decode the UTF-8 body into text, so Chinese characters in the
    // catalogue and the 404 page can be searched as QString.
    QTest::newRow("catalogue") << QStringList() << "/pay/?mod=apply&ctl=gamelist" << 200 << "<gamelist>"
                               << "text/xml; charset=utf-8";
    QTest::newRow("chinese text decoded") << QStringList() << "/pay/?mod=apply&ctl=gamelist" << 200
                                          << QString::fromUtf8("贪吃蛇 电信一区") << "text/xml; charset=utf-8";
    QTest::newRow("missing page") << QStringList() << "/no/such/page" << 404 << "页面不存在"
                                  << "text/html; charset=utf-8";
    // For the 500 row, bodyPart is empty, so contains("") only confirms that text is present at
    // all. Only the 200 row with an empty bodyPart demands an empty body.
    QTest::newRow("server error") << QStringList{"--fault", "/pay/=500"} << "/pay/?mod=apply&ctl=gamelist" << 500
                                  << "" << "";
    QTest::newRow("empty body") << QStringList{"--fault", "/pay/=empty"} << "/pay/?mod=apply&ctl=gamelist" << 200
                                << "" << "";
}

void TestHttpRequestThread::statusAndBody()
{
    QFETCH(QStringList, portalArgs);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, bodyPart);
    QFETCH(QString, contentType);

    PortalFixture portal;
    QVERIFY2(portal.start(portalArgs), qPrintable(portal.errorText()));
    CHttpRequestThread thread;
    Recorder recorder;
    // X-Not-Sent is a name the portal's answers are not expected to carry; it checks that missing
    // headers stay in the map with an empty value.
    recorder.wantedHeaders = {QStringLiteral("Content-Type"), QStringLiteral("X-Not-Sent")};
    const HttpRequestHandle handle = thread.QueueRequest(portal.url(path), &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(handle), 20000);

    const Recorder::Result result = recorder.result(handle);
    QCOMPARE(result.status, status);
    // Every row has text, the 404 and 500 included: an error status with a body still delivers
    // text.
    QVERIFY(result.text.has_value());
    if (bodyPart.isEmpty() && status == 200)
        QVERIFY(result.text->isEmpty());
    else
        QVERIFY2(result.text->contains(bodyPart), qPrintable(result.text->left(200)));
    if (!contentType.isEmpty())
        QCOMPARE(result.wanted.value(QStringLiteral("Content-Type")), contentType);
    // A header the answer lacks keeps the receiver's empty value.
    QVERIFY(result.wanted.contains(QStringLiteral("X-Not-Sent")));
    QVERIFY(result.wanted.value(QStringLiteral("X-Not-Sent")).isEmpty());
}

void TestHttpRequestThread::noAnswerGives500WithoutText()
{
    PortalFixture portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorText()));
    const QString address = portal.url(QStringLiteral("/pay/?mod=apply&ctl=gamelist"));
    // Stopping the portal after taking its address leaves a refused connection, which the thread
    // reports as status 500 with no text.
    portal.stop(); // nothing listens there any more

    CHttpRequestThread thread;
    Recorder recorder;
    const HttpRequestHandle handle = thread.QueueRequest(address, &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(handle), 20000);
    QCOMPARE(recorder.result(handle).status, 500);
    QVERIFY(!recorder.result(handle).text.has_value());
}

void TestHttpRequestThread::noEngineGivesStatusZero()
{
    PortalFixture portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorText()));
    CHttpRequestThread thread;
    // The factory hands back no engine, so each request completes with status 0 and no text. The
    // queue still moves on, which is why the second request completes too.
    thread.SetEngineFactory([] { return std::unique_ptr<CHttpEngine>(); });
    Recorder recorder;
    const HttpRequestHandle first = thread.QueueRequest(portal.url(QStringLiteral("/")), &recorder);
    const HttpRequestHandle second = thread.QueueRequest(portal.url(QStringLiteral("/")), &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(second), 20000);
    for (HttpRequestHandle h : {first, second}) {
        QCOMPARE(recorder.result(h).status, 0);
        QVERIFY(!recorder.result(h).text.has_value());
    }
}

void TestHttpRequestThread::receiveTimeoutEndsHungRequest()
{
    PortalFixture portal;
    QVERIFY2(portal.start({QStringLiteral("--fault"), QStringLiteral("/hang=hang")}), qPrintable(portal.errorText()));
    HttpTimeouts timeouts;
    timeouts.receiveMs = 300;
    // Only the receive time-out is shortened. The hung request ends as 500 with no text, and the
    // request behind it then gets its 200.
    CHttpRequestThread thread(timeouts);
    Recorder recorder;
    const HttpRequestHandle hung = thread.QueueRequest(portal.url(QStringLiteral("/hang")), &recorder);
    const HttpRequestHandle next = thread.QueueRequest(portal.url(QStringLiteral("/")), &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(next), 20000);
    QCOMPARE(recorder.result(hung).status, 500);
    QVERIFY(!recorder.result(hung).text.has_value());
    QCOMPARE(recorder.result(next).status, 200);
}

void TestHttpRequestThread::oversizedAnswerHasNoText()
{
    PortalFixture portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorText()));
    CHttpRequestThread thread;
    // The size cap withholds the text but keeps the status. The small request behind it still gets
    // text, which shows the cap is checked per answer.
    thread.SetMaxResponseBytes(1000); // the catalogue is several kilobytes
    Recorder recorder;
    const HttpRequestHandle big = thread.QueueRequest(portal.url(QStringLiteral("/pay/?mod=apply&ctl=gamelist")), &recorder);
    const HttpRequestHandle small = thread.QueueRequest(portal.url(QStringLiteral("/icons/8x8/snake.png")), &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(small), 20000);
    QCOMPARE(recorder.result(big).status, 200);
    QVERIFY(!recorder.result(big).text.has_value());
    QVERIFY(recorder.result(small).text.has_value());
}

void TestHttpRequestThread::cancelledRequestsNeverComplete()
{
    PortalFixture portal;
    QVERIFY2(portal.start({QStringLiteral("--fault"), QStringLiteral("/hang=hang")}), qPrintable(portal.errorText()));
    CHttpRequestThread thread(kPatient);
    Recorder recorder;
    const HttpRequestHandle running = thread.QueueRequest(portal.url(QStringLiteral("/hang")), &recorder);
    const HttpRequestHandle queued = thread.QueueRequest(portal.url(QStringLiteral("/")), &recorder);
    const HttpRequestHandle last = thread.QueueRequest(portal.url(QStringLiteral("/")), &recorder);
    // Waiting for the running request's "P" makes sure it is in flight, and not merely queued,
    // when it is cancelled.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.events().contains(QStringLiteral("P%1").arg(running)), 20000);

    thread.CancelRequest(queued);
    thread.CancelRequest(running); // aborts the exchange: the hang cannot hold the queue
    thread.CancelRequest(9999);    // unknown: ignored
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(last), 20000);
    QCOMPARE(recorder.result(last).status, 200);
    const QStringList events = recorder.events();
    // None of the three cancelled handles may reach Complete: the queued one is never even
    // prepared, and the aborted one is never reported.
    QVERIFY(!events.contains(QStringLiteral("C%1").arg(running)));
    QVERIFY(!events.contains(QStringLiteral("P%1").arg(queued)));
    QVERIFY(!events.contains(QStringLiteral("C%1").arg(queued)));
    QCOMPARE(thread.PendingCount(), 0);
}

void TestHttpRequestThread::stopCancelsHeadAndJoins()
{
    PortalFixture portal;
    QVERIFY2(portal.start({QStringLiteral("--fault"), QStringLiteral("/hang=hang")}), qPrintable(portal.errorText()));
    // Held in a unique_ptr so the destructor runs at a chosen point, after the second Stop, and
    // its effect on the events can be checked.
    auto thread = std::make_unique<CHttpRequestThread>(kPatient);
    Recorder recorder;
    const HttpRequestHandle running = thread->QueueRequest(portal.url(QStringLiteral("/hang")), &recorder);
    thread->QueueRequest(portal.url(QStringLiteral("/")), &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.events().contains(QStringLiteral("P%1").arg(running)), 20000);

    thread->Stop(); // returns only once the worker has ended
    const QStringList afterStop = recorder.events();
    // Stop ended the worker with only the running request prepared. The queued request behind it
    // was dropped, not started.
    QCOMPARE(afterStop, QStringList{QStringLiteral("P%1").arg(running)});
    // A request queued after Stop never runs. A second Stop and the destructor must both return
    // without adding events.
    thread->QueueRequest(portal.url(QStringLiteral("/")), &recorder);
    thread->Stop();
    thread.reset();
    QCOMPARE(recorder.events(), afterStop);

    // Stop must also return for a thread that never had work.
    CHttpRequestThread neverStarted;
    neverStarted.Stop();
}

void TestHttpRequestThread::addHeader_data()
{
    using Headers = QList<QPair<QString, QString>>;
    QTest::addColumn<Headers>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("append");
    QTest::addColumn<Headers>("after");

    // The rows spell out AddHeader's rules: a new name goes to the end, an existing name has its
    // value replaced in place, and append joins values with "; ". Names are compared
    // case-sensitively, and among duplicates only the last one changes.
    QTest::newRow("new name appended") << Headers{{"A", "1"}} << "B" << "2" << false << Headers{{"A", "1"}, {"B", "2"}};
    QTest::newRow("same name replaced") << Headers{{"A", "1"}, {"B", "2"}} << "A" << "3" << false
                                        << Headers{{"A", "3"}, {"B", "2"}};
    QTest::newRow("append joins with semicolon") << Headers{{"Cookie", "a=1"}} << "Cookie" << "b=2" << true
                                                 << Headers{{"Cookie", "a=1; b=2"}};
    QTest::newRow("names are case-sensitive") << Headers{{"accept", "x"}} << "Accept" << "y" << false
                                              << Headers{{"accept", "x"}, {"Accept", "y"}};
    QTest::newRow("the last of duplicates changes") << Headers{{"A", "1"}, {"A", "2"}} << "A" << "3" << false
                                                    << Headers{{"A", "1"}, {"A", "3"}};
}

void TestHttpRequestThread::addHeader()
{
    using Headers = QList<QPair<QString, QString>>;
    QFETCH(Headers, before);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, append);
    HttpRequestContext context;
    context.headers = before;
    // AddHeader is static and works on a bare context, so no thread or server is needed.
    CHttpRequestThread::AddHeader(name, context, value, append);
    QTEST(context.headers, "after");
}

void TestHttpRequestThread::cookieIntakeOnlyAfterSuccessfulPost_data()
{
    QTest::addColumn<QStringList>("portalArgs");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("intake");

    const QString good = QStringLiteral("username=player1&password=secret1");
    QTest::newRow("signed in") << QStringList() << int(HttpRequestContext::Post) << good << 200 << true;
    // A refused password still has the intake called once, because the answer is a 200 to a POST;
    // intake looks at the method and status, not at the content.
    QTest::newRow("refused sign-in still stores") << QStringList() << int(HttpRequestContext::Post)
                                                  << QStringLiteral("username=player1&password=nope") << 200 << true;
    QTest::newRow("status 500") << QStringList{"--fault", "/login=500"} << int(HttpRequestContext::Post) << good << 500
                                << false;
    // A GET to the sign-in address is expected to get 404 here, and it never reaches the intake
    // whatever its status.
    QTest::newRow("get never") << QStringList() << int(HttpRequestContext::Get) << QString() << 404 << false;
}

void TestHttpRequestThread::cookieIntakeOnlyAfterSuccessfulPost()
{
    QFETCH(QStringList, portalArgs);
    QFETCH(int, method);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(bool, intake);

    PortalFixture portal;
    QVERIFY2(portal.start(portalArgs), qPrintable(portal.errorText()));
    CHttpRequestThread thread;
    Intake seen;
    // The callback runs on the worker thread, so it counts and copies under the Intake lock that
    // the test takes below.
    thread.SetCookieIntake([&seen](const QString &headers, const QString &address) {
        QMutexLocker guard(&seen.lock);
        ++seen.calls;
        seen.headers = headers;
        seen.address = address;
    });
    Recorder recorder;
    recorder.method = method;
    recorder.body = body;
    const QString address = portal.url(QStringLiteral("/login?type=api"));
    const HttpRequestHandle handle = thread.QueueRequest(address, &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(handle), 20000);
    QCOMPARE(recorder.result(handle).status, status);
    // The body is asked for exactly when the method is POST.
    QCOMPARE(recorder.events().contains(QStringLiteral("B%1").arg(handle)), method == HttpRequestContext::Post);

    QMutexLocker guard(&seen.lock);
    QCOMPARE(seen.calls, intake ? 1 : 0);
    if (!intake)
        return;
    QCOMPARE(seen.address, address);
    // One "Name: value" line per header, CR LF between them.
    const QStringList lines = seen.headers.split(QStringLiteral("\r\n"));
    // At least two lines are required, so a single header, or headers joined by some other
    // separator, fails here.
    QVERIFY(lines.size() >= 2);
    for (const QString &line : lines)
        QVERIFY2(line.indexOf(QStringLiteral(": ")) > 0, qPrintable(line));
    // Only the matching password gets the passportSession cookie and a success marker in the text.
    // The refused row still passes headers, but not that cookie.
    const bool signedIn = body.endsWith(QStringLiteral("secret1"));
    QCOMPARE(seen.headers.contains(QStringLiteral("Set-Cookie: passportSession=")), signedIn);
    if (signedIn)
        QVERIFY(recorder.result(handle).text->contains(QStringLiteral("<succeed>1</succeed>")));
}

// A sign-in's form, password included, goes only to the origin it was
// addressed to: a redirect elsewhere ends the request as an answer that
// never came, whatever the status says about repeating or dropping the body.
void TestHttpRequestThread::postNeverFollowsARedirectAway_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("where"); // "port": another server; "host": this one by another name

    QTest::newRow("307 to another port") << QByteArray("307 Temporary Redirect") << QStringLiteral("port");
    QTest::newRow("308 to another host name") << QByteArray("308 Permanent Redirect") << QStringLiteral("host");
    QTest::newRow("303 to another port") << QByteArray("303 See Other") << QStringLiteral("port");
    QTest::newRow("302 to another host name") << QByteArray("302 Found") << QStringLiteral("host");
}

void TestHttpRequestThread::postNeverFollowsARedirectAway()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, where);
    ScriptedServer portal;
    ScriptedServer elsewhere;
    // "host" reaches the same server through the name localhost instead of the numeric address in
    // portal.url. The origin therefore differs by host name alone, while "port" uses a second
    // server.
    const QByteArray away = where == u"port"
                                ? elsewhere.url(QStringLiteral("/steal")).toUtf8()
                                : "http://localhost:" + QByteArray::number(portal.port()) + "/steal";
    // The handler captures status and away by reference, which is sound because both locals
    // outlive the wait below.
    portal.on("/login", [&](QTcpSocket *socket) {
        ScriptedServer::answer(socket, "moved", "HTTP/1.1 " + status + "\r\nLocation: " + away);
    });
    for (ScriptedServer *server : {&portal, &elsewhere})
        server->on("/steal", [](QTcpSocket *socket) { ScriptedServer::answer(socket, "<succeed>1</succeed>"); });

    CHttpRequestThread thread;
    Recorder recorder;
    recorder.method = HttpRequestContext::Post;
    recorder.body = QStringLiteral("username=player1&password=secret1");
    const HttpRequestHandle handle = thread.QueueRequest(portal.url(QStringLiteral("/login")), &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(handle), 20000);
    // The sign-in reached the portal once and no /steal request reached either server. Whatever
    // the redirect status, the form went nowhere else.
    QCOMPARE(portal.count("/login"), 1);
    QCOMPARE(portal.count("/steal") + elsewhere.count("/steal"), 0);
    // The request ends as a failure, with no text or empty text, so the caller cannot mistake the
    // /steal success marker for a sign-in.
    QVERIFY(recorder.result(handle).status != 200);
    QVERIFY(!recorder.result(handle).text || recorder.result(handle).text->isEmpty());
}

// A cookie set on the way (by a redirect) is kept too, under the address
// that set it, not under the first address.
void TestHttpRequestThread::cookiesFiledUnderTheAddressThatSetThem()
{
    ScriptedServer portal;
    portal.on("/login", [](QTcpSocket *socket) {
        // The cookie rides on the redirect itself, and the relative Location keeps the follow-up
        // on the same server.
        ScriptedServer::answer(socket, "moved", "HTTP/1.1 302 Found\r\nSet-Cookie: first=1\r\nLocation: /welcome/");
    });
    portal.on("/welcome/", [](QTcpSocket *socket) {
        ScriptedServer::answer(socket, "<succeed>1</succeed>", "HTTP/1.1 200 OK\r\nSet-Cookie: second=2");
    });
    CHttpRequestThread thread;
    QMutex lock;
    QList<QPair<QString, QString>> filed; // address, headers
    thread.SetCookieIntake([&](const QString &headers, const QString &address) {
        QMutexLocker guard(&lock);
        filed.append({address, headers});
    });
    Recorder recorder;
    recorder.method = HttpRequestContext::Post;
    recorder.body = QStringLiteral("username=player1&password=secret1");
    const HttpRequestHandle handle = thread.QueueRequest(portal.url(QStringLiteral("/login")), &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(handle), 20000);
    QCOMPARE(recorder.result(handle).status, 200);
    QMutexLocker guard(&lock);
    // Each answer along the chain that set a cookie gives one intake call, in the order the
    // answers came, with its own address.
    QCOMPARE(filed.size(), 2);
    QCOMPARE(filed[0].first, portal.url(QStringLiteral("/login")));
    QVERIFY(filed[0].second.contains(QStringLiteral("Set-Cookie: first=1")));
    QCOMPARE(filed[1].first, portal.url(QStringLiteral("/welcome/")));
    QVERIFY(filed[1].second.contains(QStringLiteral("Set-Cookie: second=2")));
    // The second call carries only the headers of the answer that set it, not the cookies seen
    // earlier in the chain.
    QVERIFY(!filed[1].second.contains(QStringLiteral("first=1")));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHttpRequestThread)
#include "tst_httprequestthread.moc"
