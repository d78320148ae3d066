/*
 * Builds the portal configuration from an INI text and keeps one copy for the whole process.
 * FromText reads the "portal" section for the base and domain word and the "addresses" section for
 * replacements by id, then fills one full address per entry of the path table. Instance creates
 * the stored copy through Reload on first use. Reload reads the file named by ConfigFilePath and
 * replaces the stored copy. IsPortalHost compares a URL's parsed host against the domain word.
 */
#include "base/PortalConfig.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <memory>

namespace {

// Paths of the portal's addresses; the host comes from "base".
struct PortalPath
{
    int id;
    const char *path;
};
constexpr PortalPath kPaths[] = {
    {101, "/login?type=api"},
    {103, "/api/get_session.php?sessionId=%1"},
    {104, "/getpsw"},
    {105, "/app/register.php"},
    {106, "/"},
    {107, "/user/"},
    {108, "/pay/"},
    {109, "/service/"},
    {110, "/feedback/"},
    {111, "/api/decrypt.php?passportSession=%1"},
    {112, "/games/"},
    {113, "/lobby/?client"},
    {201, "/pay/?mod=apply&ctl=gamelist"},
    {202, "/client/plazor/update.xml"},
};

// The single stored configuration is held here; it stays empty until Instance or Reload fills it.
std::unique_ptr<PortalConfig> &instanceSlot()
{
    static std::unique_ptr<PortalConfig> instance;
    return instance;
}

} // namespace

QString PortalConfig::ConfigFilePath()
{
    const QString custom = qEnvironmentVariable("KELMO_PORTAL_CONFIG");
    if (!custom.isEmpty())
        return custom;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as is an unset one, and the path falls back to
    // ~/.config.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Kelmo/Plazor/portal.ini");
}

PortalConfig PortalConfig::FromText(const QString &text)
{
    QString base = QStringLiteral("http://127.0.0.1:%1").arg(DefaultPort);
    QString domain;
    QHash<int, QString> overrides;

    QString section;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        // Lines are trimmed first, so indented comments and blank lines are skipped too.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line with no '=' or with an empty key, such as "=x", is ignored.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == QLatin1String("portal")) {
            if (key == QLatin1String("base") && !value.isEmpty())
                base = value;
            else if (key == QLatin1String("domain"))
                domain = value;
        } else if (section == QLatin1String("addresses")) {
            bool ok = false;
            const int id = key.toInt(&ok);
            // Keys that are not numbers are dropped, and a repeated id keeps the last value.
            if (ok && !value.isEmpty())
                overrides.insert(id, value);
        }
    }
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);

    PortalConfig config;
    config.m_base = base;
    // Without an explicit word, the portal's host is the word its addresses share.
    config.m_domainWord = domain.isEmpty() ? QUrl(base).host() : domain;
    // A replacement is used exactly as written, with no base in front of it; a replacement for an
    // id outside kPaths never reaches m_addresses.
    for (const auto &p : kPaths)
        config.m_addresses.insert(p.id, overrides.value(p.id, base + QLatin1String(p.path)));
    return config;
}

bool PortalConfig::IsPortalHost(const QUrl &url, const QString &domain)
{
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return false;
    QString bare = domain.trimmed();
    if (bare.startsWith(QLatin1Char('.')))
        bare.remove(0, 1);
    const QString host = url.host();
    // A host shorter than the domain, or one that does not end with it, is refused here;
    // "badexample.org" passes this test for "example.org" and is refused on the last line.
    if (bare.isEmpty() || host.size() < bare.size() || !host.endsWith(bare, Qt::CaseInsensitive))
        return false;
    if (host.size() == bare.size())
        return true;
    // An address has no names under it: "x.127.0.0.1" is not the portal.
    const QString last = bare.section(QLatin1Char('.'), -1);
    bool numeric = false;
    last.toUInt(&numeric);
    if (numeric || bare.contains(QLatin1Char(':')))
        return false;
    return host.at(host.size() - bare.size() - 1) == QLatin1Char('.');
}

const PortalConfig &PortalConfig::Instance()
{
    auto &slot = instanceSlot();
    if (!slot)
        Reload();
    return *slot;
}

void PortalConfig::Reload()
{
    QString text;
    QFile file(ConfigFilePath());
    // The file is a handful of lines; a huge one is not a configuration.
    if (file.size() <= 1 << 20 && file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    instanceSlot() = std::make_unique<PortalConfig>(FromText(text));
}
