#include "app/MessageLog.h"

#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_lock;
bool g_keep = false; // messages go to stderr (the terminal or the log file)
int g_terminal = -1; // the stderr the process started with

void writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::lock_guard guard(g_lock);
    if (g_keep)
        writeAll(STDERR_FILENO, line);
    // A fatal message explains the abort that follows (Qt aborts once the
    // handler returns), so the terminal always gets it.
    if (type == QtFatalMsg && g_terminal >= 0 && !(g_keep && g_terminal == STDERR_FILENO))
        writeAll(g_terminal, line);
}

} // namespace

void InstallMessageLog()
{
    InstallMessageLog(qgetenv("KELMO_LOG"));
}

void InstallMessageLog(const QByteArray &setting)
{
    {
        std::lock_guard guard(g_lock);
        if (g_terminal < 0)
            g_terminal = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const bool toTerminal = setting == "1";
        const bool off = setting.isEmpty() || setting == "0";
        int target = -1;
        if (toTerminal)
            target = g_terminal;
        else if (!off)
            target = ::open(setting.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        g_keep = target >= 0;
        if (target < 0)
            target = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Libraries that print on their own, and the web engine's helper
        // processes, which inherit descriptor 2, follow the same choice.
        if (target >= 0 && target != STDERR_FILENO) {
            ::dup2(target, STDERR_FILENO);
            if (target != g_terminal)
                ::close(target);
        }
    }
    qInstallMessageHandler(handleMessage);
}
