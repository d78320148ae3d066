// Installs a cabinet update package into the program folder: checks the
// package's signature and version, unpacks it into a private folder, runs the
// update.ini programs and replaces the files so that a failure leaves the
// folder as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include "update/UpdateDescription.h"

struct CabinetInstallRequest
{
    QString packagePath;
    QString targetDir;
    UpdateVersion version; // the version the package is offered as
    UpdateVersion running = CUpdateDescription::RunningVersion;
    QByteArray sha256;                      // raw; empty: not checked against the description
    QByteArray signature;                   // raw Ed25519 signature
    QByteArray publicKey;                   // raw; empty: the built-in key
    qint64 sizeLimit = 512LL * 1024 * 1024; // package, each member and all members together
    bool runPrograms = true;                // start the update.ini programs
};

enum class CabinetError {
    None,
    Downgrade,      // not above the running version
    TooLarge,       // package, a member or the sum beyond the limit
    NoSpace,        // not enough free space for the members
    Unreadable,     // the package cannot be read
    DigestMismatch, // not the package the description names
    BadSignature,   // unsigned, or not signed by the trusted key for this version
    NotCabinet,     // not a cabinet libmspack can open
    SizeMismatch,   // member sizes do not fit the cabinet's data
    UnsafeName,     // absolute, climbing or otherwise unusable member name
    DuplicateName,  // two members would become the same file
    UnsafeTarget,   // a path in the target folder goes through a symbolic link
    UnsafeProgram,  // an update.ini program outside the extraction folder
    ExtractFailed,  // the cabinet's data is damaged or truncated
    InstallFailed,  // a file could not be replaced; the others were restored
    TempFolder,     // the private extraction folder cannot be made
};

class CCabinetInstaller final
{
public:
    explicit CCabinetInstaller(CabinetInstallRequest request);
    ~CCabinetInstaller();
    Q_DISABLE_COPY_MOVE(CCabinetInstaller)

    // Everything is checked before the first byte is written to the target.
    bool Install();

    CabinetError Error() const { return m_error; }
    QString ErrorText() const { return m_errorText; }
    // The before-program took the install over: nothing was installed.
    bool TookOver() const { return m_tookOver; }
    // Member names in cabinet order, with '/' separators.
    QStringList Members() const { return m_members; }

    // Steps done and steps in all, for a progress bar.
    std::function<void(int done, int total)> progress;

private:
    struct Impl;
    bool fail(CabinetError error, const QString &text);

    CabinetInstallRequest m_request;
    CabinetError m_error = CabinetError::None;
    QString m_errorText;
    bool m_tookOver = false;
    QStringList m_members;
};
