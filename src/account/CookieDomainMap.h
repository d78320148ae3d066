// Every domain the hall has talked to, so that sign-out and account switch
// can expire all of their cookies; and the intake that carries cookies from
// the request thread's sign-in answers into the browser's store.
#pragma once

#include "account/CookieSink.h"
#include "net/HttpRequestThread.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

class CookieDomainMap final
{
public:
    // The process-wide map, created empty on first use.
    static CookieDomainMap &Instance();
    static void DestroyInstance();

    CookieDomainMap() = default;
    Q_DISABLE_COPY_MOVE(CookieDomainMap)

    // The store cookies go to and are deleted from. Until one is set, cookies
    // are dropped and clearing only empties the map.
    void SetCookieSink(std::shared_ptr<ICookieSink> sink);

    // Records the address's host and its parent domains down to two labels
    // (a.b.c registers a.b.c and b.c), each with the address rewritten to
    // that domain; a domain already known ends the walk. An IP address
    // registers itself only. Any thread.
    void RegisterCookieDomain(const QString &address);

    // Hands every Set-Cookie header of rawHeaders ("Name: value" lines; the
    // name in any letter case) to the store for address, and registers the
    // address. Returns the result of the last store call (false when nothing
    // was stored). Runs on the request thread.
    bool StoreResponseCookies(const QString &rawHeaders, const QString &address);

    // Deletes the cookies of every registered domain and below, then empties
    // the map. Window thread.
    void ClearSessionCookies();

    // Domain -> address, a copy.
    QHash<QString, QString> Entries() const;

    // For CHttpRequestThread::SetCookieIntake: feeds StoreResponseCookies of
    // this map. The map must outlive the thread.
    CHttpRequestThread::CookieIntake Intake();

    // The host of an address as cookies know it: no port, lower case,
    // international names in their ASCII form; empty when there is none.
    static QString HostOf(const QString &address);

private:
    mutable QMutex m_lock; // the map and the sink pointer
    QHash<QString, QString> m_domains;
    std::shared_ptr<ICookieSink> m_sink;
};

// The same operations on the process-wide map.
bool StoreResponseCookies(const QString &rawHeaders, const QString &address);
void RegisterCookieDomain(const QString &address);
void ClearSessionCookies();
