// The update package the portal offers, read once at start: its bytes, its
// SHA-256 and its Ed25519 signature over the version it is offered as.
#pragma once

#include <optional>
#include <string>

namespace portal {

struct SignedPackage
{
    std::string bytes;
    std::string sha256Hex;
    std::string signatureBase64;
};

// Reads the package and signs it with the PEM private key for the version;
// nothing (and a message in error) when either file cannot be used.
std::optional<SignedPackage> LoadSignedPackage(const std::string &packagePath, const std::string &keyPath,
                                               const std::string &version, std::string &error);

} // namespace portal
