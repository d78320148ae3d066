// CHttpExchange against a scripted server on real sockets: how answers are
// framed (lengths, chunks, the end of the connection, interim answers, cut
// short, not HTTP at all), written in one piece or dribbled, how redirects
// are followed, and HTTPS only to servers the system trusts.
#include "net/HttpExchange.h"

#include "ScriptedServer.h"

#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Outcome
{
    bool finished = false;
    bool succeeded = false;
    int status = -1;
    QByteArray body;
};

Outcome run(const QString &address, const QByteArray &verb = "GET", const QByteArray &body = {},
            const HttpHeaderList &headers = {})
{
    CHttpExchange exchange(QUrl(address), verb, headers, body);
    Outcome outcome;
    QObject::connect(&exchange, &CHttpExchange::ReadyRead, [&] { outcome.body += exchange.ReadAll(); });
    exchange.Start();
    // QTest::qWaitFor keeps the event loop turning while it polls, and that is what delivers the
    // socket signals. So finished is false only when 20000 ms pass first, and every test checks it
    // before trusting the other fields.
    outcome.finished = QTest::qWaitFor([&] { return exchange.IsFinished(); }, 20000);
    outcome.succeeded = exchange.Succeeded();
    outcome.status = exchange.Status();
    // A final ReadAll picks up bytes still buffered when the exchange finished without a ReadyRead
    // that drained them. The body therefore holds everything the exchange delivered, however the
    // pieces arrived.
    outcome.body += exchange.ReadAll();
    return outcome;
}

// Writes the answer at once, or three bytes every few milliseconds so that
// every line and chunk boundary falls between two reads somewhere; closes
// the connection after it when asked.
void writeAnswer(QTcpSocket *socket, const QByteArray &answer, bool dribble, bool close)
{
    if (!dribble) {
        socket->write(answer);
        if (close)
            socket->disconnectFromHost();
        return;
    }
    // The timer is parented to the socket, so it is destroyed with the socket and cannot keep
    // writing to a socket that is gone.
    auto *timer = new QTimer(socket);
    // The lambda captures by value and is not mutable, so the running position lives behind a
    // shared pointer that every timeout call advances.
    auto offset = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [=] {
        // mid returns a shorter slice at the end. A 5-byte answer goes out as bytes 0–2, then 3–4;
        // offset reaches 6, which is at least 5, so the timer stops and the optional close
        // follows.
        socket->write(answer.mid(*offset, 3));
        *offset += 3;
        if (*offset >= answer.size()) {
            timer->stop();
            if (close)
                socket->disconnectFromHost();
        }
    });
    // With a 2 ms interval, an answer of n bytes takes about 2 * ceil(n / 3) ms to trickle out.
    timer->start(2);
}

} // namespace

class TestHttpExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answerFraming_data();
    void answerFraming();
    void redirects_data();
    void redirects();
    void httpsOnlyToTrustedServers_data();
    void httpsOnlyToTrustedServers();

private:
    // The certificate and key are made once in initTestCase and shared by every HTTPS row: the
    // secure server presents them, and trusted rows also install the certificate as a CA.
    QSslCertificate m_certificate;
    QSslKey m_key;
};

void TestHttpExchange::initTestCase()
{
    // A certificate for localhost that nothing trusts until a test says so.
    QTemporaryDir dir;
    QProcess openssl;
    // The subject and the subjectAltName both name localhost. -nodes writes the key unencrypted,
    // so QSslKey can read it below without a passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                   "-addext", "subjectAltName=DNS:localhost", "-keyout", dir.filePath("key.pem"), "-out",
                   dir.filePath("cert.pem")});
    // waitForFinished also returns false when openssl cannot be started at all, so a missing tool
    // fails the suite here rather than in each HTTPS row.
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile cert(dir.filePath("cert.pem"));
    QFile key(dir.filePath("key.pem"));
    QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    m_certificate = QSslCertificate(cert.readAll());
    // The key type is given as RSA to match the rsa:2048 key requested above. The QFile objects
    // are destroyed before dir removes the files.
    m_key = QSslKey(key.readAll(), QSsl::Rsa);
    QVERIFY(!m_certificate.isNull() && !m_key.isNull());
}

void TestHttpExchange::answerFraming_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("close"); // the server closes after the answer
    QTest::addColumn<bool>("dribble");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // A row has no dribble field; the loop below adds each row twice, once written whole and once
    // dribbled.
    struct Row
    {
        const char *name;
        QByteArray answer;
        bool close;
        bool succeeded;
        int status;
        QByteArray body;
    };
    // For the chunked row, "3;x=1" is a size of 3 with an extension to skip, giving "hel". Hex A
    // is 10, giving "lo, world!". "0" ends the chunks, and the X-Sum trailer ends at the blank
    // line, so the body is 13 bytes. The rows expect that a close before the promised length fails
    // the exchange but still hands over the bytes that came. A status line already read stays the
    // Status even when the headers break off. A garbled chunk size fails without the server
    // closing.
    const Row rows[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true, 200, "hello"},
        {"chunked, extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\nA\r\nlo, "
         "world!\r\n0\r\nX-Sum: 1\r\n\r\n",
         false, true, 200, "hello, world!"},
        {"until the connection ends", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<a/>", true, true,
         200, "<a/>"},
        {"interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, true, 200,
         "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, true, 204, ""},
        {"error status is an answer", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", false, true,
         404, "gone"},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", true, false, 200, "hello"},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", true,
         false, 200, "hello"},
        {"headers cut short", "HTTP/1.1 200 OK\r\nContent-Len", true, false, 200, ""},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", true, false, -1, ""},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false, 200,
         ""},
    };
    for (const Row &row : rows) {
        for (const bool dribble : {false, true}) {
            // Row names come out as, for example, "length" and "length, dribbled".
            QTest::addRow("%s%s", row.name, dribble ? ", dribbled" : "")
                << row.answer << row.close << dribble << row.succeeded << row.status << row.body;
        }
    }
}

void TestHttpExchange::answerFraming()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, close);
    QFETCH(bool, dribble);

    ScriptedServer server;
    // The handler runs later, when the request arrives, so it copies the fetched values instead of
    // referring to the locals.
    server.on("/x", [=](QTcpSocket *s) { writeAnswer(s, answer, dribble, close); });
    const Outcome outcome = run(server.url(QStringLiteral("/x")));
    QVERIFY(outcome.finished);
    QTEST(outcome.succeeded, "succeeded");
    QTEST(outcome.status, "status");
    QTEST(outcome.body, "body");
    // Exactly one request reaches the server, failed rows included, so the exchange never retries
    // on its own.
    QCOMPARE(server.count("/x"), 1);
}

void TestHttpExchange::redirects_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("path");
    // Each entry is a request line the server received, and bodies holds the body that request
    // carried, position by position.
    QTest::addColumn<QList<QByteArray>>("lines"); // what the server saw, in order
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<int>("status");

    using Lines = QList<QByteArray>;
    // After a 302 to an absolute address on the same server, the second request is a fresh GET
    // with no body.
    QTest::newRow("302 after GET") << QByteArray("GET") << QByteArray("/302")
                                   << Lines{"GET /302 HTTP/1.1", "GET /done HTTP/1.1"} << Lines{"", ""}
                                   << 200;
    QTest::newRow("303 after POST fetches with GET")
        << QByteArray("POST") << QByteArray("/303") << Lines{"POST /303 HTTP/1.1", "GET /done HTTP/1.1"}
        << Lines{"a=1", ""} << 200;
    QTest::newRow("302 after POST fetches with GET")
        << QByteArray("POST") << QByteArray("/302") << Lines{"POST /302 HTTP/1.1", "GET /done HTTP/1.1"}
        << Lines{"a=1", ""} << 200;
    QTest::newRow("307 repeats the POST")
        << QByteArray("POST") << QByteArray("/307") << Lines{"POST /307 HTTP/1.1", "POST /done HTTP/1.1"}
        << Lines{"a=1", "a=1"} << 200;
    // The server closes right after the redirect, so the follow-up has to travel on a new
    // connection.
    QTest::newRow("302 and the connection closed")
        << QByteArray("GET") << QByteArray("/302-close") << Lines{"GET /302-close HTTP/1.1", "GET /done HTTP/1.1"}
        << Lines{"", ""} << 200;
    // Location "done" is resolved against /dir/relative, which replaces the last segment and gives
    // /dir/done.
    QTest::newRow("relative location")
        << QByteArray("GET") << QByteArray("/dir/relative")
        << Lines{"GET /dir/relative HTTP/1.1", "GET /dir/done HTTP/1.1"} << Lines{"", ""} << 200;
    // A loop ends after the last allowed hop with the redirect as the answer.
    Lines loop(CHttpExchange::MaxRedirects + 1, "GET /loop HTTP/1.1");
    // The server sees the first request plus one per allowed hop, MaxRedirects + 1 lines, all for
    // /loop. The 302 that would exceed the limit becomes the outcome, with body "moved".
    QTest::newRow("loop") << QByteArray("GET") << QByteArray("/loop") << loop << Lines(loop.size(), "")
                          << 302;
}

void TestHttpExchange::redirects()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, path);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, bodies);

    ScriptedServer server;
    // Builds a handler that answers with body "moved" and the given status line and Location. The
    // loop row expects to read that body back as the final answer.
    auto moved = [](const QByteArray &status, const QByteArray &location) {
        return [=](QTcpSocket *s) {
            ScriptedServer::answer(s, "moved", "HTTP/1.1 " + status + "\r\nLocation: " + location);
        };
    };
    // The Location is absolute, so following it does not depend on resolving a relative reference.
    const QByteArray done = server.url(QStringLiteral("/done")).toUtf8();
    server.on("/302", moved("302 Found", done));
    server.on("/303", moved("303 See Other", done));
    server.on("/307", moved("307 Temporary Redirect", done));
    server.on("/302-close", [done](QTcpSocket *s) {
        s->write("HTTP/1.1 302 Found\r\nLocation: " + done + "\r\nContent-Length: 0\r\n\r\n");
        s->disconnectFromHost();
    });
    server.on("/dir/relative", moved("302 Found", "done"));
    // "/loop" points back at itself, so the chain only ends at the redirect limit.
    server.on("/loop", moved("302 Found", "/loop"));
    for (const QByteArray &target : {QByteArray("/done"), QByteArray("/dir/done")})
        server.on(target, [](QTcpSocket *s) { ScriptedServer::answer(s, "<done/>"); });

    // Only POST rows send the form and its Content-Type. The header checks below use this to spot
    // a POST that was turned into a GET but kept its form header.
    const bool post = verb == "POST";
    const HttpHeaderList form{{"Content-Type", "application/x-www-form-urlencoded"}};
    const Outcome outcome =
        run(server.url(QString::fromUtf8(path)), verb, post ? "a=1" : "", post ? form : HttpHeaderList{});
    QVERIFY(outcome.finished);
    QVERIFY(outcome.succeeded);
    QTEST(outcome.status, "status");
    QCOMPARE(outcome.body, outcome.status == 200 ? QByteArray("<done/>") : QByteArray("moved"));
    QCOMPARE(server.requestLines(), lines);
    QCOMPARE(server.requestBodies(), bodies);
    // Each request, follow-ups included, must carry a Host with the numeric address and port, and
    // must ask for the connection to close.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n";
    for (const QByteArray &head : server.requestHeads()) {
        QVERIFY2(head.contains(host), head.constData());
        QVERIFY2(head.contains("Connection: close\r\n"), head.constData());
        // A request turned into a GET carries no form.
        QCOMPARE(head.contains("Content-Type"), head.startsWith("POST"));
    }
}

void TestHttpExchange::httpsOnlyToTrustedServers_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("trusted") << true << QByteArray("/x") << true;
    QTest::newRow("untrusted certificate") << false << QByteArray("/x") << false;
    // The secure server redirects to the plain server's absolute http address. The row expects
    // failure, and the check at the end expects the plain server never to hear the request.
    QTest::newRow("redirect to http refused") << true << QByteArray("/down") << false;
    // The relative "/x" resolves on the secure server itself, so the follow-up stays on HTTPS and
    // ends with <secure/>.
    QTest::newRow("redirect within https") << true << QByteArray("/up") << true;
}

void TestHttpExchange::httpsOnlyToTrustedServers()
{
    QFETCH(bool, trusted);
    QFETCH(QByteArray, path);

    // Both servers are built for every row, so the closing check on plain applies to all four
    // cases.
    ScriptedServer secure(m_certificate, m_key);
    ScriptedServer plain;
    secure.on("/x", [](QTcpSocket *s) { ScriptedServer::answer(s, "<secure/>"); });
    const QByteArray down = plain.url(QStringLiteral("/x")).toUtf8();
    secure.on("/down", [down](QTcpSocket *s) {
        ScriptedServer::answer(s, {}, "HTTP/1.1 302 Found\r\nLocation: " + down);
    });
    secure.on("/up",
              [](QTcpSocket *s) { ScriptedServer::answer(s, {}, "HTTP/1.1 302 Found\r\nLocation: /x"); });
    plain.on("/x", [](QTcpSocket *s) { ScriptedServer::answer(s, "<plain/>"); });

    // The default configuration is process-wide. Restoring it right after run keeps the untrusted
    // row, and later test cases, from inheriting the test CA.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration withTestCa = before;
        // The certificate is self-signed, so adding it as a CA certificate is enough for the
        // handshake to accept it.
        withTestCa.addCaCertificate(m_certificate);
        QSslConfiguration::setDefaultConfiguration(withTestCa);
    }
    const Outcome outcome = run(secure.url(QString::fromUtf8(path)));
    QSslConfiguration::setDefaultConfiguration(before);

    QVERIFY(outcome.finished);
    QTEST(outcome.succeeded, "succeeded");
    // On success the body comes from the secure /x: directly in the trusted row, or via the
    // relative redirect in the /up row.
    QCOMPARE(outcome.body, outcome.succeeded ? QByteArray("<secure/>") : QByteArray());
    // Nothing reaches a server that is not trusted, or an insecure one.
    if (!trusted)
        QVERIFY(secure.requestLines().isEmpty());
    QVERIFY(plain.requestLines().isEmpty());
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_httpexchange.moc"
