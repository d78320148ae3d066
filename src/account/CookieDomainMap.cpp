/*
 * Keeps a lock-guarded map from each cookie domain seen to an address on it. RegisterCookieDomain
 * fills it, and so does StoreResponseCookies, which also hands the Set-Cookie headers of
 * request-thread answers to the current ICookieSink. ClearSessionCookies takes all the domains at
 * once, empties the map and asks the sink to delete their cookies. The sink pointer is copied out
 * under the lock and used outside it, so a sink swapped meanwhile stays alive through the
 * shared_ptr until the call returns. The free functions at the end reach the process-wide
 * instance, which is created on first use.
 */
#include "account/CookieDomainMap.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QStringList>
#include <QUrl>

#include <mutex>
#include <utility>

namespace {

// Reached from the request thread and the window thread alike.
std::mutex g_instanceLock;
CookieDomainMap *g_instance = nullptr;

} // namespace

CookieDomainMap &CookieDomainMap::Instance()
{
    std::lock_guard guard(g_instanceLock);
    if (!g_instance)
        g_instance = new CookieDomainMap();
    return *g_instance;
}

void CookieDomainMap::DestroyInstance()
{
    // The pointer is taken under the lock but deleted after the lock is released, so the
    // destructor never runs with g_instanceLock held.
    CookieDomainMap *doomed = nullptr;
    {
        std::lock_guard guard(g_instanceLock);
        doomed = std::exchange(g_instance, nullptr);
    }
    delete doomed;
}

void CookieDomainMap::SetCookieSink(std::shared_ptr<ICookieSink> sink)
{
    QMutexLocker guard(&m_lock);
    m_sink = std::move(sink);
}

QString CookieDomainMap::HostOf(const QString &address)
{
    const QUrl url(address);
    // An invalid address gives an empty host, which RegisterCookieDomain ignores.
    if (!url.isValid())
        return {};
    // Cookies ignore ports, so the port stays off the key: a key with one
    // would never match a cookie of the host.
    return url.host(QUrl::EncodeUnicode).toLower();
}

void CookieDomainMap::RegisterCookieDomain(const QString &address)
{
    const QString host = HostOf(address);
    if (host.isEmpty())
        return;
    // The labels of an IP address are no domains: 0.0.1 is not a parent of
    // 127.0.0.1.
    const bool ipAddress = !QHostAddress(host).isNull();

    QMutexLocker guard(&m_lock);
    QString key = host;
    QString value = address;
    while (!m_domains.contains(key)) {
        m_domains.insert(key, value);
        if (ipAddress)
            break;
        const qsizetype dot = key.indexOf(u'.');
        if (dot < 0)
            break;
        key = key.mid(dot + 1);
        // A single label left is a top-level domain; it is never registered.
        if (!key.contains(u'.'))
            break;
        value = address;
        // Every occurrence of the host, in any letter case, becomes the shorter domain.
        value.replace(host, key, Qt::CaseInsensitive);
    }
}

bool CookieDomainMap::StoreResponseCookies(const QString &rawHeaders, const QString &address)
{
    std::shared_ptr<ICookieSink> sink;
    {
        QMutexLocker guard(&m_lock);
        sink = m_sink;
    }
    const QUrl origin(address);
    bool result = false;
    const QStringList lines = rawHeaders.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        // Header names are not case-sensitive; an HTTP/2 answer writes them
        // all in lower case.
        if (QStringView(line).left(colon).compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) != 0)
            continue;
        const QList<QNetworkCookie> cookies =
            QNetworkCookie::parseCookies(QStringView(line).mid(colon + 1).trimmed().toUtf8());
        for (const QNetworkCookie &cookie : cookies) {
            if (cookie.name().isEmpty())
                continue;
            // Each cookie overwrites result, so an earlier accepted cookie does not count if the
            // last one is refused; with no sink every cookie is dropped.
            result = sink ? sink->SetCookie(cookie, origin) : false;
        }
        // Registered once per Set-Cookie line, even when all of its cookies were nameless.
        RegisterCookieDomain(address);
    }
    return result;
}

void CookieDomainMap::ClearSessionCookies()
{
    std::shared_ptr<ICookieSink> sink;
    QStringList domains;
    {
        QMutexLocker guard(&m_lock);
        sink = m_sink;
        // Domains and sink are taken under the lock and the sink is called outside it, so a slow
        // delete never blocks cookie intake on the request thread.
        domains = m_domains.keys();
        m_domains.clear();
    }
    if (sink && !domains.isEmpty())
        sink->DeleteCookiesOfDomains(domains);
}

QHash<QString, QString> CookieDomainMap::Entries() const
{
    QMutexLocker guard(&m_lock);
    return m_domains;
}

CHttpRequestThread::CookieIntake CookieDomainMap::Intake()
{
    // Captures a plain this, not a shared pointer.
    return [this](const QString &rawHeaders, const QString &address) {
        StoreResponseCookies(rawHeaders, address);
    };
}

bool StoreResponseCookies(const QString &rawHeaders, const QString &address)
{
    return CookieDomainMap::Instance().StoreResponseCookies(rawHeaders, address);
}

void RegisterCookieDomain(const QString &address)
{
    CookieDomainMap::Instance().RegisterCookieDomain(address);
}

void ClearSessionCookies()
{
    CookieDomainMap::Instance().ClearSessionCookies();
}
