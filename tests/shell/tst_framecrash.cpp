// A page's renderer process killed for real (SIGKILL to the process the web
// engine reports): that tab shows the hall's crash page, the other tabs keep
// running, the "重新载入" button brings the game back, and a renderer that
// dies again and again never makes the tab reload by itself.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "base/PortalConfig.h"
#include "browser/CrashedPage.h"
#include "browser/HalvoView.h"
#include "catalogue/GameCatalogue.h"
#include "controls/PageTabBar.h"
#include "shell/MainFrame.h"
#include "shell/UrlInput.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// A page that counts 20 ms interval ticks.
const QString kCounterPage = QStringLiteral(
    "data:text/html;charset=utf-8,<title>counter</title><script>window.ticks=0;setInterval(()=>window.ticks++,20);</script>");

} // namespace

class TestFrameCrash : public QObject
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
    // Kills the page's renderer process as the kernel's OOM killer would.
    static bool killRenderer(CHalvoView *view)
    {
        const qint64 pid = view->page()->renderProcessPid();
        return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
    }
    static QString documentTitle(CHalvoView *view)
    {
        return RunPageScript(view, QStringLiteral("document.title"), 3000).toString();
    }
    static int ticks(CHalvoView *view) { return RunPageScript(view, QStringLiteral("window.ticks")).toInt(); }
    GameRecord *snake() const
    {
        for (GameRecord *game : GameCatalogue::Instance().Games()) {
            if (game->url.contains(QStringLiteral("/games/snake/")))
                return game;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        QVERIFY2(m_portal.start({QStringLiteral("--log")}), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-framecrash");
        PortalConfig::Reload();

        m_app = new CHalvoApp;
        m_frame = new CMainFrame;
        QVERIFY(m_frame->Create());
        m_frame->resize(1100, 700);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        m_frame->OpenPortalPage(32788);
        QVERIFY(waitLoaded(0));
        const QString port = QStringLiteral(":%1/").arg(m_portal.port());
        QTRY_VERIFY_WITH_TIMEOUT(snake() && snake()->url.contains(port), 60000);
    }

    void cleanupTestCase()
    {
        delete m_frame;
        delete m_app;
    }

    void crashedTabShowsItsPageAndReloads()
    {
        // A background tab with a counter, then the game in front.
        m_frame->OpenUrlInPage(kCounterPage);
        QVERIFY(waitLoaded(1));
        GameRecord *game = snake();
        m_frame->OpenUrlInPage(game->url);
        QVERIFY(waitLoaded(2));
        CHalvoView *counter = viewOfTab(1);
        CHalvoView *view = viewOfTab(2);
        QTRY_COMPARE_WITH_TIMEOUT(documentTitle(view), QStringLiteral("贪吃蛇"), 10000);
        const qint64 gamePid = view->page()->renderProcessPid();
        QVERIFY(gamePid > 0);
        // Each page runs in a process of its own here; were they shared, the
        // kill below would take the counter with it and prove nothing.
        QVERIFY(counter->page()->renderProcessPid() != gamePid);
        QVERIFY(viewOfTab(0)->page()->renderProcessPid() != gamePid);

        QSignalSpy died(view->page(), &QWebEnginePage::renderProcessTerminated);
        QVERIFY(killRenderer(view));
        QTRY_COMPARE_WITH_TIMEOUT(died.size(), 1, 10000);
        QCOMPARE(died.first().at(0).value<QWebEnginePage::RenderProcessTerminationStatus>(),
                 QWebEnginePage::KilledTerminationStatus);

        // The tab shows the crash page with the reason and the button.
        QTRY_COMPARE_WITH_TIMEOUT(documentTitle(view), CrashedPage::Title(), 10000);
        QVERIFY(view->Crashed());
        QCOMPARE(RunPageScript(view, QStringLiteral("document.getElementById('reason').textContent")).toString(),
                 CrashedPage::Reason(QWebEnginePage::KilledTerminationStatus, 0));
        QCOMPARE(RunPageScript(view, QStringLiteral("document.getElementById('reload').textContent")).toString(),
                 CrashedPage::ReloadText());
        QVERIFY(view->page()->renderProcessPid() > 0 && view->page()->renderProcessPid() != gamePid);
        // The hall, its tabs and the address it showed stay.
        QVERIFY(m_frame->isVisible());
        QCOMPARE(m_frame->TabBar()->TabCount(), 3);
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 2);
        QCOMPARE(m_frame->AddressBar()->Address(), game->url);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->TabBar()->Tab(2)->loaded, 10000);
        const QString shot = QDir::temp().filePath(QStringLiteral("kelmo-framecrash.png"));
        m_frame->grab().save(shot);
        qInfo("crash page screenshot: %s", qPrintable(shot));

        // The background tab kept running throughout.
        const int before = ticks(counter);
        QTest::qWait(600);
        QVERIFY2(ticks(counter) > before + 10, "the other tab stopped");

        // A real click on the button loads the game again.
        const QRect button = [&] {
            const QVariantList r = RunPageScript(view, QStringLiteral(
                "(function(){const b=document.getElementById('reload').getBoundingClientRect();"
                "return [b.left,b.top,b.width,b.height];})()")).toList();
            return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
        }();
        QVERIFY(button.isValid());
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, {}, button.center());
        QTRY_COMPARE_WITH_TIMEOUT(documentTitle(view), QStringLiteral("贪吃蛇"), 20000);
        QVERIFY(!view->Crashed());
        // The game draws again: its frame counter ("帧数 N · …") counts.
        QTRY_VERIFY_WITH_TIMEOUT(
            RunPageScript(view, QStringLiteral("parseInt(document.getElementById('frames').textContent.replace(/^\\D+/, ''))"))
                    .toInt() > 10,
            10000);
        QCOMPARE(view->LocationUrl(), game->url);
        QCOMPARE(m_frame->AddressBar()->Address(), game->url);
    }

    // Killed again and again (the game, then the crash page's own process,
    // then whatever follows): the tab loads nothing by itself, and nothing
    // asks the portal for the game again until the player does.
    void repeatedKillsDoNotLoop()
    {
        const int tab = m_frame->TabBar()->TabCount() - 1;
        CHalvoView *view = viewOfTab(tab);
        QVERIFY(view);
        QCOMPARE(documentTitle(view), QStringLiteral("贪吃蛇"));
        m_portal.takeLog();
        QSignalSpy starts(view->page(), &QWebEnginePage::loadStarted);

        QVERIFY(killRenderer(view));
        QTRY_COMPARE_WITH_TIMEOUT(documentTitle(view), CrashedPage::Title(), 10000);
        QVERIFY(killRenderer(view));
        QTest::qWait(1500);
        // Whatever process the view has now, killing it brings nothing back.
        killRenderer(view);
        QTest::qWait(3000);
        QVERIFY2(starts.size() <= 1, qPrintable(QString::number(starts.size())));
        const QString log = m_portal.takeLog();
        QVERIFY2(!log.contains(QStringLiteral("/games/snake/")), qPrintable(log));
        QVERIFY(m_frame->isVisible());
        QCOMPARE(m_frame->TabBar()->TabCount(), tab + 1);

        // The player's refresh still brings the game back.
        view->Refresh();
        QTRY_COMPARE_WITH_TIMEOUT(documentTitle(view), QStringLiteral("贪吃蛇"), 20000);
        QVERIFY(m_portal.takeLog().contains(QStringLiteral("/games/snake/")));
    }
};

int main(int argc, char **argv)
{
    // The hall's engine flags: background tabs keep their timers.
    CHalvoApp::PrepareProcess();
    QApplication app(argc, argv);
    TestFrameCrash test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_framecrash.moc"
