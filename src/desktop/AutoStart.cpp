#include "desktop/AutoStart.h"

#include "base/DataFolder.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kEntryName = QStringLiteral("KelmoPlazor.desktop");
const QString kShortcutName = QStringLiteral("Plazor.desktop");

QString configHome()
{
    // Relative values are invalid by the base-directory rules and ignored.
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(env))
        return env;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString firstConfigDir()
{
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString &dir : dirs)
        if (QDir::isAbsolutePath(dir))
            return dir;
    return QStringLiteral("/etc/xdg");
}

QByteArray entryHead()
{
    return QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=") +
           QStringLiteral("Kelmo游戏大厅").toUtf8() + '\n';
}

// A per-user entry that only hides the machine-wide entry of the same name.
QByteArray maskEntry()
{
    return entryHead() + "Hidden=true\n";
}

bool writeEntry(const QString &path, const QByteArray &text)
{
    // A missing autostart folder is normal on a fresh account.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return SaveFileAtomically(path, text);
}

// -1: cannot be read (as good as absent); 0: an entry that starts the
// program; 1: an entry marked Hidden.
int readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const int eq = line.indexOf('=');
        if (inMainGroup && eq > 0 && line.left(eq).trimmed() == "Hidden")
            return line.mid(eq + 1).trimmed() == "true" ? 1 : 0;
    }
    return 0;
}

} // namespace

QString CAutoStart::MachineEntryPath()
{
    return firstConfigDir() + QStringLiteral("/autostart/") + kEntryName;
}

QString CAutoStart::UserEntryPath()
{
    return configHome() + QStringLiteral("/autostart/") + kEntryName;
}

QString CAutoStart::ShortcutPath()
{
    return configHome() + QStringLiteral("/autostart/") + kShortcutName;
}

QString CAutoStart::ExecArgument(const QString &program)
{
    // Inside quotes the Exec rules give meaning to " ` $ and \; "%" starts a
    // field code everywhere. The whole value then follows the general string
    // escapes, which double every backslash again.
    QString quoted;
    for (const QChar ch : program) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')
            quoted += u'\\';
        else if (ch == u'%')
            quoted += u'%';
        quoted += ch;
    }
    QString value = QStringLiteral("\"");
    for (const QChar ch : quoted) {
        switch (ch.unicode()) {
        case u'\\':
            value += QStringLiteral("\\\\");
            break;
        case u'\n':
            value += QStringLiteral("\\n");
            break;
        case u'\r':
            value += QStringLiteral("\\r");
            break;
        case u'\t':
            value += QStringLiteral("\\t");
            break;
        default:
            value += ch;
        }
    }
    return value + u'"';
}

QByteArray CAutoStart::DesktopEntry(const QString &program)
{
    return entryHead() + "Exec=" + ExecArgument(program).toUtf8() + "\nTerminal=false\n";
}

bool CAutoStart::IsEnabled()
{
    const int user = readEntry(UserEntryPath());
    if (user == 0 || readEntry(ShortcutPath()) == 0)
        return true;
    // A hidden per-user entry of the same name switches the machine-wide one off.
    return user != 1 && readEntry(MachineEntryPath()) == 0;
}

bool CAutoStart::Enable(bool on)
{
    const QString machine = MachineEntryPath();
    const QString user = UserEntryPath();
    if (on) {
        const QString program = QCoreApplication::applicationFilePath();
        if (program.isEmpty())
            return false;
        const QByteArray entry = DesktopEntry(program);
        if (writeEntry(machine, entry)) {
            // A mask left by an earlier "off" would hide the new entry.
            if (readEntry(user) == 1 && !QFile::remove(user))
                writeEntry(user, entry);
            return true;
        }
        return writeEntry(user, entry) || writeEntry(ShortcutPath(), entry);
    }
    QFile::remove(ShortcutPath());
    QFile::remove(machine);
    QFile::remove(user);
    // Without rights on the machine-wide folder its entry stays; a hidden
    // per-user entry of the same name stops it for this user.
    if (QFileInfo::exists(machine))
        writeEntry(user, maskEntry());
    return !IsEnabled();
}

bool ReadAutoStart()
{
    const bool on = CAutoStart::IsEnabled();
    GetSettings().autoStart = on ? 1 : 0;
    return on;
}

void SetAutoStart(bool on)
{
    AppSettings &settings = GetSettings();
    if ((settings.autoStart != 0) == on)
        return;
    CAutoStart::Enable(on);
    settings.autoStart = on ? 1 : 0;
}
