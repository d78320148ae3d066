/*
 * Ties the main frame to the account manager for signing in and out. It handles the posted
 * login-result, user-info and portal-logout events, the sign-in, logout and passport signals of
 * each watched page, and the sign-in, sign-out and account menu commands. Most paths set the
 * frame's signedIn flag together with the manager's signed-in state. They then call
 * UpdateCommandStates and update so commands and painting follow. Start runs once after the frame
 * is built, and WatchView must be called for each view whose session signals matter.
 */
#include "shell/FrameSession.h"

#include "account/AccountManager.h"
#include "account/CookieDomainMap.h"
#include "base/Messages.h"
#include "base/StringTable.h"
#include "browser/HalvoView.h"
#include "browser/PageSessionWatch.h"
#include "browser/ProfileCookieSink.h"
#include "controls/MessageBox.h"
#include "dialogs/DlgLogin.h"
#include "shell/Commands.h"
#include "shell/MainFrame.h"
#include "shell/UrlInput.h"

#include <QMenu>
#include <QTimer>

CFrameSession::CFrameSession(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
}

CFrameSession::~CFrameSession() = default;

void CFrameSession::Start()
{
    // After the window has shown: the cookie store brings the web engine up,
    // which should not hold the window back.
    QTimer::singleShot(0, this, [this] {
        // Cookies of the hall's own sign-in answers land in the pages' store.
        InstallProfileCookieSink();
        if (CAccountManager::Instance().AutoSignIn(m_frame))
            m_frame->update();
    });
}

// Marks the session signed in at once and asks for its details. A user-info event arriving later
// goes through OnUserInfoReady.
void CFrameSession::AdoptStartupSignIn()
{
    CAccountManager &accounts = CAccountManager::Instance();
    accounts.RequestSession(m_frame);
    accounts.SetSignedIn(true);
    m_frame->signedIn = true;
    m_frame->UpdateCommandStates();
}

bool CFrameSession::SignInInProgress() const
{
    return CAccountManager::Instance().IsSignInInProgress();
}

QString CFrameSession::Nickname() const
{
    return CAccountManager::Instance().Session().nickname;
}

// Consumes only the three session messages and returns false for all others, so the frame can pass
// them on. The login result code arrives in wParam.
bool CFrameSession::HandleEvent(QEvent *e)
{
    if (KelmoEvent::Is(e, WM_LOGIN_RESULT)) {
        OnLoginResult(int(static_cast<KelmoEvent *>(e)->wParam()));
        return true;
    }
    if (KelmoEvent::Is(e, WM_USERINFO_READY)) {
        OnUserInfoReady();
        return true;
    }
    if (KelmoEvent::Is(e, WM_PORTAL_LOGOUT)) {
        OnPortalLogout();
        return true;
    }
    return false;
}

void CFrameSession::ShowSignInFailed()
{
    KelmoMessageBox(m_frame, LoadKelmoString(StringId::LoginFailed), QMessageBox::Ok, QMessageBox::Warning);
}

// Code 0 is success; any other code signs out and shows the failure box. The in-progress flag and
// m_switching are cleared first in both cases, so the account menus enable again.
void CFrameSession::OnLoginResult(int code)
{
    CAccountManager &accounts = CAccountManager::Instance();
    accounts.SetSignInInProgress(false);
    m_switching = false;
    if (code == 0) {
        accounts.RequestSession(m_frame);
        m_frame->ReloadPortalPages(nullptr);
        m_frame->signedIn = true;
        accounts.SetSignedIn(true);
    } else {
        m_frame->signedIn = false;
        accounts.SetSignedIn(false);
        // Refreshed before the modal box, so the frame already shows the signed-out state while
        // the box waits.
        m_frame->UpdateCommandStates();
        m_frame->update();
        ShowSignInFailed();
    }
    m_frame->UpdateCommandStates();
    m_frame->update();
}

void CFrameSession::OnUserInfoReady()
{
    m_frame->signedIn = true;
    CAccountManager::Instance().SetSignedIn(true);
    m_frame->UpdateCommandStates();
    m_frame->update();
}

void CFrameSession::OnPortalLogout()
{
    // Puts the first tab's current address in the address bar before SignOut runs.
    if (CHalvoView *first = m_frame->ViewOfTab(0))
        m_frame->AddressBar()->SetAddress(first->LocationUrl());
    m_frame->SignOut();
}

void CFrameSession::WatchView(CHalvoView *view)
{
    PageSessionWatch *watch = view->SessionWatch();
    connect(watch, &PageSessionWatch::SignInIntercepted, this, [this](const QString &user, const QString &password) {
        // A sign-in already under way wins; a page form submitted meanwhile is ignored.
        if (CAccountManager::Instance().IsSignInInProgress())
            return;
        if (CAccountManager::Instance().SignIn(password, m_frame, user))
            m_frame->update();
    });
    // Confirmed logouts are posted rather than run here, so SignOut happens from the event loop,
    // outside the page's signal.
    connect(watch, &PageSessionWatch::PortalLogoutRequested, this, [this] {
        if (KelmoMessageBox(m_frame, LoadKelmoString(StringId::PortalLogoutConfirm),
                            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question)
            == QMessageBox::Ok)
            PostKelmoMessage(m_frame, WM_PORTAL_LOGOUT);
    });
    connect(watch, &PageSessionWatch::PassportSessionFound, this,
            [this, view](const QString &password, const QString &session, const QString &user) {
                CAccountManager::Instance().RequestSessionByPassport(m_frame, password, session, user);
                m_frame->ReloadPortalPages(view);
                m_frame->signedIn = true;
                m_frame->UpdateCommandStates();
                m_frame->update();
            });
}

// ---------------------------------------------------------------- commands

bool CFrameSession::RunLoginDialog(bool hideFrame)
{
    // While the dialog is open, loginDialogOpen also makes the boss key do nothing
    // (CBossMode::Toggle returns early).
    if (hideFrame)
        m_frame->hide();
    m_frame->loginDialogOpen = true;
    m_frame->UpdateCommandStates();
    // With the frame as parent the dialog's links open hall pages, which
    // are there when the frame shows again.
    InstallProfileCookieSink();
    CDlgLogin dialog(m_frame);
    connect(&dialog, &CDlgLogin::OpenPageRequested, m_frame, [this](const QString &address) {
        m_frame->OpenUrlInPage(address);
    });
    const int result = dialog.DoModal();
    if (result == CDlgLogin::IDOK) {
        CAccountManager &accounts = CAccountManager::Instance();
        // Lowercased, as SwitchAccount lowercases its names.
        accounts.SetCurrentUser(dialog.AccountName().toLower());
        accounts.RequestSession(m_frame);
        m_frame->ReloadPortalPages(nullptr);
        m_frame->signedIn = true;
        accounts.SetSignedIn(true);
    }
    if (hideFrame)
        m_frame->ShowRestored();
    // Cleared only after the frame is shown again, so the boss key stays inert until then.
    m_frame->loginDialogOpen = false;
    m_frame->RecalcLayout();
    m_frame->UpdateCommandStates();
    m_frame->update();
    return result == CDlgLogin::IDOK;
}

void CFrameSession::SignInFromMenu()
{
    RunLoginDialog(true);
}

void CFrameSession::ToggleSignIn()
{
    // Unlike SignInFromMenu, the dialog opens without hiding the frame.
    if (m_frame->signedIn)
        AskSignOut();
    else
        RunLoginDialog(false);
}

void CFrameSession::AskSignOut()
{
    // Only Cancel keeps the session; any other answer signs out.
    if (KelmoMessageBox(m_frame, QStringLiteral("你确定要注销当前帐号吗？"), QMessageBox::Ok | QMessageBox::Cancel,
                        QMessageBox::Question)
        != QMessageBox::Cancel)
        m_frame->SignOut();
}

void CFrameSession::AfterSignOut(CHalvoView *firstPage)
{
    ClearSessionCookies();
    // firstPage may be null; then the cookies are cleared and no domain is registered again.
    if (firstPage)
        RegisterCookieDomain(firstPage->LocationUrl());
    CAccountManager::Instance().SetSignedIn(false);
}

// Returns false while a sign-in is under way. When signed out, every account is enabled. When
// signed in, every account except the current user is enabled, comparing names case-insensitively,
// which disables that account's item in both the switch and remove menus.
bool CFrameSession::AccountCommandEnabled(int position) const
{
    CAccountManager &accounts = CAccountManager::Instance();
    if (accounts.IsSignInInProgress())
        return false;
    if (!m_frame->signedIn)
        return true;
    return accounts.AccountName(position).compare(accounts.Session().userName, Qt::CaseInsensitive) != 0;
}

// Each item's data holds firstCommand + position, and its trigger calls act with the position.
// Example: the third name in the switch menu gets 2222 and calls SwitchAccount(2). With 150 names
// only 101 items appear, and an empty list disables the menu.
void CFrameSession::FillAccountMenu(QMenu *menu, int firstCommand, int lastCommand, void (CFrameSession::*act)(int))
{
    const QStringList names = CAccountManager::Instance().AccountNames();
    // Each command range holds 101 accounts.
    const int count = std::min<int>(int(names.size()), lastCommand - firstCommand + 1);
    for (int n = 0; n < count; ++n) {
        QAction *item = menu->addAction(names[n]);
        item->setData(firstCommand + n);
        item->setEnabled(AccountCommandEnabled(n));
        connect(item, &QAction::triggered, this, [this, act, n] { (this->*act)(n); });
    }
    menu->setEnabled(count > 0);
}

void CFrameSession::FillSwitchMenu(QMenu *menu)
{
    FillAccountMenu(menu, Cmd::SwitchAccountFirst, Cmd::SwitchAccountLast, &CFrameSession::SwitchAccount);
}

void CFrameSession::FillRemoveMenu(QMenu *menu)
{
    FillAccountMenu(menu, Cmd::RemoveAccountFirst, Cmd::RemoveAccountLast, &CFrameSession::RemoveAccount);
}

void CFrameSession::SwitchAccount(int position)
{
    CAccountManager &accounts = CAccountManager::Instance();
    // Checked again at click time, since the account list may have changed after the menu was
    // filled.
    if (position < 0 || position >= accounts.AccountCount() || !AccountCommandEnabled(position))
        return;
    // The current account is signed out first. Its cookies are cleared, and the first tab's domain
    // is registered again and reloaded before the new sign-in starts.
    m_frame->signedIn = false;
    InstallProfileCookieSink();
    ClearSessionCookies();
    if (CHalvoView *first = m_frame->ViewOfTab(0)) {
        RegisterCookieDomain(first->LocationUrl());
        first->Refresh();
    }
    accounts.SetSignedIn(false);
    m_frame->update();
    const QString name = accounts.AccountName(position).toLower();
    QString password;
    accounts.FindPassword(name, password);
    if (accounts.SignIn(password, m_frame, name)) {
        // Stays set until OnLoginResult handles the login result.
        m_switching = true;
    } else {
        ShowSignInFailed();
    }
    m_frame->UpdateCommandStates();
    m_frame->update();
}

void CFrameSession::RemoveAccount(int position)
{
    CAccountManager &accounts = CAccountManager::Instance();
    if (position < 0 || position >= accounts.AccountCount())
        return;
    // Passed to ForgetAccount as listed, not lowercased as in SwitchAccount.
    const QString name = accounts.AccountName(position);
    if (KelmoMessageBox(m_frame, QStringLiteral("你确定要移除帐号: ") + name + QStringLiteral(" 吗?"),
                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question)
        == QMessageBox::Cancel)
        return;
    accounts.ForgetAccount(name);
}
