// The frame's side of the player's session: the automatic sign-in at
// creation, the sign-in and sign-out commands, the account switch and remove
// submenus, the sign-in answers, and the sign-ins, log-outs and adopted
// sessions that pages report. The frame forwards the messages and commands;
// this class decides.
#pragma once

#include <QObject>
#include <QString>

class CHalvoView;
class CMainFrame;
class QEvent;
class QMenu;

class CFrameSession final : public QObject
{
    Q_OBJECT
public:
    explicit CFrameSession(CMainFrame *frame);
    ~CFrameSession() override;

    // Connects the browser's cookie store to the sign-in answers and starts
    // the automatic sign-in when an account is marked for it.
    void Start();

    // The start-up dialog signed an account in before the frame existed:
    // its session information is asked for.
    void AdoptStartupSignIn();

    // WM_LOGIN_RESULT, WM_USERINFO_READY and WM_PORTAL_LOGOUT; false for any
    // other event.
    bool HandleEvent(QEvent *event);

    // A new page: its sign-in forms, log-out links and passport sessions.
    void WatchView(CHalvoView *view);

    // The submenus "快速切换" and "移除保存的帐号", built afresh.
    void FillSwitchMenu(QMenu *menu);
    void FillRemoveMenu(QMenu *menu);
    bool AccountCommandEnabled(int position) const;

    // Commands.
    void SignInFromMenu();          // 32812
    void ToggleSignIn();            // 32800, 1002
    void AskSignOut();              // 32789
    void SwitchAccount(int position); // 2220 + n
    void RemoveAccount(int position); // 3220 + n

    bool SignInInProgress() const;
    QString Nickname() const;
    // Whether the frame's caption should say an account switch is under way.
    bool Switching() const { return m_switching; }

    // After the frame's own sign-out steps: the session cookies go and the
    // first page's domain is noted again.
    void AfterSignOut(CHalvoView *firstPage);

private:
    void OnLoginResult(int code);
    void OnUserInfoReady();
    void OnPortalLogout();
    bool RunLoginDialog(bool hideFrame);
    void ShowSignInFailed();
    void FillAccountMenu(QMenu *menu, int firstCommand, int lastCommand, void (CFrameSession::*act)(int));

    CMainFrame *m_frame;
    bool m_switching = false;
};
