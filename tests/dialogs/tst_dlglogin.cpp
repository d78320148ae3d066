// The login dialog against the local portal: real sign-ins (a Chinese name,
// a password full of form characters), a refused one, the saved-account
// rules and what they leave in account.xml, the focus and Enter rules, the
// button while a sign-in hangs, the results and the links.
#include "dialogs/DlgLogin.h"

#include "account/AccountManager.h"
#include "base/PortalConfig.h"
#include "base/StringTable.h"
#include "controls/ButtonEx.h"
#include "controls/LinkStatic.h"
#include "controls/MessageBox.h"
#include "net/HttpRequestThread.h"
#include "settings/AppSettings.h"

#include "PortalFixture.h"
#include "TempDataHome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

// Takes the addresses the dialog hands to the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// Runs against one portal fixture and one config file shared by every case; QTest calls
// initTestCase once, then init, the case and cleanup around each private slot, in the order they
// are declared.
class TestDlgLogin : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    // Local portal started in initTestCase, and the one every case signs in against unless a case
    // points the config elsewhere for a while.
    PortalFixture m_portal;
    // Temporary config file whose name goes into KELMO_PORTAL_CONFIG; pointAt rewrites its
    // contents whenever the portal changes.
    QTemporaryFile m_config;
    QStringList m_asked; // message boxes, answered with OK

    // Reopening the temporary file does not empty it, so resize(0) comes first; without it, a
    // shorter base URL would leave the tail of the previous one in the file. Reload then makes the
    // new base take effect for later requests.
    void pointAt(const PortalFixture &portal)
    {
        QVERIFY(m_config.open());
        m_config.resize(0);
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(portal.baseUrl()).toUtf8());
        m_config.close();
        PortalConfig::Reload();
    }

    // The singleton that init destroys before each case, so every case reaches the manager through
    // this call and never keeps a reference across cases.
    static CAccountManager &accounts() { return CAccountManager::Instance(); }
    // The keyboard focus is in this control (an editable box keeps it on
    // the box or its edit field).
    static bool focusIn(QWidget *control)
    {
        // No widget may hold focus, for example when the window is not active, so a null focus
        // counts as not in the control.
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == control || control->isAncestorOf(focus));
    }
    // Requests still queued or running in the HTTP thread. Zero shows that no sign-in was started,
    // or that all answers have arrived.
    static int pending() { return CHttpRequestThread::Instance().PendingCount(); }

    // The dialog has no parent unless one is passed. It must be active before keys are sent, but a
    // slow window manager only produces a warning, so the case still runs and fails on its own
    // checks.
    static std::unique_ptr<CDlgLogin> shown(QWidget *parent = nullptr)
    {
        auto dlg = std::make_unique<CDlgLogin>(parent);
        dlg->show();
        if (!QTest::qWaitForWindowActive(dlg.get()))
            qWarning("the dialog did not become active");
        return dlg;
    }

    // Key by key, any character (QTest::keyClicks takes Latin-1 only).
    static void typeText(QWidget *w, const QString &text)
    {
        // Each QChar becomes one key event whose text the focused edit inserts, so "玩家小明" arrives
        // as four clicks. An empty string sends nothing and leaves the field as it was.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // The name goes into the combo box's line edit because the box is editable. The password is
    // typed second, so any password the name fills in is already there when the typed one is
    // added.
    static void type(CDlgLogin &dlg, const QString &name, const QString &password)
    {
        typeText(dlg.AccountBox()->lineEdit(), name);
        typeText(dlg.PasswordBox(), password);
    }

    // Chooses entry `index` of the account list with the mouse.
    static bool choose(CDlgLogin &dlg, int index)
    {
        // Both waits use qWaitFor's default timeout, and false means the popup either never opened
        // or never closed after the click. The index is a row of the box's model, in list order.
        QComboBox *box = dlg.AccountBox();
        box->showPopup();
        QAbstractItemView *view = box->view();
        if (!QTest::qWaitFor([view] { return view->isVisible(); }))
            return false;
        const QRect item = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        return QTest::qWaitFor([view] { return !view->isVisible(); });
    }

    // Runs the dialog modally, does `act` once it shows and returns DoModal's
    // result (-1 if the action did not end it).
    static int runModal(CDlgLogin &dlg, const std::function<void(CDlgLogin &)> &act)
    {
        // DoModal blocks in its own event loop, so the action is queued with a zero timer that
        // fires inside that loop. `act` is copied into the lambda, and the timers are bound to the
        // dialog, so they die with it.
        QTimer::singleShot(0, &dlg, [&dlg, act] {
            if (QTest::qWaitForWindowExposed(&dlg))
                act(dlg);
        });
        // Safety exit after 20 s: a dialog the action failed to close ends with -1 instead of
        // hanging the run.
        QTimer::singleShot(20000, &dlg, [&dlg] { dlg.done(-1); });
        return dlg.DoModal();
    }

private slots:
    // The config file is opened once so that it exists on disk with a name. The variable is set
    // before pointAt reloads the config. The answerer records each message text and answers OK
    // when OK is offered, so no real message box ever blocks a case.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        pointAt(m_portal);
        SetMessageBoxAnswerer([this](const QString &text, QMessageBox::StandardButtons buttons) {
            m_asked << text;
            return buttons.testFlag(QMessageBox::Ok) ? int(QMessageBox::Ok) : int(QMessageBox::NoButton);
        });
    }

    // Auto-login is switched back on, so cases that need it off set it themselves. m_asked is
    // emptied so each case counts only its own messages.
    void init()
    {
        // Every case starts with no saved account and nobody signed in.
        CAccountManager::DestroyInstance();
        GetSettings().autoLogoIn = 1;
        m_asked.clear();
    }

    // Waits up to 30 s for pending sign-ins to finish. processEvents then delivers their queued
    // answers before the next init destroys the manager.
    void cleanup()
    {
        // The manager is the receiver of any sign-in still on its way.
        QTRY_COMPARE_WITH_TIMEOUT(pending(), 0, 30000);
        QCoreApplication::processEvents();
    }

    // The request thread is destroyed before the manager. An empty function removes the answerer.
    void cleanupTestCase()
    {
        CHttpRequestThread::DestroyInstance();
        CAccountManager::DestroyInstance();
        SetMessageBoxAnswerer({});
    }

    void opensWithTheSavedAccounts_data()
    {
        QTest::addColumn<int>("autoLogoIn");
        QTest::newRow("auto-login setting on") << 1;
        QTest::newRow("auto-login setting off") << 0;
    }

    // Four records are remembered; the expected list has three lower-cased names in the order they
    // were remembered. The boxes start empty even with accounts on file, Remember starts ticked,
    // and only the auto-login box follows the setting.
    void opensWithTheSavedAccounts()
    {
        QFETCH(int, autoLogoIn);
        GetSettings().autoLogoIn = autoLogoIn;
        // Stored names are lower case: "Zed" is listed as "zed".
        accounts().RememberAccount(QStringLiteral("pw"), QStringLiteral("Zed"));
        accounts().RememberAccount(QStringLiteral("pw"), QString()); // a nameless record is not offered
        accounts().RememberAccount(QStringLiteral("pw"), QStringLiteral("玩家小明"));
        accounts().RememberAccount(QStringLiteral("pw"), QStringLiteral("alice"));

        auto dlg = shown();
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Kelmo游戏大厅"));
        QStringList listed;
        for (int i = 0; i < dlg->AccountBox()->count(); ++i)
            listed << dlg->AccountBox()->itemText(i);
        QCOMPARE(listed,
                 (QStringList{QStringLiteral("zed"), QStringLiteral("玩家小明"), QStringLiteral("alice")}));
        QVERIFY(dlg->AccountBox()->currentText().isEmpty());
        QVERIFY(dlg->PasswordBox()->text().isEmpty());
        QCOMPARE(dlg->PasswordBox()->echoMode(), QLineEdit::Password);
        QVERIFY(dlg->RememberBox()->isChecked());
        QCOMPARE(dlg->AutoLoginBox()->isChecked(), autoLogoIn != 0);
        QVERIFY(focusIn(dlg->AccountBox()));
    }

    // uid is the user number the portal must report for each account. The password "a&b=c%d+e" has
    // to reach the portal unchanged to match.
    void signsIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enterInAccountBox");
        QTest::addColumn<int>("uid");
        QTest::newRow("chinese name")
            << QStringLiteral("玩家小明") << QStringLiteral("mima123") << true << 10002;
        QTest::newRow("form characters in the password")
            << QStringLiteral("tricky") << QStringLiteral("a&b=c%d+e") << false << 10003;
        QTest::newRow("mixed-case name")
            << QStringLiteral("Player1") << QStringLiteral("secret1") << false << 10001;
    }

    // Sign-in is asynchronous: right after Enter the dialog is already signing in with its button
    // disabled, and the result comes up to 30 s later through finished.
    void signsIn()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, enterInAccountBox);
        QFETCH(int, uid);

        auto dlg = shown();
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        type(*dlg, name, password);
        // Enter signs in from either box.
        QWidget *target = enterInAccountBox ? static_cast<QWidget *>(dlg->AccountBox()->lineEdit())
                                            : static_cast<QWidget *>(dlg->PasswordBox());
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(dlg->IsSigningIn());
        QVERIFY(!dlg->LoginButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

        QCOMPARE(finished.at(0).at(0).toInt(), int(CDlgLogin::IDOK));
        QCOMPARE(dlg->result(), int(CDlgLogin::IDOK));
        QVERIFY(!dlg->isVisible());
        QVERIFY(m_asked.isEmpty());
        // The dialog returns the name exactly as typed, while the session holds it lower-cased,
        // e.g. "Player1" comes back as "player1".
        QCOMPARE(dlg->AccountName(), name);
        QCOMPARE(dlg->Password(), password);
        QVERIFY(accounts().IsSignedIn());
        QVERIFY(!accounts().IsSignInInProgress());
        QCOMPARE(accounts().Session().userName, name.toLower());
        QCOMPARE(accounts().Session().uid, uid);
        QString saved;
        // Remember is ticked by default, so a successful sign-in stores the password, and a lookup
        // with the name as typed must find it.
        QVERIFY(accounts().FindPassword(name, saved));
        QCOMPARE(saved, password);
    }

    // A refusal shows exactly the LoginFailed text, keeps the dialog open with both fields as
    // typed, enables the button again, ends the earlier signed-in state and saves no account even
    // though Remember is ticked.
    void refusedSignInKeepsTheDialogOpen()
    {
        accounts().SetSignedIn(true); // signed in before: a refusal ends that
        auto dlg = shown();
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        type(*dlg, QStringLiteral("player1"), QStringLiteral("wrong"));
        QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);
        QVERIFY(!dlg->LoginButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_asked.size(), 1, 30000);

        QCOMPARE(m_asked.at(0), LoadKelmoString(StringId::LoginFailed));
        QCOMPARE(m_asked.at(0), QStringLiteral("登陆失败，可能用户名或密码错误"));
        QVERIFY(dlg->isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(dlg->LoginButton()->isEnabled());
        QVERIFY(!dlg->IsSigningIn());
        QCOMPARE(dlg->AccountBox()->currentText(), QStringLiteral("player1"));
        QCOMPARE(dlg->PasswordBox()->text(), QStringLiteral("wrong"));
        QVERIFY(!accounts().IsSignedIn());
        QVERIFY(!accounts().IsSignInInProgress());
        QCOMPARE(accounts().AccountCount(), 0);

        // The player corrects the password and tries again.
        dlg->PasswordBox()->clear();
        typeText(dlg->PasswordBox(), QStringLiteral("secret1"));
        // The keypad Enter key signs in just like Return; no second message appears, so the retry
        // succeeds.
        QTest::keyClick(dlg->PasswordBox(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(dlg->result(), int(CDlgLogin::IDOK));
        QCOMPARE(m_asked.size(), 1);
    }

    // When both fields are empty, the account box wins the focus.
    void emptyFieldTakesTheFocus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("focused");
        QTest::newRow("no name") << QString() << QStringLiteral("secret1") << int(CDlgLogin::IDC_ACCOUNT);
        QTest::newRow("no password") << QStringLiteral("player1") << QString()
                                     << int(CDlgLogin::IDC_PASSWORD);
        QTest::newRow("neither") << QString() << QString() << int(CDlgLogin::IDC_ACCOUNT);
    }

    // Focus is moved to the Remember box first, so the check proves that the click moved it. No
    // request is queued and no message appears.
    void emptyFieldTakesTheFocus()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, focused);
        auto dlg = shown();
        type(*dlg, name, password);
        dlg->RememberBox()->setFocus();
        QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);

        QVERIFY(focusIn(dlg->Control(focused)));
        QVERIFY(!dlg->IsSigningIn());
        QVERIFY(dlg->LoginButton()->isEnabled());
        QVERIFY(!accounts().IsSignInInProgress());
        QCOMPARE(pending(), 0);
        QVERIFY(m_asked.isEmpty());
    }

    // The list holds alice at 0 and bob at 1, and bob is the current user.
    void choosingASavedAccount_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("another account") << 0 << QStringLiteral("pw-a") << false;
        QTest::newRow("the current account") << 1 << QStringLiteral("pw-b") << true;
    }

    // The auto-login setting is set opposite to the expected tick, and Remember is unticked first.
    // Only choosing the current account (bob) ticks auto-login, and with it Remember again;
    // choosing alice leaves both unticked. The password may appear after an extra event, hence
    // QTRY.
    void choosingASavedAccount()
    {
        QFETCH(int, index);
        QFETCH(QString, password);
        QFETCH(bool, autoLogin);
        accounts().RememberAccount(QStringLiteral("pw-a"), QStringLiteral("alice"));
        accounts().RememberAccount(QStringLiteral("pw-b"), QStringLiteral("bob"));
        accounts().SetCurrentUser(QStringLiteral("bob"));
        GetSettings().autoLogoIn = autoLogin ? 0 : 1; // the choice has to change the box
        auto dlg = shown();
        dlg->RememberBox()->setChecked(false);

        QVERIFY(choose(*dlg, index));
        QCOMPARE(dlg->AccountBox()->currentText(), dlg->AccountBox()->itemText(index));
        QTRY_COMPARE(dlg->PasswordBox()->text(), password);
        QCOMPARE(dlg->AutoLoginBox()->isChecked(), autoLogin);
        // An account that signs in by itself keeps its password.
        QCOMPARE(dlg->RememberBox()->isChecked(), autoLogin);

        // A password filled in by the choice goes once the name changes.
        QTest::keyClick(dlg->AccountBox()->lineEdit(), Qt::Key_Backspace);
        QVERIFY(dlg->PasswordBox()->text().isEmpty());
    }

    // A saved name must match exactly to fill its password: "Alice" fills nothing. With "alicex",
    // typing "alice" fills pw-a, and the extra 'x' empties it again. A password typed first stays
    // for an unknown name but gives way to a saved one.
    void typingASavedName_data()
    {
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("exact lower-case name")
            << QString() << QStringLiteral("alice") << QStringLiteral("pw-a") << false;
        QTest::newRow("the current account")
            << QString() << QStringLiteral("bob") << QStringLiteral("pw-b") << true;
        QTest::newRow("other letter case") << QString() << QStringLiteral("Alice") << QString() << false;
        QTest::newRow("one more character") << QString() << QStringLiteral("alicex") << QString() << false;
        QTest::newRow("own password stays")
            << QStringLiteral("mine") << QStringLiteral("carol") << QStringLiteral("mine") << false;
        QTest::newRow("own password replaced by the saved one")
            << QStringLiteral("mine") << QStringLiteral("alice") << QStringLiteral("pw-a") << false;
    }

    // With the auto-login setting off, only typing the current user's name (bob) can tick
    // auto-login.
    void typingASavedName()
    {
        QFETCH(QString, typedPassword);
        QFETCH(QString, typedName);
        QFETCH(QString, password);
        QFETCH(bool, autoLogin);
        accounts().RememberAccount(QStringLiteral("pw-a"), QStringLiteral("alice"));
        accounts().RememberAccount(QStringLiteral("pw-b"), QStringLiteral("bob"));
        accounts().SetCurrentUser(QStringLiteral("bob"));
        GetSettings().autoLogoIn = 0;
        auto dlg = shown();
        typeText(dlg->PasswordBox(), typedPassword);
        typeText(dlg->AccountBox()->lineEdit(), typedName);
        QCOMPARE(dlg->AccountBox()->currentText(), typedName);
        QCOMPARE(dlg->PasswordBox()->text(), password);
        QCOMPARE(dlg->AutoLoginBox()->isChecked(), autoLogin);
    }

    // Auto-login starts unticked and Remember ticked, so the first click unticks Remember and
    // leaves auto-login as it was.
    void rememberAndAutoLoginBoxesGoTogether()
    {
        GetSettings().autoLogoIn = 0;
        auto dlg = shown();
        QCheckBox *remember = dlg->RememberBox();
        QCheckBox *autoLogin = dlg->AutoLoginBox();
        QTest::mouseClick(remember, Qt::LeftButton);
        QVERIFY(!remember->isChecked());
        QVERIFY(!autoLogin->isChecked());

        QTest::mouseClick(autoLogin, Qt::LeftButton); // ticks both
        QVERIFY(remember->isChecked());
        QVERIFY(autoLogin->isChecked());
        QTest::mouseClick(remember, Qt::LeftButton); // unticks both
        QVERIFY(!remember->isChecked());
        QVERIFY(!autoLogin->isChecked());
        QTest::mouseClick(remember, Qt::LeftButton); // ticks only itself
        QVERIFY(remember->isChecked());
        QVERIFY(!autoLogin->isChecked());
        QTest::mouseClick(autoLogin, Qt::LeftButton);
        QTest::mouseClick(autoLogin, Qt::LeftButton); // unticking changes nothing else
        QVERIFY(remember->isChecked());
        QVERIFY(!autoLogin->isChecked());
    }

    void boxesTakeAtMost32Characters_data()
    {
        QTest::addColumn<int>("control");
        QTest::newRow("account") << int(CDlgLogin::IDC_ACCOUNT);
        QTest::newRow("password") << int(CDlgLogin::IDC_PASSWORD);
    }

    // 33 characters are typed and the 33rd is dropped, whichever box has the focus.
    void boxesTakeAtMost32Characters()
    {
        QFETCH(int, control);
        auto dlg = shown();
        QLineEdit *edit =
            control == CDlgLogin::IDC_ACCOUNT ? dlg->AccountBox()->lineEdit() : dlg->PasswordBox();
        typeText(edit, QString(33, u'k'));
        QCOMPARE(edit->text(), QString(32, u'k'));
    }

    // What the boxes leave in the manager, written out and read back as the
    // next start reads it.
    void boxesDecideWhatIsSaved_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("remember, sign in by itself") << true << true;
        QTest::newRow("remember only") << true << false;
        QTest::newRow("forget") << false << false;
    }

    // Ticking auto-login also keeps Remember ticked, and the click on Remember unticks it. Saving
    // and then loading into a separate manager stands in for the next start.
    void boxesDecideWhatIsSaved()
    {
        QFETCH(bool, remember);
        QFETCH(bool, autoLogin);
        // An older password is on file and another account signed in by itself.
        accounts().RememberAccount(QStringLiteral("old"), QStringLiteral("player2"));
        accounts().RememberAccount(QStringLiteral("secret1"), QStringLiteral("player1"));
        accounts().SetAutoLoginAccount(true, QStringLiteral("player1"));
        GetSettings().autoLogoIn = 0;

        auto dlg = shown();
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        type(*dlg, QStringLiteral("player2"), QString());
        QCOMPARE(dlg->PasswordBox()->text(), QStringLiteral("old")); // filled in, and out of date
        dlg->PasswordBox()->clear();
        typeText(dlg->PasswordBox(), QStringLiteral("secret2"));
        if (autoLogin)
            QTest::mouseClick(dlg->AutoLoginBox(), Qt::LeftButton);
        if (!remember)
            QTest::mouseClick(dlg->RememberBox(), Qt::LeftButton);
        QCOMPARE(dlg->RememberBox()->isChecked(), remember);
        QCOMPARE(dlg->AutoLoginBox()->isChecked(), autoLogin);
        QTest::keyClick(dlg->PasswordBox(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(dlg->result(), int(CDlgLogin::IDOK));
        QCOMPARE(accounts().RememberPassword(), remember);

        // The data folder may not exist yet, hence mkpath before saving. The file is removed at
        // the end so later cases start without it.
        const QString file = m_home.dataFolder() + QStringLiteral("account.xml");
        QVERIFY(QDir().mkpath(m_home.dataFolder()));
        QVERIFY(accounts().SaveAccounts(file));
        CAccountManager nextStart;
        QVERIFY(nextStart.LoadAccounts(file));
        QString password;
        // The password is on file only when Remember was ticked, and then it is the new one,
        // "secret2", not "old".
        QCOMPARE(nextStart.FindPassword(QStringLiteral("player2"), password), remember);
        if (remember)
            QCOMPARE(password, QStringLiteral("secret2"));
        // In the rows without auto-login the expected name is empty. That means player1's earlier
        // auto-login must be gone too, not just left off player2.
        const QString autoName =
            nextStart.AutoLoginIndex() >= 0 ? nextStart.AccountName(nextStart.AutoLoginIndex()) : QString();
        QCOMPARE(autoName, autoLogin ? QStringLiteral("player2") : QString());
        QVERIFY(QFile::remove(file));
    }

    // A second portal is started with a fault that makes /login never answer, so exactly one
    // request stays pending while the case checks the dialog.
    void buttonStaysDisabledWhileSigningIn()
    {
        PortalFixture hung;
        QVERIFY2(hung.start({QStringLiteral("--fault"), QStringLiteral("/login=hang")}),
                 qPrintable(hung.errorText()));
        pointAt(hung);
        auto dlg = shown();
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        type(*dlg, QStringLiteral("player1"), QStringLiteral("secret1"));
        QTest::keyClick(dlg->PasswordBox(), Qt::Key_Return);
        QVERIFY(dlg->IsSigningIn());
        QVERIFY(accounts().IsSignInInProgress());
        QVERIFY(!dlg->LoginButton()->isEnabled());
        QCOMPARE(pending(), 1);

        // Neither Enter nor a click starts a second sign-in.
        QTest::keyClick(dlg->PasswordBox(), Qt::Key_Return);
        QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);
        QCOMPARE(pending(), 1);
        QVERIFY(!dlg->LoginButton()->isEnabled());

        // Escape still leaves, and no window is left waiting for the answer.
        QTest::keyClick(dlg->PasswordBox(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dlg->result(), int(CDlgLogin::IDCANCEL));
        QVERIFY(!accounts().IsSignInInProgress());

        // The answer that comes after all (the portal goes away) is dropped.
        hung.stop();
        QTRY_COMPARE_WITH_TIMEOUT(pending(), 0, 30000);
        QCoreApplication::processEvents();
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!dlg->isVisible());
        QVERIFY(!accounts().IsSignedIn());
        pointAt(m_portal);
    }

    // A click or Space on the guest link gives ResultGuest. Escape and the close control both give
    // IDCANCEL.
    void endsWith_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("guest") << QStringLiteral("guest") << int(CDlgLogin::ResultGuest);
        QTest::newRow("escape") << QStringLiteral("escape") << int(CDlgLogin::IDCANCEL);
        QTest::newRow("close button") << QStringLiteral("close") << int(CDlgLogin::IDCANCEL);
        QTest::newRow("space on the guest link")
            << QStringLiteral("guest key") << int(CDlgLogin::ResultGuest);
    }

    // The dialog lives on the stack because DoModal blocks; runModal does the action from inside
    // its loop. pending() of 0 shows that none of these ways out starts a sign-in.
    void endsWith()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        CDlgLogin dlg;
        const int answer = runModal(dlg, [action](CDlgLogin &d) {
            if (action == u"guest") {
                QTest::mouseClick(d.Control(CDlgLogin::IDC_GUEST), Qt::LeftButton);
            } else if (action == u"guest key") {
                d.Control(CDlgLogin::IDC_GUEST)->setFocus();
                QTest::keyClick(d.Control(CDlgLogin::IDC_GUEST), Qt::Key_Space);
            } else if (action == u"escape") {
                QTest::keyClick(d.AccountBox()->lineEdit(), Qt::Key_Escape);
            } else {
                QTest::mouseClick(d.Control(CDlgLogin::IDC_CLOSE), Qt::LeftButton);
            }
        });
        QCOMPARE(answer, result);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(pending(), 0);
        QVERIFY(!accounts().IsSignedIn());
    }

    // The addresses are the shared portal's base followed by these paths.
    void links_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withParent");
        QTest::newRow("recovery, from the frame") << int(CDlgLogin::IDC_FORGOT) << "/getpsw" << true;
        QTest::newRow("registration, from the frame")
            << int(CDlgLogin::IDC_REGISTER) << "/app/register.php" << true;
        QTest::newRow("recovery, at start-up") << int(CDlgLogin::IDC_FORGOT) << "/getpsw" << false;
        QTest::newRow("registration, at start-up")
            << int(CDlgLogin::IDC_REGISTER) << "/app/register.php" << false;
    }

    // Both schemes are redirected to the catcher and then unset right after the click, before any
    // check can end the case early, so no handler is left pointing at the stack-allocated catcher.
    void links()
    {
        QFETCH(int, link);
        QFETCH(QString, path);
        QFETCH(bool, withParent);
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QWidget frame;
        auto dlg = shown(withParent ? &frame : nullptr);
        QSignalSpy pages(dlg.get(), &CDlgLogin::OpenPageRequested);
        QSignalSpy finished(dlg.get(), &QDialog::finished);

        QTest::mouseClick(dlg->Control(link), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        const QString address = m_portal.url(path);
        // Inside the frame, the dialog emits the address for the frame to show and ends with
        // IDCANCEL without touching the browser. At start-up it opens the address itself and stays
        // open.
        if (withParent) {
            QCOMPARE(pages.count(), 1);
            QCOMPARE(pages.at(0).at(0).toString(), address);
            QCOMPARE(finished.count(), 1);
            QCOMPARE(dlg->result(), int(CDlgLogin::IDCANCEL));
            QVERIFY(browser.opened.isEmpty());
        } else {
            QCOMPARE(browser.opened, QList<QUrl>{QUrl(address)});
            QCOMPARE(pages.count(), 0);
            QCOMPARE(finished.count(), 0);
            QVERIFY(dlg->isVisible());
        }
    }

    // The point (6, height−20) lies in the dialog's margin with no child under it, so the press
    // goes to the dialog itself. A drag of (30, 20) moves the window by the same offset; QTRY
    // allows for the window manager applying the move later.
    void backgroundDragsTheDialog()
    {
        auto dlg = shown();
        const QPoint start = dlg->pos();
        const QPoint at(6, dlg->height() - 20); // the body's margin, no control
        QVERIFY(!dlg->childAt(at));
        QTest::mousePress(dlg.get(), Qt::LeftButton, {}, at);
        QTest::mouseMove(dlg.get(), at + QPoint(30, 20));
        QTest::mouseRelease(dlg.get(), Qt::LeftButton, {}, at + QPoint(30, 20));
        QTRY_COMPARE(dlg->pos(), start + QPoint(30, 20));
    }
};

// QTEST_MAIN creates the application and runs the private slots. The moc include is needed because
// both Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(TestDlgLogin)
#include "tst_dlglogin.moc"
