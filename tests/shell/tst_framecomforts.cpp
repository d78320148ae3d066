// Comforts of the real frame against the local portal: the played games'
// tips with when and how long they were played, the favourite games in the
// tray icon's menu, and what the frame does when the machine wakes up.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "base/PortalConfig.h"
#include "browser/HalvoView.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/LeftMenuView.h"
#include "controls/PageInfoBar.h"
#include "controls/PageTabBar.h"
#include "desktop/SleepWatch.h"
#include "desktop/TrayIcon.h"
#include "shell/FramePlayTime.h"
#include "shell/FrameResume.h"
#include "shell/MainFrame.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryFile>
#include <QTest>

#include <sys/prctl.h>

#include <csignal>

namespace {

constexpr qint64 kStamp = 1797063300;              // seconds: 2026-12-12 08:15 UTC
const QString kSnake = QStringLiteral("1001001");  // 贪吃蛇 电信一区
const QString kSnake2 = QStringLiteral("1001002"); // 贪吃蛇 电信二区

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QModelIndex childWithGame(const GameTreeModel *model, const QModelIndex &parent, const QString &id)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const GameTreeNode *node = model->NodeOf(index);
        if (node && node->game && node->game->id == id)
            return index;
    }
    return {};
}

// The game's item under its category.
QModelIndex catalogueItem(const GameTreeModel *model, const QString &id)
{
    std::vector<QModelIndex> stack;
    for (int row = 3; row < model->rowCount(); ++row)
        stack.push_back(model->index(row, 0));
    while (!stack.empty()) {
        const QModelIndex index = stack.back();
        stack.pop_back();
        const GameTreeNode *node = model->NodeOf(index);
        if (node && node->game && node->game->id == id)
            return index;
        for (int row = 0; row < model->rowCount(index); ++row)
            stack.push_back(model->index(row, 0, index));
    }
    return {};
}

// Texts and enabled states of a menu's items.
QStringList itemsOf(const QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isEnabled() ? a->text() : QStringLiteral("[%1]").arg(a->text()));
    return out;
}

QString shotsDir()
{
    const QString dir = QStringLiteral(KELMO_SHOTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

class TestFrameComforts : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    QTemporaryFile m_config;
    QProcess m_trayHost;
    CHalvoApp *m_app = nullptr;
    CMainFrame *m_frame = nullptr;

    bool waitTabLoaded(int tab)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (m_frame->TabBar()->Tab(tab) && m_frame->TabBar()->Tab(tab)->loaded)
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    const GameTreeModel *model() const { return m_frame->GameTree()->Model(); }
    QMenu *favouritesMenu() const
    {
        for (QAction *a : m_frame->TrayIcon()->Menu()->actions()) {
            if (a->menu() && a->text() == QStringLiteral("收藏的游戏"))
                return a->menu();
        }
        return nullptr;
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
        // A tray host, so the tray's menu can be seen.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(),
                 "trayer is missing: scripts/bootstrap installs it");
        m_trayHost.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_trayHost.start(QStringLiteral("trayer"),
                         {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                          QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                          QStringLiteral("--height"), QStringLiteral("28")});
        QVERIFY(m_trayHost.waitForStarted());

        // A player who has played the snake game for an hour and five
        // minutes before, and its second server without a time yet.
        QVERIFY(writeFile(
            m_home.dataFolder() + QStringLiteral("active.xml"),
            QStringLiteral("<mygames><mygame actives=\"3\">%1</mygame><mygame actives=\"1\">%2</mygame>"
                           "</mygames>")
                .arg(kSnake, kSnake2)
                .toUtf8()));
        QVERIFY(
            writeFile(m_home.dataFolder() + QStringLiteral("playtime.xml"),
                      QStringLiteral("<playtime><game id=\"%1\" last=\"%2\" seconds=\"3900\"/></playtime>")
                          .arg(kSnake)
                          .arg(kStamp)
                          .toUtf8()));

        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-framecomforts");
        PortalConfig::Reload();

        m_app = new CHalvoApp;
        m_frame = new CMainFrame;
        QVERIFY(m_frame->Create());
        m_frame->resize(1100, 700);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        m_frame->OpenPortalPage(32788);
        QVERIFY(waitTabLoaded(0));
        const QString port = QStringLiteral(":%1/").arg(m_portal.port());
        QTRY_VERIFY_WITH_TIMEOUT(GameCatalogue::Instance().Games().size() >= 30 &&
                                     GameCatalogue::Instance().Games().front()->url.contains(port),
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(childWithGame(model(), model()->PlayedRoot(), kSnake).isValid(), 20000);
    }

    void cleanupTestCase()
    {
        delete m_frame;
        delete m_app;
        m_trayHost.kill();
        m_trayHost.waitForFinished();
    }

    void playedTipTellsWhenAndHowLong()
    {
        const QModelIndex played = childWithGame(model(), model()->PlayedRoot(), kSnake);
        const QString stamp =
            QDateTime::fromSecsSinceEpoch(kStamp).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(played.data(Qt::ToolTipRole).toString(),
                 QStringLiteral("贪吃蛇 电信一区\n最近玩: %1\n累计: 1小时5分").arg(stamp));
        // A played game without a time so far, and the same game elsewhere
        // in the tree, keep the plain full name.
        QCOMPARE(childWithGame(model(), model()->PlayedRoot(), kSnake2).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("贪吃蛇 电信二区"));
        const QModelIndex inCategory = catalogueItem(model(), kSnake);
        QVERIFY(inCategory.isValid());
        QCOMPARE(inCategory.data(Qt::ToolTipRole).toString(), QStringLiteral("贪吃蛇 电信一区"));
    }

    // Time counts while the game's page is open and the hall is in view.
    void openGameCountsWhileTheHallIsShown()
    {
        auto *counter = m_frame->findChild<CFramePlayTime *>();
        QVERIFY(counter);
        const CPlayTimeLog &log = GameCatalogue::Instance().PlayTime();
        m_frame->OpenUrlInPage(GameCatalogue::Instance().FindGame(kSnake2)->url);
        QVERIFY(waitTabLoaded(1));
        counter->Tick();
        QCOMPARE(counter->PlayingNow(), QSet<QString>{kSnake2});
        QTest::qWait(1500);
        CPlayTimeLog::Entry entry;
        QVERIFY(log.Find(kSnake2, entry));
        QVERIFY2(entry.totalMs >= 1500, qPrintable(QString::number(entry.totalMs)));
        QVERIFY(qAbs(entry.lastPlayedMs - QDateTime::currentMSecsSinceEpoch()) < 5000);
        // The tip of the game being played says so.
        const QString tip =
            childWithGame(model(), model()->PlayedRoot(), kSnake2).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith(QStringLiteral("贪吃蛇 电信二区\n最近玩: ")) &&
                     tip.endsWith(QStringLiteral("累计: 不到1分钟")),
                 qPrintable(tip));

        // Hidden (in the tray, by the boss key), the hall counts for nobody.
        m_frame->hide();
        counter->Tick();
        QVERIFY(counter->PlayingNow().isEmpty());
        QVERIFY(log.Find(kSnake2, entry));
        const qint64 hiddenAt = entry.totalMs;
        QTest::qWait(1500);
        QVERIFY(log.Find(kSnake2, entry));
        QCOMPARE(entry.totalMs, hiddenAt);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        counter->Tick();
        QCOMPARE(counter->PlayingNow(), QSet<QString>{kSnake2});
        // Closed, it stops counting.
        closeAllButLobby();
        counter->Tick();
        QVERIFY(counter->PlayingNow().isEmpty());
    }

    void trayListsFavourites()
    {
        CTrayIcon *tray = m_frame->TrayIcon();
        QMenu *favourites = favouritesMenu();
        QVERIFY(favourites);
        // Just above "系统设置".
        const QList<QAction *> items = tray->Menu()->actions();
        QCOMPARE(items.indexOf(favourites->menuAction()) + 1, items.indexOf(tray->Action(32793)));
        QCOMPARE(itemsOf(favourites), QStringList{QStringLiteral("[(无)]")});

        // Favourites added in the tree show up in the tree's order.
        CLeftMenuView *tree = m_frame->GameTree();
        GameCatalogue &catalogue = GameCatalogue::Instance();
        GameRecord *snake = catalogue.FindGame(kSnake);
        GameRecord *other = nullptr;
        for (GameRecord *game : catalogue.Games()) {
            if (game->url.contains(QStringLiteral("/games/2048/"))) {
                other = game;
                break;
            }
        }
        QVERIFY(snake && other);
        for (GameRecord *game : {other, snake}) {
            tree->SelectForMenu(catalogueItem(model(), game->id));
            tree->RunCommand(CLeftMenuView::CmdAddFavourite);
            QVERIFY(game->favourite);
        }
        QCOMPARE(itemsOf(favourites), (QStringList{other->fullname, snake->fullname}));

        // A look at the tray menu with the submenu open.
        tray->ShowMenu(tray->SystemTrayIcon()->geometry().isValid()
                           ? tray->SystemTrayIcon()->geometry().bottomLeft()
                           : QPoint(900, 30));
        QTRY_VERIFY(tray->Menu()->isVisible());
        // Beside the item, on the side with room (the tray is at the right).
        const QRect item = tray->Menu()->actionGeometry(favourites->menuAction());
        favourites->popup(tray->Menu()->mapToGlobal(item.topLeft()) -
                          QPoint(favourites->sizeHint().width(), 0));
        QTRY_VERIFY(favourites->isVisible());
        QTest::qWait(300);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     shotsDir() + QStringLiteral("/tray-favourites.png")});
        favourites->hide();
        tray->Menu()->hide();

        // Chosen from the tray with the hall hidden there: the hall comes
        // back and the game opens as a double click would open it.
        m_frame->hide();
        const int tabs = m_frame->TabBar()->TabCount();
        QVERIFY(!other->countedThisRun);
        favourites->actions().at(0)->trigger();
        QVERIFY(m_frame->isVisible());
        QCOMPARE(m_frame->TabBar()->TabCount(), tabs + 1);
        QVERIFY(waitTabLoaded(tabs));
        QVERIFY(m_frame->ActiveView()->LocationUrl().contains(QStringLiteral("/games/2048/")));
        QVERIFY(other->countedThisRun);
        QVERIFY(childWithGame(model(), model()->PlayedRoot(), other->id).isValid());
        // Chosen again, the open page is found again.
        favourites->actions().at(0)->trigger();
        QCOMPARE(m_frame->TabBar()->TabCount(), tabs + 1);

        // Taken out of the favourites, the game leaves the submenu; none
        // left, the submenu says so.
        for (GameRecord *game : {snake, other}) {
            tree->SelectForMenu(childWithGame(model(), model()->FavouriteRoot(), game->id));
            tree->RunCommand(CLeftMenuView::CmdRemoveFavourite);
        }
        QCOMPARE(itemsOf(favourites), QStringList{QStringLiteral("[(无)]")});
        // A rebuilt tree (catalogue refresh) keeps the submenu in step.
        tree->SelectForMenu(childWithGame(model(), model()->PlayedRoot(), kSnake));
        tree->RunCommand(CLeftMenuView::CmdAddFavourite);
        tree->FillTree();
        QCOMPARE(itemsOf(favourites), QStringList{snake->fullname});
        closeAllButLobby();
    }

    // The machine woke up. The sleep watch is real; its signal is sent by
    // hand here (the watch's own sources are tested in tst_sleepwatch).
    void wakeUpReloadsPortalPagesAndAsksOnGames()
    {
        GameCatalogue &catalogue = GameCatalogue::Instance();
        GameRecord *snake = catalogue.FindGame(kSnake);
        GameRecord *snake2 = catalogue.FindGame(kSnake2);
        m_frame->OpenUrlInPage(snake->url);
        QVERIFY(waitTabLoaded(1));
        m_frame->OpenUrlInPage(snake2->url);
        QVERIFY(waitTabLoaded(2));
        // A page of another site: neither the portal's nor a game.
        m_frame->OpenUrlInPage(QStringLiteral("data:text/html,<title>elsewhere</title>elsewhere"));
        QVERIFY(waitTabLoaded(3));
        CHalvoView *lobby = m_frame->ViewOfTab(0);
        CHalvoView *ignored = m_frame->ViewOfTab(1);
        CHalvoView *reloaded = m_frame->ViewOfTab(2);
        CHalvoView *other = m_frame->ViewOfTab(3);
        // A mark in each page, gone once the page loads again.
        const auto mark = [](CHalvoView *view) {
            return RunPageScript(view, QStringLiteral("window.wakeMark = 7"));
        };
        const auto marked = [](CHalvoView *view) {
            return RunPageScript(view, QStringLiteral("typeof window.wakeMark")).toString() ==
                   QStringLiteral("number");
        };
        for (CHalvoView *view : {lobby, ignored, reloaded, other})
            QCOMPARE(mark(view).toInt(), 7);

        auto *resume = m_frame->findChild<CFrameResume *>();
        QVERIFY(resume && resume->Watch());
        emit resume->Watch()->Resumed();
        // The portal's page reloads by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!marked(lobby), 20000);
        QVERIFY(waitTabLoaded(0));
        // Game pages ask and wait; the other site is left alone.
        CPageInfoBar *ignoredBar = CFrameResume::BarOf(ignored);
        CPageInfoBar *reloadedBar = CFrameResume::BarOf(reloaded);
        QVERIFY(ignoredBar && reloadedBar);
        QVERIFY(!CFrameResume::BarOf(other) && !CFrameResume::BarOf(lobby));
        QCOMPARE(reloadedBar->Button(CFrameResume::ReloadButton)->text(), QStringLiteral("重新载入"));
        QCOMPARE(reloadedBar->Button(CFrameResume::IgnoreButton)->text(), QStringLiteral("忽略"));
        // At the top of the page, across it.
        QCOMPARE(reloadedBar->geometry(), QRect(0, 0, reloaded->width(), CPageInfoBar::BarHeight));
        // A second wake-up before an answer asks no second time.
        emit resume->Watch()->Resumed();
        QCOMPARE(reloaded->findChildren<CPageInfoBar *>().size(), 1);

        // A look at the bar on the game page shown.
        m_frame->TabBar()->SelectTab(2);
        QTRY_VERIFY(reloaded->isVisible() && reloadedBar->isVisible());
        QTest::qWait(500);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     shotsDir() + QStringLiteral("/resume-bar.png")});
        QTest::qWait(1000);
        QVERIFY(marked(ignored) && marked(reloaded) && marked(other));

        // "忽略": the bar goes and the game goes on.
        m_frame->TabBar()->SelectTab(1);
        QTRY_VERIFY(ignoredBar->isVisible());
        QPointer<CPageInfoBar> ignoredGuard = ignoredBar;
        QTest::mouseClick(ignoredBar->Button(CFrameResume::IgnoreButton), Qt::LeftButton);
        QTRY_VERIFY(!ignoredGuard);
        // "重新载入": the game loads again from its address.
        m_frame->TabBar()->SelectTab(2);
        QTRY_VERIFY(reloadedBar->isVisible());
        QPointer<CPageInfoBar> reloadedGuard = reloadedBar;
        QTest::mouseClick(reloadedBar->Button(CFrameResume::ReloadButton), Qt::LeftButton);
        QTRY_VERIFY(!reloadedGuard);
        QTRY_VERIFY_WITH_TIMEOUT(!marked(reloaded), 20000);
        QVERIFY(waitTabLoaded(2));
        QVERIFY(reloaded->LocationUrl().startsWith(snake2->url.section(u'?', 0, 0)));
        QVERIFY(marked(ignored));
        QVERIFY(marked(other));
        closeAllButLobby();
    }

    // Last: the frame goes and writes the times beside the other lists.
    void exitWritesPlayTime()
    {
        delete m_frame;
        m_frame = nullptr;
        delete m_app;
        m_app = nullptr;
        CPlayTimeLog log;
        log.Load(m_home.dataFolder() + QStringLiteral("playtime.xml"));
        CPlayTimeLog::Entry entry;
        QVERIFY(log.Find(kSnake, entry));
        QVERIFY(entry.totalMs >= 3900 * 1000);
        QVERIFY(entry.lastPlayedMs > kStamp * 1000); // opened in this run
        QVERIFY(log.Find(kSnake2, entry));
        QVERIFY(entry.totalMs >= 1000);
        // active.xml keeps its own form.
        QFile active(m_home.dataFolder() + QStringLiteral("active.xml"));
        QVERIFY(active.open(QIODevice::ReadOnly));
        const QByteArray played = active.readAll();
        QVERIFY(played.startsWith("<mygames") && !played.contains("seconds"));
    }
};

QTEST_MAIN(TestFrameComforts)
#include "tst_framecomforts.moc"
