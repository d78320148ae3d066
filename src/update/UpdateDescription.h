// The update description the portal offers (update.xml): the version on
// offer, its change log and the package addresses, with the rule that decides
// whether the offer is an update at all.
#pragma once

#include "base/BuildVersion.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <compare>
#include <cstdint>

class CXmlCursor;
struct InstanceBlockLayout;

struct UpdateVersion
{
    int major = 0;
    int minor = 0;

    auto operator<=>(const UpdateVersion &) const = default;
    QString ToString() const { return QStringLiteral("%1.%2").arg(major).arg(minor); }
};

// One package address with what proves the package genuine: its SHA-256 and
// the Ed25519 signature (attributes of the download element; readers that
// predate them ignore them).
struct UpdatePackage
{
    QString address;
    QByteArray sha256;    // raw 32 bytes; empty when not given or malformed
    QByteArray signature; // raw 64 bytes; empty when not given or malformed
};

class CUpdateDescription final
{
public:
    // The version this build is: only a newer one is offered.
    static constexpr UpdateVersion RunningVersion{BuildVersion::Major, BuildVersion::Minor};

    // False when the bytes are not XML; the root element's name is not looked at.
    bool Parse(const QByteArray &xml);
    // Reads from the cursor's element (the root), never moving it for good.
    void Read(CXmlCursor &root);

    // The major number is the leading integer of the text, the minor number
    // the leading integer after the first dot (0 without one); anything after
    // a second dot is ignored.
    static UpdateVersion ParseVersion(QStringView text);
    // Only a version above the running one is an update.
    static bool IsNewer(UpdateVersion offered, UpdateVersion running = RunningVersion);

    bool OffersUpdate() const { return IsNewer(m_version); }
    UpdateVersion Version() const { return m_version; }
    QString VersionText() const { return m_versionText; }
    // The change log, or the version text when the description has none.
    QString ChangeLog() const { return m_changeLog; }
    const QList<UpdatePackage> &Packages() const { return m_packages; }

    // Version, version text and change log into the shared block, each cut
    // to its field; numbers beyond 16 bits are clamped rather than wrapped.
    void Store(InstanceBlockLayout &layout) const;
    // The downloaded package's path, cut to its field.
    static void StorePackagePath(InstanceBlockLayout &layout, const QString &path);

private:
    UpdateVersion m_version;
    QString m_versionText;
    QString m_changeLog;
    QList<UpdatePackage> m_packages;
};
