// The one object that signs the player in and keeps the saved accounts: the
// receiver of the passport requests on the request thread, the holder of the
// signed-in session, and the reader and writer of account.xml.
#pragma once

#include "net/HttpRequestThread.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>

class QObject;

// The signed-in state the frame shows and the pages share.
struct SessionInfo
{
    int uid = 0;       // the player's portal id, 0 when unknown
    QString sessionId; // from the sign-in answer
    QString nickname;  // from the session information
    QString userName;  // the signed-in account, lower case
};

class CAccountManager final : public IHttpRequestCallback
{
public:
    // Sign-in result codes, the wParam of WM_LOGIN_RESULT.
    enum LoginResult : int {
        LoginSucceeded = 0,
        LoginNoAnswer = 1, // status other than 200, or no text
        LoginNotXml = 2,   // the text is not XML
        LoginRefused = 3,  // "succeed" missing or 0
    };

    // The process-wide manager, created on first use (window thread). The
    // frame deletes it at exit, after the request thread has stopped and
    // account.xml has been written.
    static CAccountManager &Instance();
    static void DestroyInstance();

    // Requests go to thread, or to the process-wide request thread when it is
    // null. The thread must stop before the manager is deleted, since the
    // manager receives its requests.
    explicit CAccountManager(CHttpRequestThread *thread = nullptr);
    ~CAccountManager() override;
    Q_DISABLE_COPY_MOVE(CAccountManager)

    // ---- Sign-in (window thread) ----

    // Posts the username and password to the sign-in address (string 101);
    // the result arrives as WM_LOGIN_RESULT (LoginResult) at notifyWindow,
    // unless it is deleted first. The name is used in lower case. False,
    // and nothing queued, when either is empty.
    bool SignIn(const QString &password, QObject *notifyWindow, const QString &userName);
    // Signs in with the account marked for automatic sign-in in account.xml,
    // if there is one.
    bool AutoSignIn(QObject *notifyWindow);
    // Asks for the session information by the session id (string 103). A good
    // answer updates the session and posts WM_USERINFO_READY to frame; a bad
    // one changes nothing and posts nothing. 0 when nothing was queued.
    HttpRequestHandle RequestSession(QObject *frame);
    // A page signed in by itself and showed a passport session cookie: asks
    // for the session information by that value (string 111), remembers the
    // captured account (its password only when one was captured) and makes
    // it the current user.
    HttpRequestHandle RequestSessionByPassport(QObject *frame, const QString &password,
                                               const QString &passportSession, const QString &userName);
    // Stores a session-information answer: a non-zero uid and a non-empty
    // nickname replace what is there. Any thread.
    void ApplySessionAnswer(int uid, const QString &nickname);

    // A copy; any thread.
    SessionInfo Session() const;
    // Makes name (lower-cased) the current user, as after a sign-in.
    void SetCurrentUser(const QString &name);

    // Set by the window that handles a successful WM_LOGIN_RESULT or
    // WM_USERINFO_READY; cleared at sign-out and after a failed sign-in.
    bool IsSignedIn() const { return m_signedIn; }
    void SetSignedIn(bool signedIn) { m_signedIn = signedIn; }
    // Set by SignIn; the window clears it once it has handled the result.
    bool IsSignInInProgress() const { return m_signInInProgress; }
    void SetSignInInProgress(bool inProgress) { m_signInInProgress = inProgress; }

    // A form value: UTF-8, and every byte of 0x80 or above and every
    // character a form or an address reads specially ("+" included, which
    // form decoders take for a space) as %XX.
    static QString EscapeFormValue(const QString &text);

    // ---- Saved accounts ----

    // Reads account.xml; true if it could be read and holds an "account".
    // A file that exists but cannot be read is set aside by the next
    // SaveAccounts to the same path instead of being overwritten.
    bool LoadAccounts(const QString &path);
    // Writes account.xml atomically, readable by its owner only.
    bool SaveAccounts(const QString &path);
    // Adds or updates name (lower-cased). With the remember-password flag
    // set the password is stored; clear, a known name's password is blanked
    // and an unknown name is not added. Returns the position of a newly
    // added name, else -1. Any thread.
    int RememberAccount(const QString &password, const QString &name);
    void ForgetAccount(const QString &name);
    // True if name (lower-cased) is known; password then holds its password,
    // which may be empty.
    bool FindPassword(const QString &name, QString &password) const;
    int AccountCount() const;
    // Empty outside 0 .. AccountCount() - 1.
    QString AccountName(int position) const;
    QStringList AccountNames() const;

    // flag clear: no account signs in automatically; set: name does, or the
    // current user when name is empty.
    void SetAutoLoginAccount(bool flag, const QString &name);
    // The position of the auto-login account as read from the file, -1 if none.
    int AutoLoginIndex() const;
    QString AutoLoginName() const;

    // The login dialog's "remember password" box; set at creation.
    void SetRememberPassword(bool remember);
    bool RememberPassword() const;

    // ---- IHttpRequestCallback, on the request thread ----
    void Prepare(HttpRequestContext &context, HttpRequestHandle handle) override;
    void Complete(HttpRequestContext &context, HttpRequestHandle handle, int status,
                  const std::optional<QString> &responseText) override;
    QString GetBody(HttpRequestHandle handle) override;

private:
    enum class RequestKind { SignIn, Session };
    struct PendingRequest
    {
        RequestKind kind = RequestKind::SignIn;
        QString body;              // sign-in: the form body
        QObject *target = nullptr; // null once the window is gone
        QString userName;          // sign-in: plain, lower case
        QString password;          // sign-in: plain
    };

    CHttpRequestThread &Thread() const;
    HttpRequestHandle QueueLocked(const QString &address, PendingRequest request);
    HttpRequestHandle QueueSessionRequest(int stringId, const QString &value, QObject *frame);
    void WatchTargetLocked(QObject *target);
    void TargetDestroyed(QObject *target);
    void CompleteSignIn(PendingRequest &request, int status, const std::optional<QString> &text);
    void CompleteSession(PendingRequest &request, int status, const std::optional<QString> &text);
    int RememberLocked(const QString &password, const QString &name, bool remember);

    CHttpRequestThread *const m_thread;

    // Everything below: the request thread and the window thread both reach
    // it (a sign-in answer remembers its account on the request thread).
    mutable QMutex m_lock;
    QHash<HttpRequestHandle, PendingRequest> m_requests;
    QHash<QObject *, QMetaObject::Connection> m_targets;
    SessionInfo m_session;

    int m_autoLoginIndex = -1;
    QString m_autoLoginName;
    bool m_rememberPassword = true;
    QHash<QString, QString> m_passwords; // lower-case name -> plain password
    QStringList m_accountNames;          // first-added order
    // Password texts of account.xml that did not decipher: written back as
    // they were, so an unreadable password never costs the account.
    QHash<QString, QString> m_unreadablePasswords;
    // account.xml as found at start-up when it could not be read.
    QString m_unreadableFile;

    std::atomic<bool> m_signedIn{false};
    std::atomic<bool> m_signInInProgress{false};
};
