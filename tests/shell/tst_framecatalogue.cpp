// The catalogue inside the real frame against the local portal: the tree
// fills with icons, a double click opens a game and lists it as played,
// page script adds favourites, the search bar opens games, the pane hides
// and shows, and the data files written at exit keep it all.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "base/PortalConfig.h"
#include "base/XmlCursor.h"
#include "browser/HalvoView.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/LeftMenuView.h"
#include "catalogue/LeftPane.h"
#include "catalogue/QueryItemBar.h"
#include "catalogue/ResizeBar.h"
#include "controls/ButtonEx.h"
#include "controls/PageTabBar.h"
#include "shell/MainFrame.h"

#include <QDeadlineTimer>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryFile>
#include <QTest>
#include <QWebEnginePage>

namespace {

// Sends one KeyPress per character, with the character as the event text and no key code.
// sendEvent delivers it straight to the widget, so typing does not depend on which widget has
// focus.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
    }
}

// Depth-first search over column 0 of the whole tree. Each row is compared before its children, so
// the first match in display order wins, and an invalid index means nothing matched.
QModelIndex findText(const QAbstractItemModel *model, const QModelIndex &parent, const QString &text)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == text)
            return index;
        const QModelIndex below = findText(model, index, text);
        if (below.isValid())
            return below;
    }
    return {};
}

// Only the direct children of parent, in row order; deeper rows are left out.
QStringList childTexts(const QAbstractItemModel *model, const QModelIndex &parent)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(parent); ++row)
        out << model->index(row, 0, parent).data().toString();
    return out;
}

// Collects the value of each mygame element in the file at path. A file that does not open, or
// holds no mygame element, gives an empty list.
QStringList idsInFile(const QString &path)
{
    QStringList ids;
    CXmlCursor cursor;
    if (!cursor.Open(path) || !cursor.Descend(u"mygame"))
        return ids;
    do {
        QString id;
        cursor.GetValue(id);
        ids << id;
    } while (cursor.NextSibling());
    return ids;
}

} // namespace

// The slots run in declaration order and share one portal, app and frame, so later tests rely on
// earlier ones. dataFilesKeepPlaysAndFavourites expects the games played by the double click and
// the search, and the one favourite added by page script.
class TestFrameCatalogue : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    // One local portal serves the whole case, and its base URL is written into the config file
    // PortalConfig reads.
    PortalFixture m_portal;
    // Named in KELMO_PORTAL_CONFIG. As a member it stays on disk for as long as the test object
    // lives.
    QTemporaryFile m_config;
    // Owned by the test and deleted in cleanupTestCase, or earlier in
    // dataFilesKeepPlaysAndFavourites, which nulls both pointers so they are not deleted twice.
    CHalvoApp *m_app = nullptr;
    CMainFrame *m_frame = nullptr;

    CHalvoView *activeView() const { return m_frame->ActiveView(); }
    // Without a window manager nothing keeps the frame active while pages
    // come and go; keyboard focus needs it active.
    bool activate()
    {
        m_frame->activateWindow();
        return QTest::qWaitForWindowActive(m_frame);
    }
    // Polls every 20 ms for up to 60 s until the tab exists and reports loaded. Right after the
    // call that opens a tab, it may not exist yet.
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

private slots:
    void initTestCase()
    {
        // Skipping here happens before anything is created, and cleanupTestCase then finds m_frame
        // null and does nothing.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        // The environment and the config reload come before the app and frame are created, so both
        // use the local portal.
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-framecatalogue");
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
        // The catalogue counts as fetched from this portal only when it holds at least 30 games
        // and the first game's URL carries this portal's port.
        QTRY_VERIFY_WITH_TIMEOUT(GameCatalogue::Instance().Games().size() >= 30
                                     && GameCatalogue::Instance().Games().front()->url.contains(port),
                                 60000);
    }

    void cleanupTestCase()
    {
        if (!m_frame)
            return;
        // Frame before app, the same order used when the data files are written.
        delete m_frame;
        delete m_app;
    }

    void treeShowsTheCatalogueWithIcons()
    {
        const GameTreeModel *model = m_frame->GameTree()->Model();
        // The tree was rebuilt from the portal's answer: its games carry
        // this portal's addresses.
        QTRY_VERIFY_WITH_TIMEOUT(findText(model, {}, QStringLiteral("休闲游戏")).isValid(), 20000);
        const QModelIndex snake = findText(model, {}, QStringLiteral("贪吃蛇"));
        QVERIFY(snake.isValid());
        // The group's first child must be a game node whose URL points at this portal's port.
        const GameTreeNode *first = model->NodeOf(model->index(0, 0, snake));
        QVERIFY(first && first->game);
        QVERIFY(first->game->url.contains(QStringLiteral(":%1/").arg(m_portal.port())));
        // Icons arrive from the portal and replace the defaults.
        QTRY_VERIFY_WITH_TIMEOUT(model->NodeOf(snake)->image >= 11, 30000);
        QVERIFY(!model->index(0, 0, snake).data(Qt::DecorationRole).value<QImage>().isNull());
        QVERIFY(m_frame->GameTree()->isVisible());
        QVERIFY(m_frame->SearchBar()->isVisible());
        // The search bar sits directly on the left pane with no gap: its bottom edge plus one is
        // the pane's top.
        QCOMPARE(m_frame->SearchBar()->geometry().bottom() + 1, m_frame->LeftPane()->geometry().top());
    }

    void doubleClickOpensGameAndListsItPlayed()
    {
        CLeftMenuView *tree = m_frame->GameTree();
        const GameTreeModel *model = tree->Model();
        const QModelIndex snake = findText(model, {}, QStringLiteral("贪吃蛇"));
        const QModelIndex server = model->index(1, 0, snake);
        GameRecord *game = model->NodeOf(server)->game;
        // The game must not be counted yet, so the flag seen after the double click can only come
        // from this click.
        QVERIFY(game && !game->countedThisRun);
        tree->scrollTo(server);
        const QPoint at = tree->visualRect(server).center();
        const int tabs = m_frame->TabBar()->TabCount();
        QVERIFY(activate());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->TabBar()->TabCount(), tabs + 1, 5000);
        QVERIFY(waitTabLoaded(tabs));
        QVERIFY(activeView()->LocationUrl().contains(QStringLiteral("/games/snake/")));
        QVERIFY(game->countedThisRun);
        // The game just played must head the played list, and that branch must be expanded to show
        // it.
        QCOMPARE(childTexts(model, model->PlayedRoot()).value(0), game->fullname);
        QVERIFY(tree->isExpanded(model->PlayedRoot()));
        // The page took the keyboard.
        QTRY_VERIFY(activeView()->isAncestorOf(QApplication::focusWidget()) || activeView()->hasFocus());
    }

    void pageScriptAddsFavourite()
    {
        const GameTreeModel *model = m_frame->GameTree()->Model();
        GameCatalogue &catalogue = GameCatalogue::Instance();
        const QModelIndex group = findText(model, {}, QStringLiteral("数字2048"));
        GameRecord *game = model->NodeOf(model->index(0, 0, group))->game;
        QVERIFY(game && !game->favourite);
        m_frame->OpenUrlInPage(game->url);
        QVERIFY(waitTabLoaded(m_frame->TabBar()->TabCount() - 1));
        CHalvoView *view = activeView();
        // Polls until the page's bridge method exists; it is not there as soon as the tab reports
        // loaded.
        QTRY_COMPARE_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("typeof window.external.AddFavorite")).toString(),
                                  QStringLiteral("function"), 10000);
        // Odd arguments and a flood change nothing and break nothing.
        RunPageScript(view, QStringLiteral("window.external.AddFavorite(12345);"
                                       "window.external.AddFavorite({toString(){throw new Error('x')}});"
                                       "window.external.AddFavorite(Symbol('s'));"
                                       "window.external.AddFavorite();"));
        // The page's own location is the fall-back: the game becomes a
        // favourite once, however often it asks.
        RunPageScript(view, QStringLiteral("for (let i = 0; i < 1000; ++i) window.external.AddFavorite('not a game');"));
        // The flag is set asynchronously. The extra 300 ms gives any duplicate calls from the loop
        // time to land before the list is counted.
        QTRY_VERIFY_WITH_TIMEOUT(game->favourite, 10000);
        QTest::qWait(300);
        QCOMPARE(childTexts(model, model->FavouriteRoot()), QStringList{game->fullname});
        // Favourite entries, and the game's own row in its group, are drawn bold.
        QVERIFY(model->index(0, 0, model->FavouriteRoot()).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(model->index(0, 0, group).data(Qt::FontRole).value<QFont>().bold());
        // The game's own button does what the portal's games do.
        QCOMPARE(catalogue.FindGameByUrl(view->LocationUrl()), game);

        // From a page that is no game, nothing happens.
        m_frame->TabBar()->SelectTab(0);
        QTest::qWait(50);
        QTRY_COMPARE_WITH_TIMEOUT(
            RunPageScript(m_frame->ViewOfTab(0), QStringLiteral("typeof window.external.AddFavorite")).toString(),
            QStringLiteral("function"), 10000);
        // Tab 0 is the portal page, which matches no game, so the favourite count must stay at 1.
        RunPageScript(m_frame->ViewOfTab(0), QStringLiteral("window.external.AddFavorite(location.href)"));
        QTest::qWait(300);
        QCOMPARE(model->rowCount(model->FavouriteRoot()), 1);
    }

    void pageWorldCannotReachTheChannel()
    {
        // The channel lives in an isolated world: the page sees no qt object.
        QCOMPARE(RunPageScript(m_frame->ViewOfTab(0), QStringLiteral("typeof qt")).toString(), QStringLiteral("undefined"));
    }

    void searchOpensGames()
    {
        QueryItemBar *bar = m_frame->SearchBar();
        QVERIFY(activate());
        bar->Edit()->setFocus();
        QTRY_VERIFY(bar->Edit()->TypingMode());
        typeText(bar->Edit(), QStringLiteral("砖块 网通"));
        QTRY_VERIFY(bar->ListShown());
        QVERIFY(bar->Results().size() >= 2);
        // The list lies over the tree.
        QVERIFY(bar->geometry().bottom() > m_frame->LeftPane()->geometry().top());
        // By host name.
        bar->Edit()->clear();
        typeText(bar->Edit(), QStringLiteral("s2001003.localhost"));
        // A host name must match exactly one game.
        QCOMPARE(bar->Results().size(), size_t(1));
        const QString fullname = bar->Results().front()->fullname;
        // Enter on the exact full name opens it.
        bar->Edit()->clear();
        typeText(bar->Edit(), fullname);
        const int tabs = m_frame->TabBar()->TabCount();
        // Enter with the exact full name opens that game in a new tab.
        QTest::keyClick(bar->Edit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->TabBar()->TabCount(), tabs + 1, 5000);
        QVERIFY(waitTabLoaded(tabs));
        QVERIFY(activeView()->LocationUrl().contains(QStringLiteral("s2001003.localhost")));
        // The page took the focus; the list went with it.
        QTRY_VERIFY(!bar->ListShown());
    }

    void paneHidesAndShows()
    {
        // Taken before hiding, to check that the page area widens by exactly PaneWidth and then
        // returns to the same rectangle.
        const QRect pageArea = m_frame->PageArea()->geometry();
        CButtonEx *button = m_frame->PaneToggleBar()->Button();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(!m_frame->leftPaneShown);
        QVERIFY(!m_frame->LeftPane()->isVisible());
        QVERIFY(!m_frame->SearchBar()->isVisible());
        QVERIFY(m_frame->PaneToggleBar()->isVisible());
        QCOMPARE(m_frame->PageArea()->geometry().width(), pageArea.width() + CLeftPane::PaneWidth);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(m_frame->leftPaneShown);
        QVERIFY(m_frame->LeftPane()->isVisible());
        QCOMPARE(m_frame->PageArea()->geometry(), pageArea);
        QVERIFY(!m_frame->PaneToggleBar()->PaneHidden());
    }

    void dataFilesKeepPlaysAndFavourites()
    {
        // Played and favourite ids come from the live catalogue before teardown, because the files
        // are only read after the frame and app are gone.
        GameCatalogue &catalogue = GameCatalogue::Instance();
        QStringList played, favourites;
        for (GameRecord *game : catalogue.Games()) {
            if (game->played)
                played << game->id;
            if (game->favourite)
                favourites << game->id;
        }
        QVERIFY(played.size() >= 2);
        QCOMPARE(favourites.size(), 1);
        // Deleting the frame and then the app writes active.xml and favor.xml. Nulling the
        // pointers stops cleanupTestCase from deleting them again.
        delete m_frame;
        m_frame = nullptr;
        delete m_app;
        m_app = nullptr;
        QStringList writtenPlayed = idsInFile(m_home.dataFolder() + QStringLiteral("active.xml"));
        QStringList writtenFavourites = idsInFile(m_home.dataFolder() + QStringLiteral("favor.xml"));
        // Only the played lists are sorted, so their order does not count; the favourite list
        // holds one entry, so its order cannot differ.
        played.sort();
        writtenPlayed.sort();
        QCOMPARE(writtenPlayed, played);
        QCOMPARE(writtenFavourites, favourites);
    }
};

// QTEST_MAIN creates a full application object here, which the widgets and web pages need.
QTEST_MAIN(TestFrameCatalogue)
#include "tst_framecatalogue.moc"
