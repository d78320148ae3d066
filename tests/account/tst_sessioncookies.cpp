// Session cookies: which domains are registered for clean-up, which response
// headers become cookies, what a clean-up deletes, and the whole path from
// a sign-in answer of the local portal to the cookie a page sends back.
#include "account/AccountManager.h"
#include "account/CookieDomainMap.h"

#include "base/Messages.h"
#include "base/PortalConfig.h"

#include "MemoryCookieStore.h"
#include "PortalFixture.h"
#include "TempDataHome.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

namespace {

using Entries = QHash<QString, QString>;

// Receives the login-result events the account manager sends and records each wParam in arrival
// order; the accepted sign-in below expects 0.
class Window final : public QObject
{
public:
    QList<qintptr> results;

protected:
    bool event(QEvent *e) override
    {
        if (KelmoEvent::Is(e, WM_LOGIN_RESULT)) {
            results.append(static_cast<KelmoEvent *>(e)->wParam());
            return true;
        }
        // Every other event goes on to QObject.
        return QObject::event(e);
    }
};

// What the portal's cookie echo page shows for a Cookie header.
QString echoedCookies(const QString &url, const QByteArray &cookieHeader)
{
    // A blocking GET run in its own event loop; the Cookie header is sent only when there is one.
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url)};
    if (!cookieHeader.isEmpty())
        request.setRawHeader("Cookie", cookieHeader);
    QNetworkReply *reply = net.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Static, so the pattern is built once. Without the page the result is "(no echo page)", which
    // differs from any cookie text, including the empty text after sign-out.
    static const QRegularExpression pre(QStringLiteral("<pre id=\"cookie\">([^<]*)</pre>"));
    const QString text = QString::fromUtf8(reply->readAll());
    // deleteLater frees the reply when control next returns to an event loop.
    reply->deleteLater();
    const auto match = pre.match(text);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("(no echo page)");
}

} // namespace

// Needed so Entries can be a QTest data column.
Q_DECLARE_METATYPE(Entries)

class TestSessionCookies : public QObject
{
    Q_OBJECT

private slots:
    void registeredDomains_data();
    void registeredDomains();
    void responseCookies_data();
    void responseCookies();
    void clearingDeletesEveryRegisteredDomain();
    void domainCovers_data();
    void domainCovers();
    void signInCookiesReachThePages();
};

void TestSessionCookies::registeredDomains_data()
{
    QTest::addColumn<QStringList>("addresses"); // registered in this order
    QTest::addColumn<Entries>("entries");

    QTest::newRow("host and parent") << QStringList{"http://a.b.c/x?y=a.b.c"}
                                     << Entries{{"a.b.c", "http://a.b.c/x?y=a.b.c"},
                                                {"b.c", "http://b.c/x?y=b.c"}};
    // d.b.c adds only itself, because its parent b.c is already known.
    QTest::newRow("known parent ends the walk")
        << QStringList{"http://a.b.c/", "http://d.b.c/page"}
        << Entries{{"a.b.c", "http://a.b.c/"}, {"b.c", "http://b.c/"}, {"d.b.c", "http://d.b.c/page"}};
    // The walk stops at y.z; the single label z is never registered.
    QTest::newRow("deep host") << QStringList{"http://w.x.y.z/"}
                               << Entries{{"w.x.y.z", "http://w.x.y.z/"},
                                          {"x.y.z", "http://x.y.z/"},
                                          {"y.z", "http://y.z/"}};
    QTest::newRow("single label") << QStringList{"http://intranet/start"}
                                  << Entries{{"intranet", "http://intranet/start"}};
    // Cookies do not see ports: a key with one would match no cookie.
    QTest::newRow("port") << QStringList{"http://s1.localhost:18080/games/"}
                          << Entries{{"s1.localhost", "http://s1.localhost:18080/games/"}};
    // Keys are lower-case. The host's own value keeps the address as given, while the parent's
    // address is lower-case.
    QTest::newRow("capitals") << QStringList{"http://WWW.Example.COM/"}
                              << Entries{{"www.example.com", "http://WWW.Example.COM/"},
                                         {"example.com", "http://example.com/"}};
    // The labels of an address are no parent domains.
    QTest::newRow("IP address") << QStringList{"http://127.0.0.1:18080/lobby/?client"}
                                << Entries{{"127.0.0.1", "http://127.0.0.1:18080/lobby/?client"}};
    // Addresses without a host register nothing and do not fail.
    QTest::newRow("no host") << QStringList{"about:blank", "not an address", ""} << Entries{};
}

void TestSessionCookies::registeredDomains()
{
    QFETCH(QStringList, addresses);
    QFETCH(Entries, entries);
    CookieDomainMap map;
    for (const QString &address : addresses)
        map.RegisterCookieDomain(address);
    QCOMPARE(map.Entries(), entries);
}

void TestSessionCookies::responseCookies_data()
{
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QStringList>("stored"); // name=value, in the order stored
    QTest::addColumn<bool>("registered");    // the address's host is registered

    // Only Set-Cookie lines count, stored in header order; other headers around them are ignored.
    QTest::newRow("two cookies in order")
        << "Content-Type: text/xml\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nContent-Length: 5"
        << QStringList{"a=1", "b=2"} << true;
    QTest::newRow("name in any case") << "set-cookie: a=1\r\nSET-COOKIE: b=2\r\nSet-cookie: c=3"
                                      << QStringList{"a=1", "b=2", "c=3"} << true;
    // Lookalike names, lines without a colon and blank lines are all skipped.
    QTest::newRow("other headers and odd lines")
        << "X-Set-Cookie: x=1\r\nSet-Cookie2: y=1\r\nno colon here\r\n\r\nSet-Cookie: a=1\r\n"
        << QStringList{"a=1"} << true;
    QTest::newRow("bare line feeds") << "Set-Cookie: a=1\nSet-Cookie: b=2\n"
                                     << QStringList{"a=1", "b=2"} << true;
    // A cookie needs a name: "=x", "novalue" and "=" are dropped.
    QTest::newRow("nameless cookies dropped")
        << "Set-Cookie: =x\r\nSet-Cookie: novalue\r\nSet-Cookie: =\r\nSet-Cookie: a=1" << QStringList{"a=1"}
        << true;
    QTest::newRow("empty value kept")
        << "Set-Cookie: a=\r\nSet-Cookie: b=2" << QStringList{"a=", "b=2"} << true;
    QTest::newRow("4 KB value") << "Set-Cookie: big=" + QString(4096, u'v') + "\r\nSet-Cookie: b=2"
                                << QStringList{"big=" + QString(4096, u'v'), "b=2"} << true;
    // With no cookie stored, the host is not registered and StoreResponseCookies returns false.
    QTest::newRow("no cookies") << "Content-Type: text/xml" << QStringList() << false;
}

void TestSessionCookies::responseCookies()
{
    QFETCH(QString, headers);
    QFETCH(QStringList, stored);
    QFETCH(bool, registered);
    const QString address = QStringLiteral("http://passport.b.c/login?type=api");
    CookieDomainMap map;
    auto store = std::make_shared<MemoryCookieStore>();
    map.SetCookieSink(store);

    // StoreResponseCookies returns true exactly when at least one cookie reached the store.
    QCOMPARE(map.StoreResponseCookies(headers, address), !stored.isEmpty());
    QCOMPARE(store->All(), stored);
    // A response that set cookies registers its host for the clean-up.
    QCOMPARE(map.Entries().contains(QStringLiteral("passport.b.c")), registered);
}

void TestSessionCookies::clearingDeletesEveryRegisteredDomain()
{
    CookieDomainMap map;
    auto store = std::make_shared<MemoryCookieStore>();
    map.SetCookieSink(store);
    // The cookies exist before any registration, as they would from earlier page visits.
    store->Add("portal=1", QStringLiteral("http://127.0.0.1:18080/"));                 // host-only
    store->Add("shared=1", QStringLiteral("http://www.b.c/"), QStringLiteral(".b.c")); // domain cookie
    store->Add("host=1", QStringLiteral("http://a.b.c/"));                             // host-only
    store->Add("deep=1", QStringLiteral("http://x.a.b.c/")); // below a registered host
    store->Add("game=1", QStringLiteral("http://s1.localhost:18080/"));
    store->Add("other=1", QStringLiteral("http://other.example/")); // never visited
    store->Add("near=1", QStringLiteral("http://xb.c/"));           // ends in "b.c", not below it

    map.RegisterCookieDomain(QStringLiteral("http://127.0.0.1:18080/lobby/?client"));
    map.RegisterCookieDomain(QStringLiteral("http://a.b.c/page"));
    map.RegisterCookieDomain(QStringLiteral("http://s1.localhost:18080/games/snake/"));
    map.ClearSessionCookies();

    QCOMPARE(store->All(), (QStringList{"other=1", "near=1"}));
    // Clearing also empties the map, so the next clean-up starts fresh.
    QVERIFY(map.Entries().isEmpty());
    // An empty map has nothing to clear.
    map.ClearSessionCookies();
    // One delete call, from the first clear: an empty map never calls the store.
    QCOMPARE(store->DeleteCalls().size(), 1);
}

void TestSessionCookies::domainCovers_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("cookieDomain");
    QTest::addColumn<bool>("covered");
    // Coverage ignores case and a leading dot, and needs a dot boundary: b.c covers x.y.b.c but
    // not xb.c. A parent is never covered, and an empty domain covers nothing.
    QTest::newRow("same host") << "a.b.c"
                               << "a.b.c" << true;
    QTest::newRow("domain cookie of it") << "b.c"
                                         << ".b.c" << true;
    QTest::newRow("below") << "b.c"
                           << "x.y.b.c" << true;
    QTest::newRow("case") << "b.c"
                          << ".B.C" << true;
    QTest::newRow("parent is not below") << "a.b.c"
                                         << ".b.c" << false;
    QTest::newRow("suffix without dot") << "b.c"
                                        << "xb.c" << false;
    QTest::newRow("empty domain") << ""
                                  << "a.b.c" << false;
}

void TestSessionCookies::domainCovers()
{
    QFETCH(QString, domain);
    QFETCH(QString, cookieDomain);
    QFETCH(bool, covered);
    QCOMPARE(ICookieSink::DomainCovers(domain, cookieDomain), covered);
}

// A full sign-in against a local portal fixture. portal.ini points the base address at the
// fixture, and PortalConfig::Reload makes it read that file. The intake links the request thread
// to the map, so cookies from responses reach the memory store.
void TestSessionCookies::signInCookiesReachThePages()
{
    TempDataHome home;
    PortalFixture portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorText()));
    const QString folder = home.configHome() + QStringLiteral("/Kelmo/Plazor");
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("/portal.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[portal]\nbase=" + portal.baseUrl().toUtf8() + "\n");
    ini.close();
    PortalConfig::Reload();

    CookieDomainMap map;
    auto store = std::make_shared<MemoryCookieStore>();
    map.SetCookieSink(store);
    CHttpRequestThread thread;
    thread.SetCookieIntake(map.Intake());
    CAccountManager manager(&thread);

    Window window;
    QVERIFY(manager.SignIn(QStringLiteral("secret1"), &window, QStringLiteral("player1")));
    // SignIn answers asynchronously by event; the wait allows up to 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(window.results.size(), 1, 30000);
    QCOMPARE(window.results.first(), qintptr(0));

    // The page store now holds the portal's session cookie, and a page of
    // the portal sends it back.
    const QString echo = portal.url(QStringLiteral("/echo/cookies"));
    const QByteArray header = store->HeaderFor(echo);
    // The portal's session cookie must come first in the header the store builds for the echo
    // page.
    QVERIFY2(header.startsWith("passportSession=ps"), header.constData());
    // The echo page must show exactly the header sent.
    QCOMPARE(echoedCookies(echo, header), QString::fromLatin1(header));
    // The sign-in response registered the portal host for the clean-up.
    QVERIFY(map.Entries().contains(QStringLiteral("127.0.0.1")));

    // A refused sign-in sets nothing.
    const int before = store->SetCalls();
    QVERIFY(manager.SignIn(QStringLiteral("nope"), &window, QStringLiteral("player1")));
    QTRY_COMPARE_WITH_TIMEOUT(window.results.size(), 2, 30000);
    // The set count must not change, so the refused answer stored no cookie.
    QCOMPARE(store->SetCalls(), before);

    // Sign-out: the page no longer has a session to send.
    map.ClearSessionCookies();
    QCOMPARE(store->HeaderFor(echo), QByteArray());
    QCOMPARE(echoedCookies(echo, store->HeaderFor(echo)), QString());
    // The request thread stops here, before the manager and map that use it go out of scope.
    thread.Stop();
}

QTEST_GUILESS_MAIN(TestSessionCookies)
#include "tst_sessioncookies.moc"
