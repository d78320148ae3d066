// The login dialog: picks or types a passport account, signs it in through
// the account manager and closes only on success, cancel or guest entry.
#pragma once

#include "controls/BitmapFrame.h"

#include <QDialog>
#include <QString>

class CButtonEx;
class CLinkStatic;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class SkinElement;

class CDlgLogin final : public QDialog
{
    Q_OBJECT
public:
    // Results of DoModal.
    enum Result : int { IDOK = 1, IDCANCEL = 2, ResultGuest = 8 };
    // Control identifiers of the dialog template.
    enum ControlId : int {
        IDC_ACCOUNT = 1000,
        IDC_PASSWORD = 1001,
        IDC_LOGIN = 1002,
        IDC_REMEMBER = 1007,
        IDC_AUTOLOGIN = 1008,
        IDC_CLOSE = 1009,
        IDC_FORGOT = 1010,
        IDC_REGISTER = 1011,
        IDC_GUEST = 1032,
    };
    static constexpr int MaxInputLength = 32;

    // Without a parent (start-up) the links open the desktop's browser; with
    // one (the main frame) they ask the frame for a page and cancel.
    explicit CDlgLogin(QWidget *parent = nullptr);
    ~CDlgLogin() override;
    Q_DISABLE_COPY_MOVE(CDlgLogin)

    // Runs the dialog modally: IDOK after a successful sign-in, IDCANCEL,
    // or ResultGuest.
    int DoModal();

    // What was entered; after IDOK the caller finishes the sign-in with them.
    QString AccountName() const { return m_accountName; }
    QString Password() const { return m_password; }
    bool RememberPasswordChecked() const { return m_rememberPassword; }
    bool AutoLoginChecked() const { return m_autoLogin; }
    // True from a queued sign-in until its answer is handled.
    bool IsSigningIn() const { return m_signingIn; }

    // The control with a template identifier, or null.
    QWidget *Control(int id) const;
    QComboBox *AccountBox() const { return m_accountBox; }
    QLineEdit *PasswordBox() const { return m_passwordBox; }
    QCheckBox *RememberBox() const { return m_rememberBox; }
    QCheckBox *AutoLoginBox() const { return m_autoLoginBox; }
    CButtonEx *LoginButton() const { return m_loginButton; }

    // The template's size in pixels (232 x 160 dialog units of a 9-point
    // font at 96 dots per inch).
    static QSize TemplateSize();

public slots:
    // Escape, the close button and closing the window: IDCANCEL.
    void reject() override;
    void done(int result) override;

signals:
    // A link asked for a portal page; the frame opens it as one of its pages.
    void OpenPageRequested(const QString &address);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateControls();
    void ApplyLook();
    void LayOut();
    QMargins BodyMargins() const;
    QColor BodyTextColour() const;

    void UpdateData();
    void OnAccountChosen(int index);
    void OnAccountEdited(const QString &text);
    void ShowSavedPassword(const QString &name);
    void OnRememberClicked();
    void OnAutoLoginClicked(bool checked);
    void OnLogin();
    void OnLoginResult(int code);
    void OnLinkClicked(CLinkStatic *link);
    void OpenAddress(int stringId);
    void StopWaiting();

    // The built-in look, used for whatever the skin lacks.
    BitmapFrame m_bitmapFrame;
    // Skin elements of the loaded skin, or null for the built-in look.
    const SkinElement *m_frameElement = nullptr;
    const SkinElement *m_loginElement = nullptr;
    const SkinElement *m_closeElement = nullptr;

    QComboBox *m_accountBox = nullptr;
    QLineEdit *m_passwordBox = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QCheckBox *m_autoLoginBox = nullptr;
    CButtonEx *m_loginButton = nullptr;
    CButtonEx *m_closeButton = nullptr;
    QLabel *m_accountLabel = nullptr;
    QLabel *m_passwordLabel = nullptr;
    CLinkStatic *m_registerLink = nullptr;
    CLinkStatic *m_forgotLink = nullptr;
    CLinkStatic *m_guestLink = nullptr;

    // The members exchanged with the controls.
    QString m_accountName;
    QString m_password;
    bool m_rememberPassword = true;
    bool m_autoLogin = false;

    // The password box holds a saved password the dialog filled in.
    bool m_passwordFilled = false;
    bool m_signingIn = false;
    // Dragging by the background when the window system cannot move us.
};
