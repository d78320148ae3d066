// Where the portal lives: the full addresses of the string-table entries that
// name portal pages and services, and the portal's domain word. They come
// from one file, portal.ini, with defaults that point at the local portal.
#pragma once

#include <QHash>
#include <QString>

class QUrl;

class PortalConfig final
{
public:
    static constexpr int DefaultPort = 18080;

    // The process-wide configuration, read from ConfigFilePath() on first use.
    static const PortalConfig &Instance();
    // Re-reads the file (tests change it between cases).
    static void Reload();

    // $KELMO_PORTAL_CONFIG when set, else $XDG_CONFIG_HOME/Kelmo/Plazor/portal.ini.
    static QString ConfigFilePath();

    // Parses an INI text; unknown keys are ignored, a missing file gives the
    // defaults.
    static PortalConfig FromText(const QString &text);
    static PortalConfig Defaults() { return FromText({}); }

    // Full address of string-table entry id (101-113, 201, 202); empty for
    // any other id.
    QString Address(int id) const { return m_addresses.value(id); }
    // The portal's domain (the base's host unless the file names one): its
    // hosts are the domain itself and the names under it.
    QString DomainWord() const { return m_domainWord; }
    // Whether url is a web address (http, https) whose host is domain or a
    // name under it, without case. Only the parsed host counts: the domain
    // written in the path, the query or the user name, or inside a longer
    // label, does not make a site the portal. The port does not count, as
    // for the portal's cookies.
    static bool IsPortalHost(const QUrl &url, const QString &domain);
    bool IsPortalHost(const QUrl &url) const { return IsPortalHost(url, m_domainWord); }
    QString Base() const { return m_base; }

private:
    QString m_base;
    QString m_domainWord;
    QHash<int, QString> m_addresses;
};
