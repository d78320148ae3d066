/*
 * Mirrors the shared profile's cookie store in m_cookies through its added and removed signals,
 * and deletes from it the cookies of the domains a sign-out names. The identities of those cookies
 * are kept in m_deleted and written to the note file. At the next start, cookies with a noted
 * identity that arrive within LoadWindowMs are deleted again. The note is dropped at the next hall
 * sign-in. The install function builds one sink and hands it to CookieDomainMap.
 */
#include "browser/ProfileCookieSink.h"

#include "account/CookieDomainMap.h"
#include "base/DataFolder.h"
#include "base/XmlCursor.h"
#include "browser/PageProfile.h"
#include "net/HttpRequestThread.h"

#include <QFile>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

ProfileCookieSink::ProfileCookieSink(QWebEngineCookieStore *store, const QString &notePath)
    : QObject(store), m_store(store), m_notePath(notePath)
{
    // Started first, so the load window counts from construction.
    m_sinceStart.start();
    CXmlCursor note;
    if (note.Open(m_notePath) && note.Descend(u"cookie")) {
        do {
            QString identity;
            if (note.GetValue(identity) && !identity.isEmpty())
                m_deleted.insert(identity);
        } while (note.NextSibling());
    }
    // Connected before loadAllCookies, so every cookie read from disk passes through
    // OnCookieAdded.
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &ProfileCookieSink::OnCookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &ProfileCookieSink::OnCookieRemoved);
    store->loadAllCookies();
}

QString ProfileCookieSink::IdentityOf(const QNetworkCookie &cookie)
{
    // Matching ignores the domain's case: a cookie "sid" for ".Foo.org" with path "/" gives
    // "sid\t.foo.org\t/".
    return QString::fromUtf8(cookie.name()) + QLatin1Char('\t') + cookie.domain().toLower() + QLatin1Char('\t')
           + cookie.path();
}

QUrl ProfileCookieSink::OriginOf(const QNetworkCookie &cookie)
{
    QString host = cookie.domain();
    if (host.startsWith(QLatin1Char('.')))
        host = host.mid(1);
    return QUrl(QStringLiteral("http://") + host + QLatin1Char('/'));
}

bool ProfileCookieSink::SetCookie(const QNetworkCookie &cookie, const QUrl &origin)
{
    // Request thread: the store belongs to the window thread.
    QMetaObject::invokeMethod(
        this,
        [this, cookie, origin] {
            // A new sign-in: what the last sign-out deleted may come back.
            ForgetNote();
            // Queued to this object's thread; true is returned before the cookie is set.
            m_store->setCookie(cookie, origin);
        },
        Qt::QueuedConnection);
    return true;
}

void ProfileCookieSink::DeleteCookiesOfDomains(const QStringList &domains)
{
    // Walks a copy, since cookieRemoved edits m_cookies.
    const QList<QNetworkCookie> cookies = m_cookies;
    for (const QNetworkCookie &cookie : cookies) {
        for (const QString &domain : domains) {
            if (DomainCovers(domain, cookie.domain())) {
                m_deleted.insert(IdentityOf(cookie));
                m_store->deleteCookie(cookie, OriginOf(cookie));
                // A cookie that several domains cover is deleted once.
                break;
            }
        }
    }
    // Also written when nothing was deleted, and it still holds identities from a note not yet
    // forgotten.
    WriteNote();
}

void ProfileCookieSink::OnCookieAdded(const QNetworkCookie &cookie)
{
    // A cookie a sign-out deleted, read back from disk at start: delete it
    // again. Later arrivals are new cookies of pages and stay.
    if (m_sinceStart.elapsed() < LoadWindowMs && m_deleted.contains(IdentityOf(cookie))) {
        // Not added to m_cookies, since the store is told to delete it.
        m_store->deleteCookie(cookie, OriginOf(cookie));
        return;
    }
    m_cookies.append(cookie);
}

void ProfileCookieSink::OnCookieRemoved(const QNetworkCookie &cookie)
{
    for (qsizetype i = 0; i < m_cookies.size(); ++i) {
        if (m_cookies[i].hasSameIdentifier(cookie)) {
            // Only the first entry with the same name, domain and path is removed.
            m_cookies.removeAt(i);
            break;
        }
    }
}

void ProfileCookieSink::WriteNote() const
{
    CXmlCursor note;
    if (!note.Create(u"cookies"))
        return;
    for (const QString &identity : m_deleted)
        note.AddChild(u"cookie", identity);
    note.Save(m_notePath);
}

void ProfileCookieSink::ForgetNote()
{
    // Once the note is gone, later sign-ins skip the file removal.
    if (m_deleted.isEmpty())
        return;
    m_deleted.clear();
    QFile::remove(m_notePath);
}

namespace {
std::shared_ptr<ProfileCookieSink> g_sink;
}

void InstallProfileCookieSink()
{
    // A second call changes nothing.
    if (g_sink)
        return;
    // The store owns the sink; the shared pointer only lends it out.
    g_sink = std::shared_ptr<ProfileCookieSink>(
        new ProfileCookieSink(SharedPageProfile()->cookieStore(), DataFolderPath(QStringLiteral("clearedcookies.xml"))),
        [](ProfileCookieSink *) {});
    // The sink is set on the map before the request thread is given the map's intake.
    CookieDomainMap::Instance().SetCookieSink(g_sink);
    CHttpRequestThread::Instance().SetCookieIntake(CookieDomainMap::Instance().Intake());
}

void RemoveProfileCookieSink()
{
    CookieDomainMap::Instance().SetCookieSink(nullptr);
    // The no-op deleter leaves the sink to its store.
    g_sink.reset();
}
