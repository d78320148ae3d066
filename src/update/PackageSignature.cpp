// Ed25519 signing and checking through OpenSSL's EVP interface.
#include "update/PackageSignature.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

// The build names the key (src/update/sources.cmake); there is no default to
// fall back on silently.
#if !defined(KELMO_UPDATE_PUBLIC_KEY_DER) || !defined(KELMO_TEST_KEY_DER)
#error "configure with KELMO_UPDATE_PUBLIC_KEY or KELMO_TRUST_TEST_KEY"
#endif

namespace {

// These deleters let unique_ptr free OpenSSL objects on every early return.
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// These are the Ed25519 sizes: a raw public key is 32 bytes and a signature is 64 bytes.
constexpr qsizetype KeySize = 32;
constexpr qsizetype SignatureSize = 64;

// Returns empty for a null key, a key that is not Ed25519, or a raw length other than 32. This
// lets callers pass the result of a failed parse straight in.
QByteArray rawPublicKey(EVP_PKEY *key)
{
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)
        return {};
    QByteArray raw(KeySize, '\0');
    size_t size = KeySize;
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &size) != 1 ||
        size != KeySize)
        return {};
    return raw;
}

// With wantPrivate, only a private key is accepted. Otherwise a public-key PEM is tried first and
// then a private key, whose public half rawPublicKey takes. This is how PublicKeyFromPem accepts
// either kind.
Pkey readPem(const QByteArray &pem, bool wantPrivate)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return {};
    if (wantPrivate)
        return Pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (key)
        return key;
    // Rewinds the memory buffer so the second parser reads the text from its start.
    BIO_reset(bio.get());
    return Pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// The compiled-in keys are base64 DER public keys. Bad base64 or bad DER gives a null key and so
// an empty result.
QByteArray rawFromDer(const QByteArray &base64)
{
    const QByteArray der = QByteArray::fromBase64(base64);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    Pkey key(d2i_PUBKEY(nullptr, &p, long(der.size())));
    return rawPublicKey(key.get());
}

} // namespace

QByteArray CPackageSignature::BuiltInPublicKey()
{
    return rawFromDer(QByteArrayLiteral(KELMO_UPDATE_PUBLIC_KEY_DER));
}

// Compares the raw 32-byte forms of the two compiled-in keys.
bool CPackageSignature::TrustsTestKey()
{
    return BuiltInPublicKey() == rawFromDer(QByteArrayLiteral(KELMO_TEST_KEY_DER));
}

QByteArray CPackageSignature::PublicKeyFromPem(const QByteArray &pem)
{
    return rawPublicKey(readPem(pem, false).get());
}

QByteArray CPackageSignature::FileSha256(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return {};
    // OpenSSL's digest uses the processor's SHA instructions: a package is
    // hashed several times faster than by a portable implementation.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    qint64 total = 0;
    // The file is read in 1 MiB blocks, so memory use does not grow with the package size.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        total += n;
        // The size may change under us; the limit holds for what is read.
        if (total > maxBytes)
            return {};
        if (EVP_DigestUpdate(ctx.get(), block.constData(), size_t(n)) != 1)
            return {};
    }
    unsigned char digest[32];
    unsigned int size = 0;
    // A SHA-256 digest is 32 bytes, and any other reported size gives an empty result.
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1 || size != sizeof digest)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(size));
}

// For version 3.7 the message is the label line, then "3.7\n", then the 32 raw digest bytes. A
// different version therefore changes what is signed.
QByteArray CPackageSignature::SignedMessage(const QByteArray &sha256, UpdateVersion version)
{
    return QByteArrayLiteral("kelmo-update-package\n") + version.ToString().toLatin1() + '\n' + sha256;
}

bool CPackageSignature::Verify(const QByteArray &sha256, UpdateVersion version, const QByteArray &signature,
                               const QByteArray &publicKey)
{
    // Wrong lengths are refused before any key is built.
    if (sha256.size() != 32 || signature.size() != SignatureSize || publicKey.size() != KeySize)
        return false;
    Pkey key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()), KeySize));
    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so a null digest type is passed. The one-shot
    // EVP_DigestVerify then checks the whole message.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    const QByteArray message = SignedMessage(sha256, version);
    // Only 1 is success. Both 0 (signature does not match) and a negative value (error) give
    // false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}

QByteArray CPackageSignature::Sign(const QByteArray &sha256, UpdateVersion version,
                                   const QByteArray &privateKeyPem)
{
    Pkey key = readPem(privateKeyPem, true);
    MdCtx ctx(EVP_MD_CTX_new());
    // The key type check refuses an RSA or EC PEM, so only an Ed25519 signature can come back.
    if (sha256.size() != 32 || !key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519 || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    const QByteArray message = SignedMessage(sha256, version);
    QByteArray signature(SignatureSize, '\0');
    size_t size = SignatureSize;
    // On entry, size is the room in the buffer; on return, it is the length written. Anything but
    // 64 bytes is refused.
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size())) != 1 ||
        size != SignatureSize)
        return {};
    return signature;
}
