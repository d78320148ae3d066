// Keeps the portal session of one page in the hall's hands: a sign-in form
// of the portal is signed in by the hall itself, the portal's log-out links
// sign the whole hall out, every visited domain is noted for the cookie
// clean-up, and a passport session a page obtained is adopted.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class PageBridge;
class QWebEnginePage;

class PageSessionWatch final : public QObject
{
    Q_OBJECT
public:
    // A page that posts sign-in forms faster than this gets one sign-in.
    static constexpr int MinSignInIntervalMs = 1000;

    PageSessionWatch(QWebEnginePage *page, PageBridge *bridge);

    // Every navigation of the page (its address only: posted forms arrive
    // through the bridge). False cancels it.
    bool OnNavigationRequest(const QUrl &url);

    struct Credentials
    {
        QString userName;
        QString password;
    };
    // The user name and password of a url-encoded form body, each decoded
    // once; none unless both fields are there.
    static std::optional<Credentials> ParseSignInForm(const QString &body);
    // Whether an address is one of the portal's log-out links: a portal host
    // and "logout" in the address.
    static bool IsPortalLogout(const QUrl &url, const QString &portalDomain);
    // Whether a form posted from the document at one address to action is
    // the portal's own sign-in: both on portal hosts.
    static bool IsPortalSignIn(const QUrl &document, const QUrl &action, const QString &portalDomain);
    // The value of the passportSession cookie in a document's cookie text.
    static QString PassportSessionOf(const QString &cookieText);

    QString InterceptedAddress() const { return m_interceptedAddress; }

signals:
    // The page's portal sign-in form was stopped; the hall signs in.
    void SignInIntercepted(const QString &userName, const QString &password);
    // The player followed a portal log-out link (the navigation is stopped).
    void PortalLogoutRequested();
    // A completed portal page at the intercepted address carries a passport
    // session.
    void PassportSessionFound(const QString &password, const QString &session, const QString &userName);

private:
    void OnFormPosted(const QString &document, const QString &action, const QString &body);
    void OnLoadFinished(bool ok);

    QWebEnginePage *m_page;
    QString m_interceptedAddress;
    QString m_interceptedUser;
    QString m_interceptedPassword;
    QElapsedTimer m_lastSignIn;
};
