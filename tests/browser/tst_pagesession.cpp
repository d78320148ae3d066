// The portal session inside pages: sign-in forms of the portal are handed to
// the hall (and no other site's), log-out links are stopped and reported,
// visited domains are noted, and the form values arrive decoded once. Another
// site or a made-up submit event cannot sign the hall in.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "account/CookieDomainMap.h"
#include "base/PortalConfig.h"
#include "browser/HalvoView.h"
#include "browser/PageBridge.h"
#include "browser/PageProfile.h"
#include "browser/PageSessionWatch.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

namespace {

bool loadAndWait(CHalvoView *view, const QString &address)
{
    QSignalSpy done(view->page(), &QWebEnginePage::loadFinished);
    view->Navigate(address);
    return done.wait(30000);
}

// A page of its own (no sign-in of an earlier test holds back the next) at
// address, once the bridge of its top document answers: before that its
// forms go out unseen, and a test that nothing was taken would prove nothing.
std::unique_ptr<CHalvoView> openBridgedView(const QString &address)
{
    auto view = std::make_unique<CHalvoView>(SharedPageProfile(), nullptr);
    view->resize(900, 600);
    view->show();
    if (!loadAndWait(view.get(), address))
        return {};
    QSignalSpy answered(view->Bridge(), &PageBridge::AddFavoriteCalled);
    QDeadlineTimer deadline(10000);
    while (answered.isEmpty() && !deadline.hasExpired())
        RunPageScript(view.get(), QStringLiteral("window.external && window.external.AddFavorite('ready')"));
    return answered.isEmpty() ? nullptr : std::move(view);
}

} // namespace

class TestPageSession : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    QTemporaryFile m_config;
    CHalvoView *m_view = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        PortalConfig::Reload();
        m_view = new CHalvoView(SharedPageProfile(), nullptr);
        m_view->resize(900, 600);
        m_view->show();
    }

    void cleanupTestCase()
    {
        delete m_view;
        DestroySharedPageProfile();
    }

    void formValues_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain, more fields") << "remember=1&username=alice&password=pw&x=y" << true << "alice" << "pw";
        QTest::newRow("escaped specials") << "username=bob&password=a%26b%3Dc%25d%2Be" << true << "bob" << "a&b=c%d+e";
        QTest::newRow("plus is a space") << "username=a+b&password=c" << true << "a b" << "c";
        QTest::newRow("Chinese") << "username=%E5%BC%A0%E4%B8%89&password=1" << true << "张三" << "1";
        QTest::newRow("empty values") << "username=&password=" << true << "" << "";
        QTest::newRow("no password") << "username=a" << false << "" << "";
        QTest::newRow("look-alike names") << "xusername=a&mypassword=b" << false << "" << "";
    }
    void formValues()
    {
        QFETCH(QString, body);
        QFETCH(bool, found);
        const auto credentials = PageSessionWatch::ParseSignInForm(body);
        QCOMPARE(credentials.has_value(), found);
        if (found) {
            QTEST(credentials->userName, "user");
            QTEST(credentials->password, "password");
        }
    }

    void logoutLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("logout");
        QTest::newRow("portal") << "http://127.0.0.1:1/passport/logout" << true;
        QTest::newRow("another site") << "http://example.com/logout" << false;
        QTest::newRow("script") << "javascript:location='http://127.0.0.1:1/logout'" << false;
        QTest::newRow("portal, no logout") << "http://127.0.0.1:1/lobby/" << false;
        QTest::newRow("portal in the query") << "http://evil.test/logout?127.0.0.1" << false;
        QTest::newRow("portal as user name") << "http://127.0.0.1@evil.test/passport/logout" << false;
    }
    void logoutLinks()
    {
        QFETCH(QString, address);
        QTEST(PageSessionWatch::IsPortalLogout(QUrl(address), QStringLiteral("127.0.0.1")), "logout");
    }

    void passportCookie()
    {
        QCOMPARE(PageSessionWatch::PassportSessionOf(QStringLiteral("a=1; passportSession=xyz; b=2")), QStringLiteral("xyz"));
        QCOMPARE(PageSessionWatch::PassportSessionOf(QStringLiteral("passportSession=v")), QStringLiteral("v"));
        QCOMPARE(PageSessionWatch::PassportSessionOf(QStringLiteral("xpassportSession=v")), QString());
    }

    void portalFormIsSignedInByTheHall()
    {
        QVERIFY(loadAndWait(m_view, m_portal.url(QStringLiteral("/lobby/?client"))));
        QSignalSpy intercepted(m_view->SessionWatch(), &PageSessionWatch::SignInIntercepted);
        QSignalSpy loads(m_view->page(), &QWebEnginePage::loadStarted);
        QTRY_VERIFY_WITH_TIMEOUT(RunPageScript(m_view, QStringLiteral("typeof window.external.AddFavorite")).toString()
                                     == QStringLiteral("function"),
                                 10000);
        RunPageScript(m_view, QStringLiteral("var f=document.querySelector('form.signin');"
                                         "f.username.value='tricky';f.password.value='a&b=c%d+e';"
                                         "f.querySelector('button').click();"));
        QTRY_COMPARE_WITH_TIMEOUT(intercepted.count(), 1, 10000);
        QCOMPARE(intercepted.at(0).at(0).toString(), QStringLiteral("tricky"));
        QCOMPARE(intercepted.at(0).at(1).toString(), QStringLiteral("a&b=c%d+e"));
        QVERIFY(m_view->SessionWatch()->InterceptedAddress().startsWith(m_portal.url(QStringLiteral("/lobby/"))));
        // The page's own post never went out.
        QTest::qWait(500);
        QCOMPARE(loads.count(), 0);

        // A flood of posts signs in once.
        RunPageScript(m_view, QStringLiteral("var f=document.querySelector('form.signin');"
                                         "for (let i=0;i<100;++i) f.requestSubmit();"));
        QTest::qWait(500);
        QCOMPARE(intercepted.count(), 1);
    }

    void otherSitesFormsGoOn()
    {
        // A sign-in form of another host: posted as the page meant, never
        // handed to the portal.
        const QString other = QStringLiteral("http://s1.localhost:%1").arg(m_portal.port());
        QSignalSpy loaded(m_view->page(), &QWebEnginePage::loadFinished);
        m_view->page()->setHtml(QStringLiteral("<form method=post action='%1/elsewhere'><input name=username value=u>"
                                               "<input name=password value=p><button>go</button></form>")
                                    .arg(other),
                                QUrl(other + QStringLiteral("/")));
        QVERIFY(loaded.wait(10000));
        QSignalSpy intercepted(m_view->SessionWatch(), &PageSessionWatch::SignInIntercepted);
        QTRY_VERIFY_WITH_TIMEOUT(RunPageScript(m_view, QStringLiteral("typeof window.external")).toString()
                                     == QStringLiteral("object"),
                                 10000);
        QTest::qWait(300); // the bridge connects its channel
        RunPageScript(m_view, QStringLiteral("document.querySelector('button').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(m_view->page()->url().toString().endsWith(QStringLiteral("/elsewhere")), 10000);
        QCOMPARE(intercepted.count(), 0);
    }

    void anotherSiteCannotSignTheHallIn_data()
    {
        // localhost is this machine but not the portal's host (127.0.0.1).
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("action");
        const QString other = QStringLiteral("http://localhost:%1").arg(m_portal.port());
        QTest::newRow("portal's host in the query") << other + "/lobby/?client&127.0.0.1"
                                                    << other + "/lobby/?client&127.0.0.1&posted";
        QTest::newRow("posted to the portal") << other + "/lobby/?client" << m_portal.url(QStringLiteral("/lobby/?client"));
    }
    void anotherSiteCannotSignTheHallIn()
    {
        QFETCH(QString, page);
        QFETCH(QString, action);
        const auto view = openBridgedView(page);
        QVERIFY(view);
        QSignalSpy intercepted(view->SessionWatch(), &PageSessionWatch::SignInIntercepted);
        QSignalSpy adopted(view->SessionWatch(), &PageSessionWatch::PassportSessionFound);
        // The site plants a session of its choosing and posts a sign-in form
        // by script, with no click of the player's.
        RunPageScript(view.get(), QStringLiteral("document.cookie = 'passportSession=attacker-session; path=/';"
                                                 "var f = document.createElement('form');"
                                                 "f.method = 'post'; f.action = '%1';"
                                                 "f.innerHTML = '<input name=username value=attacker>"
                                                 "<input name=password value=attacker-pw>';"
                                                 "document.body.appendChild(f); f.requestSubmit();")
                                      .arg(action));
        // The post goes out as the page made it, not to the hall.
        QTRY_VERIFY_WITH_TIMEOUT(!intercepted.isEmpty() || view->page()->url() == QUrl(action), 10000);
        QCOMPARE(intercepted.count(), 0);
        // A completed page at the posted address is where a session would be
        // adopted; script run after the load answers after the hall's own
        // read of the page's cookies.
        QVERIFY(loadAndWait(view.get(), action));
        RunPageScript(view.get(), QStringLiteral("document.cookie"));
        QCOMPARE(adopted.count(), 0);
    }

    void madeUpSubmitIsIgnored_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("Event") << "new Event('submit', {bubbles: true, cancelable: true})";
        QTest::newRow("SubmitEvent") << "new SubmitEvent('submit', {bubbles: true, cancelable: true, "
                                        "submitter: f.querySelector('button')})";
    }
    void madeUpSubmitIsIgnored()
    {
        // Script on a portal page dispatches a submit event of its own: no
        // form is posted, so the hall signs nobody in. The player's own
        // click afterwards is taken as ever.
        QFETCH(QString, event);
        const auto view = openBridgedView(m_portal.url(QStringLiteral("/lobby/?client")));
        QVERIFY(view);
        QSignalSpy intercepted(view->SessionWatch(), &PageSessionWatch::SignInIntercepted);
        RunPageScript(view.get(), QStringLiteral("var f = document.querySelector('form.signin');"
                                                 "f.username.value = 'made-up'; f.password.value = 'x';"
                                                 "f.dispatchEvent(%1);"
                                                 "f.username.value = 'clicked';"
                                                 "f.querySelector('button').click();")
                                      .arg(event));
        QTRY_COMPARE_WITH_TIMEOUT(intercepted.count(), 1, 10000);
        QCOMPARE(intercepted.at(0).at(0).toString(), QStringLiteral("clicked"));
    }

    void logoutLinkIsStoppedAndReported()
    {
        QVERIFY(loadAndWait(m_view, m_portal.url(QStringLiteral("/lobby/?client"))));
        QSignalSpy logout(m_view->SessionWatch(), &PageSessionWatch::PortalLogoutRequested);
        RunPageScript(m_view, QStringLiteral("document.querySelector('a.logout').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(logout.count(), 1, 10000);
        QTest::qWait(300);
        QVERIFY(m_view->page()->url().toString().contains(QStringLiteral("/lobby/")));
        // Every navigation that went through noted its domain.
        QVERIFY(CookieDomainMap::Instance().Entries().contains(QStringLiteral("127.0.0.1")));
    }
};

QTEST_MAIN(TestPageSession)
#include "tst_pagesession.moc"
