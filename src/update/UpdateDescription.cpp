// Reading update.xml and the version rule.
#include "update/UpdateDescription.h"

#include "base/InstanceBlock.h"
#include "base/XmlCursor.h"

#include <algorithm>

namespace {

// Examples: -5 becomes 0 and 70000 becomes 65535.
std::uint16_t clamp16(int value)
{
    return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF));
}

// Malformed proofs are dropped rather than half-kept: the installer then
// refuses the package as unsigned, which is the honest outcome.
QByteArray decodeHex(const QString &text, qsizetype size)
{
    // Only an exact decoded length is kept. Sixty-four hex digits give the 32 bytes of a SHA-256
    // digest.
    const QByteArray raw = QByteArray::fromHex(text.trimmed().toLatin1());
    return raw.size() == size ? raw : QByteArray();
}

QByteArray decodeBase64(const QString &text, qsizetype size)
{
    // Any character outside base64 gives no value at all. Sixty-four bytes need 88 characters with
    // padding.
    auto result =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return result && (*result).size() == size ? *result : QByteArray();
}

} // namespace

bool CUpdateDescription::Parse(const QByteArray &xml)
{
    CXmlCursor doc;
    if (xml.isEmpty() || !doc.Parse(xml))
        return false;
    Read(doc);
    return true;
}

void CUpdateDescription::Read(CXmlCursor &root)
{
    // A missing "ver" leaves empty text and version 0.0.
    m_versionText.clear();
    root.GetValue("ver", m_versionText);
    m_version = ParseVersion(m_versionText);
    // The change log is seeded with the version text, so that text remains when the description
    // has no changelog.
    m_changeLog = m_versionText;
    root.GetValue("changelog", m_changeLog);

    m_packages.clear();
    // Each successful Descend is paired with an Ascend, so the cursor ends back on the root.
    if (root.Descend("downloads")) {
        if (root.Descend("download")) {
            // Every download sibling yields one package, even when its sha256 or signature is
            // absent or malformed and stays empty.
            do {
                UpdatePackage package;
                root.GetValue(package.address);
                QString text;
                if (root.GetValue("sha256", text))
                    package.sha256 = decodeHex(text, 32);
                // Cleared so that a missing signature cannot reuse the sha256 text.
                text.clear();
                if (root.GetValue("signature", text))
                    package.signature = decodeBase64(text, 64);
                m_packages.append(package);
            } while (root.NextSibling());
            root.Ascend();
        }
        root.Ascend();
    }
}

UpdateVersion CUpdateDescription::ParseVersion(QStringView text)
{
    UpdateVersion version;
    const qsizetype dot = text.indexOf(u'.');
    // Examples: "2.15.3" gives 2.15, "7" gives 7.0, and "7." also gives 7.0, because nothing
    // follows the dot.
    version.major = CXmlCursor::ToInt(dot < 0 ? text : text.left(dot));
    if (dot >= 0 && dot + 1 < text.size()) {
        QStringView rest = text.mid(dot + 1);
        const qsizetype next = rest.indexOf(u'.');
        version.minor = CXmlCursor::ToInt(next < 0 ? rest : rest.left(next));
    }
    return version;
}

// The defaulted comparison orders by major and then minor as integers. So 2.10 is newer than 2.9.
bool CUpdateDescription::IsNewer(UpdateVersion offered, UpdateVersion running)
{
    return offered > running;
}

void CUpdateDescription::Store(InstanceBlockLayout &layout) const
{
    layout.updateMajor = clamp16(m_version.major);
    layout.updateMinor = clamp16(m_version.minor);
    WriteInstanceText(layout.versionText, std::size(layout.versionText), m_versionText);
    WriteInstanceText(layout.changeLog, std::size(layout.changeLog), m_changeLog);
}

void CUpdateDescription::StorePackagePath(InstanceBlockLayout &layout, const QString &path)
{
    WriteInstanceText(layout.packagePath, std::size(layout.packagePath), path);
}
