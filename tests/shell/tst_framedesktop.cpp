// The frame on a real desktop (Xvfb with a window manager, keys pressed with
// xdotool): the boss key hides the hall with its pages still running and
// silent and brings it back as it was; full screen enters and leaves with
// the panes right; a page's own full screen takes the whole screen and every
// way out of it brings the layout back; the caption bar's maximise button
// restores.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "WindowManager.h"
#include "app/HalvoApp.h"
#include "base/PortalConfig.h"
#include "browser/HalvoView.h"
#include "catalogue/LeftPane.h"
#include "catalogue/QueryItemBar.h"
#include "catalogue/ResizeBar.h"
#include "controls/CloseBar.h"
#include "controls/PageTabBar.h"
#include "controls/BossKeyButton.h"
#include "desktop/GlobalHotKey.h"
#include "desktop/TrayIcon.h"
#include "dialogs/CloseDlg.h"
#include "settings/AppSettings.h"
#include "shell/BossMode.h"
#include "shell/PageFullScreen.h"
#include "shell/TabMenu.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QScreen>
#include <QWebEnginePage>

#include <csignal>

namespace {

// Runs xdotool to completion and counts only exit code 0 as success; QProcess::execute gives -2
// when the program cannot start and -1 when it crashes, so either case fails the caller's QVERIFY.
bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

} // namespace

// The slots run in declared order against one shared frame, so most of them end by putting the
// frame back to visible and maximised, which is the state the next slot waits for; closeRules
// closes the frame and must stay last.
class TestFrameDesktop : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    // Started in initTestCase; its base URL is written into the portal config file before the
    // frame exists.
    PortalFixture m_portal;
    // Kept as a member so the temporary file lives as long as KELMO_PORTAL_CONFIG points at it.
    QTemporaryFile m_config;
    // Child processes for openbox and, when installed, trayer; cleanupTestCase stops only the ones
    // still running.
    QProcess m_windowManager;
    QProcess m_trayHost;
    // Raw owning pointers, deleted in cleanupTestCase with the frame before the application
    // object.
    CHalvoApp *m_app = nullptr;
    CMainFrame *m_frame = nullptr;

    // Polls every 20 ms for up to 60 s. QTest::qWait processes events in between, so the tab's
    // loaded flag can change. Returns false on timeout, including when no tab with that index ever
    // appears.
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
    // Asks the window manager to focus the frame. Returns false if the frame is not active within
    // QTest's default wait of five seconds; key clicks sent later would otherwise reach no focused
    // widget.
    bool activate()
    {
        m_frame->activateWindow();
        return QTest::qWaitForWindowActive(m_frame);
    }

private slots:
    // Without a display the case is skipped. A real window manager is started before the frame is
    // created, because maximising and full screen are carried out by the window manager and arrive
    // asynchronously.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            QSKIP("needs openbox, xdotool and xprop (scripts/bootstrap installs them)");
        // If the window manager fails to start, the whole case fails instead of running with an
        // unmanaged frame.
        QVERIFY(StartWindowManager(m_windowManager));
        // trayer is optional here; without it there is no tray, and closeRules waits on
        // CTrayIcon::Available().
        if (!QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            m_trayHost.start(QStringLiteral("trayer"), {});
            QVERIFY(m_trayHost.waitForStarted());
        }
        // Gives openbox and trayer time to take over the display before the frame's window is
        // mapped.
        QTest::qWait(500);
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        // The environment variables must be set before PortalConfig::Reload, which reads the
        // configuration again.
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-framedesktop");
        PortalConfig::Reload();

        m_app = new CHalvoApp;
        m_frame = new CMainFrame;
        QVERIFY(m_frame->Create());
        // The maximised state is requested here but checked only later, after the portal page has
        // loaded, since the window manager applies it on its own schedule.
        m_frame->ShowMaximisedFrame();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        m_frame->OpenPortalPage(32788);
        QVERIFY(waitTabLoaded(0));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized(), 5000);
        // The initial update grabbed the boss key.
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->HotKeys()->IsRegistered(914), 5000);
    }

    // The state checks skip a tray host that was never started. terminate() is followed by a
    // bounded three-second wait so that a stuck child cannot hang the run.
    void cleanupTestCase()
    {
        delete m_frame;
        delete m_app;
        if (m_trayHost.state() != QProcess::NotRunning) {
            m_trayHost.terminate();
            m_trayHost.waitForFinished(3000);
        }
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(3000);
        }
    }

    // alt+x is sent through the X server, so it reaches the frame through the global hot key and
    // not through widget key events; this only works because the hot key was registered in
    // initTestCase.
    void bossKeyHidesEverythingAndBringsItBack()
    {
        // A game that counts its timer ticks and animation frames, and a
        // page the player muted.
        m_frame->OpenUrlInPage(QStringLiteral("data:text/html,<title>c</title><script>window.ticks=0;"
                                              "setInterval(()=>window.ticks++,20);</script>"));
        const int game = m_frame->TabBar()->TabCount() - 1;
        QVERIFY(waitTabLoaded(game));
        CHalvoView *view = m_frame->ViewOfTab(game);
        CHalvoView *lobby = m_frame->ViewOfTab(0);
        // The lobby is muted beforehand to show that hiding mutes every page, yet showing again
        // restores each page's own state and does not simply unmute all of them.
        lobby->page()->setAudioMuted(true);
        // Recorded before hiding so the restored window can be compared with it exactly.
        const QRect geometry = m_frame->geometry();
        const int tabs = m_frame->TabBar()->TabCount();

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("alt+x")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isVisible(), 5000);
        QVERIFY(m_frame->BossMode()->Hidden());
        QVERIFY(!m_frame->TrayIcon()->IsVisible());
        QVERIFY(view->page()->isAudioMuted());
        // With a 20 ms interval, one second gives about 50 ticks. Requiring more than 20 leaves a
        // margin for timer throttling while still proving the page kept running.
        const int before = RunPageScript(view, QStringLiteral("window.ticks")).toInt();
        QTest::qWait(1000);
        // Hidden, the game goes on.
        QVERIFY(RunPageScript(view, QStringLiteral("window.ticks")).toInt() > before + 20);

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("alt+x")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->geometry(), geometry, 5000);
        QVERIFY(m_frame->TrayIcon()->IsVisible());
        QCOMPARE(m_frame->TabBar()->TabCount(), tabs);
        // The same view pointer shows that the page was kept, not recreated.
        QCOMPARE(m_frame->ViewOfTab(game), view);
        // Each page has the sound it had.
        QVERIFY(!view->page()->isAudioMuted());
        QVERIFY(lobby->page()->isAudioMuted());
        lobby->page()->setAudioMuted(false);
    }

    void bossKeyIgnoredWhileTheLoginDialogIsOpen()
    {
        // The flag is set directly, with no dialog shown. Toggle must then leave the frame
        // visible.
        m_frame->loginDialogOpen = true;
        m_frame->BossMode()->Toggle();
        QVERIFY(m_frame->isVisible());
        m_frame->loginDialogOpen = false;
        // The button is the same key.
        QSignalSpy hidden(m_frame->BossMode(), &CBossMode::HiddenChanged);
        // The boss key bar is clicked at its centre. The spy proves the click went through
        // CBossMode and fired HiddenChanged exactly once.
        QWidget *button = m_frame->BossKeyBar();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(hidden.count(), 1);
        QVERIFY(!m_frame->isVisible());
        // Showing may finish asynchronously, hence QTRY instead of a direct check.
        m_frame->BossMode()->Toggle();
        QTRY_VERIFY(m_frame->isVisible());
    }

    void fullScreenEntersAndLeaves()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized(), 5000);
        // The full-screen key (Alt+F unless the player chose another) is the
        // window's own key: pressed once in the window, then waited for.
        // (Pressed with xdotool and retried after a fixed wait, a late key
        // could undo the retry's.)
        QVERIFY(activate());
        // Falls back to the frame when no widget has focus, so the key event always has a
        // receiver.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_frame;
        QTest::keyClick(target, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->fullScreen, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isFullScreen(), 5000);
        QVERIFY(m_frame->Command(32772)->isChecked());
        QVERIFY(!m_frame->LeftPane()->isVisible());
        QVERIFY(!m_frame->SearchBar()->isVisible());
        QVERIFY(!m_frame->PaneToggleBar()->isVisible());
        // The pages start at the left edge (inside their one-pixel border).
        QVERIFY(m_frame->PageArea()->geometry().left() < 5);

        // Triggering the same command again leaves full screen and must bring back maximised, not
        // normal.
        m_frame->Command(32772)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized() && !m_frame->isFullScreen(), 5000);
        QVERIFY(!m_frame->fullScreen);
        QVERIFY(m_frame->LeftPane()->isVisible());
        QVERIFY(m_frame->SearchBar()->isVisible());

        // A pane the player hid stays hidden after full screen.
        m_frame->leftPaneShown = false;
        m_frame->RecalcLayout();
        m_frame->Command(32772)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isFullScreen(), 5000);
        m_frame->Command(32772)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isFullScreen(), 5000);
        QVERIFY(!m_frame->LeftPane()->isVisible());
        QVERIFY(m_frame->PaneToggleBar()->isVisible());
        m_frame->leftPaneShown = true;
        m_frame->RecalcLayout();

        // Restored from outside: full screen ends.
        m_frame->Command(32772)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isFullScreen(), 5000);
        // Leaving full screen by a state change the hall did not start must still clear its
        // fullScreen flag and show the pane again. The frame is then maximised again for the next
        // slot.
        m_frame->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->fullScreen, 5000);
        QVERIFY(m_frame->LeftPane()->isVisible());
        m_frame->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized(), 5000);
    }

    // A game's own full-screen button gives the page the whole screen with
    // none of the hall's bars; every way out brings back the layout from
    // before, the hall's own full-screen mode included.
    void pageFullScreen_data()
    {
        // Six rows, one for each way out of the page's full screen, all with the hall maximised.
        // One more row repeats escape with the hall already in its own full screen.
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("hallFullScreen"); // the hall's own mode was on before
        for (const char *end : {"escape", "page exits", "tab switch", "boss key", "close tab", "renderer dies"})
            QTest::newRow(end) << QString::fromLatin1(end) << false;
        QTest::newRow("escape, hall in its own full screen") << QStringLiteral("escape") << true;
    }

    void pageFullScreen()
    {
        QFETCH(QString, end);
        QFETCH(bool, hallFullScreen);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized(), 5000);
        if (hallFullScreen) {
            m_frame->Command(32772)->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(m_frame->isFullScreen(), 5000);
        }
        m_frame->OpenUrlInPage(QStringLiteral(
            "data:text/html,<title>fs</title><body style='margin:0;height:100vh' "
            "onclick='document.documentElement.requestFullscreen()'></body>"));
        PageTabBar *tabs = m_frame->TabBar();
        const int tab = tabs->TabCount() - 1;
        QVERIFY(waitTabLoaded(tab));
        CHalvoView *view = m_frame->ViewOfTab(tab);
        QCOMPARE(m_frame->ActiveView(), view);
        // Waits until the page's layout width matches the view, so the area and width recorded
        // below are the settled values from before full screen.
        QTRY_VERIFY_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("innerWidth")).toInt() == view->width(), 5000);
        const QRect area = m_frame->PageArea()->geometry();
        const int pageWidth = view->width();
        const bool paneShown = m_frame->LeftPane()->isVisible();

        // The player clicks the game's button.
        QVERIFY(activate());
        QWidget *surface = view->focusProxy() ? view->focusProxy() : view;
        // requestFullscreen needs a real user gesture, so a script call would be refused. The
        // comma expression clicks, waits 200 ms and then tests Active, and QTRY repeats the whole
        // expression, so a click that lands before the page is ready is simply sent again.
        QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20)), QTest::qWait(200),
                                  m_frame->PageFullScreen()->Active()),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isFullScreen(), 5000);
        const QRect screen = m_frame->screen()->geometry();
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->geometry(), screen, 5000);
        // The page area fills the whole window, with no room kept for the hidden bars.
        QCOMPARE(m_frame->PageArea()->geometry(), m_frame->rect());
        for (QWidget *bar : std::initializer_list<QWidget *>{tabs, m_frame->CaptionBar(), m_frame->LeftPane()})
            QVERIFY(!bar->isVisible());
        // The page sees the screen's size.
        QTRY_COMPARE_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("innerWidth")).toInt(), screen.width(), 5000);
        QVERIFY(RunPageScript(view, QStringLiteral("document.fullscreenElement !== null")).toBool());

        if (end == u"escape") {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_frame;
            QTest::keyClick(target, Qt::Key_Escape);
        } else if (end == u"page exits") {
            // The trailing ", 1" makes the script's value 1 rather than the promise that
            // exitFullscreen returns.
            RunPageScript(view, QStringLiteral("document.exitFullscreen(), 1"));
        } else if (end == u"tab switch") {
            tabs->SelectTab(0);
        } else if (end == u"boss key") {
            // Hiding alone must already end the page's full screen, as checked before the frame is
            // shown again.
            m_frame->BossMode()->Toggle();
            QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isVisible(), 5000);
            QVERIFY(!m_frame->PageFullScreen()->Active());
            m_frame->BossMode()->Toggle();
            QTRY_VERIFY_WITH_TIMEOUT(m_frame->isVisible(), 5000);
        } else if (end == u"close tab") {
            tabs->CloseTab(tab);
        } else if (end == u"renderer dies") {
            // The renderer is killed for real. The hall must notice the process ending and leave
            // full screen on its own.
            const qint64 pid = view->page()->renderProcessPid();
            QVERIFY(pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->PageFullScreen()->Active(), 5000);
        // Exactly the layout from before.
        if (hallFullScreen) {
            QTRY_VERIFY_WITH_TIMEOUT(m_frame->isFullScreen(), 5000);
            QVERIFY(m_frame->fullScreen);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized() && !m_frame->isFullScreen(), 5000);
            QVERIFY(!m_frame->fullScreen);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->PageArea()->geometry(), area, 5000);
        QVERIFY(tabs->isVisible());
        QVERIFY(m_frame->CaptionBar()->isVisible());
        QCOMPARE(m_frame->LeftPane()->isVisible(), paneShown);
        // The page's own size and fullscreenElement are checked only where the same document is
        // still shown afterwards; closing the tab removes the view, switching tabs hides it, and a
        // dead renderer replaces its content.
        if (end == u"escape" || end == u"page exits" || end == u"boss key") {
            QTRY_COMPARE_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("innerWidth")).toInt(), pageWidth, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(
                RunPageScript(view, QStringLiteral("document.fullscreenElement === null")).toBool(), 5000);
        }
        // In the "close tab" row the tab is already gone, FindTabByFrame returns a negative index,
        // and nothing is closed twice.
        if (tabs->FindTabByFrame(view) >= 0)
            tabs->CloseTab(tabs->FindTabByFrame(view));
        // Undoes the hall's full screen that this row turned on, so the next row starts maximised.
        if (hallFullScreen) {
            m_frame->Command(32772)->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized() && !m_frame->isFullScreen(), 5000);
        }
    }

    void maximiseButtonRestores()
    {
        CCloseBar *caption = m_frame->CaptionBar();
        // SizeType is 2 while maximised and 0 once restored, as the checks on both sides of each
        // click show.
        QCOMPARE(caption->SizeType(), 2);
        // Buttons: [menu, minimise, maximise/restore, close].
        const QPoint maximise = caption->ButtonRect(2).center();
        QTest::mouseClick(caption, Qt::LeftButton, {}, maximise);
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isMaximized(), 5000);
        QCOMPARE(caption->SizeType(), 0);
        // The button rectangle is read again after the restore, because the caption bar's width,
        // and so the button's position, has changed.
        QTest::mouseClick(caption, Qt::LeftButton, {}, caption->ButtonRect(2).center());
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized(), 5000);
        QCOMPARE(caption->SizeType(), 2);
    }

    void tabKeysAndMute()
    {
        QVERIFY(activate());
        PageTabBar *tabs = m_frame->TabBar();
        // Opens pages until there are four tabs, the lobby and three more. Each title uses the tab
        // count at the time it opens, so the titles are t1 to t3.
        while (tabs->TabCount() < 4) {
            m_frame->OpenUrlInPage(QStringLiteral("data:text/html,<title>t%1</title><input id=i>").arg(tabs->TabCount()));
            QVERIFY(waitTabLoaded(tabs->TabCount() - 1));
        }
        // Events are processed after each key so the tab bar's change is visible before the next
        // comparison.
        const auto press = [this](Qt::Key key, Qt::KeyboardModifiers mods) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_frame;
            QTest::keyClick(target, key, mods);
            QCoreApplication::processEvents();
        };
        tabs->SelectTab(0);
        // Starting at 0: Ctrl+Tab goes to 1, Ctrl+Shift+Tab goes back to 0, and pressed again
        // wraps round to the last tab, 3.
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->CurrentTab(), 1);
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->CurrentTab(), 0);
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->CurrentTab(), 3);
        press(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(tabs->CurrentTab(), 0);
        // Never the lobby.
        press(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs->TabCount(), 4);
        // Ctrl+9 selects the last tab (3 here) even though fewer than nine exist. Ctrl+W then
        // closes it, leaving three tabs.
        press(Qt::Key_9, Qt::ControlModifier);
        QCOMPARE(tabs->CurrentTab(), 3);
        press(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs->TabCount(), 3);

        // A text field of the page has the keys.
        CHalvoView *view = m_frame->ActiveView();
        QVERIFY(activate());
        // A click into the field (the page's only element, at its top left),
        // as the player would.
        const QPoint field(12, 12);
        QWidget *surface = view->focusProxy() ? view->focusProxy() : view;
        // The click is repeated until the view reports text editing, because a click sent before
        // the page is ready is lost.
        QTRY_VERIFY_WITH_TIMEOUT(
            (QTest::mouseClick(surface, Qt::LeftButton, {}, field), QTest::qWait(200), view->EditingText()), 10000);
        const int before = tabs->TabCount();
        // While a text field has focus, Ctrl+W must stay with the page and close no tab.
        press(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs->TabCount(), before);
        // Blurs the field so later keys go back to the frame.
        RunPageScript(view, QStringLiteral("document.activeElement.blur()"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->EditingText(), 10000);

        // The tab menu mutes its page and the tab shows it.
        const int position = tabs->CurrentTab();
        // Build returns a new menu that the caller deletes. Its first action toggles the page's
        // mute, and the tab's audio value moves between 2 (muted) and 0.
        QMenu *menu = m_frame->TabMenu()->Build(position);
        menu->actions().first()->trigger();
        QVERIFY(view->page()->isAudioMuted());
        QTRY_COMPARE_WITH_TIMEOUT(tabs->Tab(position)->audio, 2, 5000);
        delete menu;
        // The menu is built again because its checked state reflects the page's mute at build
        // time.
        menu = m_frame->TabMenu()->Build(position);
        QVERIFY(menu->actions().first()->isChecked());
        menu->actions().first()->trigger();
        QVERIFY(!view->page()->isAudioMuted());
        QTRY_COMPARE_WITH_TIMEOUT(tabs->Tab(position)->audio, 0, 5000);
        delete menu;
    }

    // Last: a confirmed close ends the frame's life in this test.
    void closeRules()
    {
        AppSettings &settings = GetSettings();
        int asked = 0;
        bool tick = false;
        int answer = CCloseDlg::IDCANCEL;
        // The answerer replaces the dialog and captures by reference, so changing answer and tick
        // later changes what the next question returns; asked counts each time the dialog would
        // have been shown.
        CCloseDlg::SetAnswerer([&](bool &dontAsk) {
            ++asked;
            dontAsk = tick;
            return answer;
        });
        // Hiding to the tray, when there is one to come back from.
        settings.CloseHide = 1;
        settings.ShowCloseDlg = 0;
        QTRY_VERIFY_WITH_TIMEOUT(CTrayIcon::Available(), 10000);
        QVERIFY(!m_frame->close());
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isVisible(), 5000);
        QCOMPARE(asked, 0);
        // Emitting the tray's signal by hand stands for the player choosing to show the hall from
        // the tray.
        emit m_frame->TrayIcon()->ShowHall();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isVisible(), 5000);

        // The exit command asks even so; Cancel keeps every page.
        const int tabs = m_frame->TabBar()->TabCount();
        // The exit command ignores CloseHide and asks. The answer is IDCANCEL, so the window and
        // every tab stay.
        m_frame->Command(32790)->trigger();
        QCOMPARE(asked, 1);
        QVERIFY(m_frame->isVisible());
        QCOMPARE(m_frame->TabBar()->TabCount(), tabs);

        // Closing without hiding: asked, cancelled, nothing happens.
        settings.CloseHide = 0;
        QVERIFY(!m_frame->close());
        QCOMPARE(asked, 2);
        QVERIFY(m_frame->isVisible());

        // OK with the box ticked ends it and stores the choice.
        answer = CCloseDlg::IDOK;
        tick = true;
        QVERIFY(m_frame->close());
        QCOMPARE(asked, 3);
        QCOMPARE(settings.ShowCloseDlg, 1);
        // Settings are dropped and reloaded from setting.xml, which proves the choice was written
        // to disk and not only held in memory.
        DestroySettings();
        QVERIFY(LoadSettings(m_home.dataFolder() + QStringLiteral("setting.xml")));
        QCOMPARE(GetSettings().ShowCloseDlg, 1);
        // Clears the answerer, leaving no test lambda that captures this slot's locals.
        CCloseDlg::SetAnswerer({});
    }
};

// A hand-written main replaces QTEST_MAIN so that PrepareProcess can run before QApplication is
// constructed.
int main(int argc, char **argv)
{
    // The engine flags that keep hidden pages running.
    CHalvoApp::PrepareProcess();
    QApplication app(argc, argv);
    TestFrameDesktop test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_framedesktop.moc"
