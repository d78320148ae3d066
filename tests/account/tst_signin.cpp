// The passport sign-in against the local portal over HTTP: what is sent,
// the result codes for every kind of answer, the session record, the
// session-information requests, and windows that go away before the answer.
#include "account/AccountManager.h"

#include "base/Messages.h"
#include "base/PortalConfig.h"

#include "PortalFixture.h"
#include "TempDataHome.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QTest>

namespace {

// Stands in for the login dialog or the main frame: keeps the private
// messages it is posted, in order.
class Window final : public QObject
{
public:
    // One recorded message: its number and its wParam. The equality operator lets QCOMPARE check a
    // whole list of messages against an expected list.
    struct Message
    {
        int number;
        qintptr wParam;
        bool operator==(const Message &o) const { return number == o.number && wParam == o.wParam; }
    };
    // Filled by event() in the order the messages are delivered.
    QList<Message> messages;

    // Counts the messages with this number, whatever their wParam. The tests poll it with
    // QTRY_COMPARE to wait for an answer to be posted.
    int count(int number) const
    {
        return int(std::count_if(messages.cbegin(), messages.cend(),
                                 [number](const Message &m) { return m.number == number; }));
    }
    // Scans from the newest message backwards, so after two sign-ins it returns the code of the
    // later result. It returns -1 when no WM_LOGIN_RESULT has arrived yet.
    qintptr lastResult() const
    {
        for (auto it = messages.crbegin(); it != messages.crend(); ++it)
            if (it->number == WM_LOGIN_RESULT)
                return it->wParam;
        return -1;
    }

protected:
    bool event(QEvent *e) override
    {
        // Any event type strictly above QEvent::User, up to MaxUser, is recorded as a KelmoEvent
        // and reported as handled. QEvent::User itself and all other events go on to
        // QObject::event.
        if (e->type() > QEvent::User && e->type() <= QEvent::MaxUser) {
            const auto *message = static_cast<KelmoEvent *>(e);
            messages.append({message->message(), message->wParam()});
            return true;
        }
        return QObject::event(e);
    }
};

// The passport cookie a browser gets by posting the lobby's own form.
QByteArray signInAsPage(const QString &lobby, const QByteArray &body)
{
    // A separate network manager, so this post runs outside the request thread under test.
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(lobby)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The body is sent as an urlencoded form, the way the lobby page submits its fields.
    QNetworkReply *reply = net.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks in a local event loop until the reply finishes. No timeout is set here.
    loop.exec();
    const auto cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    reply->deleteLater();
    // Returns the value of the first passportSession cookie in the answer. If there is none it
    // returns an empty array, which the caller rejects.
    for (const QNetworkCookie &cookie : cookies)
        if (cookie.name() == "passportSession")
            return cookie.value();
    return {};
}

// Patient enough for a loaded machine, short enough for a hung portal.
constexpr HttpTimeouts kShortTimeouts{5000, 5000, 5000, 1500};

} // namespace

// Runs sign-in scenarios against a local portal fixture. init and cleanup give each test function
// a fresh data home and fixture. startPortal points the portal configuration at the fixture and
// builds the request thread and account manager. drain waits until every request on the thread has
// been answered and its posted messages have been delivered.
class TestSignIn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void escaping_data();
    void escaping();
    void signInResults_data();
    void signInResults();
    void answersThatNeverArriveWhole_data();
    void answersThatNeverArriveWhole();
    void emptyNameOrPasswordSendsNothing();
    void uncheckedRememberBoxKeepsNoPassword();
    void autoSignInUsesTheMarkedAccount();
    void sessionInformation_data();
    void sessionInformation();
    void sessionByPassportAdoptsThePageAccount();
    void eachSignInKeepsItsOwnAccountAndWindow();
    void windowGoneBeforeTheAnswer();

private:
    bool startPortal(const QStringList &args = {}, const HttpTimeouts &timeouts = {});
    void drain();

    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<PortalFixture> m_portal;
    std::unique_ptr<CHttpRequestThread> m_thread;
    std::unique_ptr<CAccountManager> m_manager;
};

void TestSignIn::init()
{
    // Cleared so each test starts without this variable from the caller's environment.
    qunsetenv("KELMO_PORTAL_CONFIG");
    m_home = std::make_unique<TempDataHome>();
    m_portal = std::make_unique<PortalFixture>();
}

void TestSignIn::cleanup()
{
    // The thread stops before the receiver it reports to goes away.
    if (m_thread)
        m_thread->Stop();
    // The manager goes first because it was given the thread's raw pointer. The thread follows,
    // then the portal it talked to, and the data home last.
    m_manager.reset();
    m_thread.reset();
    m_portal.reset();
    m_home.reset();
}

bool TestSignIn::startPortal(const QStringList &args, const HttpTimeouts &timeouts)
{
    if (!m_portal->start(args))
        return false;
    // The mkpath result is not checked; if the folder could not be made, the open below fails and
    // startPortal returns false.
    const QString folder = m_home->configHome() + QStringLiteral("/Kelmo/Plazor");
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("/portal.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // The ini has a single [portal] section whose base key is the fixture's base URL.
    ini.write("[portal]\nbase=" + m_portal->baseUrl().toUtf8() + "\n");
    ini.close();
    // Reloads the configuration before the thread and manager exist, so their requests go to this
    // fixture.
    PortalConfig::Reload();
    // Default-constructed timeouts are used unless a test passes kShortTimeouts.
    m_thread = std::make_unique<CHttpRequestThread>(timeouts);
    // The manager gets the thread without taking ownership; m_thread keeps it alive.
    m_manager = std::make_unique<CAccountManager>(m_thread.get());
    return true;
}

void TestSignIn::drain()
{
    // Waits up to 30 s for the thread to have nothing pending. It then delivers the events still
    // queued, so a result posted at the very end reaches the window before the test inspects it.
    QTRY_COMPARE_WITH_TIMEOUT(m_thread->PendingCount(), 0, 30000);
    QCoreApplication::sendPostedEvents();
}

void TestSignIn::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    // Each form special becomes an uppercase percent escape: & to %26, = to %3D, % to %25.
    QTest::newRow("form specials") << "a&b=c%d"
                                   << "a%26b%3Dc%25d";
    // Form decoders read a bare '+' as a space.
    QTest::newRow("plus") << "1+1"
                          << "1%2B1";
    // A space becomes %20, not '+', so a decoder cannot mistake it for a literal plus.
    QTest::newRow("every special") << ":=/%^&`{}|][\"<>\\ +"
                                   << "%3A%3D%2F%25%5E%26%60%7B%7D%7C%5D%5B%22%3C%3E%5C%20%2B";
    QTest::newRow("passes unchanged") << "Az09?#@!~*()',;.-_"
                                      << "Az09?#@!~*()',;.-_";
    // Each of the two characters is three UTF-8 bytes, giving six escapes.
    QTest::newRow("chinese as UTF-8 bytes") << QString::fromUtf8("玩家") << "%E7%8E%A9%E5%AE%B6";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSignIn::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(CAccountManager::EscapeFormValue(text), escaped);
}

void TestSignIn::signInResults_data()
{
    // code is the wParam of the single WM_LOGIN_RESULT, and uid the session's uid afterwards (0 on
    // failure). Failures show 1 for status 500, an empty answer or no listener; 2 for a non-XML
    // answer; 3 for a wrong password or the oversized refusal.
    QTest::addColumn<QStringList>("portalArgs");
    QTest::addColumn<bool>("portalDown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("uid");

    const QStringList none;
    QTest::newRow("accepted") << none << false << "player1"
                              << "secret1" << 0 << 10001;
    // Player1 gets the same uid as player1; signInResults expects the name stored lowercased.
    QTest::newRow("name in mixed case") << none << false << "Player1"
                                        << "secret1" << 0 << 10001;
    QTest::newRow("chinese name") << none << false << QString::fromUtf8("玩家小明") << "mima123" << 0
                                  << 10002;
    QTest::newRow("password with & = % +") << none << false << "tricky"
                                           << "a&b=c%d+e" << 0 << 10003;
    QTest::newRow("wrong password") << none << false << "player1"
                                    << "secret2" << 3 << 0;
    QTest::newRow("status 500") << QStringList{"--fault", "/login=500"} << false << "player1"
                                << "secret1" << 1 << 0;
    QTest::newRow("not XML") << QStringList{"--fault", "/login=malformed"} << false << "player1"
                             << "secret1" << 2 << 0;
    QTest::newRow("empty answer") << QStringList{"--fault", "/login=empty"} << false << "player1"
                                  << "secret1" << 1 << 0;
    QTest::newRow("10 MB refusal") << QStringList{"--fault", "/login=huge"} << false << "player1"
                                   << "secret1" << 3 << 0;
    QTest::newRow("nobody listening") << none << true << "player1"
                                      << "secret1" << 1 << 0;
}

void TestSignIn::signInResults()
{
    QFETCH(QStringList, portalArgs);
    QFETCH(bool, portalDown);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(int, uid);

    QVERIFY2(startPortal(portalArgs), qPrintable(m_portal->errorText()));
    // The portal is stopped after the ini is written, so the configured address is valid but
    // nothing listens on it.
    if (portalDown)
        m_portal->stop();
    Window window;
    // The password comes first and the name last.
    QVERIFY(m_manager->SignIn(password, &window, name));
    QVERIFY(m_manager->IsSignInInProgress());
    QTRY_COMPARE_WITH_TIMEOUT(window.count(WM_LOGIN_RESULT), 1, 30000);
    drain();
    // Apart from the result, nothing else is posted to the window.
    QCOMPARE(window.messages.size(), 1);
    QCOMPARE(window.lastResult(), qintptr(code));
    // The window that handles the result ends the sign-in, not the answer.
    QVERIFY(m_manager->IsSignInInProgress());

    const SessionInfo session = m_manager->Session();
    QCOMPARE(session.uid, uid);
    // A session id exists exactly when the sign-in succeeded.
    QCOMPARE(session.sessionId.isEmpty(), code != 0);
    if (code == 0) {
        QCOMPARE(session.userName, name.toLower());
        QCOMPARE(m_manager->AccountNames(), QStringList{name.toLower()});
        QString saved;
        // FindPassword is given the name as typed, so for Player1 it must still find the
        // lowercased account.
        QVERIFY(m_manager->FindPassword(name, saved));
        QCOMPARE(saved, password);
    } else {
        QCOMPARE(session.userName, QString());
        // A failed sign-in remembers no account at all.
        QCOMPARE(m_manager->AccountCount(), 0);
    }
}

void TestSignIn::answersThatNeverArriveWhole_data()
{
    QTest::addColumn<QString>("fault");
    // With 0 the limit is left at the thread's default. Under that default the huge answer yields
    // code 3 in signInResults. With a 1 MB limit it yields LoginNoAnswer instead.
    QTest::addColumn<qint64>("maxBytes"); // 0: the thread's default
    QTest::newRow("no answer at all") << "hang" << qint64(0);
    QTest::newRow("answer beyond the size limit") << "huge" << qint64(1024 * 1024);
}

void TestSignIn::answersThatNeverArriveWhole()
{
    QFETCH(QString, fault);
    QFETCH(qint64, maxBytes);
    // kShortTimeouts bounds the wait on the hanging portal.
    QVERIFY2(startPortal({QStringLiteral("--fault"), QStringLiteral("/login=") + fault}, kShortTimeouts),
             qPrintable(m_portal->errorText()));
    if (maxBytes)
        m_thread->SetMaxResponseBytes(maxBytes);
    Window window;
    QVERIFY(m_manager->SignIn(QStringLiteral("secret1"), &window, QStringLiteral("player1")));
    // 60 s here, longer than elsewhere, leaves room for the timeouts to expire.
    QTRY_COMPARE_WITH_TIMEOUT(window.count(WM_LOGIN_RESULT), 1, 60000);
    QCOMPARE(window.lastResult(), qintptr(CAccountManager::LoginNoAnswer));
    QCOMPARE(m_manager->AccountCount(), 0);
}

void TestSignIn::emptyNameOrPasswordSendsNothing()
{
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));
    Window window;
    // An empty password, then an empty name: each is refused before any request is queued.
    QVERIFY(!m_manager->SignIn(QString(), &window, QStringLiteral("player1")));
    QVERIFY(!m_manager->SignIn(QStringLiteral("secret1"), &window, QString()));
    QCOMPARE(m_thread->PendingCount(), 0);
    QVERIFY(!m_manager->IsSignInInProgress());
    // qWait processes events, so any message that had been posted would have arrived by now.
    QTest::qWait(50);
    QCOMPARE(window.messages.size(), 0);
}

void TestSignIn::uncheckedRememberBoxKeepsNoPassword()
{
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));
    // RememberAccount takes the password first: player1 is already known with the password old.
    m_manager->RememberAccount(QStringLiteral("old"), QStringLiteral("player1"));
    m_manager->SetRememberPassword(false);
    Window window;
    QVERIFY(m_manager->SignIn(QStringLiteral("secret1"), &window, QStringLiteral("player1")));
    QVERIFY(m_manager->SignIn(QStringLiteral("secret2"), &window, QStringLiteral("player2")));
    QTRY_COMPARE_WITH_TIMEOUT(window.count(WM_LOGIN_RESULT), 2, 30000);
    // Only the later result is checked here; the count above shows both arrived.
    QCOMPARE(window.lastResult(), qintptr(0));
    // The known account stays listed without its password; the new one is
    // not added.
    QCOMPARE(m_manager->AccountNames(), QStringList{QStringLiteral("player1")});
    // Preset to x so that an empty result proves FindPassword overwrote it.
    QString password = QStringLiteral("x");
    QVERIFY(m_manager->FindPassword(QStringLiteral("player1"), password));
    QCOMPARE(password, QString());
}

void TestSignIn::autoSignInUsesTheMarkedAccount()
{
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));
    // Joined without a separator, so dataFolder() is taken to end in one.
    const QString file = m_home->dataFolder() + QStringLiteral("account.xml");
    QVERIFY(QDir().mkpath(m_home->dataFolder()));
    {
        // The writer has no request thread; it only saves the two accounts, neither marked for
        // auto sign-in.
        CAccountManager writer;
        writer.RememberAccount(QStringLiteral("secret1"), QStringLiteral("player1"));
        writer.RememberAccount(QStringLiteral("secret2"), QStringLiteral("player2"));
        QVERIFY(writer.SaveAccounts(file));
    }
    Window window;
    QVERIFY(m_manager->LoadAccounts(file));
    // Without a marked account, AutoSignIn returns false and queues nothing.
    QVERIFY(!m_manager->AutoSignIn(&window));
    QCOMPARE(m_thread->PendingCount(), 0);

    {
        CAccountManager writer;
        writer.LoadAccounts(file);
        // Marks player2 for auto sign-in and saves over the same file.
        writer.SetAutoLoginAccount(true, QStringLiteral("player2"));
        QVERIFY(writer.SaveAccounts(file));
    }
    CAccountManager manager(m_thread.get());
    QVERIFY(manager.LoadAccounts(file));
    // The fresh manager signs in player2 with its stored password, secret2, giving uid 10004.
    QVERIFY(manager.AutoSignIn(&window));
    QTRY_COMPARE_WITH_TIMEOUT(window.count(WM_LOGIN_RESULT), 1, 30000);
    QCOMPARE(window.lastResult(), qintptr(0));
    QCOMPARE(manager.Session().uid, 10004);
    QCOMPARE(manager.Session().userName, QStringLiteral("player2"));
    // Drained while the local manager still exists, so none of its requests outlives it.
    drain();
}

void TestSignIn::sessionInformation_data()
{
    QTest::addColumn<QString>("fault"); // on the session address; empty: none
    QTest::addColumn<bool>("signIn");
    // posted tells whether WM_USERINFO_READY reaches the frame. uid and nickname are the session's
    // values afterwards.
    QTest::addColumn<bool>("posted");
    QTest::addColumn<int>("uid");
    QTest::addColumn<QString>("nickname");

    QTest::newRow("known session") << "" << true << true << 10001 << QString::fromUtf8("快乐玩家");
    // The portal answers uid 0 and no nickname for a session it does not know.
    QTest::newRow("unknown session keeps what was there") << "" << false << true << 7 << "earlier";
    // On a failed session answer nothing is posted; the uid stays at the sign-in's 10001 and the
    // nickname stays empty.
    QTest::newRow("status 500") << "500" << true << false << 10001 << "";
    QTest::newRow("not XML") << "malformed" << true << false << 10001 << "";
    QTest::newRow("empty answer") << "empty" << true << false << 10001 << "";
}

void TestSignIn::sessionInformation()
{
    QFETCH(QString, fault);
    QFETCH(bool, signIn);
    QFETCH(bool, posted);
    QFETCH(int, uid);
    QFETCH(QString, nickname);

    QStringList args;
    // The fault applies only to the session address, so the sign-in before it still succeeds.
    if (!fault.isEmpty())
        args << QStringLiteral("--fault") << QStringLiteral("/api/get_session.php=") + fault;
    QVERIFY2(startPortal(args), qPrintable(m_portal->errorText()));
    Window frame;
    if (signIn) {
        QVERIFY(m_manager->SignIn(QStringLiteral("secret1"), &frame, QStringLiteral("player1")));
        QTRY_COMPARE_WITH_TIMEOUT(frame.count(WM_LOGIN_RESULT), 1, 30000);
        QCOMPARE(frame.lastResult(), qintptr(0));
    } else {
        m_manager->ApplySessionAnswer(7, QStringLiteral("earlier"));
    }
    // RequestSession returns true even in the fault rows; the failure shows only in the missing
    // message.
    QVERIFY(m_manager->RequestSession(&frame));
    drain();
    QCOMPARE(frame.count(WM_USERINFO_READY), posted ? 1 : 0);
    QCOMPARE(m_manager->Session().uid, uid);
    QCOMPARE(m_manager->Session().nickname, nickname);
}

void TestSignIn::sessionByPassportAdoptsThePageAccount()
{
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));
    // Signs in as the lobby page would, outside the manager, to obtain a passport cookie.
    const QByteArray passport =
        signInAsPage(m_portal->url(QStringLiteral("/lobby/?client")), "username=player2&password=secret2");
    QVERIFY(!passport.isEmpty());

    Window frame;
    // Arguments: window, captured password, passport, then name. Player2 is stored lowercased at
    // once, before any answer arrives.
    QVERIFY(m_manager->RequestSessionByPassport(&frame, QStringLiteral("secret2"),
                                                QString::fromLatin1(passport), QStringLiteral("Player2")));
    // The captured account is taken over at once; the answer fills the rest.
    QCOMPARE(m_manager->Session().userName, QStringLiteral("player2"));
    QCOMPARE(m_manager->AccountNames(), QStringList{QStringLiteral("player2")});
    QTRY_COMPARE_WITH_TIMEOUT(frame.count(WM_USERINFO_READY), 1, 30000);
    // uid and nickname come only from the session answer.
    QCOMPARE(m_manager->Session().uid, 10004);
    QCOMPARE(m_manager->Session().nickname, QString::fromUtf8("小红"));

    // Without a captured password the account is not remembered.
    CAccountManager other(m_thread.get());
    // An empty captured password still sets the session's user name, but no account is added.
    QVERIFY(other.RequestSessionByPassport(&frame, QString(), QString::fromLatin1(passport),
                                           QStringLiteral("player2")));
    QCOMPARE(other.AccountCount(), 0);
    QCOMPARE(other.Session().userName, QStringLiteral("player2"));
    drain();
}

void TestSignIn::eachSignInKeepsItsOwnAccountAndWindow()
{
    // The 100 ms latency lets the second sign-in go out before the first answer returns.
    QVERIFY2(startPortal({QStringLiteral("--latency-ms"), QStringLiteral("100")}),
             qPrintable(m_portal->errorText()));
    Window first, second;
    QVERIFY(m_manager->SignIn(QStringLiteral("secret1"), &first, QStringLiteral("player1")));
    QVERIFY(m_manager->SignIn(QStringLiteral("wrong"), &second, QStringLiteral("player2")));
    drain();
    // Each window receives only the result of its own sign-in: 0 for player1, 3 for the wrong
    // password.
    QCOMPARE(first.messages, (QList<Window::Message>{{WM_LOGIN_RESULT, 0}}));
    QCOMPARE(second.messages, (QList<Window::Message>{{WM_LOGIN_RESULT, 3}}));
    // Only the accepted account is remembered, and the session stays player1's even though
    // player2's sign-in started later.
    QCOMPARE(m_manager->AccountNames(), QStringList{QStringLiteral("player1")});
    QString password;
    QVERIFY(m_manager->FindPassword(QStringLiteral("player1"), password));
    QCOMPARE(password, QStringLiteral("secret1"));
    QCOMPARE(m_manager->Session().userName, QStringLiteral("player1"));
}

void TestSignIn::windowGoneBeforeTheAnswer()
{
    // 300 ms of latency keeps both requests waiting while the dialog is deleted.
    QVERIFY2(startPortal({QStringLiteral("--latency-ms"), QStringLiteral("300")}),
             qPrintable(m_portal->errorText()));
    auto *dialog = new Window;
    QVERIFY(m_manager->SignIn(QStringLiteral("secret1"), dialog, QStringLiteral("player1")));
    QVERIFY(m_manager->RequestSession(dialog));
    // Deleted before drain, so both answers arrive with no live receiver.
    delete dialog;
    drain();
    // The answer still counts; it just has no one to tell.
    QCOMPARE(m_manager->Session().uid, 10001);
    QCOMPARE(m_manager->AccountNames(), QStringList{QStringLiteral("player1")});
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
