/*
 * Signs players in over HTTP, keeps the session that comes back, and reads and writes the saved
 * accounts in an XML file. SignIn and the session requests each build a PendingRequest and record
 * it under m_lock, keyed by the handle the request thread returns. The thread then calls Prepare,
 * GetBody and Complete with that handle. Complete removes the record and passes it to
 * CompleteSignIn or CompleteSession, which update the session and post a message to the record's
 * window. Windows are watched through their destroyed signal, so a pending answer loses its target
 * instead of posting to a deleted object. Names are kept lower case in first-added order, with
 * plain passwords in one hash and undecipherable saved texts in another, so SaveAccounts can write
 * those back unchanged.
 */
#include "account/AccountManager.h"

#include "account/PasswordCipher.h"
#include "base/Messages.h"
#include "base/StringTable.h"
#include "base/XmlCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QObject>
#include <QUrl>

#include <utility>

#include <unistd.h>

namespace {

// Read and written without a lock, so Instance and DestroyInstance must stay on one thread.
CAccountManager *g_instance = nullptr;

// Prepare sends this as User-Agent on sign-in posts and kSessionAgent on session GETs; kFormType
// labels the body that SignIn builds with EscapeFormValue.
const QString kSignInAgent = QStringLiteral("Kelmo+Plazor/1.0");
const QString kSessionAgent = QStringLiteral("Duzeze/1.0");
const QString kFormType = QStringLiteral("application/x-www-form-urlencoded; charset=utf-8");

// Bytes below 0x80 that a form decoder or an address would not take as
// plain text. '+' is among them: decoders read it as a space.
bool needsEscape(unsigned char c)
{
    static constexpr std::string_view special = ":=/%^&`{}|][\"<>\\ +";
    // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so non-ASCII text is always
    // escaped byte by byte.
    return c >= 0x80 || special.find(char(c)) != std::string_view::npos;
}

// A file that holds passwords is its owner's alone, from its first byte.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// The first call builds the manager with no thread, so its requests go to the process-wide request
// thread; later calls return that same object until DestroyInstance.
CAccountManager &CAccountManager::Instance()
{
    if (!g_instance)
        g_instance = new CAccountManager();
    return *g_instance;
}

void CAccountManager::DestroyInstance()
{
    // The global is cleared before the delete, so a later Instance call builds a fresh manager
    // rather than returning a freed one.
    delete std::exchange(g_instance, nullptr);
}

CAccountManager::CAccountManager(CHttpRequestThread *thread) : m_thread(thread) {}

CAccountManager::~CAccountManager()
{
    // Each watched window holds a connection whose lambda captures this; breaking them all stops a
    // window closed later from calling TargetDestroyed on a deleted manager.
    QMutexLocker guard(&m_lock);
    for (const QMetaObject::Connection &connection : std::as_const(m_targets))
        QObject::disconnect(connection);
}

CHttpRequestThread &CAccountManager::Thread() const
{
    return m_thread ? *m_thread : CHttpRequestThread::Instance();
}

QString CAccountManager::EscapeFormValue(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    // At most three characters per byte: '+' (0x2B) becomes %2B through hex[2] and hex[11], and
    // 'é' (UTF-8 C3 A9) becomes %C3%A9, so this reserve covers the worst case.
    out.reserve(utf8.size() * 3);
    for (const char byte : utf8) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (needsEscape(c)) {
            out += u'%';
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        } else {
            // Only bytes below 0x80 reach here, so the Latin-1 character is the same ASCII
            // character.
            out += QLatin1Char(byte);
        }
    }
    return out;
}

// ---- Sign-in ----

HttpRequestHandle CAccountManager::QueueLocked(const QString &address, PendingRequest request)
{
    // Queued under the lock that Prepare and Complete take: the worker cannot
    // look for a request before it is recorded here.
    WatchTargetLocked(request.target);
    // A handle that tests false means nothing was queued; no record is kept then, though the
    // target stays watched.
    const HttpRequestHandle handle = Thread().QueueRequest(address, this);
    if (handle)
        m_requests.insert(handle, std::move(request));
    return handle;
}

void CAccountManager::WatchTargetLocked(QObject *target)
{
    // One connection per window, however many of its requests are pending; a null target needs
    // none.
    if (!target || m_targets.contains(target))
        return;
    // A window may close before its answer arrives; the answer then goes
    // nowhere instead of to freed memory.
    m_targets.insert(
        target, QObject::connect(target, &QObject::destroyed, [this, target] { TargetDestroyed(target); }));
}

void CAccountManager::TargetDestroyed(QObject *target)
{
    // Clears the window from every pending record of either kind; the records stay queued and
    // their answers are still processed.
    QMutexLocker guard(&m_lock);
    m_targets.remove(target);
    for (PendingRequest &request : m_requests) {
        if (request.target == target)
            request.target = nullptr;
    }
}

bool CAccountManager::SignIn(const QString &password, QObject *notifyWindow, const QString &userName)
{
    // Lower-cased before the empty test, and used that way in the body, in the record and later as
    // the remembered account name.
    const QString name = userName.toLower();
    if (name.isEmpty() || password.isEmpty())
        return false;
    PendingRequest request;
    request.kind = RequestKind::SignIn;
    // For name bob and password a+b the body is username=bob&password=a%2Bb.
    request.body = QStringLiteral("username=") + EscapeFormValue(name) + QStringLiteral("&password=") +
                   EscapeFormValue(password);
    request.target = notifyWindow;
    request.userName = name;
    request.password = password;

    QMutexLocker guard(&m_lock);
    if (!QueueLocked(LoadKelmoString(StringId::LoginUrl), std::move(request)))
        return false;
    // Set only when the thread accepted the request; a refused queue leaves the flag as it was.
    m_signInInProgress = true;
    return true;
}

bool CAccountManager::AutoSignIn(QObject *notifyWindow)
{
    QString name;
    QString password;
    {
        // Copied out under the lock, which is released before SignIn because SignIn takes m_lock
        // itself and a QMutex is not recursive.
        QMutexLocker guard(&m_lock);
        // Only LoadAccounts sets the index; -1, or a position past the list after ForgetAccount,
        // means no automatic sign-in.
        if (m_autoLoginIndex < 0 || m_autoLoginIndex >= m_accountNames.size())
            return false;
        name = m_accountNames.at(m_autoLoginIndex);
        // A blanked or unknown password comes back empty, and SignIn then returns false.
        password = m_passwords.value(name);
    }
    return SignIn(password, notifyWindow, name);
}

HttpRequestHandle CAccountManager::QueueSessionRequest(int stringId, const QString &value, QObject *frame)
{
    // The value goes into a query: escaped, so that a '&' or '#' in it
    // cannot cut the address short.
    QString address = LoadKelmoString(stringId);
    // Each %1 in the address string becomes the percent-encoded value, for example a&b becomes
    // a%26b.
    address.replace(QLatin1String("%1"), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    PendingRequest request;
    request.kind = RequestKind::Session;
    request.target = frame;
    // Only queuing needs the lock; the address is built outside it.
    QMutexLocker guard(&m_lock);
    return QueueLocked(address, std::move(request));
}

HttpRequestHandle CAccountManager::RequestSession(QObject *frame)
{
    // Session() takes and releases m_lock before QueueSessionRequest takes it again; holding it
    // across both would block on the non-recursive mutex.
    return QueueSessionRequest(StringId::SessionUrl, Session().sessionId, frame);
}

HttpRequestHandle CAccountManager::RequestSessionByPassport(QObject *frame, const QString &password,
                                                            const QString &passportSession,
                                                            const QString &userName)
{
    // Queued whatever the name; an empty name only skips remembering the account and changing the
    // current user.
    const HttpRequestHandle handle = QueueSessionRequest(StringId::DecryptUrl, passportSession, frame);
    const QString name = userName.toLower();
    if (!name.isEmpty()) {
        // RememberAccount follows the remember-password flag, so with the flag clear the captured
        // password is not stored.
        if (!password.isEmpty())
            RememberAccount(password, name);
        SetCurrentUser(name);
    }
    return handle;
}

void CAccountManager::ApplySessionAnswer(int uid, const QString &nickname)
{
    QMutexLocker guard(&m_lock);
    // Zero and empty mean absent from the answer, so they never erase a value learned earlier.
    if (uid != 0)
        m_session.uid = uid;
    if (!nickname.isEmpty())
        m_session.nickname = nickname;
}

SessionInfo CAccountManager::Session() const
{
    QMutexLocker guard(&m_lock);
    return m_session;
}

void CAccountManager::SetCurrentUser(const QString &name)
{
    QMutexLocker guard(&m_lock);
    m_session.userName = name.toLower();
}

void CAccountManager::Prepare(HttpRequestContext &context, HttpRequestHandle handle)
{
    // A handle with no record, such as one already completed, is prepared as a session GET.
    RequestKind kind = RequestKind::Session;
    {
        QMutexLocker guard(&m_lock);
        const auto it = m_requests.constFind(handle);
        if (it != m_requests.cend())
            kind = it->kind;
    }
    if (kind == RequestKind::SignIn) {
        context.method = HttpRequestContext::Post;
        CHttpRequestThread::AddHeader(QStringLiteral("User-Agent"), context, kSignInAgent);
        CHttpRequestThread::AddHeader(QStringLiteral("Content-Type"), context, kFormType);
    } else {
        context.method = HttpRequestContext::Get;
        CHttpRequestThread::AddHeader(QStringLiteral("User-Agent"), context, kSessionAgent);
    }
}

QString CAccountManager::GetBody(HttpRequestHandle handle)
{
    QMutexLocker guard(&m_lock);
    // value() of an unknown handle gives a default record, so the body is empty; session requests
    // never set one.
    return m_requests.value(handle).body;
}

void CAccountManager::Complete(HttpRequestContext &, HttpRequestHandle handle, int status,
                               const std::optional<QString> &responseText)
{
    PendingRequest request;
    {
        QMutexLocker guard(&m_lock);
        const auto it = m_requests.find(handle);
        if (it == m_requests.end())
            return;
        // Moved out and erased under the lock, then handled outside it, so each handle completes
        // at most once and a repeated Complete for it does nothing.
        request = std::move(*it);
        m_requests.erase(it);
    }
    if (request.kind == RequestKind::SignIn)
        CompleteSignIn(request, status, responseText);
    else
        CompleteSession(request, status, responseText);
}

void CAccountManager::CompleteSignIn(PendingRequest &request, int status, const std::optional<QString> &text)
{
    // The code climbs one step at a time: 200 with text gives LoginNotXml, parsed XML gives
    // LoginRefused, and a non-zero succeed gives LoginSucceeded; a failure keeps the last step
    // reached.
    int code = LoginNoAnswer;
    int uid = 0;
    QString sessionId;
    bool haveUid = false;
    bool haveSessionId = false;
    if (status == 200 && text && !text->isEmpty()) {
        code = LoginNotXml;
        CXmlCursor answer;
        if (answer.Parse(*text)) {
            code = LoginRefused;
            int succeed = 0;
            if (answer.GetInt("succeed", succeed) && succeed != 0) {
                // uid and session_id are optional; one that is missing leaves the stored value
                // untouched, and the sign-in still counts as succeeded.
                haveUid = answer.GetInt("uid", uid);
                haveSessionId = answer.GetValue("session_id", sessionId);
                code = LoginSucceeded;
            }
        }
    }

    QMutexLocker guard(&m_lock);
    // Only success changes the session or the saved accounts; every outcome is posted below with
    // its code.
    if (code == LoginSucceeded) {
        if (haveUid)
            m_session.uid = uid;
        if (haveSessionId)
            m_session.sessionId = sessionId;
        m_session.userName = request.userName;
        // The flag is read when the answer arrives, not when the request was made, so toggling the
        // box in between decides whether the password is stored.
        RememberLocked(request.password, request.userName, m_rememberPassword);
    }
    // Posted under the lock, so the window cannot be deleted in between:
    // TargetDestroyed waits for it.
    PostKelmoMessage(request.target, WM_LOGIN_RESULT, code);
}

void CAccountManager::CompleteSession(PendingRequest &request, int status, const std::optional<QString> &text)
{
    // A bad status, empty text or unparsable XML returns before posting, so the frame gets no
    // WM_USERINFO_READY.
    if (status != 200 || !text || text->isEmpty())
        return;
    CXmlCursor answer;
    if (!answer.Parse(*text))
        return;
    int uid = 0;
    QString nickname;
    // Missing fields leave uid at 0 and nickname empty, which ApplySessionAnswer treats as no
    // change.
    answer.GetInt("uid", uid);
    answer.GetValue("nickname", nickname);
    // ApplySessionAnswer takes m_lock itself, so the lock is taken here only after it returns.
    ApplySessionAnswer(uid, nickname);
    QMutexLocker guard(&m_lock);
    PostKelmoMessage(request.target, WM_USERINFO_READY);
}

// ---- Saved accounts ----

int CAccountManager::RememberLocked(const QString &password, const QString &name, bool remember)
{
    // The caller holds m_lock; every key is lower case, so Bob and bob are one account.
    const QString key = name.toLower();
    // Not remembering blanks a known password but keeps the name listed; an unknown name is not
    // added. Either way the result is -1.
    if (!remember) {
        const auto it = m_passwords.find(key);
        if (it != m_passwords.end()) {
            it->clear();
            m_unreadablePasswords.remove(key);
        }
        return -1;
    }
    int position = -1;
    // Only a new name is appended: with [a, b], remembering C lists c at 2 and returns 2, while
    // remembering a again returns -1 and only replaces its password.
    if (!m_passwords.contains(key)) {
        m_accountNames.append(key);
        position = int(m_accountNames.size() - 1);
    }
    m_passwords.insert(key, password);
    // A fresh password replaces any undecipherable text kept from the file.
    m_unreadablePasswords.remove(key);
    return position;
}

int CAccountManager::RememberAccount(const QString &password, const QString &name)
{
    QMutexLocker guard(&m_lock);
    return RememberLocked(password, name, m_rememberPassword);
}

void CAccountManager::ForgetAccount(const QString &name)
{
    const QString key = name.toLower();
    QMutexLocker guard(&m_lock);
    m_passwords.remove(key);
    m_unreadablePasswords.remove(key);
    m_accountNames.removeAll(key);
}

bool CAccountManager::FindPassword(const QString &name, QString &password) const
{
    QMutexLocker guard(&m_lock);
    // A known name whose password was blanked still returns true, with an empty password.
    const auto it = m_passwords.constFind(name.toLower());
    if (it == m_passwords.cend())
        return false;
    password = *it;
    return true;
}

int CAccountManager::AccountCount() const
{
    QMutexLocker guard(&m_lock);
    return int(m_accountNames.size());
}

QString CAccountManager::AccountName(int position) const
{
    QMutexLocker guard(&m_lock);
    return m_accountNames.value(position);
}

QStringList CAccountManager::AccountNames() const
{
    QMutexLocker guard(&m_lock);
    return m_accountNames;
}

void CAccountManager::SetAutoLoginAccount(bool flag, const QString &name)
{
    QMutexLocker guard(&m_lock);
    // Only the name changes; m_autoLoginIndex keeps the position read from the file, and
    // SaveAccounts marks records by name.
    if (!flag)
        m_autoLoginName.clear();
    else if (!name.isEmpty())
        m_autoLoginName = name.toLower();
    else
        m_autoLoginName = m_session.userName;
}

int CAccountManager::AutoLoginIndex() const
{
    QMutexLocker guard(&m_lock);
    return m_autoLoginIndex;
}

QString CAccountManager::AutoLoginName() const
{
    QMutexLocker guard(&m_lock);
    return m_autoLoginName;
}

void CAccountManager::SetRememberPassword(bool remember)
{
    QMutexLocker guard(&m_lock);
    m_rememberPassword = remember;
}

bool CAccountManager::RememberPassword() const
{
    QMutexLocker guard(&m_lock);
    return m_rememberPassword;
}

bool CAccountManager::LoadAccounts(const QString &path)
{
    CXmlCursor file;
    if (!file.Open(path)) {
        // Malformed, too large or unreadable: whatever it holds is kept
        // from being overwritten at exit.
        const QFileInfo info(path);
        // An absent or empty file is a normal first start and is not recorded.
        if (info.exists() && info.size() > 0) {
            QMutexLocker guard(&m_lock);
            m_unreadableFile = path;
        }
        return false;
    }
    // A readable file with no account element returns false without being marked, so the next save
    // overwrites it.
    if (!file.Descend("account"))
        return false;

    QMutexLocker guard(&m_lock);
    // continue jumps to the while test, so a skipped record still advances to the next sibling.
    do {
        QString name;
        file.GetValue("username", name);
        name = name.toLower();
        // A nameless record can be neither shown nor signed in with.
        if (name.isEmpty())
            continue;
        QString password;
        QString unreadable;
        QString hexText;
        if (file.GetValue("password", hexText)) {
            // A password text that does not decipher leaves the password empty and is kept as hex,
            // to be written back unchanged.
            if (const std::optional<QString> plain = PasswordCipher::Decipher(hexText))
                password = *plain;
            else
                unreadable = hexText;
        }
        int autoLogin = 0;
        file.GetInt("autologin", autoLogin);

        // Every record is added, whatever the remember-password box says.
        RememberLocked(password, name, true);
        // Inserted after RememberLocked, because that call removes any unreadable text for the
        // name.
        if (!unreadable.isEmpty())
            m_unreadablePasswords.insert(name, unreadable);
        // Each marked record overwrites the previous mark, so the last marked record wins.
        if (autoLogin != 0) {
            // By the lower-case name the list holds, so a record that only
            // repeats an earlier name in other letter case keeps its mark.
            m_autoLoginName = name;
            m_autoLoginIndex = int(m_accountNames.indexOf(name));
        }
    } while (file.NextSibling());
    return true;
}

bool CAccountManager::SaveAccounts(const QString &path)
{
    CXmlCursor file;
    if (!file.Create("accounts"))
        return false;
    QString unreadableFile;
    {
        QMutexLocker guard(&m_lock);
        // In list order, so the next start lists the accounts as this one did.
        for (const QString &name : std::as_const(m_accountNames)) {
            // A deciphered or newly entered password is enciphered afresh; an empty one falls back
            // to the file's undecipherable text, and an account with neither is left out.
            const QString password = m_passwords.value(name);
            QString hexText;
            if (!password.isEmpty())
                hexText = PasswordCipher::Encipher(password);
            else
                hexText = m_unreadablePasswords.value(name);
            if (name.isEmpty() || hexText.isEmpty())
                continue;
            file.AddChild("account", QString(), true);
            file.AddChild("username", name);
            file.AddChild("password", hexText);
            // At most one record carries 1, since RememberLocked keeps names in the list unique.
            file.AddChildInt("autologin", name == m_autoLoginName ? 1 : 0);
            file.Ascend();
        }
        // Setting aside applies only to the path that failed to load; a save to another path
        // leaves it pending.
        if (m_unreadableFile == path)
            unreadableFile = m_unreadableFile;
    }
    if (!unreadableFile.isEmpty() && QFileInfo::exists(path)) {
        // Set aside, not overwritten: it may be repaired by hand. A second
        // name for it costs no space, and a save that fails (a full disk)
        // leaves it under its own name too.
        const QString aside = path + QStringLiteral(".bad");
        QFile::remove(aside);
        // Where the second name cannot be made, a rename moves the old file to path.bad; if that
        // fails too, nothing is written.
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0
            && !QFile::rename(path, aside))
            return false;
    }
    {
        QMutexLocker guard(&m_lock);
        // Cleared before the write, so a later save to this path does not set the file aside
        // again.
        if (m_unreadableFile == path)
            m_unreadableFile.clear();
    }
    return file.Save(path, OwnerOnly);
}
