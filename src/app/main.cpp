// The game hall program.
#include "app/HalvoApp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    CHalvoApp::PrepareProcess();
    // The hall ignores its arguments, and Qt must not read them either: its
    // own options (-reverse, -platform, -style ...) would change the hall.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication qapp(qtArgc, qtArgv);
    CHalvoApp app;
    if (!app.InitInstance())
        return app.ExitInstance(1);
    return app.ExitInstance(QApplication::exec());
}
