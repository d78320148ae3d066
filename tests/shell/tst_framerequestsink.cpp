// FrameRequestSink against the local portal: the catalogue answer, the
// session answer, the update description, bad answers and the kind map.
#include "shell/FrameRequestSink.h"

#include "base/Messages.h"
#include "base/PortalConfig.h"
#include "base/StringTable.h"
#include "catalogue/GameCatalogue.h"
#include "base/XmlCursor.h"

#include "PortalFixture.h"
#include "TempDataHome.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTest>

namespace {

// Stands in for the main frame: counts the private messages it is posted.
class FakeFrame final : public QObject
{
public:
    // Returns how many times the given message number has arrived, or zero if it never did.
    int count(int message) const { return m_messages.count(message); }

protected:
    // Records every event in Qt's user range and reports it handled; anything else goes to
    // QObject. The cast assumes each user-range event sent here is a KelmoEvent.
    bool event(QEvent *e) override
    {
        if (e->type() >= QEvent::User && e->type() <= QEvent::MaxUser) {
            m_messages.append(static_cast<KelmoEvent *>(e)->message());
            return true;
        }
        return QObject::event(e);
    }

private:
    // Message numbers in arrival order, appended on whichever thread delivers posted events to
    // this object.
    QList<int> m_messages;
};

// Signs in with a POST on the same request thread, as the account manager will.
class SignIn final : public IHttpRequestCallback
{
public:
    // Makes the request a form-encoded POST, so the body from GetBody goes out as a sign-in form.
    void Prepare(HttpRequestContext &context, HttpRequestHandle) override
    {
        context.method = HttpRequestContext::Post;
        CHttpRequestThread::AddHeader(QStringLiteral("Content-Type"), context,
                                      QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    }
    // Runs on the request thread, so the result is written under the lock that isDone and the test
    // also take. With no text, or no session_id element, sessionIdSeen ends empty; done is set
    // either way, so the waiting test never hangs on a failed answer.
    void Complete(HttpRequestContext &, HttpRequestHandle, int, const std::optional<QString> &text) override
    {
        QMutexLocker guard(&lock);
        // Static, so the pattern is built once; the capture takes every character up to the next
        // '<'.
        static const QRegularExpression sessionId(QStringLiteral("<session_id>([^<]+)</session_id>"));
        sessionIdSeen = text ? sessionId.match(*text).captured(1) : QString();
        done = true;
    }
    QString GetBody(HttpRequestHandle) override { return QStringLiteral("username=player1&password=secret1"); }
    // Polled from the test thread by QTRY_VERIFY_WITH_TIMEOUT; the lock pairs it with the write in
    // Complete.
    bool isDone()
    {
        QMutexLocker guard(&lock);
        return done;
    }

    // Public so the test can hold it while it reads sessionIdSeen.
    QMutex lock;
    bool done = false;
    QString sessionIdSeen;
};

} // namespace

// Every test gets fresh objects from init and loses them in cleanup, so no catalogue text, handler
// or queued request carries over from one test to the next.
class TestFrameRequestSink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void catalogueAnswerReplacesTextAndPostsOnce();
    void sameCatalogueInOtherFormattingPostsNothing();
    void badCatalogueAnswersChangeNothing_data();
    void badCatalogueAnswersChangeNothing();
    void answerWithoutGameKeepsCatalogueAndLists_data();
    void answerWithoutGameKeepsCatalogueAndLists();
    void sessionAnswerReachesHandler_data();
    void sessionAnswerReachesHandler();
    void updateDescriptionReachesHandler();
    void everyRequestKeepsItsKind();

private:
    // Starts the local portal with the given arguments, writes a portal.ini whose base is the
    // fixture's URL, and reloads the configuration. Returns false if the portal fails to start or
    // the file cannot be opened; callers then show errorText.
    bool startPortal(const QStringList &args = {});
    // Waits until the thread has finished everything queued, then delivers
    // what the worker posted.
    void drain();

    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<PortalFixture> m_portal;
    std::unique_ptr<CHttpRequestThread> m_thread;
    std::unique_ptr<FakeFrame> m_frame;
    std::unique_ptr<GameCatalogue> m_catalogue;
    std::unique_ptr<FrameRequestSink> m_sink;
};

void TestFrameRequestSink::init()
{
    qunsetenv("KELMO_PORTAL_CONFIG");
    m_home = std::make_unique<TempDataHome>();
    m_portal = std::make_unique<PortalFixture>();
    m_thread = std::make_unique<CHttpRequestThread>();
    m_frame = std::make_unique<FakeFrame>();
    m_catalogue = std::make_unique<GameCatalogue>();
    // The sink is built last because it is handed raw pointers to the frame, the catalogue and the
    // thread; cleanup releases it first, then the rest in the reverse order of creation.
    m_sink = std::make_unique<FrameRequestSink>(m_frame.get(), m_catalogue.get(), m_thread.get());
}

void TestFrameRequestSink::cleanup()
{
    // The thread stops before the receivers it reports to go away.
    m_thread->Stop();
    m_sink.reset();
    m_catalogue.reset();
    m_frame.reset();
    m_thread.reset();
    m_portal.reset();
    m_home.reset();
}

bool TestFrameRequestSink::startPortal(const QStringList &args)
{
    if (!m_portal->start(args))
        return false;
    const QString folder = m_home->configHome() + QStringLiteral("/Kelmo/Plazor");
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("/portal.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[portal]\nbase=" + m_portal->baseUrl().toUtf8() + "\n");
    ini.close();
    // Needed after writing, so later requests use the new base instead of what was loaded before.
    PortalConfig::Reload();
    return true;
}

void TestFrameRequestSink::drain()
{
    // A count of zero only means the worker is done; its messages still wait in the event queue
    // until sendPostedEvents hands them to the frame.
    QTRY_COMPARE_WITH_TIMEOUT(m_thread->PendingCount(), 0, 20000);
    QCoreApplication::sendPostedEvents();
}

void TestFrameRequestSink::catalogueAnswerReplacesTextAndPostsOnce()
{
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));
    // A different starting text, so the first answer counts as a change and posts exactly once.
    m_catalogue->SetCatalogueText(QStringLiteral("<gamelist/>"));
    const HttpRequestHandle handle = m_sink->RequestCatalogue();
    // The kind is known as soon as the request call returns, before any answer.
    QCOMPARE(m_sink->KindOf(handle), RequestKind::Catalogue);
    // The QTRY macros process events while polling, so posted messages are delivered during the
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->count(WM_CATALOGUE_CHANGED), 1, 20000);

    // Kept exactly as received, layout and all.
    const QString text = m_catalogue->CatalogueText();
    // The newline and two-space indent show the text is stored as received, not rewritten by a
    // parser.
    QVERIFY(text.startsWith(QStringLiteral("<gamelist>\n  <category")));
    QVERIFY(m_catalogue->RefreshFromCatalogueText());
    QVERIFY(m_catalogue->FindGame(QStringLiteral("1001001")));
    QCOMPARE(m_catalogue->FindGame(QStringLiteral("1001001"))->fullname, QStringLiteral("贪吃蛇 电信一区"));

    // The same answer again is no change.
    m_sink->RequestCatalogue();
    // drain, not QTRY, because the expected count stays at 1 and there is nothing new to wait for.
    drain();
    QCOMPARE(m_frame->count(WM_CATALOGUE_CHANGED), 1);
    QCOMPARE(m_catalogue->CatalogueText(), text);
}

void TestFrameRequestSink::sameCatalogueInOtherFormattingPostsNothing()
{
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));
    // What start-up holds after reading the cache: the document in compact form.
    m_sink->RequestCatalogue();
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->count(WM_CATALOGUE_CHANGED), 1, 20000);
    // Re-serialising through CXmlCursor gives the same document in another layout; the check that
    // it differs proves the sink must compare content, not characters.
    CXmlCursor cached;
    QVERIFY(cached.Parse(m_catalogue->CatalogueText()));
    const QString compact = cached.GetXml();
    QVERIFY(compact != m_catalogue->CatalogueText());
    m_catalogue->SetCatalogueText(compact);

    // The portal sends its formatted text again; equal content must post nothing and leave the
    // compact text in place.
    m_sink->RequestCatalogue();
    drain();
    QCOMPARE(m_frame->count(WM_CATALOGUE_CHANGED), 1);
    QCOMPARE(m_catalogue->CatalogueText(), compact);
}

void TestFrameRequestSink::badCatalogueAnswersChangeNothing_data()
{
    QTest::addColumn<QString>("fault");
    // Each row has the fixture break answers under /pay/ in one way: an error status, a malformed
    // body, or an empty one.
    QTest::newRow("status 500") << "500";
    QTest::newRow("malformed") << "malformed";
    QTest::newRow("empty body") << "empty";
}

void TestFrameRequestSink::badCatalogueAnswersChangeNothing()
{
    QFETCH(QString, fault);
    QVERIFY2(startPortal({QStringLiteral("--fault"), QStringLiteral("/pay/=") + fault}),
             qPrintable(m_portal->errorText()));
    // A known old text, so any replacement shows in the comparison below.
    m_catalogue->SetCatalogueText(QStringLiteral("<gamelist><category id=\"old\"/></gamelist>"));
    m_sink->RequestCatalogue();
    drain();
    QCOMPARE(m_frame->count(WM_CATALOGUE_CHANGED), 0);
    QCOMPARE(m_catalogue->CatalogueText(), QStringLiteral("<gamelist><category id=\"old\"/></gamelist>"));

    // Neither does an answer for a request the sink never started.
    HttpRequestContext context;
    // Handle 424242 was never returned by a request, so the sink has no kind for it; even a status
    // of 200 with a well-formed catalogue must be dropped.
    m_sink->Complete(context, 424242, 200, QStringLiteral("<gamelist><category id=\"new\"/></gamelist>"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_frame->count(WM_CATALOGUE_CHANGED), 0);
}

void TestFrameRequestSink::answerWithoutGameKeepsCatalogueAndLists_data()
{
    QTest::addColumn<QString>("answer");
    // Every row parses as XML yet holds no game, unlike the malformed fault above.
    QTest::newRow("maintenance page") << QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
        "<title>系统维护</title></head><body><h1>系统维护中，请稍后再来</h1></body></html>");
    QTest::newRow("error answer") << QStringLiteral("<result><error>503</error><msg>服务暂不可用</msg></result>");
    QTest::newRow("categories without games")
        << QStringLiteral("<gamelist><category id=\"10\" name=\"休闲游戏\"><category id=\"1001\"/></category></gamelist>");
}

void TestFrameRequestSink::answerWithoutGameKeepsCatalogueAndLists()
{
    // Start-up read a cache with games and the player's lists; then the
    // portal answered with a well-formed page that holds no game.
    QFETCH(QString, answer);
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));
    const HttpRequestHandle handle = m_sink->RequestCatalogue();
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->count(WM_CATALOGUE_CHANGED), 1, 20000);
    QVERIFY(m_catalogue->RefreshFromCatalogueText());
    const size_t games = m_catalogue->Games().size();
    QVERIFY(games > 0);
    // One play on the first game and a favourite on the last give per-game state that must outlive
    // the later answer and a restart.
    m_catalogue->CountPlay(m_catalogue->Games().front()->url);
    m_catalogue->Games().back()->favourite = true;
    const QString playedId = m_catalogue->Games().front()->id;
    const QString favouriteId = m_catalogue->Games().back()->id;
    const QString text = m_catalogue->CatalogueText();

    // The answer reaches the sink as the request thread hands it over.
    HttpRequestContext context;
    // Called directly on the test thread with the handle of the finished catalogue request, so the
    // sink still treats it as a catalogue answer.
    m_sink->Complete(context, handle, 200, answer);
    QCoreApplication::sendPostedEvents();
    // Still 1: the gameless answer posts nothing, and the text and game list stay as they were.
    QCOMPARE(m_frame->count(WM_CATALOGUE_CHANGED), 1);
    QCOMPARE(m_catalogue->CatalogueText(), text);
    QCOMPARE(m_catalogue->Games().size(), games);
    QVERIFY(m_catalogue->WriteAtExit());

    // The next start, offline: the cache still has its games, and the plays
    // and favourites are there.
    GameCatalogue next;
    // Given a path that does not exist, loading must still succeed from what WriteAtExit saved.
    QVERIFY(next.LoadAtStartup(QStringLiteral("/nonexistent")));
    QCOMPARE(next.Games().size(), games);
    QVERIFY(next.FindGame(playedId) && next.FindGame(playedId)->played);
    // One CountPlay above gives exactly one.
    QCOMPARE(next.FindGame(playedId)->actives, 1);
    QVERIFY(next.FindGame(favouriteId) && next.FindGame(favouriteId)->favourite);
    QVERIFY(next.WriteAtExit());
    QFile active(m_home->dataFolder() + QStringLiteral("active.xml"));
    QVERIFY(active.open(QIODevice::ReadOnly));
    QVERIFY(active.readAll().contains(playedId.toUtf8()));
    QFile favor(m_home->dataFolder() + QStringLiteral("favor.xml"));
    QVERIFY(favor.open(QIODevice::ReadOnly));
    QVERIFY(favor.readAll().contains(favouriteId.toUtf8()));
}

void TestFrameRequestSink::sessionAnswerReachesHandler_data()
{
    // The unknown-session row expects uid 0 and an empty nickname: the handler is still called
    // once when the portal does not know the session.
    QTest::addColumn<bool>("validSession");
    QTest::addColumn<int>("uid");
    QTest::addColumn<QString>("nickname");
    QTest::newRow("signed in") << true << 10001 << QStringLiteral("快乐玩家");
    QTest::newRow("unknown session") << false << 0 << QString();
}

void TestFrameRequestSink::sessionAnswerReachesHandler()
{
    QFETCH(bool, validSession);
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));

    QString sessionId = QStringLiteral("no-such-session");
    SignIn signIn;
    if (validSession) {
        // signIn lives on the stack, so this wait must finish before it goes out of scope while
        // the thread still holds its pointer.
        m_thread->QueueRequest(LoadKelmoString(101), &signIn);
        QTRY_VERIFY_WITH_TIMEOUT(signIn.isDone(), 20000);
        QMutexLocker guard(&signIn.lock);
        QVERIFY(!signIn.sessionIdSeen.isEmpty());
        sessionId = signIn.sessionIdSeen;
    }

    QMutex lock;
    QList<SessionAnswer> answers;
    // The handler may run off the test thread, so answers is guarded by a lock the test takes
    // again before reading.
    m_sink->SetSessionHandler([&](const SessionAnswer &answer) {
        QMutexLocker guard(&lock);
        answers.append(answer);
    });
    const HttpRequestHandle handle = m_sink->RequestSession(sessionId);
    QCOMPARE(m_sink->KindOf(handle), RequestKind::SessionInfo);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->count(WM_USERINFO_READY), 1, 20000);
    QMutexLocker guard(&lock);
    QCOMPARE(answers.size(), 1);
    // QTEST compares with the column of the current data row.
    QTEST(answers[0].uid, "uid");
    QTEST(answers[0].nickname, "nickname");
}

void TestFrameRequestSink::updateDescriptionReachesHandler()
{
    // The fixture is told to describe version 1.5, which the handler reads back from the ver
    // element.
    QVERIFY2(startPortal({QStringLiteral("--update-version"), QStringLiteral("1.5")}),
             qPrintable(m_portal->errorText()));
    QMutex lock;
    QString version;
    m_sink->SetUpdateHandler([&](const CXmlCursor &document) {
        QMutexLocker guard(&lock);
        document.GetValue(u"ver", version);
    });
    const HttpRequestHandle handle = m_sink->RequestUpdateDescription();
    QCOMPARE(m_sink->KindOf(handle), RequestKind::UpdateDescription);
    drain();
    QMutexLocker guard(&lock);
    QCOMPARE(version, QStringLiteral("1.5"));
    // An update answer must never post a catalogue change.
    QCOMPARE(m_frame->count(WM_CATALOGUE_CHANGED), 0);
}

void TestFrameRequestSink::everyRequestKeepsItsKind()
{
    // Answers come back as fast as the queue can be filled: a kind recorded
    // after queuing would be missing for some of them.
    QVERIFY2(startPortal(), qPrintable(m_portal->errorText()));
    QMutex lock;
    int updates = 0;
    m_sink->SetUpdateHandler([&](const CXmlCursor &) {
        QMutexLocker guard(&lock);
        ++updates;
    });
    m_sink->SetSessionHandler([](const SessionAnswer &) {});
    // 40 rounds of two requests give 80 answers racing back.
    constexpr int rounds = 40;
    for (int i = 0; i < rounds; ++i) {
        m_sink->RequestUpdateDescription();
        m_sink->RequestSession(QStringLiteral("nobody"));
    }
    drain();
    QMutexLocker guard(&lock);
    // One lost kind would drop an answer and leave one of these counts below 40.
    QCOMPARE(updates, rounds);
    QCOMPARE(m_frame->count(WM_USERINFO_READY), rounds);

    // Every request is a plain GET with the hall's agent and no body.
    HttpRequestContext context;
    // Preset to POST, so the check shows Prepare sets GET rather than leaving a default.
    context.method = HttpRequestContext::Post;
    m_sink->Prepare(context, 1);
    QCOMPARE(context.method, int(HttpRequestContext::Get));
    // Compared as a whole list, so exactly this one header and no other may be added.
    QCOMPARE(context.headers, (QList<QPair<QString, QString>>{{"User-Agent", "Duzeze/1.0"}}));
    QVERIFY(m_sink->GetBody(1).isEmpty());
}

// Runs with a non-GUI application object, whose event loop delivers the posted messages.
QTEST_GUILESS_MAIN(TestFrameRequestSink)
#include "tst_framerequestsink.moc"
