// Stands in for the browser's cookie store in window-free tests: the real
// one belongs to the web engine's page profile. It keeps cookies with the
// domain and path rules of QNetworkCookieJar.
#pragma once

#include "account/CookieSink.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkCookieJar>

class MemoryCookieStore final : public ICookieSink
{
public:
    bool SetCookie(const QNetworkCookie &cookie, const QUrl &origin) override
    {
        QMutexLocker guard(&m_lock);
        ++m_setCalls;
        return m_jar.setCookiesFromUrl({cookie}, origin);
    }

    void DeleteCookiesOfDomains(const QStringList &domains) override
    {
        QMutexLocker guard(&m_lock);
        m_deleteCalls.append(domains);
        for (const QNetworkCookie &cookie : m_jar.all()) {
            for (const QString &domain : domains) {
                if (DomainCovers(domain, cookie.domain())) {
                    m_jar.deleteCookie(cookie);
                    break;
                }
            }
        }
    }

    // Puts a cookie in as a page would have; domain empty: host-only.
    void Add(const QByteArray &nameValue, const QString &url, const QString &domain = {})
    {
        QNetworkCookie cookie = QNetworkCookie::parseCookies(nameValue).value(0);
        cookie.setDomain(domain);
        QMutexLocker guard(&m_lock);
        m_jar.setCookiesFromUrl({cookie}, QUrl(url));
    }

    // "name=value" of every cookie, in the order stored.
    QStringList All() const
    {
        QMutexLocker guard(&m_lock);
        QStringList out;
        for (const QNetworkCookie &cookie : m_jar.all())
            out << QString::fromUtf8(cookie.name() + '=' + cookie.value());
        return out;
    }

    // The Cookie header a browser would send to url.
    QByteArray HeaderFor(const QString &url) const
    {
        QMutexLocker guard(&m_lock);
        QByteArray header;
        for (const QNetworkCookie &cookie : m_jar.cookiesForUrl(QUrl(url))) {
            if (!header.isEmpty())
                header += "; ";
            header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        return header;
    }

    int SetCalls() const
    {
        QMutexLocker guard(&m_lock);
        return m_setCalls;
    }
    QList<QStringList> DeleteCalls() const
    {
        QMutexLocker guard(&m_lock);
        return m_deleteCalls;
    }

private:
    class Jar final : public QNetworkCookieJar
    {
    public:
        QList<QNetworkCookie> all() const { return allCookies(); }
    };

    mutable QMutex m_lock;
    Jar m_jar;
    int m_setCalls = 0;
    QList<QStringList> m_deleteCalls;
};
