/*
 * Builds and checks the private copy of an update package. Make rejects a version not above the
 * running one and a missing or oversized file, makes the mkdtemp folder once, copies the package
 * in and runs the digest and signature checks on that copy, so what is checked is what the caller
 * later uses. ReadProof reads the two-line proof file that supplies the claim's digest and
 * signature. The destructor removes the folder unless KeepFolder was called.
 */
#include "updater/VerifiedPackage.h"

#include "update/PackageSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

CVerifiedPackage::~CVerifiedPackage()
{
    if (!m_folder.isEmpty() && !m_keep)
        QDir(m_folder).removeRecursively();
}

bool CVerifiedPackage::ReadProof(const QString &packagePath, QByteArray &sha256, QByteArray &signature)
{
    QFile proof(packagePath + QStringLiteral(".sig"));
    // Two short lines; anything large is not a proof.
    if (proof.size() > 4096 || !proof.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = proof.readAll().split('\n');
    if (lines.size() < 2)
        return false;
    sha256 = QByteArray::fromHex(lines[0].trimmed());
    signature = QByteArray::fromBase64(lines[1].trimmed());
    // 32 and 64 bytes are the raw sizes of a SHA-256 digest and an Ed25519 signature; a hex or
    // base64 line that decodes to another length fails here.
    return sha256.size() == 32 && signature.size() == 64;
}

bool CVerifiedPackage::fail(UpdateError error, const QString &text)
{
    m_error = error;
    m_errorText = text;
    return false;
}

bool CVerifiedPackage::Make(const UpdatePackageClaim &claim, const QString &copyName)
{
    m_error = UpdateError::None;
    m_errorText.clear();
    if (!CUpdateDescription::IsNewer(claim.version, claim.running))
        return fail(UpdateError::Downgrade, QStringLiteral("version %1 is not above %2")
                                                .arg(claim.version.ToString(), claim.running.ToString()));
    const QFileInfo packageInfo(claim.packagePath);
    if (!packageInfo.isFile())
        return fail(UpdateError::Unreadable, QStringLiteral("no package at %1").arg(claim.packagePath));
    if (packageInfo.size() > claim.sizeLimit)
        return fail(UpdateError::TooLarge, QStringLiteral("package of %1 bytes").arg(packageInfo.size()));

    // A second Make on the same object reuses the folder it already made.
    if (m_folder.isEmpty()) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + u'/' + m_prefix + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(pattern.data()))
            return fail(UpdateError::TempFolder, QStringLiteral("cannot make a private temporary folder"));
        m_folder = QFile::decodeName(pattern);
    }
    m_copy = m_folder + u'/' + copyName;
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier Make is
    // removed first.
    QFile::remove(m_copy);
    if (!QFile::copy(claim.packagePath, m_copy))
        return fail(UpdateError::Unreadable, QStringLiteral("cannot read %1").arg(claim.packagePath));
    const QByteArray digest = CPackageSignature::FileSha256(m_copy, claim.sizeLimit);
    if (digest.isEmpty())
        return fail(UpdateError::TooLarge, QStringLiteral("package beyond %1 bytes").arg(claim.sizeLimit));
    // An empty claimed digest skips only this comparison; the signature check below still runs
    // over the digest of the copy.
    if (!claim.sha256.isEmpty() && claim.sha256 != digest)
        return fail(UpdateError::DigestMismatch, QStringLiteral("SHA-256 differs from the description"));
    const QByteArray key = claim.publicKey.isEmpty() ? CPackageSignature::BuiltInPublicKey() : claim.publicKey;
    if (!CPackageSignature::Verify(digest, claim.version, claim.signature, key))
        return fail(UpdateError::BadSignature, claim.signature.isEmpty()
                                                   ? QStringLiteral("the package is not signed")
                                                   : QStringLiteral("the signature does not match"));
    return true;
}
