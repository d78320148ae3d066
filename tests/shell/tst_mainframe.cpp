// The main frame with real pages against the local portal: the lobby tab,
// games found again instead of opened twice, pop-ups as tabs, closing rules,
// overflowing tabs, bad titles and addresses, and games in background tabs
// or a hidden hall that keep running.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "base/PortalConfig.h"
#include "browser/HalvoView.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/IconCache.h"
#include "settings/AppSettings.h"
#include "shell/MainFrame.h"
#include "shell/UrlInput.h"
#include "controls/PageTabBar.h"
#include "controls/PrettyBar.h"
#include "skin/SkinManager.h"

#include <QApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QWebEnginePage>

#include <algorithm>

namespace {

// A page that counts 20 ms interval ticks, animation frames and resize
// events, on a green background.
QString counterPage(const QString &title)
{
    return QStringLiteral("data:text/html;charset=utf-8,<title>%1</title><body style='background:rgb(0,192,96)'><script>"
                          "window.ticks=0;window.frames=0;window.resizes=0;setInterval(()=>window.ticks++,20);"
                          "addEventListener('resize',()=>window.resizes++);"
                          "(function f(){window.frames++;requestAnimationFrame(f);})();</script></body>")
        .arg(title);
}

// Whether any of the widgets the engine draws the view's page through still
// holds its scene graph (render target, depth buffer, the page's texture).
bool holdsDrawing(QWidget *view)
{
    const QList<QQuickWidget *> surfaces = view->findChildren<QQuickWidget *>();
    return std::any_of(surfaces.begin(), surfaces.end(),
                       [](QQuickWidget *quick) { return quick->quickWindow()->isSceneGraphInitialized(); });
}

// The page's own idea of its viewport and how many resize events it saw.
QString pageGeometry(QWebEngineView *view)
{
    return RunPageScript(view, QStringLiteral("innerWidth + 'x' + innerHeight + ' resizes ' + window.resizes")).toString();
}

} // namespace

class TestMainFrame : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    QTemporaryFile m_config;
    CHalvoApp *m_app = nullptr;
    CMainFrame *m_frame = nullptr;

    CHalvoView *viewOfTab(int tab) const
    {
        return const_cast<CHalvoView *>(static_cast<const CHalvoView *>(m_frame->TabBar()->TabFrame(tab)));
    }
    bool waitLoaded(int tab)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (m_frame->TabBar()->Tab(tab) && m_frame->TabBar()->Tab(tab)->loaded)
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    // Whether the view (or the widget it forwards its focus to) holds the
    // keyboard focus of the hall's window.
    bool hasKeyboard(CHalvoView *view) const
    {
        QWidget *focus = m_frame->focusWidget();
        return view && focus && (focus == view || view->isAncestorOf(focus));
    }
    bool backEnabled() const { return m_frame->Command(32801)->isEnabled(); }
    bool forwardEnabled() const { return m_frame->Command(32802)->isEnabled(); }
    // The toolbar button of a command is enabled (its disabled bit clear).
    bool toolbarEnabled(int command) const
    {
        CPrettyBar *bar = m_frame->ToolBar();
        for (int i = 0; i < bar->ItemCount(); ++i) {
            if (bar->Item(i).command == command)
                return !(bar->Item(i).state & 0x01);
        }
        return false;
    }
    void closeAllButLobby()
    {
        while (m_frame->TabBar()->TabCount() > 1)
            m_frame->TabBar()->CloseTab(m_frame->TabBar()->TabCount() - 1);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        QVERIFY2(m_portal.start({QStringLiteral("--fault"), QStringLiteral("/never/=hang")}),
                 qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-mainframe");
        PortalConfig::Reload();

        m_app = new CHalvoApp;
        m_frame = new CMainFrame;
        QVERIFY(m_frame->Create());
        m_frame->resize(1100, 700);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        m_frame->OpenPortalPage(32788);
        QVERIFY(waitLoaded(0));
        // The portal's catalogue replaces the shipped copy (made for another
        // port), so games of this portal are recognised.
        const QString port = QStringLiteral(":%1/").arg(m_portal.port());
        QTRY_VERIFY_WITH_TIMEOUT(GameCatalogue::Instance().Games().size() >= 30
                                     && GameCatalogue::Instance().Games().front()->url.contains(port),
                                 60000);
    }

    void cleanupTestCase()
    {
        delete m_frame;
        delete m_app;
        // The frame wrote the catalogue cache and the lists on its way out.
        QVERIFY(QFile::exists(m_home.dataFolder() + QStringLiteral("menucache.xml")));
        QVERIFY(QFile::exists(m_home.dataFolder() + QStringLiteral("active.xml")));
        QVERIFY(QFile::exists(m_home.dataFolder() + QStringLiteral("icons.xml")));
    }

    // A test that failed half-way leaves no pages behind for the next one.
    void cleanup()
    {
        if (m_frame)
            closeAllButLobby();
    }

    void lobbyTabStays()
    {
        PageTabBar *bar = m_frame->TabBar();
        QCOMPARE(bar->TabCount(), 1);
        QVERIFY(bar->Tab(0)->noCloseButton);
        QCOMPARE(bar->Tab(0)->text, QStringLiteral("Kelmo游戏大厅"));
        QCOMPARE(m_frame->AddressBar()->Address(), m_portal.url(QStringLiteral("/lobby/?client")));
        // A middle click on the lobby tab closes nothing.
        const QPoint centre = bar->Strip().TabRect(0).center();
        QTest::mousePress(bar, Qt::MiddleButton, {}, centre);
        QTest::mouseRelease(bar, Qt::MiddleButton, {}, centre);
        QCOMPARE(bar->TabCount(), 1);
    }

    void gameOpensOnceAndCountsOnce()
    {
        GameCatalogue &catalogue = GameCatalogue::Instance();
        GameRecord *game = catalogue.Games().front();
        const int before = game->actives;
        m_frame->OpenUrlInPage(game->url);
        QCOMPARE(m_frame->TabBar()->TabCount(), 2);
        QCOMPARE(m_frame->TabBar()->Tab(1)->text, game->fullname);
        QVERIFY(waitLoaded(1));
        m_frame->TabBar()->SelectTab(0);
        m_frame->OpenUrlInPage(game->url);
        QCOMPARE(m_frame->TabBar()->TabCount(), 2);
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 1);
        QCOMPARE(game->actives, before + 1);
        QVERIFY(game->played);
        // The tab takes the picture of the game's category once it arrived.
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->TabBar()->Tab(1)->image >= CIconCache::FixedImageCount, 20000);
        closeAllButLobby();
    }

    void popupBecomesTab()
    {
        GameRecord *snake = nullptr;
        for (GameRecord *g : GameCatalogue::Instance().Games()) {
            if (g->url.contains(QStringLiteral("/games/snake/"))) {
                snake = g;
                break;
            }
        }
        QVERIFY(snake);
        m_frame->OpenUrlInPage(snake->url);
        QVERIFY(waitLoaded(1));
        RunPageScript(viewOfTab(1), QStringLiteral("window.open('%1')").arg(m_portal.url(QStringLiteral("/games/leaderboard/"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->TabBar()->TabCount(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(viewOfTab(2)->LocationUrl().contains(QStringLiteral("/games/leaderboard/")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->TabBar()->Tab(2)->text.isEmpty(), 10000);
        // No window besides the hall appeared.
        int windows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows += w->isVisible() && w->isWindow() ? 1 : 0;
        QCOMPARE(windows, 1);
        closeAllButLobby();
    }

    void popupFloodIsBounded()
    {
        m_frame->OpenUrlInPage(counterPage(QStringLiteral("flood")));
        QVERIFY(waitLoaded(1));
        RunPageScript(viewOfTab(1), QStringLiteral("for (let i = 0; i < 50; ++i) window.open('about:blank#' + i);"));
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->TabBar()->TabCount(), 2 + CMainFrame::PopupBurst, 10000);
        QTest::qWait(1000); // and no more follow
        QCOMPARE(m_frame->TabBar()->TabCount(), 2 + CMainFrame::PopupBurst);
        closeAllButLobby();
    }

    void closingSelectsNeighbours()
    {
        PageTabBar *bar = m_frame->TabBar();
        QStringList addresses;
        for (int i = 1; i <= 4; ++i) {
            addresses << m_portal.url(QStringLiteral("/site/100%1/").arg(i % 2 ? 1 : 2)) + QStringLiteral("?n=%1").arg(i);
            m_frame->OpenUrlInPage(addresses.last());
        }
        QCOMPARE(bar->TabCount(), 5);
        for (int i = 1; i <= 4; ++i)
            QVERIFY(waitLoaded(i));
        // Closing the current middle tab selects its right neighbour.
        bar->SelectTab(2);
        bar->CloseTab(2);
        QCOMPARE(bar->TabCount(), 4);
        QCOMPARE(bar->CurrentTab(), 2);
        QCOMPARE(m_frame->AddressBar()->Address(), addresses[2]);
        // Closing the current last tab selects its left neighbour.
        bar->SelectTab(3);
        bar->CloseTab(3);
        QCOMPARE(bar->CurrentTab(), 2);
        QCOMPARE(m_frame->AddressBar()->Address(), addresses[2]);
        // Closing a tab left of the current keeps the same page, silently.
        QSignalSpy spy(bar, &PageTabBar::SelectionChanged);
        bar->CloseTab(1);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bar->CurrentTab(), 1);
        QCOMPARE(viewOfTab(1)->LocationUrl(), addresses[2]);
        closeAllButLobby();
        QCOMPARE(m_frame->PagesByKey().size(), 1);
    }

    void overflowingTabsScroll()
    {
        PageTabBar *bar = m_frame->TabBar();
        for (int i = 0; i < 14; ++i)
            m_frame->OpenUrlInPage(QStringLiteral("%1?t=%2").arg(m_portal.url(QStringLiteral("/service/"))).arg(i));
        QCoreApplication::processEvents();
        QVERIFY(bar->Strip().overflow());
        // The newest tab is current and scrolled into view.
        QCOMPARE(bar->CurrentTab(), 14);
        QVERIFY(bar->Strip().TabRect(14).right() < bar->Strip().rightLimit());
        QVERIFY(bar->Strip().firstVisible() > 0);
        // The left scroll button steps back.
        const int first = bar->Strip().firstVisible();
        const QPoint left = bar->Strip().LeftScrollRect(bar->rect()).center();
        QTest::mouseClick(bar, Qt::LeftButton, {}, left);
        QCOMPARE(bar->Strip().firstVisible(), first - 1);
        closeAllButLobby();
        QCOMPARE(bar->Strip().firstVisible(), 0);
    }

    void badTitlesAndAddresses()
    {
        const QString title = QString(5000, QLatin1Char('t')) + QStringLiteral("%0Anext");
        m_frame->OpenUrlInPage(QStringLiteral("data:text/html;charset=utf-8,<title>%1</title>").arg(title));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->TabBar()->Tab(1)->text.size() > 100, 10000);
        QVERIFY(!m_frame->TabBar()->Tab(1)->text.contains(QLatin1Char('\n')));
        QVERIFY(m_frame->TabBar()->Tab(1)->text.size() <= 256);
        QVERIFY(m_frame->TabBar()->Tab(1)->width <= 16 + 16 + 110 + 14 + 10);
        closeAllButLobby();

        // Enter with nothing, a script or a local file opens nothing.
        QLineEdit *edit = m_frame->AddressBar()->Edit();
        for (const QString &typed : {QString(), QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd")}) {
            edit->setText(typed);
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(m_frame->TabBar()->TabCount(), 1);
        }
        edit->setText(QStringLiteral("127.0.0.1:%1/user/").arg(m_portal.port()));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_frame->TabBar()->TabCount(), 2);
        QVERIFY(waitLoaded(1));
        closeAllButLobby();
    }

    void backgroundGamesKeepRunning()
    {
        m_frame->OpenUrlInPage(counterPage(QStringLiteral("A")));
        m_frame->OpenUrlInPage(counterPage(QStringLiteral("B")));
        QVERIFY(waitLoaded(1));
        QVERIFY(waitLoaded(2));
        CHalvoView *background = viewOfTab(1);
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 2);

        // A under B: both run at full rate (20 ms ticks, animation frames).
        const int t0 = RunPageScript(background, QStringLiteral("window.ticks")).toInt();
        const int f0 = RunPageScript(background, QStringLiteral("window.frames")).toInt();
        QTest::qWait(2000);
        const int ticks = RunPageScript(background, QStringLiteral("window.ticks")).toInt() - t0;
        const int frames = RunPageScript(background, QStringLiteral("window.frames")).toInt() - f0;
        QVERIFY2(ticks > 50, qPrintable(QStringLiteral("background tab ticked %1 times in 2 s").arg(ticks)));
        QVERIFY2(frames > 30, qPrintable(QStringLiteral("background tab drew %1 frames in 2 s").arg(frames)));

        // The page shown is visible, the one below hidden, yet both believe
        // they are visible.
        QVERIFY(!background->isVisible());
        QCOMPARE(RunPageScript(background, QStringLiteral("document.hidden + ' ' + document.visibilityState")).toString(),
                 QStringLiteral("false visible"));

        // The hidden view gave back its drawing buffers, yet its page keeps
        // the size of the view and saw no resize.
        QVERIFY(!holdsDrawing(background));
        QVERIFY(holdsDrawing(viewOfTab(2)));
        const QString geometry = pageGeometry(background);
        QVERIFY2(geometry.startsWith(QStringLiteral("%1x%2 ").arg(background->width()).arg(background->height())),
                 qPrintable(geometry));
        // Shown again it draws its page at once, and hidden again it lets go
        // again; the page never sees its size change.
        m_frame->TabBar()->SelectTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(holdsDrawing(background), 5000);
        QWidget *surface = background->focusProxy();
        QVERIFY(qobject_cast<QQuickWidget *>(surface));
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<QQuickWidget *>(surface)->grabFramebuffer().pixelColor(surface->rect().center()),
                                  QColor(0x00, 0xc0, 0x60), 5000);
        m_frame->TabBar()->SelectTab(2);
        QTRY_VERIFY_WITH_TIMEOUT(!holdsDrawing(background), 5000);
        QCOMPARE(pageGeometry(background), geometry);

        // The whole hall hidden (boss key, tray) or minimised: timers keep
        // ticking and frames keep coming.
        const auto rates = [&](const char *state) {
            const int t = RunPageScript(background, QStringLiteral("window.ticks")).toInt();
            const int f = RunPageScript(background, QStringLiteral("window.frames")).toInt();
            QTest::qWait(2000);
            const int ticks = RunPageScript(background, QStringLiteral("window.ticks")).toInt() - t;
            const int frames = RunPageScript(background, QStringLiteral("window.frames")).toInt() - f;
            QVERIFY2(ticks > 50, qPrintable(QStringLiteral("%1: %2 ticks in 2 s").arg(QLatin1String(state)).arg(ticks)));
            QVERIFY2(frames > 50, qPrintable(QStringLiteral("%1: %2 frames in 2 s").arg(QLatin1String(state)).arg(frames)));
        };
        // Hidden, the hall holds no page's drawing; neither state resizes a page.
        m_frame->hide();
        rates("hidden hall");
        QVERIFY(!holdsDrawing(viewOfTab(2)));
        QCOMPARE(pageGeometry(background), geometry);
        m_frame->show();
        m_frame->showMinimized();
        rates("minimised hall");
        QCOMPARE(pageGeometry(background), geometry);
        m_frame->showNormal();
        m_frame->resize(1100, 700);

        // A page that moved to another renderer is drawn through a new
        // widget, which lets go of its buffers as well once hidden.
        m_frame->TabBar()->SelectTab(1);
        background->Navigate(m_portal.url(QStringLiteral("/service/?k=2")));
        QTRY_VERIFY_WITH_TIMEOUT(background->focusProxy() != surface && holdsDrawing(background), 10000);
        m_frame->TabBar()->SelectTab(2);
        QTRY_VERIFY_WITH_TIMEOUT(!holdsDrawing(background), 5000);
        closeAllButLobby();

        // With "后台游戏保持运行" off, a background game sleeps as in a browser.
        GetSettings().KeepGamesRunning = 0;
        m_frame->OpenUrlInPage(counterPage(QStringLiteral("C")));
        m_frame->OpenUrlInPage(counterPage(QStringLiteral("D")));
        QVERIFY(waitLoaded(1));
        QVERIFY(waitLoaded(2));
        CHalvoView *sleeping = viewOfTab(1);
        QTest::qWait(500);
        const int s0 = RunPageScript(sleeping, QStringLiteral("window.frames")).toInt();
        QTest::qWait(2000);
        const int sleptFrames = RunPageScript(sleeping, QStringLiteral("window.frames")).toInt() - s0;
        GetSettings().KeepGamesRunning = 1;
        QVERIFY2(sleptFrames < 10, qPrintable(QStringLiteral("a sleeping tab drew %1 frames in 2 s").arg(sleptFrames)));
        closeAllButLobby();
    }

    // Hostile pages in a background tab: a callback that throws does not stop
    // the others, 10,000 callbacks a frame are served, cancelled ones never
    // run, time never goes back, and a frozen document breaks nothing.
    void backgroundFramesSurviveOddPages()
    {
        m_frame->OpenUrlInPage(QStringLiteral(
            "data:text/html,<title>odd</title><script>"
            "window.bad=0;window.good=0;window.many=0;window.cancelled=0;window.back=0;var last=0;"
            "requestAnimationFrame(function t(ts){if(ts<last)window.back++;last=ts;window.bad++;requestAnimationFrame(t);throw new Error('x');});"
            "(function g(){window.good++;requestAnimationFrame(g);})();"
            "(function m(){for(let i=0;i<10000;++i)requestAnimationFrame(()=>{window.many++;});requestAnimationFrame(m);})();"
            "(function c(){var id=requestAnimationFrame(()=>{window.cancelled++;});cancelAnimationFrame(id);requestAnimationFrame(c);})();"
            "Object.freeze(document);"
            "</script>"));
        QVERIFY(waitLoaded(1));
        CHalvoView *odd = viewOfTab(1);
        m_frame->OpenUrlInPage(counterPage(QStringLiteral("front")));
        QVERIFY(waitLoaded(2));
        QVERIFY(!odd->isVisible());
        const int g0 = RunPageScript(odd, QStringLiteral("window.good")).toInt();
        QTest::qWait(2000);
        const QVariantList state =
            RunPageScript(odd, QStringLiteral("[window.good, window.bad, window.many, window.cancelled, window.back]")).toList();
        QCOMPARE(state.size(), 5);
        QVERIFY2(state[0].toInt() - g0 > 50, qPrintable(QStringLiteral("%1 good frames").arg(state[0].toInt() - g0)));
        QVERIFY(state[1].toInt() > 50);
        QVERIFY(state[2].toInt() > 10000 * 20);
        QCOMPARE(state[3].toInt(), 0);
        QCOMPARE(state[4].toInt(), 0);
        closeAllButLobby();
    }

    void keysAndMenusOfPages()
    {
        // Backspace outside a text field does not go back; inside one it edits.
        const QString first = m_portal.url(QStringLiteral("/service/?k=1"));
        m_frame->OpenUrlInPage(first);
        QVERIFY(waitLoaded(1));
        CHalvoView *view = viewOfTab(1);
        view->Navigate(m_portal.url(QStringLiteral("/getpsw")));
        QTRY_VERIFY_WITH_TIMEOUT(view->LocationUrl().endsWith(QStringLiteral("/getpsw")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view->CanGoBack(), 10000);
        QVERIFY(m_frame->Command(32801)->isEnabled());
        QVERIFY(!m_frame->Command(32802)->isEnabled());
        view->setFocus();
        RunPageScript(view, QStringLiteral("document.activeElement && document.activeElement.blur()"));
        QTest::keyClick(view->focusProxy() ? view->focusProxy() : view, Qt::Key_Backspace);
        QTest::qWait(1000);
        QVERIFY(view->LocationUrl().endsWith(QStringLiteral("/getpsw")));
        // The back command does go back, and forward comes alive.
        m_frame->Command(32801)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(view->LocationUrl(), first, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->Command(32802)->isEnabled(), 10000);

        // A right click shows no menu.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(50, 50));
        QTest::qWait(500);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!(w->isVisible() && w->inherits("QMenu")));
        closeAllButLobby();
    }

    void pageThatNeverFinishesStopsLoadingAfter15s()
    {
        m_frame->OpenUrlInPage(m_portal.url(QStringLiteral("/never/")));
        QCOMPARE(m_frame->TabBar()->TabCount(), 2);
        QTest::qWait(3000);
        QVERIFY(!m_frame->TabBar()->Tab(1)->loaded);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->TabBar()->Tab(1)->loaded, 16000);
        closeAllButLobby();
    }

    void backAndForwardFollowTheShownPage()
    {
        // Page A has somewhere to go back to, page B has not.
        const QString a1 = m_portal.url(QStringLiteral("/service/?history=a"));
        const QString a2 = m_portal.url(QStringLiteral("/getpsw"));
        const QString b1 = m_portal.url(QStringLiteral("/service/?history=b"));
        m_frame->OpenUrlInPage(a1);
        QVERIFY(waitLoaded(1));
        CHalvoView *a = viewOfTab(1);
        a->Navigate(a2);
        QTRY_VERIFY_WITH_TIMEOUT(a->CanGoBack(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(backEnabled(), 10000);
        m_frame->OpenUrlInPage(b1);
        QVERIFY(waitLoaded(2));
        CHalvoView *b = viewOfTab(2);
        QTRY_VERIFY_WITH_TIMEOUT(!backEnabled(), 10000);
        QVERIFY(!b->CanGoBack());

        // Re-showing A through the shared step: its state, at once, before
        // the page has said anything.
        m_frame->OpenKeyedPage(a1, a2);
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 1);
        QVERIFY(backEnabled());
        QVERIFY(toolbarEnabled(32801));
        QVERIFY(!forwardEnabled());
        // And B again, as the tree and the search list will do it.
        m_frame->OpenUrlInPage(b1);
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 2);
        QVERIFY(!backEnabled());
        QVERIFY(!toolbarEnabled(32801));
        QVERIFY(waitLoaded(2));

        // A portal page re-shown with OpenPortalPage.
        m_frame->OpenPortalPage(32782);
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 3);
        QVERIFY(waitLoaded(3));
        CHalvoView *user = viewOfTab(3);
        user->Navigate(a2);
        QTRY_VERIFY_WITH_TIMEOUT(user->CanGoBack(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(backEnabled(), 10000);
        m_frame->OpenUrlInPage(b1);
        QVERIFY(!backEnabled());
        QVERIFY(waitLoaded(2));
        m_frame->OpenPortalPage(32782);
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 3);
        QVERIFY(backEnabled());
        QVERIFY(toolbarEnabled(32801));
        QVERIFY(waitLoaded(3));
        closeAllButLobby();
    }

    void shownPageTakesTheKeyboard()
    {
        m_frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
        QLineEdit *edit = m_frame->AddressBar()->Edit();

        // Enter in the address bar: the caret leaves, the arrows go to the page.
        edit->setFocus(Qt::MouseFocusReason);
        QVERIFY(edit->hasFocus());
        edit->setText(m_portal.url(QStringLiteral("/service/?keys=1")));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_frame->TabBar()->TabCount(), 2);
        CHalvoView *view = viewOfTab(1);
        QVERIFY(hasKeyboard(view));
        QVERIFY(waitLoaded(1));
        QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(view), 10000);
        RunPageScript(view, QStringLiteral("window.keys = []; addEventListener('keydown', e => keys.push(e.key));"));
        // Typed at the window, as the player does: the window's focus decides.
        QTest::keyClick(m_frame->windowHandle(), Qt::Key_Right);
        QTest::keyClick(m_frame->windowHandle(), Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("keys.join(',')")).toString(),
                                  QStringLiteral("ArrowRight,ArrowDown"), 10000);
        QCOMPARE(edit->text(), m_portal.url(QStringLiteral("/service/?keys=1")));

        // A tab click gives its page the keyboard.
        edit->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(m_frame->TabBar(), Qt::LeftButton, {}, m_frame->TabBar()->Strip().TabRect(0).center());
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 0);
        QVERIFY(hasKeyboard(viewOfTab(0)));
        QTest::mouseClick(m_frame->TabBar(), Qt::LeftButton, {}, m_frame->TabBar()->Strip().TabRect(1).center());
        QVERIFY(hasKeyboard(view));

        // What the tree and the search list call: new pages and pages shown again.
        edit->setFocus(Qt::MouseFocusReason);
        m_frame->OpenPortalPage(32783);
        QCOMPARE(m_frame->TabBar()->TabCount(), 3);
        CHalvoView *pay = viewOfTab(2);
        QVERIFY(hasKeyboard(pay));
        edit->setFocus(Qt::MouseFocusReason);
        m_frame->OpenUrlInPage(m_portal.url(QStringLiteral("/service/?keys=1")));
        QVERIFY(hasKeyboard(view));
        edit->setFocus(Qt::MouseFocusReason);
        m_frame->OpenPortalPage(32783);
        QVERIFY(hasKeyboard(pay));
        edit->setFocus(Qt::MouseFocusReason);
        m_frame->OpenKeyedPage(m_portal.url(QStringLiteral("/service/?keys=1")),
                               m_portal.url(QStringLiteral("/service/?keys=2")));
        QVERIFY(hasKeyboard(view));
        QVERIFY(waitLoaded(1));
        QVERIFY(waitLoaded(2));

        // The page shown still has the keys once it has loaded again.
        QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(view), 10000);
        RunPageScript(view, QStringLiteral("window.keys = []; addEventListener('keydown', e => keys.push(e.key));"));
        QTest::keyClick(m_frame->windowHandle(), Qt::Key_Left);
        QTRY_COMPARE_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("keys.join(',')")).toString(),
                                  QStringLiteral("ArrowLeft"), 10000);
        closeAllButLobby();
    }

    void unskinnedFrameDrawsItsBuiltInFrame()
    {
        // The hall without a usable skin: its own frame pictures, and the
        // white title on something it can be read on.
        SkinManager *skins = GetSkinManager();
        const int position = skins->CurrentSkin();
        skins->StashCurrentSkin();
        m_frame->BindSkinElements();
        const QImage shot = m_frame->grab().toImage();
        const bool dragBand = m_frame->InDragBand(QPoint(100, 5));
        skins->StashCurrentSkin();
        if (position >= 0)
            skins->LoadSkin(position);
        m_frame->BindSkinElements();
        skins->ReleaseStashedSkin();

        QVERIFY(!dragBand); // without the element the whole surface is client
        const QColor plate = shot.pixelColor(3, 18); // left of the title, below its halo
        QVERIFY2(qGray(plate.rgb()) < 150, qPrintable(plate.name()));
        int white = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 5; x < 200; ++x)
                white += shot.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
        QVERIFY2(white > 100, qPrintable(QString::number(white)));
        // The side pieces frame the client area.
        QVERIFY(qGray(shot.pixelColor(0, shot.height() / 2).rgb()) < 200);
        QVERIFY(qGray(shot.pixelColor(shot.width() - 1, shot.height() / 2).rgb()) < 200);
    }

    void signOutKeepsOnlyTheLobby()
    {
        m_frame->OpenPortalPage(32782);
        m_frame->OpenUrlInPage(m_portal.url(QStringLiteral("/pay/")));
        QCOMPARE(m_frame->TabBar()->TabCount(), 3);
        QCOMPARE(m_frame->TabBar()->Tab(1)->text, QStringLiteral("用户中心"));
        m_frame->SignOut();
        QCOMPARE(m_frame->TabBar()->TabCount(), 1);
        QCOMPARE(m_frame->PagesByKey().size(), 1);
        // The one record left is the lobby's, with its view; every other
        // page went with its record.
        PageRecord *lobby = m_frame->PagesByKey().first();
        QCOMPARE(lobby->view, viewOfTab(0));
        QCOMPARE(m_frame->RecordOfView(viewOfTab(0)), lobby);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_frame->PageArea()->findChildren<CHalvoView *>(Qt::FindDirectChildrenOnly).size(), 1);
        QVERIFY(hasKeyboard(viewOfTab(0)));
        QTRY_COMPARE_WITH_TIMEOUT(viewOfTab(0)->LocationUrl(), m_portal.url(QStringLiteral("/lobby/?client")), 10000);
        QCOMPARE(m_frame->AddressBar()->Address(), m_portal.url(QStringLiteral("/lobby/?client")));
    }
};

int main(int argc, char **argv)
{
    CHalvoApp::PrepareProcess();
    QApplication app(argc, argv);
    TestMainFrame test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainframe.moc"
