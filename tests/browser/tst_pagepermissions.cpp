// What pages may do beyond drawing themselves, in a real window with a
// window manager (pointer lock needs an active, focused page and a click):
// notifications are refused without a question, the portal and the games
// lock the pointer without one, other sites are asked in a bar whose answers
// are kept in permissions.xml when the player says so, a dismissed bar
// refuses, and script may write the clipboard on a click but not read it.
// Pages' stored data outlives the profile object.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "WindowManager.h"
#include "base/PortalConfig.h"
#include "base/XmlCursor.h"
#include "browser/HalvoView.h"
#include "browser/PagePermissions.h"
#include "browser/PageProfile.h"
#include "catalogue/GameCatalogue.h"
#include "controls/PageInfoBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

namespace {

// Every click on the page runs window.onClick; log collects what the page saw.
const QString kPage =
    QStringLiteral("<html><body style='margin:0'><div id=pad style='width:100%;height:100vh'></div><script>"
                   "window.log=[];"
                   "document.addEventListener('pointerlockchange',"
                   "()=>log.push(document.pointerLockElement?'locked':'unlocked'));"
                   "document.addEventListener('pointerlockerror',()=>log.push('lockerror'));"
                   "window.onClick=null;window.presses=0;"
                   "document.addEventListener('mousedown',()=>presses++,true);"
                   "document.addEventListener('click',()=>{if(window.onClick)window.onClick();});"
                   "</script></body></html>");

QString pageLog(QWebEngineView *view)
{
    return RunPageScript(view, QStringLiteral("log.join(',')")).toString();
}

} // namespace

class TestPagePermissions : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    QTemporaryFile m_config;
    QProcess m_windowManager;
    QString m_file;
    std::unique_ptr<CPagePermissions> m_permissions;
    QWidget m_window; // the hall's window: pages are hidden inside it, as on a tab switch
    std::unique_ptr<CHalvoView> m_view;

    QString origin(const QString &host) const
    {
        return QStringLiteral("http://%1:%2/").arg(host).arg(m_portal.port());
    }
    bool openAt(const QString &host)
    {
        QSignalSpy loaded(m_view->page(), &QWebEnginePage::loadFinished);
        m_view->setHtml(kPage, QUrl(origin(host)));
        return loaded.wait(20000) && loaded.first().first().toBool();
    }
    bool activate()
    {
        m_window.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_window))
            return false;
        m_view->setFocus();
        return true;
    }
    void makeView()
    {
        m_view = std::make_unique<CHalvoView>(SharedPageProfile(), &m_window);
        m_permissions->WatchView(m_view.get());
        m_view->setGeometry(m_window.rect());
        m_view->show();
    }
    // A click the page takes as the player's: into the engine's own widget.
    // A page in a new renderer drops the input that comes before its first
    // frame; the click is sent again until the page has seen a press.
    void click()
    {
        const int before = RunPageScript(m_view.get(), QStringLiteral("presses")).toInt();
        for (int attempt = 0; attempt < 50; ++attempt) {
            QTest::mouseClick(m_view->focusProxy(), Qt::LeftButton, {}, QPoint(200, 200));
            if (QTest::qWaitFor(
                    [&] { return RunPageScript(m_view.get(), QStringLiteral("presses")).toInt() > before; },
                    500))
                return;
        }
    }
    bool locked()
    {
        return RunPageScript(m_view.get(), QStringLiteral("!!document.pointerLockElement")).toBool();
    }
    bool requestLock()
    {
        RunPageScript(m_view.get(),
                      QStringLiteral("window.onClick=()=>document.body.requestPointerLock();0"));
        click();
        const bool ok = QTest::qWaitFor([this] { return locked(); }, 10000);
        return ok;
    }

    // Esc, not the page's own exitPointerLock(): after that the engine lets
    // the next request in the tab lock without asking.
    void unlockByThePlayer()
    {
        if (!locked())
            return;
        QTest::keyClick(m_view->focusProxy(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!locked(), 10000);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            QSKIP("needs openbox and xprop (scripts/bootstrap installs them)");
        QVERIFY(StartWindowManager(m_windowManager));
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        PortalConfig::Reload();
        // One game, on a host of its own.
        CXmlCursor catalogue;
        QVERIFY(catalogue.Parse(
            QStringLiteral("<gamelist><category id='1' name='c'><game id='7' domain='s7.localhost' "
                           "url='http://s7.localhost/games/snake/'>g</game></category></gamelist>")));
        QVERIFY(catalogue.Descend("category"));
        GameCatalogue::Instance().ParseCatalogue(catalogue);

        m_file = m_home.dataFolder() + QStringLiteral("permissions.xml");
        m_permissions = std::make_unique<CPagePermissions>(m_file);
        m_window.resize(800, 500);
        makeView();
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void cleanupTestCase()
    {
        m_view.reset();
        m_permissions.reset();
        DestroySharedPageProfile();
        GameCatalogue::DestroyInstance();
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(3000);
        }
    }

    void init() { QVERIFY(activate()); }

    // Rules and remembered answers, read from the file as another run left it.
    void decide_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("feature");
        QTest::addColumn<int>("answer");
        using P = QWebEnginePage;
        const int allow = int(CPagePermissions::Answer::Allow);
        const int deny = int(CPagePermissions::Answer::Deny);
        const int ask = int(CPagePermissions::Answer::Ask);
        const QString kept =
            QStringLiteral("<permissions><site host='cam.example' feature='camera' allow='1'/>"
                           "<site host='Spy.Example' feature='geolocation' allow='0'/>"
                           "<site host='lock.example' feature='pointer-lock' allow='1'/>"
                           "<site host='bad.example' feature='teleport' allow='1'/>"
                           "<site host='' feature='camera' allow='1'/></permissions>");
        QTest::newRow("notifications, even the portal's")
            << QString() << "http://127.0.0.1:1/" << int(P::Notifications) << deny;
        QTest::newRow("pointer lock, portal")
            << QString() << "http://127.0.0.1:1/" << int(P::MouseLock) << allow;
        QTest::newRow("pointer lock, a game's host")
            << QString() << "http://s7.localhost:1/" << int(P::MouseLock) << allow;
        QTest::newRow("pointer lock, game host look-alike")
            << QString() << "http://xs7.localhost/" << int(P::MouseLock) << ask;
        QTest::newRow("pointer lock, another site")
            << QString() << "https://other.example/" << int(P::MouseLock) << ask;
        QTest::newRow("camera, portal still asks")
            << QString() << "http://127.0.0.1:1/" << int(P::MediaVideoCapture) << ask;
        QTest::newRow("no host") << QString() << "data:text/html,x" << int(P::Geolocation) << deny;
        QTest::newRow("kept allow") << kept << "https://cam.example/" << int(P::MediaVideoCapture) << allow;
        QTest::newRow("kept allow is per feature")
            << kept << "https://cam.example/" << int(P::MediaAudioCapture) << ask;
        QTest::newRow("kept deny, any case, any port")
            << kept << "https://spy.example:8443/" << int(P::Geolocation) << deny;
        QTest::newRow("kept pointer lock") << kept << "https://lock.example/" << int(P::MouseLock) << allow;
        QTest::newRow("unknown feature name skipped")
            << kept << "https://bad.example/" << int(P::MediaVideoCapture) << ask;
        QTest::newRow("damaged file") << "<permissions><site host='cam.example'"
                                      << "https://cam.example/" << int(P::MediaVideoCapture) << ask;
    }
    void decide()
    {
        QFETCH(QString, file);
        QFETCH(QString, address);
        QFETCH(int, feature);
        QTemporaryFile saved;
        QVERIFY(saved.open());
        saved.write(file.toUtf8());
        saved.close();
        const CPagePermissions permissions(saved.fileName());
        QTEST(int(permissions.Decide(QUrl(address), QWebEnginePage::Feature(feature))), "answer");
    }

    void notificationsSettleWithoutAQuestion()
    {
        QVERIFY(openAt(QStringLiteral("127.0.0.1")));
        RunPageScript(m_view.get(),
                      QStringLiteral("Notification.requestPermission().then(r=>log.push('n:'+r));0"));
        QTRY_COMPARE_WITH_TIMEOUT(pageLog(m_view.get()), QStringLiteral("n:denied"), 10000);
        QVERIFY(!CPagePermissions::BarOf(m_view.get()));
    }

    // The portal's own pages lock the pointer on a click without a bar, and
    // the lock ends with Esc, when the page is hidden (a tab switch, the boss
    // key) and when the hall loses the focus.
    void pointerLockOnThePortalAndItsEnds()
    {
        QVERIFY(openAt(QStringLiteral("127.0.0.1")));
        QVERIFY(requestLock());
        QVERIFY(!CPagePermissions::BarOf(m_view.get()));
        QCOMPARE(pageLog(m_view.get()), QStringLiteral("locked"));

        QTest::keyClick(m_view->focusProxy(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!locked(), 10000);

        QVERIFY(requestLock());
        m_view->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!locked(), 10000);
        m_view->show();
        m_view->setFocus();

        QVERIFY(requestLock());
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY_WITH_TIMEOUT(!locked(), 10000);
    }

    // Another site's request is asked in a bar over the page; the answer
    // reaches the page, and only a ticked one is kept in the file.
    void otherSitesAreAsked_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("pageSaw");
        QTest::addColumn<QString>("fileKeeps");   // the site's entry, empty for none
        QTest::addColumn<int>("nextTimeThisRun"); // asked again in this run?
        QTest::addColumn<int>("nextTimeNextRun");
        const int allow = int(CPagePermissions::Answer::Allow);
        const int deny = int(CPagePermissions::Answer::Deny);
        const int ask = int(CPagePermissions::Answer::Ask);
        QTest::newRow("allow, kept") << "a.localhost" << int(CPagePermissions::AllowButton) << true
                                     << "locked"
                                     << "allow=\"1\"" << allow << allow;
        QTest::newRow("deny, kept") << "b.localhost" << int(CPagePermissions::DenyButton) << true
                                    << "lockerror"
                                    << "allow=\"0\"" << deny << deny;
        QTest::newRow("allow for this run") << "c.localhost" << int(CPagePermissions::AllowButton) << false
                                            << "locked" << QString() << allow << ask;
        QTest::newRow("bar closed") << "d.localhost" << int(CPagePermissions::CloseButton) << true
                                    << "lockerror" << QString() << ask << ask;
    }
    void otherSitesAreAsked()
    {
        QFETCH(QString, host);
        QFETCH(int, button);
        QFETCH(bool, remember);
        QVERIFY(openAt(host));
        RunPageScript(m_view.get(),
                      QStringLiteral("window.onClick=()=>document.body.requestPointerLock();0"));
        click();
        QTRY_VERIFY_WITH_TIMEOUT(CPagePermissions::BarOf(m_view.get()), 10000);
        CPageInfoBar *bar = CPagePermissions::BarOf(m_view.get());
        QVERIFY(bar->Text().contains(host));
        QCOMPARE(pageLog(m_view.get()), QString()); // waiting on the player
        bar->findChild<QCheckBox *>()->setChecked(remember);
        QTest::mouseClick(bar->Button(button), Qt::LeftButton);
        QFETCH(QString, pageSaw);
        QTRY_COMPARE_WITH_TIMEOUT(pageLog(m_view.get()), pageSaw, 10000);
        QTRY_VERIFY(!CPagePermissions::BarOf(m_view.get()));
        unlockByThePlayer();

        QFile file(m_file);
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        QFETCH(QString, fileKeeps);
        const QString entry = QStringLiteral("host=\"%1\" feature=\"pointer-lock\" %2").arg(host, fileKeeps);
        QCOMPARE(text.contains(entry), !fileKeeps.isEmpty());
        const QUrl site(origin(host));
        QTEST(int(m_permissions->Decide(site, QWebEnginePage::MouseLock)), "nextTimeThisRun");
        QTEST(int(CPagePermissions(m_file).Decide(site, QWebEnginePage::MouseLock)), "nextTimeNextRun");
    }

    // A page that moves on is not left with a question it can no longer take.
    void leavingThePageTakesTheQuestionAway()
    {
        QVERIFY(openAt(QStringLiteral("e.localhost")));
        RunPageScript(m_view.get(),
                      QStringLiteral("window.onClick=()=>document.body.requestPointerLock();0"));
        click();
        QTRY_VERIFY_WITH_TIMEOUT(CPagePermissions::BarOf(m_view.get()), 10000);
        QVERIFY(openAt(QStringLiteral("127.0.0.1")));
        QTRY_VERIFY(!CPagePermissions::BarOf(m_view.get()));
        // The portal's page locks at once: nothing of the old question is in the way.
        QVERIFY(requestLock());
        unlockByThePlayer();
    }

    // Script writes the clipboard on the player's click, never without one,
    // and never reads it.
    void clipboardWriteOnAClickOnly()
    {
        QVERIFY(openAt(QStringLiteral("f.localhost")));
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("the player's own"));
        RunPageScript(
            m_view.get(),
            QStringLiteral("navigator.clipboard.readText().then(t=>window.read=t,e=>window.read=e.name);"
                           "navigator.clipboard.writeText('unasked').then(()=>window.unasked='written',e=>"
                           "window.unasked=e.name);"
                           "window.onClick=()=>navigator.clipboard.writeText('邀请码 K-42')"
                           ".then(()=>log.push('written'),e=>log.push(e.name));0"));
        QTRY_COMPARE_WITH_TIMEOUT(
            RunPageScript(m_view.get(), QStringLiteral("window.read+','+window.unasked")).toString(),
            QStringLiteral("NotAllowedError,NotAllowedError"), 10000);
        QCOMPARE(clipboard->text(), QStringLiteral("the player's own"));
        click();
        QTRY_COMPARE_WITH_TIMEOUT(pageLog(m_view.get()), QStringLiteral("written"), 10000);
        QTRY_COMPARE(clipboard->text(), QStringLiteral("邀请码 K-42"));
    }

    // Local storage and IndexedDB are files in the data folder: a new
    // profile object over the same folder (the next run) finds them.
    void storedDataOutlivesTheProfile()
    {
        QVERIFY(openAt(QStringLiteral("127.0.0.1")));
        RunPageScript(
            m_view.get(),
            QStringLiteral(
                "localStorage.setItem('best','4096');"
                "var r=indexedDB.open('saves',1);r.onupgradeneeded=()=>r.result.createObjectStore('s');"
                "r.onsuccess=()=>{var t=r.result.transaction('s','readwrite');t.objectStore('s').put('level "
                "9','slot1');"
                "t.oncomplete=()=>{r.result.close();log.push('saved');};};0"));
        QTRY_COMPARE_WITH_TIMEOUT(pageLog(m_view.get()), QStringLiteral("saved"), 10000);
        m_view.reset();
        DestroySharedPageProfile();

        makeView();
        QVERIFY(openAt(QStringLiteral("127.0.0.1")));
        RunPageScript(m_view.get(),
                      QStringLiteral("log.push(localStorage.getItem('best'));"
                                     "var r=indexedDB.open('saves',1);r.onsuccess=()=>{var "
                                     "g=r.result.transaction('s').objectStore('s').get('slot1');"
                                     "g.onsuccess=()=>log.push(g.result);};0"));
        QTRY_COMPARE_WITH_TIMEOUT(pageLog(m_view.get()), QStringLiteral("4096,level 9"), 10000);
    }
};

QTEST_MAIN(TestPagePermissions)
#include "tst_pagepermissions.moc"
