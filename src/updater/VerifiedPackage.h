// A downloaded update package, checked on a private copy before any of it
// is used: the copy sits in a folder of its own (mkdtemp, mode 0700), so the
// package cannot be swapped between the check and its use. Every kind of
// package goes through here; what is done with the copy is the caller's.
#pragma once

#include <QByteArray>
#include <QString>

#include "update/UpdateDescription.h"

// What a package is offered as, and what proves it.
struct UpdatePackageClaim
{
    QString packagePath;
    UpdateVersion version; // the version the package is offered as
    UpdateVersion running = CUpdateDescription::RunningVersion;
    QByteArray sha256;                      // raw; empty: not checked against the description
    QByteArray signature;                   // raw Ed25519 signature
    QByteArray publicKey;                   // raw; empty: the built-in key
    qint64 sizeLimit = 512LL * 1024 * 1024; // package, each member and all members together
};

enum class UpdateError {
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

class CVerifiedPackage final
{
public:
    // The private folder is made in the temporary folder as
    // "<folderPrefix>XXXXXX".
    explicit CVerifiedPackage(QString folderPrefix) : m_prefix(std::move(folderPrefix)) {}
    // Removes the private folder and all in it, unless KeepFolder was called.
    ~CVerifiedPackage();
    Q_DISABLE_COPY_MOVE(CVerifiedPackage)

    // The proof the hall wrote beside the package once the portal's
    // signature checked out ("<package>.sig": hex digest, base64 signature).
    static bool ReadProof(const QString &packagePath, QByteArray &sha256, QByteArray &signature);

    // Copies the package into a new private folder under copyName and checks
    // the copy: a version above the running one, the size limit, the digest
    // the description named and the signature over digest and version.
    bool Make(const UpdatePackageClaim &claim, const QString &copyName);

    QString Folder() const { return m_folder; }
    QString CopyPath() const { return m_copy; }
    // The folder outlives this object (a program started from it removes it).
    void KeepFolder() { m_keep = true; }

    UpdateError Error() const { return m_error; }
    QString ErrorText() const { return m_errorText; }

private:
    bool fail(UpdateError error, const QString &text);

    QString m_prefix;
    QString m_folder;
    QString m_copy;
    bool m_keep = false;
    UpdateError m_error = UpdateError::None;
    QString m_errorText;
};
