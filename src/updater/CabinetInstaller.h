// Installs a cabinet update package into the program folder: checks the
// package's signature and version, unpacks it into a private folder, runs the
// update.ini programs and replaces the files so that a failure leaves the
// folder as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include "updater/VerifiedPackage.h"

struct CabinetInstallRequest : UpdatePackageClaim
{
    QString targetDir;
    bool runPrograms = true; // start the update.ini programs
};

using CabinetError = UpdateError;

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
