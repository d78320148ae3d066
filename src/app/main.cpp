// The game hall program.
#include "app/HalvoApp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    CHalvoApp::PrepareProcess();
    QApplication qapp(argc, argv);
    CHalvoApp app;
    if (!app.InitInstance())
        return app.ExitInstance(1);
    return app.ExitInstance(QApplication::exec());
}
