#include "browser/PageSessionWatch.h"

#include "account/CookieDomainMap.h"
#include "base/PortalConfig.h"
#include "browser/PageBridge.h"

#include <QUrlQuery>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>

PageSessionWatch::PageSessionWatch(QWebEnginePage *page, PageBridge *bridge)
    : QObject(page), m_page(page)
{
    connect(bridge, &PageBridge::FormPostedCalled, this, &PageSessionWatch::OnFormPosted);
    connect(page, &QWebEnginePage::loadFinished, this, &PageSessionWatch::OnLoadFinished);
}

bool PageSessionWatch::IsPortalLogout(const QUrl &url, const QString &portalDomain)
{
    return PortalConfig::IsPortalHost(url, portalDomain) && url.toString().contains(QLatin1String("logout"));
}

bool PageSessionWatch::IsPortalSignIn(const QUrl &document, const QUrl &action, const QString &portalDomain)
{
    return PortalConfig::IsPortalHost(document, portalDomain) && PortalConfig::IsPortalHost(action, portalDomain);
}

std::optional<PageSessionWatch::Credentials> PageSessionWatch::ParseSignInForm(const QString &body)
{
    // Exact field names: "xusername=" is not a user name. Values are in the
    // form encoding ('+' a space, %XX bytes of UTF-8) and are decoded once,
    // as the sign-in escapes them again.
    std::optional<QString> user, password;
    for (const QString &pair : body.split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = pair.left(eq);
        QString value = pair.mid(eq + 1);
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        value = QUrl::fromPercentEncoding(value.toUtf8());
        if (name == QLatin1String("username") && !user)
            user = value;
        else if (name == QLatin1String("password") && !password)
            password = value;
    }
    if (!user || !password)
        return std::nullopt;
    return Credentials{*user, *password};
}

QString PageSessionWatch::PassportSessionOf(const QString &cookieText)
{
    static const QLatin1String key("passportSession=");
    for (const QString &part : cookieText.split(QLatin1Char(';'))) {
        const QString item = part.trimmed();
        if (item.startsWith(key))
            return item.mid(key.size());
    }
    return {};
}

bool PageSessionWatch::OnNavigationRequest(const QUrl &url)
{
    const QString address = url.toString();
    if (address.contains(QLatin1String("javascript")))
        return true;
    if (IsPortalLogout(url, PortalConfig::Instance().DomainWord())) {
        emit PortalLogoutRequested();
        return false;
    }
    RegisterCookieDomain(address);
    return true;
}

void PageSessionWatch::OnFormPosted(const QString &document, const QString &action, const QString &body)
{
    const QUrl source(document);
    const QUrl target = source.resolved(QUrl(action));
    const QString address = target.toString();
    const std::optional<Credentials> credentials = ParseSignInForm(body);
    // Only the portal's own forms on the portal's own pages: another site's
    // credentials never go to the portal, and another site cannot sign the
    // hall in by posting to the portal. The page may have moved on since the
    // form was sent, so both its address then and now must be the portal's.
    const QString domain = PortalConfig::Instance().DomainWord();
    if (credentials && IsPortalSignIn(source, target, domain) && IsPortalSignIn(m_page->url(), target, domain)) {
        if (m_lastSignIn.isValid() && m_lastSignIn.elapsed() < MinSignInIntervalMs)
            return;
        m_lastSignIn.start();
        m_interceptedAddress = address;
        m_interceptedUser = credentials->userName;
        m_interceptedPassword = credentials->password;
        RegisterCookieDomain(address);
        emit SignInIntercepted(credentials->userName, credentials->password);
        return;
    }
    // Not ours: the post goes on as the page meant it.
    if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))
        return;
    RegisterCookieDomain(address);
    QWebEngineHttpRequest request(target, QWebEngineHttpRequest::Post);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setPostData(body.toUtf8());
    m_page->load(request);
}

void PageSessionWatch::OnLoadFinished(bool ok)
{
    if (!ok || m_interceptedAddress.isEmpty() || m_page->url().toString() != m_interceptedAddress)
        return;
    // The session is read from the page's cookies, so the page must be the
    // portal's: another site's document.cookie holds what that site chose.
    if (!PortalConfig::Instance().IsPortalHost(m_page->url()))
        return;
    const QString address = m_interceptedAddress;
    m_page->runJavaScript(QStringLiteral("document.cookie"), QWebEngineScript::ApplicationWorld,
                          [this, address](const QVariant &result) {
                              const QString session = PassportSessionOf(result.toString());
                              if (session.isEmpty() || m_interceptedAddress != address)
                                  return;
                              m_interceptedAddress.clear();
                              emit PassportSessionFound(m_interceptedPassword, session, m_interceptedUser);
                          });
}
