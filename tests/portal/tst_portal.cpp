// The local portal over real HTTP: the passport protocol, the catalogue and
// its icons, the pages, the update description and the fault flags, for one
// path and for every path.
#include "PortalFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QHostAddress>
#include <QTest>
#include <QUrl>

#include <memory>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What one reply gave. status stays 0 when no HTTP status line arrived, because an absent status
// attribute converts to 0. Headers are kept raw, and cookies are parsed from Set-Cookie.
struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QList<QNetworkCookie> cookies;
    QByteArray location;

    QString text() const { return QString::fromUtf8(body); }
    // Returns the first cookie with that name, or nullopt when the reply set none.
    std::optional<QNetworkCookie> cookie(const QByteArray &name) const
    {
        for (const QNetworkCookie &c : cookies) {
            if (c.name() == name)
                return c;
        }
        return std::nullopt;
    }
};

// One request, waited for; redirects are reported, not followed, and no
// cookie is kept between requests.
Answer fetch(const QString &url, const QByteArray &postBody = {}, bool post = false, const QByteArray &cookie = {},
             int timeoutMs = 15000)
{
    // A new manager for each call, so no cookie jar and no connection is shared between two
    // fetches.
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url)};
    // Manual redirects leave a 3xx answer as it is, so tests can read its status and Location
    // header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The transfer timeout aborts the reply once no data has moved for timeoutMs. The hang test
    // passes 800 so that its fetch gives up quickly.
    request.setTransferTimeout(timeoutMs);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply *reply = nullptr;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded; charset=utf-8");
        reply = net.post(request, postBody);
    } else {
        reply = net.get(request);
    }
    // finished is emitted on errors and timeouts as well, so this local loop ends even when no
    // answer comes.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.error = reply->error();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.body = reply->readAll();
    answer.cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    answer.location = reply->rawHeader("Location");
    reply->deleteLater();
    return answer;
}

Answer postForm(const QString &url, const QByteArray &body, const QByteArray &cookie = {})
{
    return fetch(url, body, true, cookie);
}

// Reads the text of a named child of the root element. A missing child or an unparsed document
// gives an empty string.
QString field(const pugi::xml_document &doc, const char *name)
{
    return QString::fromUtf8(doc.document_element().child(name).text().get());
}

// True as soon as any UTF-16 unit is above 0x7F. Used to check that catalogue names are not plain
// ASCII.
bool hasNonAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return true;
    }
    return false;
}

// Percent-encodes everything except unreserved characters and those in keep. enc("a&b=c%d+e")
// gives "a%26b%3Dc%25d%2Be", while keep "+" leaves the plus as it is.
QByteArray enc(const QString &text, const QByteArray &keep = {})
{
    return QUrl::toPercentEncoding(text, keep);
}

// A connection of its own to the portal with one request written on it and
// a 10 s receive limit: what the faults that break connections are seen
// through. -1 when the request could not be sent.
int sendRawRequest(int port, const QByteArray &request)
{
    // Returns an open descriptor, which the caller must close, or -1 after closing it itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With SO_RCVTIMEO set, recv fails after 10 s instead of blocking forever, so tests can tell a
    // timeout from a close or a reset.
    const timeval wait{10, 0};
    // MSG_NOSIGNAL turns a write to a closed peer into an error rather than SIGPIPE. A short send
    // also counts as failure.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0
        || ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// One portal is shared by the tests that need no flags and is started once in initTestCase. Tests
// that need fault or latency flags start their own PortalFixture.
class TestPortal : public QObject
{
    Q_OBJECT

    PortalFixture m_portal;

    // Uses the localhost host name rather than the fixture's base URL.
    // shippedCatalogueMatchesThePortal rewrites the shipped addresses to it.
    QString gameBase() const { return QStringLiteral("http://localhost:%1").arg(m_portal.port()); }
    // The address of a game server: its own host name under .localhost.
    QString gameUrl(const QString &id, const char *path) const
    {
        return QStringLiteral("http://s%1.localhost:%2%3").arg(id).arg(m_portal.port()).arg(QLatin1String(path));
    }

    // Signs in through the API; returns the session id and the cookie value.
    std::pair<QString, QByteArray> signIn(const QByteArray &body)
    {
        // Nothing is checked here. A refused sign-in or an unparsable body leaves both the session
        // id and the cookie value empty, and callers verify them.
        const Answer answer = postForm(m_portal.url("/login?type=api"), body);
        pugi::xml_document doc;
        doc.load_buffer(answer.body.constData(), size_t(answer.body.size()));
        const auto cookie = answer.cookie("passportSession");
        return {field(doc, "session_id"), cookie ? cookie->value() : QByteArray()};
    }

    // -1 means no 200 answer or no parsable XML. An answer that parses but names no account gives
    // uid 0 and an empty nickname, so 0 and -1 stay apart.
    std::pair<int, QString> sessionInfo(const QString &pathAndQuery)
    {
        const Answer answer = fetch(m_portal.url(pathAndQuery));
        pugi::xml_document doc;
        if (answer.status != 200 || !doc.load_buffer(answer.body.constData(), size_t(answer.body.size())))
            return {-1, QString()};
        return {field(doc, "uid").toInt(), field(doc, "nickname")};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
    }

    // Rows with uid 0 expect refusal. Together the rows show that the account name ignores case,
    // the password does not, and extra form fields are ignored.
    void signIn_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("uid"); // 0: refused

        const QString symbols = QStringLiteral("a&b=c%d+e");
        QTest::newRow("plain account") << QByteArray("username=player1&password=secret1") << 10001;
        QTest::newRow("name in capitals") << QByteArray("username=PLAYER1&password=secret1") << 10001;
        QTest::newRow("further form fields") << QByteArray("remember=1&username=player1&password=secret1&x=") << 10001;
        QTest::newRow("wrong password") << QByteArray("username=player1&password=secret2") << 0;
        QTest::newRow("password in capitals") << QByteArray("username=player1&password=SECRET1") << 0;
        QTest::newRow("unknown account") << QByteArray("username=nobody&password=secret1") << 0;
        QTest::newRow("no password field") << QByteArray("username=player1") << 0;
        QTest::newRow("chinese name as UTF-8 escapes")
            << "username=" + enc(QStringLiteral("玩家小明")) + "&password=mima123" << 10002;
        QTest::newRow("chinese name, wrong password")
            << "username=" + enc(QStringLiteral("玩家小明")) + "&password=mima124" << 0;
        QTest::newRow("symbol password, fully escaped") << "username=tricky&password=" + enc(symbols) << 10003;
        // Form decoding reads a bare '+' as a space: a plus must come as %2B.
        QTest::newRow("symbol password, plus sent as it is")
            << "username=tricky&password=" + enc(symbols, "+") << 0;
        // A real space where the password has a plus must fail: it decodes to a different
        // password.
        QTest::newRow("symbol password, space for the plus")
            << "username=tricky&password=" + enc(QStringLiteral("a&b=c%d e")) << 0;
        // Unescaped, the '&' and '=' split the password into further form fields, so the password
        // field arrives shorter than the real one.
        QTest::newRow("symbol password unescaped") << QByteArray("username=tricky&password=a&b=c%d+e") << 0;
    }

    // Every answer is 200 XML. A refusal shows only as succeed 0 and no session cookie; a success
    // also needs a non-empty cookie with path "/".
    void signIn()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, uid);
        const Answer answer = postForm(m_portal.url("/login?type=api"), body);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.contentType.startsWith("text/xml"));
        // QVERIFY2 takes its message from this string when the check fails.
        QVERIFY2(!answer.body.startsWith("<?xml"), "answers carry no declaration");
        pugi::xml_document doc;
        QVERIFY(doc.load_buffer(answer.body.constData(), size_t(answer.body.size())));
        QCOMPARE(field(doc, "succeed"), uid ? QStringLiteral("1") : QStringLiteral("0"));
        const auto cookie = answer.cookie("passportSession");
        if (!uid) {
            QVERIFY(!cookie);
            return;
        }
        QCOMPARE(field(doc, "uid").toInt(), uid);
        QVERIFY(!field(doc, "session_id").isEmpty());
        QVERIFY(cookie);
        QVERIFY(!cookie->value().isEmpty());
        QCOMPARE(cookie->path(), QStringLiteral("/"));
        QVERIFY2(!cookie->isHttpOnly(), "page script reads the session cookie");
    }

    // Two kinds of token come from one sign-in: get_session takes the session id and decrypt takes
    // the cookie value. Both must name the same account.
    void sessionsAnswerWithTheAccount()
    {
        const auto [sessionId, passport] = signIn("username=" + enc(QStringLiteral("玩家小明")) + "&password=mima123");
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(!passport.isEmpty());
        QCOMPARE(sessionInfo("/api/get_session.php?sessionId=" + sessionId), std::make_pair(10002, QStringLiteral("小明")));
        QCOMPARE(sessionInfo("/api/decrypt.php?passportSession=" + passport), std::make_pair(10002, QStringLiteral("小明")));

        // Unknown tokens still answer 200, so they come back as {0, ""} and not as the -1 of a
        // broken reply.
        const std::pair<int, QString> unknown{0, QString()};
        QCOMPARE(sessionInfo("/api/get_session.php?sessionId=0123abcd"), unknown);
        QCOMPARE(sessionInfo("/api/decrypt.php?passportSession="), unknown);
        // The two kinds of value are not interchangeable.
        QCOMPARE(sessionInfo("/api/decrypt.php?passportSession=" + sessionId), unknown);

        // A second sign-in gets its own session; the first stays valid.
        const auto [secondId, secondPassport] = signIn("username=player1&password=secret1");
        // The second sign-in must get both a new session id and a new cookie value, and the first
        // account's session must still resolve to 10002 afterwards.
        QVERIFY(secondId != sessionId && secondPassport != passport);
        QCOMPARE(sessionInfo("/api/get_session.php?sessionId=" + secondId).first, 10001);
        QCOMPARE(sessionInfo("/api/get_session.php?sessionId=" + sessionId).first, 10002);
    }

    void lobbyFollowsTheSessionCookie()
    {
        const QString lobby = m_portal.url("/lobby/?client");
        // The pattern captures a POST form's action attribute, which a signed-out lobby must point
        // back at the lobby address itself.
        static const QRegularExpression form(QStringLiteral("<form[^>]*method=\"post\"[^>]*action=\"([^\"]*)\""));

        const Answer signedOut = fetch(lobby);
        QCOMPARE(signedOut.status, 200);
        QCOMPARE(form.match(signedOut.text()).captured(1), lobby);
        for (const char *input : {"name=\"username\"", "name=\"password\"", "type=\"hidden\""})
            QVERIFY2(signedOut.text().contains(QLatin1String(input)), input);
        QVERIFY(signedOut.text().contains(QRegularExpression(QStringLiteral("href=\"[^\"]*logout[^\"]*\""))));
        // Game links open catalogue addresses.
        QVERIFY(signedOut.text().contains(gameUrl(QStringLiteral("1001001"), "/games/snake/?server=1")));
        QVERIFY(signedOut.text().contains(gameUrl(QStringLiteral("2001001"), "/games/2048/?server=1")));

        const auto [sessionId, passport] = signIn("username=player1&password=secret1");
        const Answer greeted = fetch(lobby, {}, false, "passportSession=" + passport);
        QVERIFY(greeted.text().contains(QStringLiteral("快乐玩家")));
        QVERIFY(!form.match(greeted.text()).hasMatch());
        // A cookie value the portal never issued must show the signed-out page.
        QVERIFY(!fetch(lobby, {}, false, "passportSession=stale").text().contains(QStringLiteral("快乐玩家")));

        // A browser that posts the form itself signs in there too.
        const Answer posted = postForm(lobby, "remember=1&username=" + enc(QStringLiteral("玩家小明")) + "&password=mima123");
        QCOMPARE(posted.status, 200);
        const auto cookie = posted.cookie("passportSession");
        QVERIFY(cookie);
        QVERIFY(posted.text().contains(QStringLiteral("小明")));
        QCOMPARE(sessionInfo("/api/decrypt.php?passportSession=" + cookie->value()).first, 10002);

        // A failed form post sets no cookie and shows the form again.
        const Answer refused = postForm(lobby, "remember=1&username=player1&password=nope");
        QVERIFY(!refused.cookie("passportSession"));
        QVERIFY(refused.text().contains(QStringLiteral("登陆失败")));
        QVERIFY(form.match(refused.text()).hasMatch());

        // Logging out ends the session and expires the cookie.
        const Answer out = fetch(m_portal.url("/passport/logout"), {}, false, "passportSession=" + passport);
        // Either redirect status is accepted. The manual redirect policy in fetch() is what keeps
        // the status and Location visible.
        QVERIFY(out.status == 302 || out.status == 303);
        QVERIFY(out.location.endsWith("/lobby/?client"));
        const auto expired = out.cookie("passportSession");
        // An expired cookie comes back under the same name with an empty value. After that,
        // neither token from the first sign-in resolves to an account.
        QVERIFY(expired && expired->value().isEmpty());
        QCOMPARE(sessionInfo("/api/decrypt.php?passportSession=" + passport).first, 0);
        QCOMPARE(sessionInfo("/api/get_session.php?sessionId=" + sessionId).first, 0);
    }

    // The page must show the raw Cookie header as sent, with only HTML escaping applied. The 4 KB
    // row checks that a long value is not cut short.
    void cookieEchoShowsTheCookieHeader_data()
    {
        QTest::addColumn<QByteArray>("cookie"); // the Cookie header sent; empty: none
        QTest::addColumn<QString>("shown");
        QTest::newRow("no cookie") << QByteArray() << QString();
        QTest::newRow("one") << QByteArray("passportSession=ps1234") << "passportSession=ps1234";
        QTest::newRow("several, order kept") << QByteArray("b=2; a=1; c=") << "b=2; a=1; c=";
        QTest::newRow("markup escaped") << QByteArray("x=<b>&\"") << "x=&lt;b&gt;&amp;&quot;";
        QTest::newRow("4 KB value") << "big=" + QByteArray(4096, 'v') << "big=" + QString(4096, u'v');
    }

    void cookieEchoShowsTheCookieHeader()
    {
        QFETCH(QByteArray, cookie);
        QFETCH(QString, shown);
        const Answer page = fetch(m_portal.url("/echo/cookies"), {}, false, cookie);
        QCOMPARE(page.status, 200);
        QCOMPARE(page.contentType, QByteArray("text/html; charset=utf-8"));
        // The capture stops at the first '<'. Unescaped markup in the echo would end the match
        // early and fail the comparison.
        static const QRegularExpression pre(QStringLiteral("<pre id=\"cookie\">([^<]*)</pre>"));
        const auto match = pre.match(page.text());
        QVERIFY2(match.hasMatch(), qPrintable(page.text().left(300)));
        QCOMPARE(match.captured(1), shown);
    }

    // Walks the category tree of the catalogue, collecting game ids, page addresses and icon
    // addresses, then checks each of them.
    void catalogueIsCompleteAndServed()
    {
        const Answer answer = fetch(m_portal.url("/pay/?mod=apply&ctl=gamelist"));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.contentType.startsWith("text/xml"));
        QVERIFY(!answer.body.startsWith("<?xml"));
        pugi::xml_document doc;
        QVERIFY(doc.load_buffer(answer.body.constData(), size_t(answer.body.size())));

        int topLevel = 0, nested = 0;
        QStringList gameIds, pages, icons;
        // Held in a std::function so the lambda can call itself. A failing QVERIFY inside it
        // returns only from the current call; the failure is still recorded.
        std::function<void(pugi::xml_node, int)> walk = [&](pugi::xml_node parent, int depth) {
            for (pugi::xml_node category : parent.children("category")) {
                (depth == 0 ? topLevel : nested) += 1;
                const QString id = QString::fromUtf8(category.attribute("id").value());
                if (*category.attribute("url").value())
                    pages << QString::fromUtf8(category.attribute("url").value());
                if (*category.attribute("icon").value())
                    icons << QString::fromUtf8(category.attribute("icon").value());
                walk(category, depth + 1);
                for (pugi::xml_node game : category.children("game")) {
                    const QString gameId = QString::fromUtf8(game.attribute("id").value());
                    // Category ids have at least three characters and prefix their games' ids, so
                    // game 1001001 may sit under a category 100 or 1001.
                    QVERIFY2(id.size() >= 3 && gameId.startsWith(id), qPrintable(gameId + " under " + id));
                    QVERIFY2(!category.child("category"), "games sit only in categories without sub-categories");
                    gameIds << gameId;
                    // Both the display text and the fullname attribute must contain non-ASCII
                    // characters.
                    QVERIFY(hasNonAscii(QString::fromUtf8(game.text().get())));
                    QVERIFY(hasNonAscii(QString::fromUtf8(game.attribute("fullname").value())));
                    const QUrl url(QString::fromUtf8(game.attribute("url").value()));
                    // Each game's url host must equal its domain attribute.
                    QCOMPARE(url.host(), QString::fromUtf8(game.attribute("domain").value()));
                    pages << url.toString();
                    if (*game.attribute("icon").value())
                        icons << QString::fromUtf8(game.attribute("icon").value());
                }
            }
        };
        walk(doc.document_element(), 0);
        QVERIFY(topLevel >= 3);
        QVERIFY(nested > 0);
        QVERIFY(gameIds.size() >= 30);
        QCOMPARE(QSet<QString>(gameIds.begin(), gameIds.end()).size(), gameIds.size());
        // No page address may repeat across categories and games. Icons may repeat and are
        // deduplicated below.
        QCOMPARE(QSet<QString>(pages.begin(), pages.end()).size(), pages.size());

        // Every page answers from this portal, under whichever host it names.
        static const QRegularExpression gameHost(QStringLiteral("^http://s(\\d+)\\.localhost:(\\d+)/"));
        for (const QString &page : std::as_const(pages)) {
            // Game servers have host names of their own under .localhost,
            // which the system resolver may not know: ask 127.0.0.1 for the
            // same path.
            const auto game = gameHost.match(page);
            QVERIFY2(page.startsWith(m_portal.baseUrl() + "/")
                         || (game.hasMatch() && game.captured(2).toInt() == m_portal.port()),
                     qPrintable(page));
            const Answer served = fetch(game.hasMatch() ? m_portal.baseUrl() + page.mid(game.capturedLength() - 1) : page);
            QVERIFY2(served.status == 200 && served.contentType.startsWith("text/html"), qPrintable(page));
        }

        // Every icon decodes, at the size its address names; the sizes vary.
        static const QRegularExpression sized(QStringLiteral("/(\\d+)x(\\d+)/[^/]+\\.png$"));
        QSet<QString> distinct(icons.begin(), icons.end());
        bool nonSquare = false;
        for (const QString &icon : std::as_const(distinct)) {
            QVERIFY2(icon.startsWith(m_portal.baseUrl() + "/"), qPrintable(icon));
            const Answer png = fetch(icon);
            QCOMPARE(png.status, 200);
            QCOMPARE(png.contentType, QByteArray("image/png"));
            const QImage image = QImage::fromData(png.body, "PNG");
            QVERIFY2(!image.isNull(), qPrintable(icon));
            const auto match = sized.match(icon);
            QVERIFY(match.hasMatch());
            // An address ending "/48x32/name.png" must decode to 48 pixels wide and 32 high.
            QCOMPARE(image.size(), QSize(match.captured(1).toInt(), match.captured(2).toInt()));
            nonSquare = nonSquare || image.width() != image.height();
            // Drawn, not blank: the centre differs from the corner.
            QVERIFY(image.pixel(0, 0) != image.pixel(image.width() / 2, image.height() / 2) || image.width() < 3);
        }
        // At least six distinct icons, and at least one of them not square.
        QVERIFY(distinct.size() >= 6);
        QVERIFY(nonSquare);
    }

    void shippedCatalogueMatchesThePortal()
    {
        QFile shipped(QStringLiteral(KELMO_SOURCE_DIR "/resources/menucache.xml"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QString expected = QString::fromUtf8(shipped.readAll());
        expected.replace(QStringLiteral("http://127.0.0.1:18080"), m_portal.baseUrl());
        expected.replace(QStringLiteral("http://localhost:18080"), gameBase());
        expected.replace(QStringLiteral(".localhost:18080/"), QStringLiteral(".localhost:%1/").arg(m_portal.port()));
        QCOMPARE(fetch(m_portal.url("/pay/?mod=apply&ctl=gamelist")).text(), expected);
    }

    // Each title only has to appear somewhere inside the page's title element.
    void pages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("portal home") << "/" << "Kelmo网";
        QTest::newRow("user centre") << "/user/" << "用户中心";
        QTest::newRow("payment") << "/pay/" << "支付中心";
        QTest::newRow("customer service") << "/service/" << "客服中心";
        QTest::newRow("feedback") << "/feedback/" << "意见建议";
        QTest::newRow("password recovery") << "/getpsw" << "找回密码";
        QTest::newRow("registration") << "/app/register.php" << "注册通行证";
        QTest::newRow("lobby") << "/lobby/?client" << "Kelmo游戏大厅";
        QTest::newRow("official site") << "/site/1001/" << "贪吃蛇";
        QTest::newRow("snake") << "/games/snake/?server=2" << "贪吃蛇";
        QTest::newRow("2048") << "/games/2048/?server=1" << "2048";
        QTest::newRow("breakout") << "/games/breakout/?server=1" << "砖块大作战";
        QTest::newRow("leaderboard") << "/games/leaderboard/?game=snake" << "排行榜";
    }

    void pages()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        const Answer page = fetch(m_portal.url(path));
        QCOMPARE(page.status, 200);
        QCOMPARE(page.contentType, QByteArray("text/html; charset=utf-8"));
        QVERIFY(page.body.contains("<meta charset=\"utf-8\">"));
        QVERIFY2(!page.text().contains(QChar::ReplacementCharacter), "valid UTF-8");
        // The title is escaped before it goes into the pattern, so any regex characters in a title
        // are matched literally.
        QVERIFY2(page.text().contains(QRegularExpression("<title>[^<]*" + QRegularExpression::escape(title))), qPrintable(path));
        QVERIFY2(!page.body.contains("{{"), "every placeholder filled");
    }

    // An icon with an unknown name, or a size the portal does not serve, gives 404 just like an
    // unknown page.
    void unknownPathsAnswer404()
    {
        for (const char *path : {"/nothing", "/site/9999/", "/icons/16x16/unknown.png", "/icons/999x16/snake.png"})
            QVERIFY2(fetch(m_portal.url(QString::fromLatin1(path))).status == 404, path);
        // Sent as they are (a URL class would fold the dots away): nothing
        // outside the public folders leaks.
        for (const char *path : {"/games/../catalogue.xml", "/games/%2e%2e/layout.html", "/static/../../CMakeLists.txt"}) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_portal.port()));
            QVERIFY(socket.waitForConnected(5000));
            // Only the status line is read, after up to 5 s for the first bytes. A dot-segment
            // that got through would answer with something other than 404.
            socket.write(QByteArray("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
            QVERIFY(socket.waitForReadyRead(5000));
            QVERIFY2(socket.readLine().startsWith("HTTP/1.1 404"), path);
        }
    }

    // Each row starts its own portal with its arguments. Without flags, the update description
    // offers 1.0.
    void updateDescription_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("version");
        QTest::newRow("default offers nothing") << QStringList() << "1.0";
        QTest::newRow("newer minor") << QStringList{"--update-version", "1.1"} << "1.1";
        QTest::newRow("newer major") << QStringList{"--update-version", "2.0"} << "2.0";
    }

    void updateDescription()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, version);
        PortalFixture portal;
        QVERIFY2(portal.start(args), qPrintable(portal.errorText()));
        // Uses the fresh portal started with this row's flags, not the shared one.
        const Answer answer = fetch(portal.url("/client/plazor/update.xml"));
        QCOMPARE(answer.status, 200);
        pugi::xml_document doc;
        QVERIFY(doc.load_buffer(answer.body.constData(), size_t(answer.body.size())));
        QCOMPARE(field(doc, "ver"), version);
        QVERIFY(!field(doc, "changelog").isEmpty());
        int mirrors = 0;
        // Every download mirror must point at this portal's port, under /client/plazor/, and end
        // in .cab; at least two are needed.
        for (pugi::xml_node download : doc.document_element().child("downloads").children("download")) {
            const QUrl url(QString::fromUtf8(download.text().get()));
            QCOMPARE(url.port(), portal.port());
            QVERIFY(url.path().startsWith("/client/plazor/") && url.path().endsWith(".cab"));
            ++mirrors;
        }
        QVERIFY(mirrors >= 2);
    }

    // One fault, or several, per row. Status 0 marks a reset, where no HTTP status arrives; an
    // empty body column means nothing is checked beyond the status.
    void faults_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("postBody"); // empty: GET
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body"); // "empty", "malformed", "huge", "huge50", "xml", "html" or "reset"

        const QByteArray credentials = "username=player1&password=secret1";
        QTest::newRow("sign-in 500") << QStringList{"--fault", "/login=500"} << "/login?type=api" << credentials << 500 << "";
        QTest::newRow("sign-in malformed") << QStringList{"--fault", "/login=malformed"} << "/login?type=api" << credentials << 200 << "malformed";
        QTest::newRow("sign-in empty") << QStringList{"--fault", "/login=empty"} << "/login?type=api" << credentials << 200 << "empty";
        QTest::newRow("sign-in huge") << QStringList{"--fault", "/login=huge"} << "/login?type=api" << credentials << 200 << "huge";
        QTest::newRow("catalogue malformed") << QStringList{"--fault", "/pay/=malformed"} << "/pay/?mod=apply&ctl=gamelist" << QByteArray() << 200 << "malformed";
        QTest::newRow("session empty") << QStringList{"--fault", "/api/get_session.php=empty"} << "/api/get_session.php?sessionId=x" << QByteArray() << 200 << "empty";
        QTest::newRow("update 500") << QStringList{"--fault", "/client/plazor/update.xml=500"} << "/client/plazor/update.xml" << QByteArray() << 500 << "";
        QTest::newRow("other paths unharmed")
            << QStringList{"--fault", "/login=500", "--fault", "/api/decrypt.php=empty"} << "/pay/?mod=apply&ctl=gamelist" << QByteArray() << 200 << "xml";
        // A reset gives no HTTP status at all, hence 0.
        QTest::newRow("sign-in reset") << QStringList{"--fault", "/login=reset"} << "/login?type=api" << credentials << 0 << "reset";
        QTest::newRow("catalogue 50 MB") << QStringList{"--fault", "/pay/=huge50"} << "/pay/?mod=apply&ctl=gamelist" << QByteArray() << 200 << "huge50";

        // "*" reaches every path, pages and files as much as the services.
        const QStringList every{"--fault", "*=500"};
        QTest::newRow("every path 500: sign-in") << every << "/login?type=api" << credentials << 500 << "";
        QTest::newRow("every path 500: lobby") << every << "/lobby/?client" << QByteArray() << 500 << "";
        QTest::newRow("every path 500: icon") << every << "/icons/16x16/snake.png" << QByteArray() << 500 << "";
        QTest::newRow("every path 500: game file") << every << "/games/snake/?server=1" << QByteArray() << 500 << "";
        QTest::newRow("every path 500: unknown path") << every << "/nothing" << QByteArray() << 500 << "";
        QTest::newRow("every path malformed: session") << QStringList{"--fault", "*=malformed"} << "/api/get_session.php?sessionId=x" << QByteArray() << 200 << "malformed";
        QTest::newRow("every path empty: update") << QStringList{"--fault", "*=empty"} << "/client/plazor/update.xml" << QByteArray() << 200 << "empty";
        QTest::newRow("every path huge: catalogue") << QStringList{"--fault", "*=huge"} << "/pay/?mod=apply&ctl=gamelist" << QByteArray() << 200 << "huge";
        QTest::newRow("every path 50 MB: icon") << QStringList{"--fault", "*=huge50"} << "/icons/16x16/snake.png" << QByteArray() << 200 << "huge50";
        QTest::newRow("every path reset: lobby") << QStringList{"--fault", "*=reset"} << "/lobby/?client" << QByteArray() << 0 << "reset";
        QTest::newRow("every path reset: sign-in") << QStringList{"--fault", "*=reset"} << "/login?type=api" << credentials << 0 << "reset";
        // A path's own fault wins over the one for every path, in either order.
        QTest::newRow("own fault before every path")
            << QStringList{"--fault", "/login=empty", "--fault", "*=500"} << "/login?type=api" << credentials << 200 << "empty";
        QTest::newRow("own fault after every path")
            << QStringList{"--fault", "*=reset", "--fault", "/lobby/=malformed"} << "/lobby/?client" << QByteArray() << 200 << "malformed";
    }

    // Parsing is tried on every answer and used only by the body kinds that need it.
    void faults()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QByteArray, postBody);
        QFETCH(int, status);
        QFETCH(QString, body);
        PortalFixture portal;
        QVERIFY2(portal.start(args), qPrintable(portal.errorText()));
        // An empty post body in the table selects GET; any other body is sent as a form.
        const Answer answer = postBody.isEmpty() ? fetch(portal.url(path)) : postForm(portal.url(path), postBody);
        QCOMPARE(answer.status, status);
        pugi::xml_document doc;
        const bool parses = bool(doc.load_buffer(answer.body.constData(), size_t(answer.body.size())));
        if (body == "empty") {
            QVERIFY(answer.body.isEmpty());
        } else if (body == "malformed") {
            QVERIFY(!answer.body.isEmpty());
            QVERIFY(!parses);
        } else if (body == "huge" || body == "huge50") {
            // "huge" must be 10 MiB (10485760 bytes) and "huge50" 50 MiB. Both must still parse as
            // a refusal with succeed 0.
            QCOMPARE(answer.body.size(), (body == "huge" ? 10 : 50) * 1024 * 1024);
            QVERIFY(parses);
            QCOMPARE(field(doc, "succeed"), QStringLiteral("0"));
        } else if (body == "reset") {
            QVERIFY(answer.error != QNetworkReply::NoError);
            QVERIFY(answer.body.isEmpty());
        } else if (body == "xml") {
            QVERIFY(parses);
        }
        // A 200 answer of any kind other than a healthy XML one must not hand out a session
        // cookie.
        if (status == 200 && body != "xml")
            QVERIFY(!answer.cookie("passportSession"));
    }

    // A reset fault sends no byte of an answer, not even a status line, and
    // ends the connection with a reset rather than an orderly close.
    void resetSendsNothing()
    {
        // Every path resets except decrypt, which has its own empty fault, so both the reset and
        // the precedence of a path's own fault are checked.
        PortalFixture portal;
        QVERIFY2(portal.start({"--fault", "*=reset", "--fault", "/api/decrypt.php=empty"}), qPrintable(portal.errorText()));
        // Three rounds on fresh connections, so a reset that happened only on the first connection
        // would not pass.
        for (int round = 0; round < 3; ++round) {
            const int fd = sendRawRequest(portal.port(), "GET /lobby/?client HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QVERIFY(fd >= 0);
            char buffer[256];
            // errno is copied before close(), which could change it. -1 with ECONNRESET tells a
            // reset apart from an orderly close (0) and from the 10 s receive timeout.
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            const int error = errno;
            ::close(fd);
            QCOMPARE(got, ssize_t(-1));
            QCOMPARE(error, ECONNRESET);
        }
        // The path with a fault of its own answers, on a fresh connection.
        const Answer answer = fetch(portal.url("/api/decrypt.php?passportSession=x"));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.isEmpty());
    }

    // A cut fault promises the whole body, sends its first quarter and then
    // closes the connection: what a download broken off half-way sees.
    void cutEndsAQuarterIn()
    {
        // The cut fault is set on this one path only, on a fresh portal.
        PortalFixture portal;
        QVERIFY2(portal.start({"--fault", "/static/file.bin=cut"}), qPrintable(portal.errorText()));
        const int fd = sendRawRequest(portal.port(), "GET /static/file.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(fd >= 0);
        QByteArray answer;
        char buffer[65536];
        ssize_t got = 0;
        // Reads until recv reports a close (0) or an error (-1).
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, got);
        ::close(fd);
        // A 0 here means the peer closed the connection; -1 would have meant the 10 s receive
        // limit ran out.
        QCOMPARE(got, ssize_t(0)); // closed, not timed out
        const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
        QVERIFY(headerEnd > 0);
        const QByteArray head = answer.left(headerEnd).toLower();
        QVERIFY(head.startsWith("http/1.1 200"));
        QVERIFY(head.contains("content-length: 1048576"));
        // The body starts after the four bytes of the blank line. 256 KiB is a quarter of the
        // promised 1048576.
        QCOMPARE(answer.size() - headerEnd - 4, 256 * 1024);
    }

    // Both a page and a service must take at least the 400 ms set by the flag.
    void latencyDelaysEveryAnswer()
    {
        PortalFixture portal;
        QVERIFY2(portal.start({"--latency-ms", "400"}), qPrintable(portal.errorText()));
        for (const char *path : {"/", "/api/get_session.php?sessionId=x"}) {
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(fetch(portal.url(QString::fromLatin1(path))).status, 200);
            // The timer starts before the request, so the time measured includes the whole round
            // trip.
            QVERIFY2(timer.elapsed() >= 400, path);
        }
    }

    // Runs the portal as a process of its own so that it can be stopped with a signal. Port 0 lets
    // it pick a port, which is read back from its "listening on" line.
    void hangNeitherBlocksOthersNorShutdown()
    {
        QProcess process;
        process.start(QStringLiteral(KELMO_BIN_DIR "/kelmo_portal"),
                      {"--port", "0", "--fault", "/client/plazor/update.xml=hang"});
        QVERIFY(process.waitForStarted());
        static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QString base;
        // Waits up to 10 s for each new output chunk until the listening line appears.
        while (base.isEmpty() && process.waitForReadyRead(10000))
            base = listening.match(QString::fromUtf8(process.readAllStandardOutput())).captured(1);
        QVERIFY(!base.isEmpty());

        // A client that gives up gets no answer at all.
        const Answer hung = fetch(base + "/client/plazor/update.xml", {}, false, {}, 800);
        QVERIFY(hung.error != QNetworkReply::NoError);
        QCOMPARE(hung.status, 0);

        // Several hung requests still leave room for others.
        QNetworkAccessManager net;
        QList<QNetworkReply *> pending;
        for (int i = 0; i < 10; ++i)
            pending << net.get(QNetworkRequest(QUrl(base + "/client/plazor/update.xml")));
        // Gives the ten requests 300 ms to reach the portal before the separate fetch.
        QTest::qWait(300);
        QCOMPARE(fetch(base + "/api/decrypt.php?passportSession=x").status, 200);
        for (QNetworkReply *reply : std::as_const(pending))
            QVERIFY(!reply->isFinished());

        // And the portal still stops at once on SIGTERM.
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // The replies are deleted here, before net goes out of scope.
        qDeleteAll(pending);
    }

    // Each row must make the portal exit non-zero without ever listening. 70000 is above the
    // largest TCP port, 65535.
    void badArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown flag") << QStringList{"--bogus"};
        QTest::newRow("unknown fault kind") << QStringList{"--fault", "/login=slow"};
        QTest::newRow("fault without a path") << QStringList{"--fault", "login=500"};
        QTest::newRow("fault with an empty path") << QStringList{"--fault", "=500"};
        QTest::newRow("every path, unknown kind") << QStringList{"--fault", "*=slow"};
        QTest::newRow("port out of range") << QStringList{"--port", "70000"};
        // --port 0 is valid here, so only the version can be at fault.
        QTest::newRow("version that is no number") << QStringList{"--port", "0", "--update-version", "one"};
    }

    // A portal that took the arguments would keep running, so waitForFinished would time out and
    // fail the first check.
    void badArgumentsAreRefused()
    {
        QFETCH(QStringList, args);
        QProcess process;
        process.start(QStringLiteral(KELMO_BIN_DIR "/kelmo_portal"), args);
        QVERIFY(process.waitForFinished(10000));
        QVERIFY(process.exitCode() != 0);
        // The listening line must never appear, which shows the arguments were refused before the
        // portal started serving.
        QVERIFY(!process.readAllStandardOutput().contains("listening"));
    }
};

QTEST_GUILESS_MAIN(TestPortal)
#include "tst_portal.moc"
