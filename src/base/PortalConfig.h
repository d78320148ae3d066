// Where the portal lives: the full addresses of the string-table entries that
// name portal pages and services, and the portal's domain word. They come
// from one file, portal.ini, with defaults that point at the local portal.
#pragma once

#include <QHash>
#include <QString>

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
    // The word every portal address contains, used to tell portal pages and
    // portal log-out links from other sites.
    QString DomainWord() const { return m_domainWord; }
    QString Base() const { return m_base; }

private:
    QString m_base;
    QString m_domainWord;
    QHash<int, QString> m_addresses;
};
