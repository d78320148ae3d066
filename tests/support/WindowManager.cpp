#include "WindowManager.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace {

QByteArray Xprop(const QStringList &arguments)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), arguments);
    if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0)
        return {};
    return xprop.readAllStandardOutput();
}

// The root window names the manager's check window; a manager that has
// exited leaves the name behind but not the window, so the window is asked too.
bool WindowManagerRuns()
{
    const QByteArray root = Xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const int hash = root.indexOf('#');
    if (!root.contains("window id") || hash < 0)
        return false;
    const QString id = QString::fromLatin1(root.mid(hash + 1).trimmed());
    return Xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")}).contains('=');
}

} // namespace

bool StartWindowManager(QProcess &process, int timeoutMs)
{
    process.start(QStringLiteral("openbox"), {});
    if (!process.waitForStarted())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (WindowManagerRuns()) {
            // The property is set just before openbox manages the windows
            // that exist; give it that moment.
            QThread::msleep(200);
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}
