// The player's session in the real frame against the local portal: the
// automatic sign-in at creation with the nickname in the caption, a failed
// one with message 102, the lobby's own form adopted, the log-out link after
// its question, the account switch and remove submenus, and no session
// cookie reaching the portal after sign-out.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "account/AccountManager.h"
#include "app/HalvoApp.h"
#include "base/DataFolder.h"
#include "base/PortalConfig.h"
#include "browser/HalvoView.h"
#include "controls/MessageBox.h"
#include "controls/PageTabBar.h"
#include "shell/FrameSession.h"
#include "shell/MainFrame.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QWebEnginePage>

#include <sys/stat.h>

// The slots run in declaration order against one frame, and each slot starts from the state the
// one before it left: tricky signed in automatically, then player1 switched to and tricky removed,
// then a sign-out through the lobby link, then a new account signed in through the lobby form,
// then a sign-out before the failed attempt, then the frame torn down.
class TestFrameSession : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    // Holds the portal section pointing at m_portal's base address; its path is exported in
    // initTestCase before PortalConfig::Reload.
    QTemporaryFile m_config;
    // Created before m_frame and deleted after it in stopFrame.
    CHalvoApp *m_app = nullptr;
    CMainFrame *m_frame = nullptr;
    // Every message box text the answerer receives, in order; tests clear it before counting
    // questions.
    QStringList m_questions;
    // The button the answerer returns. Tests set Cancel for one click and then put Ok back, so
    // later slots see Ok.
    int m_answer = QMessageBox::Ok;

    // Polls every 20 ms for up to 60 s and returns false on timeout. Tab(tab) is checked before
    // its loaded flag because the tab may not exist yet.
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

    // The Cookie header the portal receives from the lobby page.
    QString cookiesThePortalSees()
    {
        CHalvoView *first = m_frame->ViewOfTab(0);
        // The spy is connected before Navigate so that a load finishing quickly is still counted.
        QSignalSpy loaded(first->page(), &QWebEnginePage::loadFinished);
        first->Navigate(m_portal.url(QStringLiteral("/echo/cookies")));
        if (!loaded.wait(20000))
            return QStringLiteral("(no page)");
        // The echo page puts the Cookie header it received into the element with id cookie.
        return RunPageScript(first, QStringLiteral("document.getElementById('cookie').textContent")).toString();
    }

    // Create must succeed before the window is sized and shown. The test then waits for the first
    // tab to finish loading the page opened by OpenPortalPage(32788).
    void startFrame()
    {
        m_app = new CHalvoApp;
        m_frame = new CMainFrame;
        QVERIFY(m_frame->Create());
        m_frame->resize(1000, 650);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        m_frame->OpenPortalPage(32788);
        QVERIFY(waitTabLoaded(0));
    }

    // The frame goes before the app. Both pointers are nulled so that cleanupTestCase does not
    // delete them again after accountsWrittenPrivatelyAtExit has already stopped the frame.
    void stopFrame()
    {
        delete m_frame;
        m_frame = nullptr;
        delete m_app;
        m_app = nullptr;
    }

private slots:
    void initTestCase()
    {
        // Without an X display the whole case is skipped before the portal or any window is
        // started.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        // The file holds, for example, "[portal]\nbase=" followed by the fixture's base URL. The
        // environment variables must be set before Reload, which rereads them.
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-framesession");
        PortalConfig::Reload();
        // Message boxes go to this lambda instead of the screen. It captures this, so
        // cleanupTestCase removes it.
        SetMessageBoxAnswerer([this](const QString &text, QMessageBox::StandardButtons) {
            m_questions << text;
            return m_answer;
        });
        // Two saved accounts; the tricky one signs in by itself.
        CAccountManager &accounts = CAccountManager::Instance();
        accounts.SetRememberPassword(true);
        accounts.RememberAccount(QStringLiteral("secret1"), QStringLiteral("player1"));
        // A password made of characters with special meaning in URL-encoded forms.
        accounts.RememberAccount(QStringLiteral("a&b=c%d+e"), QStringLiteral("tricky"));
        accounts.SetAutoLoginAccount(true, QStringLiteral("tricky"));
        // The accounts are saved, the singleton is destroyed and they are loaded again, so the
        // frame starts from the file on disk.
        QVERIFY(accounts.SaveAccounts(DataFolderPath(QStringLiteral("account.xml"))));
        CAccountManager::DestroyInstance();
        QVERIFY(CAccountManager::Instance().LoadAccounts(DataFolderPath(QStringLiteral("account.xml"))));
        startFrame();
    }

    void cleanupTestCase()
    {
        if (m_frame)
            stopFrame();
        SetMessageBoxAnswerer({});
    }

    void automaticSignInShowsTheNickname()
    {
        // Sign-in finishes asynchronously, so both the flag and the caption suffix are retried for
        // up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->signedIn && m_frame->TitleText().endsWith(QStringLiteral(" - 符号达人")), 20000);
        QVERIFY(!m_frame->Command(32812)->isEnabled());
        QVERIFY(m_frame->Command(32789)->isEnabled());
        // The portal's session cookie reached the pages' store.
        QTRY_VERIFY_WITH_TIMEOUT(cookiesThePortalSees().contains(QStringLiteral("passportSession=")), 20000);
    }

    void accountMenus()
    {
        // The caller owns the returned menu and deletes it; the submenus are found by their
        // visible text.
        QMenu *menu = m_frame->BuildMainMenu();
        QMenu *switchMenu = nullptr, *removeMenu = nullptr;
        for (QAction *item : menu->actions()) {
            if (item->text() == QStringLiteral("快速切换"))
                switchMenu = item->menu();
            if (item->text() == QStringLiteral("移除保存的帐号"))
                removeMenu = item->menu();
        }
        QVERIFY(switchMenu && removeMenu);
        // One entry for each saved account.
        QCOMPARE(switchMenu->actions().size(), 2);
        // The current account cannot be switched to.
        for (QAction *item : switchMenu->actions())
            QCOMPARE(item->isEnabled(), item->text() != QStringLiteral("tricky"));
        // Switching to player1 signs it in, with the caption saying so.
        QAction *toPlayer1 = switchMenu->actions().at(switchMenu->actions().at(0)->text() == QStringLiteral("player1") ? 0 : 1);
        toPlayer1->trigger();
        // The caption changes at once after the trigger, so this is checked without waiting; the
        // nickname follows asynchronously.
        QVERIFY(m_frame->TitleText().endsWith(QStringLiteral("帐号切换中...")));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->TitleText().endsWith(QStringLiteral(" - 快乐玩家")), 20000);
        delete menu;

        // Removing asks first; Cancel keeps the account.
        menu = m_frame->BuildMainMenu();
        for (QAction *item : menu->actions()) {
            if (item->text() == QStringLiteral("移除保存的帐号"))
                removeMenu = item->menu();
        }
        QAction *removeTricky = nullptr;
        for (QAction *item : removeMenu->actions()) {
            if (item->text() == QStringLiteral("tricky"))
                removeTricky = item;
        }
        QVERIFY(removeTricky);
        // The same action is triggered twice: with Cancel, the question is asked and both accounts
        // stay; with Ok, only player1 is left.
        m_answer = QMessageBox::Cancel;
        removeTricky->trigger();
        QCOMPARE(m_questions.last(), QStringLiteral("你确定要移除帐号: tricky 吗?"));
        QCOMPARE(CAccountManager::Instance().AccountCount(), 2);
        m_answer = QMessageBox::Ok;
        removeTricky->trigger();
        QCOMPARE(CAccountManager::Instance().AccountNames(), QStringList{QStringLiteral("player1")});
        delete menu;
    }

    // The query string on the lobby address is part of the page requested; the test waits for the
    // logout link to be rendered before clicking it.
    void logoutLinkSignsTheHallOut()
    {
        CHalvoView *first = m_frame->ViewOfTab(0);
        QSignalSpy loaded(first->page(), &QWebEnginePage::loadFinished);
        first->Navigate(m_portal.url(QStringLiteral("/lobby/?client")));
        QVERIFY(loaded.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(
            RunPageScript(first, QStringLiteral("!!document.querySelector('a.logout')")).toBool(), 20000);
        m_questions.clear();
        m_answer = QMessageBox::Cancel;
        RunPageScript(first, QStringLiteral("document.querySelector('a.logout').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(m_questions.size(), 1, 10000);
        QCOMPARE(m_questions.first(), QStringLiteral("此操作将会注销游戏大厅当前帐号,确认退出？"));
        // The short wait gives any sign-out started by the cancelled click time to happen before
        // the flag is checked.
        QTest::qWait(200);
        QVERIFY(m_frame->signedIn);

        m_answer = QMessageBox::Ok;
        RunPageScript(first, QStringLiteral("document.querySelector('a.logout').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->signedIn, 10000);
        QVERIFY(!m_frame->TitleText().contains(QStringLiteral("快乐玩家")));
        // Signing out reloads the tab, so the cookie check waits for that load to finish.
        QVERIFY(waitTabLoaded(0));
        // The session cookie is gone from what pages send.
        QTRY_VERIFY_WITH_TIMEOUT(!cookiesThePortalSees().contains(QStringLiteral("passportSession")), 20000);
    }

    void lobbyFormIsAdopted()
    {
        CHalvoView *first = m_frame->ViewOfTab(0);
        QSignalSpy loaded(first->page(), &QWebEnginePage::loadFinished);
        first->Navigate(m_portal.url(QStringLiteral("/lobby/?client")));
        QVERIFY(loaded.wait(20000));
        // A function on window.external shows that the frame's script object is installed in the
        // page.
        QTRY_COMPARE_WITH_TIMEOUT(RunPageScript(first, QStringLiteral("typeof window.external.AddFavorite")).toString(),
                                  QStringLiteral("function"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            RunPageScript(first, QStringLiteral("!!document.querySelector('form.signin')")).toBool(), 20000);
        // Sent at once: a form posted before the hall's channel is up waits for it.
        RunPageScript(first, QStringLiteral("var f=document.querySelector('form.signin');"
                                        "f.username.value='玩家小明';f.password.value='mima123';"
                                        "f.querySelector('button').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->signedIn && m_frame->TitleText().endsWith(QStringLiteral(" - 小明")), 20000);
        QVERIFY(CAccountManager::Instance().AccountNames().contains(QStringLiteral("玩家小明")));
    }

    void failedSignInShowsMessage102()
    {
        // The lobby-form slot left the frame signed in, so it is signed out first to make the
        // failure observable.
        m_frame->SignOut();
        m_questions.clear();
        // True only means the attempt started; the failure arrives later as exactly one message.
        QVERIFY(CAccountManager::Instance().SignIn(QStringLiteral("wrong"), m_frame, QStringLiteral("player1")));
        QTRY_COMPARE_WITH_TIMEOUT(m_questions.size(), 1, 20000);
        QCOMPARE(m_questions.first(), QStringLiteral("登陆失败，可能用户名或密码错误"));
        QVERIFY(!m_frame->signedIn);
        QVERIFY(!CAccountManager::Instance().IsSignInInProgress());
    }

    void accountsWrittenPrivatelyAtExit()
    {
        // Accounts are written when the frame is destroyed, so the file is checked only after
        // stopFrame.
        stopFrame();
        const QString path = m_home.dataFolder() + QStringLiteral("account.xml");
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Masking with 0777 keeps only the permission bits, dropping the file-type bits of
        // st_mode; 0600 means read and write for the owner only.
        QCOMPARE(int(info.st_mode & 0777), 0600);
        CAccountManager::DestroyInstance();
        // The file is read into a fresh singleton to show the password for player1 survived the
        // round trip.
        QVERIFY(CAccountManager::Instance().LoadAccounts(path));
        QString password;
        QVERIFY(CAccountManager::Instance().FindPassword(QStringLiteral("player1"), password));
        QCOMPARE(password, QStringLiteral("secret1"));
    }
};

QTEST_MAIN(TestFrameSession)
#include "tst_framesession.moc"
