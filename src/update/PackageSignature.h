// Ed25519 signatures of update packages. What is signed binds the package's
// bytes to the version it is offered as, so an old genuine package cannot be
// replayed as a new one.
#pragma once

#include <QByteArray>
#include <QString>

#include "update/UpdateDescription.h"

class CPackageSignature final
{
public:
    // The public key this build trusts, raw 32 bytes (compiled in).
    static QByteArray BuiltInPublicKey();
    // Whether that key is the repository's test key, whose private half
    // anyone can read: such a build is for tests and demonstrations only.
    static bool TrustsTestKey();
    // Raw 32-byte key from a PEM public key (or private key: its public half).
    static QByteArray PublicKeyFromPem(const QByteArray &pem);

    // SHA-256 of a file, read in blocks; empty when the file cannot be read
    // or is larger than maxBytes.
    static QByteArray FileSha256(const QString &path, qint64 maxBytes);

    // The bytes that are signed: a fixed label, the version and the digest.
    static QByteArray SignedMessage(const QByteArray &sha256, UpdateVersion version);

    static bool Verify(const QByteArray &sha256, UpdateVersion version, const QByteArray &signature,
                       const QByteArray &publicKey);
    // Raw 64-byte signature with a PEM private key; empty on failure.
    static QByteArray Sign(const QByteArray &sha256, UpdateVersion version, const QByteArray &privateKeyPem);
};
