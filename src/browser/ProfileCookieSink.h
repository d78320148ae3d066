// The page profile's cookie store behind the session-cookie code: cookies
// from the hall's own sign-in go in, and sign-out deletes every cookie of the
// domains the hall visited. The store writes to disk late, so a hall killed
// right after a sign-out would find the deleted cookies again at its next
// start; the deleted cookies are therefore noted in a file and deleted again
// as the next start loads them.
#pragma once

#include "account/CookieSink.h"

#include <QElapsedTimer>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QSet>

class QWebEngineCookieStore;

class ProfileCookieSink final : public QObject, public ICookieSink
{
    Q_OBJECT
public:
    // How long after start stored cookies may still arrive from disk.
    static constexpr int LoadWindowMs = 15000;

    // notePath: the file of cookies deleted at the last sign-out.
    ProfileCookieSink(QWebEngineCookieStore *store, const QString &notePath);

    bool SetCookie(const QNetworkCookie &cookie, const QUrl &origin) override;
    void DeleteCookiesOfDomains(const QStringList &domains) override;

    // The cookies the store holds, as its signals told (window thread).
    const QList<QNetworkCookie> &Cookies() const { return m_cookies; }
    static QString IdentityOf(const QNetworkCookie &cookie);

private:
    void OnCookieAdded(const QNetworkCookie &cookie);
    void OnCookieRemoved(const QNetworkCookie &cookie);
    void WriteNote() const;
    void ForgetNote();
    static QUrl OriginOf(const QNetworkCookie &cookie);

    QWebEngineCookieStore *m_store;
    QString m_notePath;
    QList<QNetworkCookie> m_cookies;
    QSet<QString> m_deleted; // identities deleted at the last sign-out
    QElapsedTimer m_sinceStart;
};

// Connects the shared page profile's store to the session-cookie code and the
// request thread's cookie intake; once per process, before the first sign-in.
void InstallProfileCookieSink();
// At exit, before the profile goes.
void RemoveProfileCookieSink();
