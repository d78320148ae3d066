// The game hall program.
#include "app/HalvoApp.h"
#include "app/MessageLog.h"
#include "update/PackageSignature.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <malloc.h>

int main(int argc, char **argv)
{
    // Showing each page once while it loads grows the heap by a couple of
    // hundred megabytes that glibc keeps after the pages are hidden; served
    // from their own mappings, large blocks go back to the system when freed.
    // (malloc_trim would too, but stalls the window thread for each call.)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Past a file size limit a write must fail (the save keeps the old file), not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Said before the log takes stderr over: whoever runs such a build must
    // see that anyone can sign updates for it.
    if (CPackageSignature::TrustsTestKey())
        std::fputs("KelmoPlazor: test build: trusts the update test key, whose private half is public; "
                   "never give this build to players\n",
                   stderr);
    // Library warnings (a damaged icon's decoder, for one) are no business of
    // the player's terminal: kept only when KELMO_LOG asks for them.
    InstallMessageLog();
    CHalvoApp::PrepareProcess();
    // The hall ignores its arguments, and Qt must not read them either: its
    // own options (-reverse, -platform, -style ...) would change the hall.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication qapp(qtArgc, qtArgv);
    CHalvoApp::TuneEngineForGraphics();
    CHalvoApp app;
    if (!app.InitInstance())
        return app.ExitInstance(1);
    return app.ExitInstance(QApplication::exec());
}
