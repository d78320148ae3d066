/*
 * Builds the update offer the portal serves: the package file's bytes, its SHA-256 in lowercase
 * hex and a base64 signature made with a PEM private key. LoadSignedPackage hashes the package,
 * then signs a message that ties a fixed label and the offered version to that digest, then
 * encodes the signature. Any failure returns nothing and names the cause in error.
 */
#include "UpdatePackage.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace portal {
namespace {

std::optional<std::string> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes two lowercase digits per byte, high nibble first, so 0xAB becomes ab and the 32 digest
// bytes give 64 characters.
std::string hex(const unsigned char *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

} // namespace

std::optional<SignedPackage> LoadSignedPackage(const std::string &packagePath, const std::string &keyPath,
                                               const std::string &version, std::string &error)
{
    const auto bytes = readFile(packagePath);
    if (!bytes) {
        error = "cannot read the package " + packagePath;
        return std::nullopt;
    }
    const auto pem = readFile(keyPath);
    if (!pem) {
        error = "cannot read the key " + keyPath;
        return std::nullopt;
    }
    unsigned char digest[32];
    unsigned int digestSize = 0;
    if (EVP_Digest(bytes->data(), bytes->size(), digest, &digestSize, EVP_sha256(), nullptr) != 1 || digestSize != 32) {
        error = "cannot hash the package";
        return std::nullopt;
    }
    // The key is read from the PEM text in memory, and the BIO and the key are released by their
    // unique_ptr deleters on every return path.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem->data(), int(pem->size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                           EVP_PKEY_free);
    if (!key) {
        error = "no private key in " + keyPath;
        return std::nullopt;
    }
    // What the hall verifies: a label, the version offered and the digest.
    std::string message = "kelmo-update-package\n" + version + "\n";
    // The raw 32 digest bytes, not the hex text, end the message: for version 1.2 it is the label
    // line, then 1.2 and a newline, then the digest.
    message.append(reinterpret_cast<const char *>(digest), sizeof digest);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t signatureSize = sizeof signature;
    // No digest is named and the one-shot EVP_DigestSign is used, which is how Ed25519 keys are
    // signed. signatureSize goes in as the 64-byte capacity and comes back as the length written.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), signature, &signatureSize, reinterpret_cast<const unsigned char *>(message.data()),
                          message.size())
               != 1) {
        error = "cannot sign with " + keyPath;
        return std::nullopt;
    }
    // Base64 of 64 bytes is 88 characters. The extra byte holds the NUL that EVP_EncodeBlock
    // writes after them, which encodedSize does not count.
    unsigned char encoded[4 * ((64 + 2) / 3) + 1];
    const int encodedSize = EVP_EncodeBlock(encoded, signature, int(signatureSize));
    SignedPackage package;
    package.bytes = *bytes;
    package.sha256Hex = hex(digest, sizeof digest);
    package.signatureBase64.assign(reinterpret_cast<const char *>(encoded), size_t(encodedSize));
    return package;
}

} // namespace portal
