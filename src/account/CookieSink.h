// The browser's cookie store as the session-cookie code sees it. The store
// itself belongs to the page profile; the window-free code reaches it only
// through this interface.
#pragma once

#include <QNetworkCookie>
#include <QString>
#include <QStringList>
#include <QUrl>

class ICookieSink
{
public:
    virtual ~ICookieSink() = default;

    // Stores one cookie that the answer from origin set, with the store's own
    // rules for its domain and path. Called on the request thread: a store
    // owned by another thread must hand the work over to it. Returns whether
    // the cookie was accepted (or handed over).
    virtual bool SetCookie(const QNetworkCookie &cookie, const QUrl &origin) = 0;

    // Deletes every cookie whose domain is one of domains or lies below one
    // of them, host-only cookies included (see DomainCovers). Window thread.
    virtual void DeleteCookiesOfDomains(const QStringList &domains) = 0;

    // Whether a cookie of cookieDomain (as a store keeps it: ".b.c" for a
    // domain cookie, "a.b.c" for a host-only one) is covered by domain:
    // equal to it or below it, compared without case.
    static bool DomainCovers(const QString &domain, const QString &cookieDomain)
    {
        if (domain.isEmpty())
            return false;
        QStringView bare(cookieDomain);
        if (bare.startsWith(u'.'))
            bare = bare.mid(1);
        if (bare.size() < domain.size())
            return false;
        if (!bare.endsWith(domain, Qt::CaseInsensitive))
            return false;
        return bare.size() == domain.size() || bare[bare.size() - domain.size() - 1] == u'.';
    }
};
