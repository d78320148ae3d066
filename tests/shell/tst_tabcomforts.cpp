// Tab comforts of the real frame against the local portal: a picture of the
// page by key and by the tab menu (file, clipboard, notice), zoom per tab and
// per game across a restart of the frame, fitting a game's canvas into the
// page area, and closed tabs coming back (by key, and at the next start).
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "base/PortalConfig.h"
#include "browser/HalvoView.h"
#include "catalogue/GameCatalogue.h"
#include "controls/FrameNotice.h"
#include "controls/PageTabBar.h"
#include "settings/AppSettings.h"
#include "shell/MainFrame.h"
#include "shell/PageScreenshot.h"
#include "shell/PageZoom.h"
#include "shell/ReopenTabs.h"
#include "shell/TabMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QWebEnginePage>

namespace {

bool sameColour(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A page of one colour with a title, to tell pages and their pixels apart.
QString colourPage(const QString &title, const QString &colour = QStringLiteral("rgb(40,160,90)"))
{
    return QStringLiteral("data:text/html;charset=utf-8,<title>%1</title><body style='margin:0;background:%2'></body>")
        .arg(title, colour);
}

QAction *menuItem(QMenu *menu, const QString &name)
{
    for (QAction *item : menu->actions()) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

} // namespace

class TestTabComforts : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    QTemporaryFile m_config;
    QTemporaryDir m_pictures;
    CHalvoApp *m_app = nullptr;
    CMainFrame *m_frame = nullptr;

    CHalvoView *viewOfTab(int tab) const { return m_frame->ViewOfTab(tab); }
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
    void closeAllButLobby()
    {
        while (m_frame->TabBar()->TabCount() > 1)
            m_frame->TabBar()->CloseTab(m_frame->TabBar()->TabCount() - 1);
        QCoreApplication::processEvents();
    }
    // Keys as the player types them at the hall's window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(m_frame->windowHandle(), key, modifiers);
    }
    GameRecord *game(const char *path, int server = 1) const
    {
        const QString wanted = QStringLiteral("/games/%1/?server=%2").arg(QLatin1String(path)).arg(server);
        for (GameRecord *g : GameCatalogue::Instance().Games()) {
            if (g->url.endsWith(wanted))
                return g;
        }
        return nullptr;
    }
    QStringList pictures() const
    {
        return QDir(m_pictures.path() + QStringLiteral("/Kelmo")).entryList({QStringLiteral("*.png")}, QDir::Files);
    }

    bool startFrame()
    {
        m_frame = new CMainFrame;
        if (!m_frame->Create())
            return false;
        m_frame->resize(1100, 700);
        m_frame->show();
        if (!QTest::qWaitForWindowExposed(m_frame))
            return false;
        // As the application does right after the frame is up.
        m_frame->OpenPortalPage(32788);
        if (!waitLoaded(0))
            return false;
        m_frame->activateWindow();
        return QTest::qWaitForWindowActive(m_frame);
    }
    // The frame goes as at exit (its data files written) and a new one starts.
    bool restartFrame()
    {
        delete m_frame;
        m_frame = nullptr;
        return startFrame();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        QVERIFY(m_pictures.isValid());
        qputenv("XDG_PICTURES_DIR", m_pictures.path().toUtf8());
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-tabcomforts");
        PortalConfig::Reload();

        m_app = new CHalvoApp;
        QVERIFY(startFrame());
        const QString port = QStringLiteral(":%1/").arg(m_portal.port());
        QTRY_VERIFY_WITH_TIMEOUT(GameCatalogue::Instance().Games().size() >= 30
                                     && GameCatalogue::Instance().Games().front()->url.contains(port),
                                 60000);
    }

    void cleanupTestCase()
    {
        delete m_frame;
        delete m_app;
    }

    void cleanup()
    {
        if (m_frame)
            closeAllButLobby();
        qputenv("XDG_PICTURES_DIR", m_pictures.path().toUtf8());
    }

    // F9 and the tab menu's item: a PNG of the page's own pixels under
    // Pictures/Kelmo named after the game, never over an earlier one, the
    // same picture on the clipboard, and a notice saying where it went.
    void screenshotByKeyAndMenu()
    {
        GameRecord *snake = game("snake");
        QVERIFY(snake);
        m_frame->OpenUrlInPage(snake->url);
        QVERIFY(waitLoaded(1));
        CHalvoView *view = viewOfTab(1);
        QTest::qWait(500); // drawn once
        const QStringList before = pictures();

        press(Qt::Key_F9);
        QTRY_COMPARE_WITH_TIMEOUT(pictures().size(), before.size() + 1, 5000);
        QString name = pictures().constLast();
        QVERIFY2(name.startsWith(snake->fullname + QLatin1Char(' ')), qPrintable(name));
        QImage shot(m_pictures.path() + QStringLiteral("/Kelmo/") + name);
        QCOMPARE(shot.size(), view->size() * view->devicePixelRatio());
        // The game's bar at the top and the body below the stage.
        QVERIFY2(sameColour(shot.pixelColor(4, 4), QColor(0x11, 0x1a, 0x24)), qPrintable(shot.pixelColor(4, 4).name()));
        QVERIFY(sameColour(shot.pixelColor(4, shot.height() - 4), QColor(0x1d, 0x27, 0x33)));
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 shot.convertToFormat(QImage::Format_RGB32));
        CFrameNotice *notice = m_frame->Screenshot()->Notice();
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->IsWarning());
        QVERIFY(notice->Text().contains(name));

        // A page of one colour, from the tab menu while another tab is shown:
        // the tab comes to the front and its own pixels are taken.
        m_frame->OpenUrlInPage(colourPage(QStringLiteral("绿/色:页*")));
        QVERIFY(waitLoaded(2));
        m_frame->TabBar()->SelectTab(1);
        QMenu *menu = m_frame->TabMenu()->Build(2);
        // The mute item stays first and still mutes its page.
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("静音此页"));
        menu->actions().first()->trigger();
        QVERIFY(viewOfTab(2)->page()->isAudioMuted());
        QVERIFY(!viewOfTab(1)->page()->isAudioMuted());
        QAction *item = menuItem(menu, QStringLiteral("screenshot"));
        QVERIFY(item && item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("截图"));
        item->trigger();
        delete menu;
        QTRY_COMPARE_WITH_TIMEOUT(pictures().size(), before.size() + 2, 5000);
        QCOMPARE(m_frame->TabBar()->CurrentTab(), 2);
        QStringList names = pictures();
        names.removeAll(name);
        QCOMPARE(names.size(), before.size() + 1);
        // Characters a file name cannot hold are replaced.
        QVERIFY2(names.constLast().startsWith(QStringLiteral("绿_色_页_ ")), qPrintable(names.constLast()));
        shot = QImage(m_pictures.path() + QStringLiteral("/Kelmo/") + names.constLast());
        QVERIFY(sameColour(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(40, 160, 90)));

        // Twice within a second: two files.
        press(Qt::Key_F9);
        press(Qt::Key_F9);
        QTRY_COMPARE_WITH_TIMEOUT(pictures().size(), before.size() + 4, 5000);
    }

    // No Pictures folder that can be written: still on the clipboard, and
    // the notice says it was not saved.
    void unwritablePicturesFolder()
    {
        QTemporaryFile plainFile;
        QVERIFY(plainFile.open());
        // A folder under a file cannot be made, whoever runs the test.
        qputenv("XDG_PICTURES_DIR", (plainFile.fileName() + QStringLiteral("/Pictures")).toUtf8());
        m_frame->OpenUrlInPage(colourPage(QStringLiteral("red"), QStringLiteral("rgb(200,30,30)")));
        QVERIFY(waitLoaded(1));
        QTest::qWait(300);
        QGuiApplication::clipboard()->clear();
        press(Qt::Key_F9);
        CFrameNotice *notice = m_frame->Screenshot()->Notice();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible() && notice->IsWarning(), 5000);
        QVERIFY2(notice->Text().contains(QStringLiteral("无法保存")), qPrintable(notice->Text()));
        QVERIFY(notice->Text().contains(QStringLiteral("剪贴板")));
        const QImage copied = QGuiApplication::clipboard()->image();
        QVERIFY(!copied.isNull());
        QVERIFY(sameColour(copied.pixelColor(copied.width() / 2, copied.height() / 2), QColor(200, 30, 30)));
        // And it goes away by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), CFrameNotice::ShowMs + 3000);
    }

    void zoomKeysStepAndClamp()
    {
        GameRecord *breakout = game("breakout", 2);
        QVERIFY(breakout);
        m_frame->OpenUrlInPage(breakout->url);
        QVERIFY(waitLoaded(1));
        CHalvoView *view = viewOfTab(1);
        QCOMPARE(view->zoomFactor(), 1.0);
        press(Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(view->zoomFactor(), 1.1);
        press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->zoomFactor(), 1.25);
        press(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(view->zoomFactor(), 1.5);
        press(Qt::Key_Minus, Qt::ControlModifier);
        press(Qt::Key_Minus, Qt::ControlModifier);
        press(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(view->zoomFactor(), 1.0);
        press(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(view->zoomFactor(), 0.9);
        press(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(view->zoomFactor(), 1.0);
        // Far past both limits: held there, no drift on the way back.
        for (int i = 0; i < 30; ++i)
            press(Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(view->zoomFactor(), CPageZoom::MaxFactor);
        for (int i = 0; i < 40; ++i)
            press(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(view->zoomFactor(), CPageZoom::MinFactor);
        for (int i = 0; i < 7; ++i)
            press(Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(view->zoomFactor(), 1.0);
        // The page lays out at the zoom it was given (its CSS viewport).
        press(Qt::Key_Equal, Qt::ControlModifier);
        press(Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(view->zoomFactor(), 1.25);
        QTRY_COMPARE_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("Math.round(window.innerWidth * 1.25)")).toInt(),
                                  view->width(), 5000);
        // Only that tab: the lobby stays at its size.
        QCOMPARE(viewOfTab(0)->zoomFactor(), 1.0);
    }

    // Fitting the snake's fixed 400x400 canvas: all of it in view, and as
    // large as the page area allows.
    void fitToWindowFitsTheCanvas_data()
    {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<double>("fills"); // of the view's width or height at least
        QTest::newRow("larger than the canvas") << QSize(1100, 700) << 0.9;
        // Narrow, the page's side panel wraps and stretches the canvas: the
        // fit settles at a zoom where it does not.
        QTest::newRow("smaller than the canvas") << QSize(700, 420) << 0.75;
    }
    void fitToWindowFitsTheCanvas()
    {
        QFETCH(QSize, frameSize);
        QFETCH(double, fills);
        m_frame->resize(frameSize);
        GameRecord *snake = game("snake", 3);
        QVERIFY(snake);
        m_frame->OpenUrlInPage(snake->url);
        QVERIFY(waitLoaded(1));
        CHalvoView *view = viewOfTab(1);
        QMenu *menu = m_frame->TabMenu()->Build(1);
        QAction *fit = menuItem(menu, QStringLiteral("zoomFit"));
        QVERIFY(fit);
        QCOMPARE(fit->text(), QStringLiteral("适应窗口"));
        QSignalSpy fitted(m_frame->PageZoom(), &CPageZoom::ZoomChanged);
        fit->trigger();
        delete menu;
        QVERIFY(fitted.wait(10000));
        const auto rect = [&] {
            return RunPageScript(view, QStringLiteral("(() => { const r = document.getElementById('field')"
                                                      ".getBoundingClientRect(); return [r.left, r.top, r.right, "
                                                      "r.bottom, innerWidth, innerHeight]; })()"))
                .toList();
        };
        QVariantList r;
        QTRY_VERIFY_WITH_TIMEOUT((r = rect(), r.size() == 6 && r[0].toDouble() >= -1 && r[1].toDouble() >= -1
                                                  && r[2].toDouble() <= r[4].toDouble() + 1
                                                  && r[3].toDouble() <= r[5].toDouble() + 1),
                                 5000);
        const double width = (r[2].toDouble() - r[0].toDouble()) / r[4].toDouble();
        const double height = (r[3].toDouble() - r[1].toDouble()) / r[5].toDouble();
        QVERIFY2(std::max(width, height) > fills, qPrintable(QStringLiteral("%1 %2 zoom %3 view %4x%5 rect %6")
                                                               .arg(width).arg(height).arg(view->zoomFactor())
                                                               .arg(view->width()).arg(view->height())
                                                               .arg(QVariant(r).toStringList().join(QLatin1Char(',')))));
        press(Qt::Key_0, Qt::ControlModifier);
        m_frame->resize(1100, 700);
    }

    // zoom.xml is read defensively: what does not make sense is passed over.
    void zoomFileReadDefensively_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("kept"); // the zoom of game 1001001 after reading
        QTest::newRow("good") << QByteArray("<zoom><game id=\"1001001\" percent=\"150\"/></zoom>") << true << 1.5;
        QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << false << 1.0;
        QTest::newRow("truncated") << QByteArray("<zoom><game id=\"1001001\" perc") << false << 1.0;
        QTest::newRow("beyond the limits")
            << QByteArray("<zoom><game id=\"1001001\" percent=\"99999\"/><game id=\"x\" percent=\"-5\"/></zoom>")
            << true << 1.0;
        QTest::newRow("not a number") << QByteArray("<zoom><game id=\"1001001\" percent=\"abc\"/></zoom>") << true << 1.0;
        QTest::newRow("no id, then a good one")
            << QByteArray("<zoom><game percent=\"300\"/><game id=\"1001001\" percent=\"25\"/></zoom>") << true << 0.25;
        QByteArray many("<zoom>");
        for (int i = 0; i < 5000; ++i)
            many += "<game id=\"g" + QByteArray::number(i) + "\" percent=\"200\"/>";
        QTest::newRow("more games than are kept") << many + "<game id=\"1001001\" percent=\"200\"/></zoom>" << true
                                                 << 1.0;
    }
    void zoomFileReadDefensively()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, reads);
        QFETCH(double, kept);
        QTemporaryFile zoomFile;
        QVERIFY(zoomFile.open());
        zoomFile.write(file);
        zoomFile.close();
        CPageZoom *zoom = m_frame->PageZoom();
        zoom->Load(QStringLiteral("/nonexistent/zoom.xml")); // nothing read: no change
        QCOMPARE(zoom->Load(zoomFile.fileName()), reads);
        QCOMPARE(zoom->StoredZoom(QStringLiteral("1001001")), kept);
        // What was kept writes and reads back the same.
        QTemporaryFile again;
        QVERIFY(again.open());
        QVERIFY(zoom->Save(again.fileName()));
        QVERIFY(zoom->Load(again.fileName()));
        QCOMPARE(zoom->StoredZoom(QStringLiteral("1001001")), kept);
        zoom->Load(m_home.dataFolder() + QStringLiteral("zoom.xml"));
    }

    // Closed tabs come back newest first, each as it was (a portal page with
    // its name); the lobby is never among them; the stack is bounded.
    void reopenClosedTabs()
    {
        PageTabBar *tabs = m_frame->TabBar();
        m_frame->OpenUrlInPage(colourPage(QStringLiteral("A")));
        m_frame->OpenPortalPage(32782);
        m_frame->OpenUrlInPage(colourPage(QStringLiteral("C")));
        for (int tab = 1; tab <= 3; ++tab)
            QVERIFY(waitLoaded(tab));
        QCOMPARE(tabs->Tab(2)->text, QStringLiteral("用户中心"));
        const size_t closedBefore = m_frame->ReopenTabs()->Closed().size();
        tabs->SelectTab(1);
        press(Qt::Key_W, Qt::ControlModifier); // A
        tabs->SelectTab(1);
        press(Qt::Key_W, Qt::ControlModifier); // 用户中心
        tabs->CloseTab(1);                     // C
        // The lobby cannot be closed, by key or otherwise.
        press(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs->TabCount(), 1);
        QCOMPARE(m_frame->ReopenTabs()->Closed().size(), closedBefore + 3);

        press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->TabCount(), 2);
        QCOMPARE(viewOfTab(1)->lastAddress, QUrl(colourPage(QStringLiteral("C"))).toString());
        press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->Tab(2)->text, QStringLiteral("用户中心"));
        press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(viewOfTab(3)->lastAddress, QUrl(colourPage(QStringLiteral("A"))).toString());
        QCOMPARE(tabs->CurrentTab(), 3);
        closeAllButLobby();

        // 200 closes: the newest 50 are kept; 200 reopens bring those back,
        // newest first, and then do nothing.
        CReopenTabs *reopen = m_frame->ReopenTabs();
        for (int i = 0; i < 200; ++i) {
            m_frame->OpenUrlInPage(QStringLiteral("data:text/html,<title>%1</title>").arg(i));
            tabs->CloseTab(1);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(int(reopen->Closed().size()), CReopenTabs::MaxClosed);
        for (int i = 0; i < 200; ++i)
            press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->TabCount(), 1 + CReopenTabs::MaxClosed);
        QCOMPARE(viewOfTab(1)->lastAddress, QStringLiteral("data:text/html,<title>199</title>"));
        QCOMPARE(viewOfTab(CReopenTabs::MaxClosed)->lastAddress, QStringLiteral("data:text/html,<title>150</title>"));
        closeAllButLobby();
    }

    // A restart of the frame: the game's zoom is applied when its page loads
    // again, and with "启动时恢复上次打开的游戏" on the tabs of the last run
    // come back after the lobby (off: none, and no file left behind).
    void restartKeepsZoomAndTabs()
    {
        GameRecord *snake = game("snake", 4);
        GameRecord *breakout = game("breakout", 4);
        QVERIFY(snake && breakout);
        // The catalogue's records go with the frame.
        const QString snakeName = snake->fullname, breakoutName = breakout->fullname;
        m_frame->OpenUrlInPage(snake->url);
        m_frame->OpenPortalPage(32784);
        m_frame->OpenUrlInPage(breakout->url);
        for (int tab = 1; tab <= 3; ++tab)
            QVERIFY(waitLoaded(tab));
        m_frame->TabBar()->SelectTab(1);
        press(Qt::Key_Equal, Qt::ControlModifier);
        press(Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(viewOfTab(1)->zoomFactor(), 1.25);
        const QString zoomFile = m_home.dataFolder() + QStringLiteral("zoom.xml");
        QVERIFY(QFile::exists(zoomFile));
        GetSettings().RestoreTabs = 1;
        m_frame->TabBar()->SelectTab(2);

        QVERIFY(restartFrame());
        const QString openTabs = m_home.dataFolder() + QStringLiteral("opentabs.xml");
        QVERIFY(QFile::exists(openTabs));
        PageTabBar *tabs = m_frame->TabBar();
        QTRY_COMPARE_WITH_TIMEOUT(tabs->TabCount(), 4, 10000);
        QCOMPARE(tabs->Tab(0)->text, QStringLiteral("Kelmo游戏大厅"));
        QCOMPARE(tabs->Tab(1)->text, snakeName);
        QCOMPARE(tabs->Tab(2)->text, QStringLiteral("客服中心"));
        QCOMPARE(tabs->Tab(3)->text, breakoutName);
        QCOMPARE(tabs->CurrentTab(), 2);
        for (int tab = 1; tab <= 3; ++tab)
            QVERIFY(waitLoaded(tab));
        QTRY_COMPARE_WITH_TIMEOUT(viewOfTab(1)->zoomFactor(), 1.25, 5000);
        QCOMPARE(viewOfTab(3)->zoomFactor(), 1.0);
        // Its page laid out at that zoom, not only told it.
        QTRY_COMPARE_WITH_TIMEOUT(
            RunPageScript(viewOfTab(1), QStringLiteral("Math.round(window.innerWidth * 1.25)")).toInt(),
            viewOfTab(1)->width(), 5000);

        // Off: nothing is kept for the next start.
        GetSettings().RestoreTabs = 0;
        QVERIFY(restartFrame());
        QVERIFY(!QFile::exists(openTabs));
        QTest::qWait(1000);
        QCOMPARE(m_frame->TabBar()->TabCount(), 1);
        // A new frame has nothing closed to reopen.
        press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_frame->TabBar()->TabCount(), 1);
    }

    // The frame with the notice shown and the tab menu open, for a look.
    void look()
    {
        m_frame->OpenUrlInPage(game("2048")->url);
        QVERIFY(waitLoaded(1));
        QTest::qWait(500);
        press(Qt::Key_F9);
        QMenu *menu = m_frame->TabMenu()->Build(1);
        menu->popup(m_frame->TabBar()->mapToGlobal(m_frame->TabBar()->Strip().TabRect(1).center()));
        QTest::qWait(500);
        QVERIFY(QDir().mkpath(QStringLiteral(KELMO_SHOTS_DIR)));
        const QString path = QStringLiteral(KELMO_SHOTS_DIR "/tabcomforts.png");
        QVERIFY(m_frame->screen()->grabWindow(0).save(path));
        qInfo("picture: %s", qPrintable(path));
        QVERIFY(menu->isVisible());
        QVERIFY(m_frame->Screenshot()->Notice()->isVisible());
        menu->close();
    }
};

int main(int argc, char **argv)
{
    CHalvoApp::PrepareProcess();
    QApplication app(argc, argv);
    TestTabComforts test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tabcomforts.moc"
