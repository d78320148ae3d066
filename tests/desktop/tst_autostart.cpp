// Auto-start through XDG autostart entries: the three places in order, read
// back, switched off, entries made by hand, folders that are missing or
// cannot be written, and the Exec line of odd program paths.
#include "desktop/AutoStart.h"
#include "settings/AppSettings.h"

#include "TempDataHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace {

// Creates the parent folders first and reports success only when every byte was written. If the
// parent path is an existing file, the open fails and this returns false.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as an empty array, so the checks on its content fail instead
// of crashing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A minimal entry with no Hidden key, used as an entry made by hand or by another tool;
// readsEntriesMadeByOthers appends keys and groups to it.
const QByteArray kHandEntry = "[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/true\n";

// Root writes anywhere; folders made read-only only hold for it without the
// override capability. Drops it from this thread's effective set for the
// object's life (the permitted set keeps it, so it comes back).
class WithoutOverride final
{
public:
    // Does nothing unless the effective user is root, since other users lack the capability
    // anyway.
    WithoutOverride()
    {
        if (geteuid() != 0)
            return;
        // With version 3 the kernel fills two data words, which together hold 64 capability bits.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // CAP_DAC_OVERRIDE is below 32, so it lives in the first word; only its effective bit is
        // cleared and the permitted set is left as read.
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        // The flag records whether capset succeeded, so the destructor restores the saved sets
        // only when something was dropped.
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutOverride()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would write the saved sets back a second time when it is destroyed, so only the one
    // object that dropped the bit may exist.
    Q_DISABLE_COPY_MOVE(WithoutOverride)

private:
    // A pid of 0 makes capget and capset act on the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// Makes folder read-only; false when this process can still write into it.
bool makeReadOnly(const QString &folder)
{
    QDir().mkpath(folder);
    // Owner and group keep read and search rights, and nobody keeps write.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // The permission bits alone prove nothing when the process can override them, so a real write
    // attempt decides; a successful probe is removed again.
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

// Undoes the two escaping layers of an Exec value holding one quoted
// argument, as a session starter reads it; empty when it is not one.
QString decodeExec(const QString &value)
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        unescaped += next == u's'   ? QChar(u' ')
                     : next == u'n' ? QChar(u'\n')
                     : next == u't' ? QChar(u'\t')
                     : next == u'r' ? QChar(u'\r')
                                    : next;
    }
    // The whole value must be one double-quoted argument; a bare path or extra text after the
    // closing quote yields empty.
    if (unescaped.size() < 2 || !unescaped.startsWith(u'"') || !unescaped.endsWith(u'"'))
        return {};
    QString arg;
    // The second pass applies the quoting rules inside the quotes: a backslash may escape only " `
    // $ or \, and %% stands for one percent sign. For example, "100%%" gives 100%.
    for (int i = 1; i < unescaped.size() - 1; ++i) {
        QChar c = unescaped[i];
        if (c == u'"')
            return {}; // an unescaped quote would end the argument early
        if (c == u'\\') {
            c = unescaped[++i];
            if (c != u'"' && c != u'`' && c != u'$' && c != u'\\')
                return {};
        } else if (c == u'%') {
            // A percent sign just before the closing quote meets the quote here and is rejected.
            if (unescaped[++i] != u'%')
                return {}; // a field code would be expanded
        }
        arg += c;
    }
    return arg;
}

QString execValue(const QByteArray &entry)
{
    // Takes the first line that starts exactly with "Exec=" and returns everything after those
    // five characters, untrimmed; empty when no such line exists.
    for (const QByteArray &line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

// init gives each test function a fresh per-user config home and a fresh machine-wide folder, and
// cleanup tears them down.
class TestAutoStart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void turnOnReadBackTurnOff_data();
    void turnOnReadBackTurnOff();
    void readsEntriesMadeByOthers_data();
    void readsEntriesMadeByOthers();
    void offRemovesEveryForm();
    void offHidesAMachineEntryItCannotRemove();
    void onClearsAnEarlierMask();
    void unwritableFoldersFailCleanly_data();
    void unwritableFoldersFailCleanly();
    void onWhenAlreadyOnChangesNothing();
    void execLineKeepsOddPathsWhole_data();
    void execLineKeepsOddPathsWhole();

private:
    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<QTemporaryDir> m_machine;
    // The old XDG_CONFIG_DIRS value, put back in cleanup.
    QByteArray m_oldConfigDirs;
    // Tells an unset variable from an empty one, so cleanup can unset it rather than leave an
    // empty value.
    bool m_hadConfigDirs = false;
};

void TestAutoStart::init()
{
    m_home = std::make_unique<TempDataHome>();
    m_machine = std::make_unique<QTemporaryDir>();
    // A failed check in init fails the test function before it runs.
    QVERIFY(m_home->isValid() && m_machine->isValid());
    m_hadConfigDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
    m_oldConfigDirs = qgetenv("XDG_CONFIG_DIRS");
    // Never the real /etc/xdg: relative entries are skipped, the first
    // absolute one is the machine-wide folder.
    qputenv("XDG_CONFIG_DIRS", "relative/ignored:" + m_machine->path().toUtf8() + "/xdg:/etc/xdg");
    // Machine-wide and per-user entries share one file name, while the shortcut uses a different
    // one.
    QCOMPARE(CAutoStart::MachineEntryPath(), m_machine->path() + "/xdg/autostart/KelmoPlazor.desktop");
    QCOMPARE(CAutoStart::UserEntryPath(), m_home->configHome() + "/autostart/KelmoPlazor.desktop");
    QCOMPARE(CAutoStart::ShortcutPath(), m_home->configHome() + "/autostart/Plazor.desktop");
    // Settings left by an earlier test must not carry over; onWhenAlreadyOnChangesNothing relies
    // on seeing the default flag.
    DestroySettings();
}

void TestAutoStart::cleanup()
{
    // Read-only folders would stop the temporary folders from going away.
    for (const QString &root : {m_machine->path(), m_home->configHome()}) {
        // Either folder may not exist; setPermissions then just fails and nothing is lost.
        QFile::setPermissions(root + "/xdg/autostart",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(root + "/autostart", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (m_hadConfigDirs)
        qputenv("XDG_CONFIG_DIRS", m_oldConfigDirs);
    else
        qunsetenv("XDG_CONFIG_DIRS");
    // The folders are removed before the settings, after permissions were restored above.
    m_machine.reset();
    m_home.reset();
    DestroySettings();
}

void TestAutoStart::turnOnReadBackTurnOff_data()
{
    QTest::addColumn<bool>("machineWritable");
    QTest::newRow("machine-wide folder writable") << true;
    QTest::newRow("no rights on the machine-wide folder") << false;
}

void TestAutoStart::turnOnReadBackTurnOff()
{
    QFETCH(bool, machineWritable);
    // A file where the xdg folder would go blocks creating xdg/autostart even for root, so the
    // entry must fall back to the per-user path.
    if (!machineWritable) // its parent is a file: nobody can write there
        QVERIFY(writeFile(m_machine->path() + "/xdg", "not a folder"));
    const QString expected = machineWritable ? CAutoStart::MachineEntryPath() : CAutoStart::UserEntryPath();
    const QString other = machineWritable ? CAutoStart::UserEntryPath() : CAutoStart::MachineEntryPath();
    // The target folder does not exist yet, so enabling must create it.
    QVERIFY(!QFileInfo::exists(QFileInfo(expected).absolutePath())); // created on the way

    // With no entries, reading reports off and sets the flag to 0, so the following
    // SetAutoStart(true) is a real change.
    QVERIFY(!ReadAutoStart());
    QCOMPARE(GetSettings().autoStart, 0);
    SetAutoStart(true);
    QCOMPARE(GetSettings().autoStart, 1);

    const QByteArray entry = readFile(expected);
    QVERIFY2(entry.startsWith("[Desktop Entry]\n"), entry.constData());
    QVERIFY(entry.contains("\nType=Application\n"));
    QVERIFY(entry.contains(("\nName=" + QStringLiteral("Kelmo游戏大厅") + "\n").toUtf8()));
    // The Exec line must decode to the running program's own path.
    QCOMPARE(decodeExec(execValue(entry)), QCoreApplication::applicationFilePath());
    QVERIFY(!QFileInfo::exists(other));
    QVERIFY(!QFileInfo::exists(CAutoStart::ShortcutPath()));

    // Clearing the flag first shows that ReadAutoStart sets it from the files rather than keeping
    // the old value.
    GetSettings().autoStart = 0;
    QVERIFY(ReadAutoStart());
    QCOMPARE(GetSettings().autoStart, 1);

    SetAutoStart(false);
    QCOMPARE(GetSettings().autoStart, 0);
    QVERIFY(!QFileInfo::exists(expected));
    QVERIFY(!QFileInfo::exists(other));
    QVERIFY(!ReadAutoStart());
}

void TestAutoStart::readsEntriesMadeByOthers_data()
{
    QTest::addColumn<QByteArray>("machine"); // entry texts; empty: no file
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("shortcut");
    QTest::addColumn<bool>("on");

    const QByteArray hidden = "[Desktop Entry]\nType=Application\nName=x\nHidden=true\n";
    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("per-user entry by hand") << QByteArray() << kHandEntry << QByteArray() << true;
    QTest::newRow("machine-wide entry") << kHandEntry << QByteArray() << QByteArray() << true;
    QTest::newRow("shortcut") << QByteArray() << QByteArray() << kHandEntry << true;
    // A per-user Hidden=true entry with the same file name masks the machine-wide one.
    QTest::newRow("machine-wide entry hidden for this user") << kHandEntry << hidden << QByteArray() << false;
    QTest::newRow("hidden per-user entry alone") << QByteArray() << hidden << QByteArray() << false;
    QTest::newRow("hidden shortcut") << QByteArray() << QByteArray() << hidden << false;
    // Spaces around the equals sign are still parsed, and false does not hide.
    QTest::newRow("Hidden=false") << kHandEntry << kHandEntry + "Hidden = false\n" << QByteArray() << true;
    // Only keys in the Desktop Entry group count.
    QTest::newRow("Hidden in another group does not count")
        << QByteArray() << kHandEntry + "[Desktop Action x]\nHidden=true\n"
        << QByteArray() << true;
}

void TestAutoStart::readsEntriesMadeByOthers()
{
    QFETCH(QByteArray, machine);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, shortcut);
    QFETCH(bool, on);

    if (!machine.isEmpty())
        QVERIFY(writeFile(CAutoStart::MachineEntryPath(), machine));
    if (!user.isEmpty())
        QVERIFY(writeFile(CAutoStart::UserEntryPath(), user));
    if (!shortcut.isEmpty())
        QVERIFY(writeFile(CAutoStart::ShortcutPath(), shortcut));
    // The flag starts opposite to the expected answer, so the final check proves ReadAutoStart
    // wrote it.
    GetSettings().autoStart = on ? 0 : 1;
    QCOMPARE(ReadAutoStart(), on);
    QCOMPARE(GetSettings().autoStart, on ? 1 : 0);
}

void TestAutoStart::offRemovesEveryForm()
{
    QVERIFY(writeFile(CAutoStart::MachineEntryPath(), kHandEntry));
    QVERIFY(writeFile(CAutoStart::UserEntryPath(), kHandEntry));
    QVERIFY(writeFile(CAutoStart::ShortcutPath(), kHandEntry));
    QVERIFY(ReadAutoStart());

    SetAutoStart(false);
    QVERIFY(!QFileInfo::exists(CAutoStart::MachineEntryPath()));
    QVERIFY(!QFileInfo::exists(CAutoStart::UserEntryPath()));
    QVERIFY(!QFileInfo::exists(CAutoStart::ShortcutPath()));
    QVERIFY(!ReadAutoStart());
}

void TestAutoStart::offHidesAMachineEntryItCannotRemove()
{
    const QString machineFolder = QFileInfo(CAutoStart::MachineEntryPath()).absolutePath();
    QVERIFY(writeFile(CAutoStart::MachineEntryPath(), kHandEntry));
    // Dropped before makeReadOnly, so its probe runs with the same rights as the code under test.
    WithoutOverride asUser;
    if (!makeReadOnly(machineFolder))
        QSKIP("this process writes into read-only folders");
    QVERIFY(ReadAutoStart());

    SetAutoStart(false);
    // The file it cannot delete stays in place, yet reading reports off.
    QVERIFY(QFileInfo::exists(CAutoStart::MachineEntryPath()));
    QVERIFY(!ReadAutoStart());

    // On again: the machine-wide folder still refuses, so the per-user entry
    // replaces the mask.
    SetAutoStart(true);
    QVERIFY(ReadAutoStart());
    QCOMPARE(decodeExec(execValue(readFile(CAutoStart::UserEntryPath()))),
             QCoreApplication::applicationFilePath());
}

void TestAutoStart::onClearsAnEarlierMask()
{
    QVERIFY(
        writeFile(CAutoStart::UserEntryPath(), "[Desktop Entry]\nType=Application\nName=x\nHidden=true\n"));
    QVERIFY(!ReadAutoStart());

    SetAutoStart(true);
    // With the machine-wide folder writable, the new entry goes there, so the old per-user mask
    // has to go.
    QVERIFY(QFileInfo::exists(CAutoStart::MachineEntryPath()));
    QVERIFY(ReadAutoStart()); // the mask would hide the new machine-wide entry
}

void TestAutoStart::unwritableFoldersFailCleanly_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("read-only autostart folder") << 0;
    QTest::newRow("autostart is a file") << 1;
    QTest::newRow("config folder cannot be made") << 2;
}

void TestAutoStart::unwritableFoldersFailCleanly()
{
    QFETCH(int, how);
    // Blocking the machine-wide folder leaves only the per-user paths, which each row then breaks
    // in its own way.
    QVERIFY(writeFile(m_machine->path() + "/xdg", "not a folder"));
    const QString autostart = m_home->configHome() + "/autostart";
    WithoutOverride asUser;
    if (how == 0 && !makeReadOnly(autostart))
        QSKIP("this process writes into read-only folders");
    if (how == 1)
        QVERIFY(writeFile(autostart, "not a folder"));
    if (how == 2) {
        QVERIFY(writeFile(m_home->configHome() + "/file", "not a folder"));
        // The config home now lies under a regular file, so no folder can be created there.
        qputenv("XDG_CONFIG_HOME", (m_home->configHome() + "/file/config").toUtf8());
    }

    // Enable reports the failure directly.
    QVERIFY(!CAutoStart::Enable(true));
    GetSettings().autoStart = 0;
    // SetAutoStart does not roll back the flag when writing fails.
    SetAutoStart(true);
    // The flag says what was asked; reading shows what happened.
    QCOMPARE(GetSettings().autoStart, 1);
    QVERIFY(!QFileInfo::exists(CAutoStart::UserEntryPath()));
    QVERIFY(!QFileInfo::exists(CAutoStart::ShortcutPath()));
    QVERIFY(!ReadAutoStart());
    QCOMPARE(GetSettings().autoStart, 0);
    // With no entries to remove, switching off succeeds even though nothing can be written.
    QVERIFY(CAutoStart::Enable(false)); // nothing there: off already holds
}

void TestAutoStart::onWhenAlreadyOnChangesNothing()
{
    // The flag already says on, so SetAutoStart(true) writes no file at all.
    QCOMPARE(GetSettings().autoStart, 1); // the default
    SetAutoStart(true);
    QVERIFY(!QFileInfo::exists(CAutoStart::MachineEntryPath()));
    QVERIFY(!QFileInfo::exists(CAutoStart::UserEntryPath()));
    QVERIFY(!QFileInfo::exists(CAutoStart::ShortcutPath()));
}

void TestAutoStart::execLineKeepsOddPathsWhole_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << QStringLiteral("/opt/kelmo/KelmoPlazor");
    QTest::newRow("spaces and Chinese") << QStringLiteral("/home/玩家/My Games/KelmoPlazor");
    QTest::newRow("quote") << QStringLiteral("/opt/a\"b/KelmoPlazor");
    QTest::newRow("shell characters") << QStringLiteral("/opt/$HOME/`id`/KelmoPlazor");
    QTest::newRow("backslashes") << QStringLiteral("/opt/a\\b\\\\c/KelmoPlazor");
    QTest::newRow("percent and field code") << QStringLiteral("/opt/100%/%f/KelmoPlazor");
    QTest::newRow("line break") << QStringLiteral("/opt/new\nline\r\tx/KelmoPlazor");
    QTest::newRow("escape look-alikes") << QStringLiteral("/opt/\\s\\n/KelmoPlazor");
}

void TestAutoStart::execLineKeepsOddPathsWhole()
{
    QFETCH(QString, program);
    // Builds the entry text for any given path without touching the file system.
    const QByteArray entry = CAutoStart::DesktopEntry(program);
    const QString exec = execValue(entry);
    QVERIFY(!exec.isEmpty());
    QCOMPARE(decodeExec(exec), program);
    // Nothing the path holds may start a line of its own.
    QCOMPARE(entry.count('\n'), 5);
}

// Runs without a GUI application object; QCoreApplication still provides applicationFilePath.
QTEST_GUILESS_MAIN(TestAutoStart)
#include "tst_autostart.moc"
