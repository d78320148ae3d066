// The real hall exits with no room left for its data files: every save at
// exit fails, every file from before the run stays as it was, nothing half
// written is left beside them, and the hall still ends by its normal path.
// The disk fills up while the hall runs, as it would on a player's machine:
// either a file size limit put on the running hall (writes fail with EFBIG)
// or a small file system filled to the last page (writes fail with ENOSPC).
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "account/PasswordCipher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>

#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

// The files the hall keeps; the first two are not written at exit.
const char *const kDataFiles[] = {"setting.xml", "clearedcookies.xml", "account.xml", "menucache.xml",
                                  "favor.xml",   "active.xml",         "icons.xml"};
constexpr int kUntouchedAtExit = 2;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A tmpfs mounted over a folder for the life of the object.
class SmallFileSystem
{
public:
    bool mount(const QString &where, const QByteArray &size)
    {
        m_where = QFile::encodeName(where);
        if (::mount("kelmo-fulldisk", m_where.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    ("size=" + size + ",mode=0700").constData())
            != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_mounted = true;
        return true;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    QString error() const { return m_error; }

    // Writes a filler file until the file system refuses another byte.
    static bool fill(const QString &folder)
    {
        QFile filler(folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray chunk(1 << 20, 'x');
        for (qsizetype size = chunk.size(); size > 0; size /= 2) {
            while (filler.write(chunk.constData(), size) == size) {
            }
        }
        QFile probe(folder + QStringLiteral("/probe"));
        const bool full = probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && probe.write("x", 1) != 1;
        probe.remove();
        return full;
    }

private:
    QByteArray m_where;
    bool m_mounted = false;
    QString m_error;
};

class Hall
{
public:
    explicit Hall(const QString &loadedFile)
        : m_loadedFile(loadedFile)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMO_LOADED_FILE"), loadedFile);
        env.insert(QStringLiteral("KELMO_STARTUP_LOGIN"), QStringLiteral("guest"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(KELMO_BIN_DIR "/KelmoPlazor"));
    }
    ~Hall()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    bool waitLoaded(const QByteArray &needle)
    {
        QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            if (readAll(m_loadedFile).contains(needle))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    QString m_loadedFile;
    QProcess m_process;
};

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT
    PortalFixture m_portal;
    QByteArray m_blockName;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        m_blockName = "/kelmo-e2e-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        qputenv("KELMO_INSTANCE_BLOCK", m_blockName);
    }
    void cleanupTestCase()
    {
        ::shm_unlink(m_blockName.constData());
        ::shm_unlink(m_blockName + ".lock");
    }

    void saveAtExit_data()
    {
        QTest::addColumn<QString>("disk");
        // The first row shows that the files below would have been replaced.
        QTest::newRow("room to save") << QStringLiteral("room");
        QTest::newRow("file size limit") << QStringLiteral("limit");
        QTest::newRow("full file system") << QStringLiteral("full");
    }
    void saveAtExit()
    {
        QFETCH(QString, disk);
        TempDataHome home;
        SmallFileSystem small;
        if (disk == QLatin1String("full") && !small.mount(home.dataHome(), "64m"))
            QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: ") + small.error()));
        QTemporaryFile config;
        QVERIFY(config.open());
        config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        config.close();
        qputenv("KELMO_PORTAL_CONFIG", config.fileName().toUtf8());

        // Files from an earlier run, each unlike what this run will write.
        const QString folder = home.dataFolder();
        QVERIFY(QDir().mkpath(folder));
        const QString game = m_portal.url(QStringLiteral("/games/snake/?server=1"));
        std::map<QString, QByteArray> old{
            {QStringLiteral("setting.xml"), "<setting><MaxActives>7</MaxActives><ShowCloseDlg>1</ShowCloseDlg></setting>"},
            {QStringLiteral("clearedcookies.xml"), "<cookies><cookie>nick\t.example.invalid\t/</cookie></cookies>"},
            {QStringLiteral("account.xml"), "<accounts><account><username>Alice</username><password>"
                                                + PasswordCipher::Encipher(QStringLiteral("s3cret")).toUpper().toLatin1()
                                                + "</password><autologin>0</autologin></account></accounts>"},
            {QStringLiteral("menucache.xml"),
             "<gamelist><category id=\"10\" name=\"old\" url=\"\" icon=\"\"><game id=\"1001001\" url=\"" + game.toUtf8()
                 + "\" icon=\"\">old</game></category></gamelist>"},
            {QStringLiteral("favor.xml"), "<mygames><mygame id=\"1001001\">1001001</mygame><mygame id=\"gone\">gone</mygame></mygames>"},
            {QStringLiteral("active.xml"), "<mygames><mygame actives=\"3\">1001001</mygame><mygame actives=\"1\">gone</mygame></mygames>"},
            {QStringLiteral("icons.xml"), "<icons><icon file=\"\" cached=\"1\">http://127.0.0.1:1/none.png</icon></icons>"},
        };
        for (const auto &[name, bytes] : old)
            QVERIFY(writeAll(folder + name, bytes));
        QFile::setPermissions(folder + QStringLiteral("account.xml"), QFile::ReadOwner | QFile::WriteOwner);

        Hall hall(home.configHome() + QStringLiteral("/loaded"));
        QVERIFY2(hall.waitLoaded("/lobby/"), "the lobby did not load");
        // The portal's catalogue and a few icons arrive with the lobby.
        QTest::qWait(1500);

        if (disk == QLatin1String("limit")) {
            // On the hall alone, not on the web engine's helper processes.
            const rlimit limit{1, RLIM_INFINITY};
            QVERIFY2(::prlimit(pid_t(hall.pid()), RLIMIT_FSIZE, &limit, nullptr) == 0, std::strerror(errno));
        } else if (disk == QLatin1String("full")) {
            QVERIFY(SmallFileSystem::fill(home.dataHome()));
        }
        // The files as they stand once the disk is full (the icon index may
        // have been saved while there was room).
        const auto filesNow = [&folder] {
            std::map<QString, QByteArray> files;
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                files[name] = readAll(folder + name);
            return files;
        };
        const std::map<QString, QByteArray> atFull = filesNow();

        hall.process().terminate();
        QVERIFY2(hall.process().waitForFinished(60000), "the hall hangs on its way out");
        QCOMPARE(hall.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(hall.process().exitCode(), 0);

        const std::map<QString, QByteArray> atEnd = filesNow();
        if (disk == QLatin1String("room")) {
            for (int i = 0; i < int(std::size(kDataFiles)); ++i) {
                const QString name = QLatin1String(kDataFiles[i]);
                const QByteArray now = readAll(folder + name);
                if (i < kUntouchedAtExit) {
                    QCOMPARE(now, old[name]);
                } else {
                    QVERIFY2(now != old[name], qPrintable(name + QStringLiteral(" was not saved")));
                    QVERIFY2(now.startsWith('<'), qPrintable(name));
                }
            }
            // No temporary file is left beside them.
            static const QRegularExpression temporary(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
            for (const auto &[name, bytes] : atEnd)
                QVERIFY2(!temporary.match(name).hasMatch(), qPrintable(name + QStringLiteral(" was left behind")));
        } else {
            // Every save failed: each file is byte for byte what it was, and
            // nothing was added beside them.
            for (const auto &[name, bytes] : atEnd) {
                QVERIFY2(atFull.count(name), qPrintable(name + QStringLiteral(" appeared on a full disk")));
                QCOMPARE(bytes, atFull.at(name));
            }
            QCOMPARE(atEnd.size(), atFull.size());
            for (int i = 0; i < int(std::size(kDataFiles)); ++i) {
                const QString name = QLatin1String(kDataFiles[i]);
                if (name != QLatin1String("icons.xml"))
                    QCOMPARE(readAll(folder + name), old[name]);
            }
        }
        QCOMPARE(QFile::permissions(folder + QStringLiteral("account.xml")) & 0x0077, QFile::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
