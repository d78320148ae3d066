// The Update program: installs the package the hall downloaded, taking
// everything it needs from the shared block.
#include "NoticeDlg.h"
#include "update/PackageSignature.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (CPackageSignature::TrustsTestKey())
        std::fputs("Update: test build: trusts the update test key, whose private half is public\n", stderr);
    // No argument is read, by Qt either.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication app(qtArgc, qtArgv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelmo"));
    QCoreApplication::setApplicationName(QStringLiteral("Plazor/Update"));
    CNoticeDlg notice;
    int exitCode = 0;
    QObject::connect(&notice, &CNoticeDlg::Finished, [&exitCode](int code) { exitCode = code; });
    notice.exec();
    return exitCode;
}
