// Start-up and shut-down of the real hall program against the local portal:
// the lobby loads, halls register in the InstanceBlock one after the other, a
// first run creates the private data folder, and SIGTERM shuts down cleanly.
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "account/AccountManager.h"
#include "base/InstanceBlock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>

#include <algorithm>

#include <sys/mman.h>
#include <sys/stat.h>

namespace {

class Hall
{
public:
    Hall(const QString &loadedFile, const QStringList &args = {})
        : m_loadedFile(loadedFile)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMO_LOADED_FILE"), loadedFile);
        env.insert(QStringLiteral("KELMO_STARTUP_LOGIN"), QStringLiteral("guest"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KELMO_BIN_DIR "/KelmoPlazor"), args);
    }
    ~Hall()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool waitLoaded(const QString &needle, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            QFile file(m_loadedFile);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle.toUtf8()))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Sends SIGTERM and returns the exit code, or -1 when the hall did not
    // end by itself.
    int terminate()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    std::uint32_t pid() const { return std::uint32_t(m_process.processId()); }
    // Ends the hall as a crash or a power cut would: nothing runs on the way out.
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QString m_loadedFile;
    QProcess m_process;
};

} // namespace

class TestHallStartup : public QObject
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
    void cleanupTestCase() { ::shm_unlink(m_blockName.constData()); }

    // A killed hall leaves no session behind: the cookies of its sign-in do
    // not reach the portal after a restart.
    void sessionCookieGoneAfterKill()
    {
        PortalFixture portal;
        QVERIFY2(portal.start({QStringLiteral("--log")}), qPrintable(portal.errorText()));
        TempDataHome home;
        QTemporaryFile config;
        QVERIFY(config.open());
        config.write(QStringLiteral("[portal]\nbase=%1\n").arg(portal.baseUrl()).toUtf8());
        config.close();
        qputenv("KELMO_PORTAL_CONFIG", config.fileName().toUtf8());
        const QString accounts = home.dataFolder() + QStringLiteral("account.xml");
        QVERIFY(QDir().mkpath(home.dataFolder()));
        {
            CAccountManager saved;
            saved.SetRememberPassword(true);
            saved.RememberAccount(QStringLiteral("a&b=c%d+e"), QStringLiteral("tricky"));
            saved.SetAutoLoginAccount(true, QStringLiteral("tricky"));
            QVERIFY(saved.SaveAccounts(accounts));
        }
        const QString lobby = QStringLiteral("GET /lobby/?client -> 200");
        QString log;
        {
            Hall signedIn(home.dataHome() + QStringLiteral("/loaded-kill"));
            // Signed in by itself, the hall reloads the lobby with the session.
            QDeadlineTimer deadline(60000);
            while (!deadline.hasExpired() && !log.contains(QStringLiteral("with passportSession"))) {
                log += portal.takeLog();
                QTest::qWait(100);
            }
            QVERIFY2(log.contains(QStringLiteral("with passportSession")), "the automatic sign-in never reached the pages");
            signedIn.killHard();
        }
        {
            CAccountManager saved;
            QVERIFY(saved.LoadAccounts(accounts));
            saved.SetAutoLoginAccount(false, QString());
            QVERIFY(saved.SaveAccounts(accounts));
        }
        portal.takeLog();
        Hall guest(home.dataHome() + QStringLiteral("/loaded-guest"));
        QVERIFY(guest.waitLoaded(QStringLiteral("/lobby/")));
        QTest::qWait(500);
        log = portal.takeLog();
        QVERIFY2(log.contains(lobby), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("with passportSession")), qPrintable(log));
        QCOMPARE(guest.terminate(), 0);
    }

    void twoHallsRegisterAndShutDown()
    {
        TempDataHome home;
        QTemporaryFile config;
        QVERIFY(config.open());
        config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        config.close();
        qputenv("KELMO_PORTAL_CONFIG", config.fileName().toUtf8());
        QVERIFY(!QFileInfo::exists(home.dataFolder()));

        const QString lobby = m_portal.url(QStringLiteral("/lobby/?client"));
        Hall first(home.dataHome() + QStringLiteral("/loaded-1"));
        QVERIFY2(first.waitLoaded(lobby), "the first hall did not load the lobby");

        // Arguments are ignored, Qt's own options too: the second hall starts
        // the same way, on this display, not mirrored.
        Hall second(home.dataHome() + QStringLiteral("/loaded-2"),
                    {QStringLiteral("--open"), QStringLiteral("http://example.invalid/"), QStringLiteral("-reverse"),
                     QStringLiteral("-platform"), QStringLiteral("offscreen")});
        QVERIFY2(second.waitLoaded(lobby), "the second hall did not load the lobby");
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(second.pid())});
        QVERIFY(search.waitForFinished(10000));
        QVERIFY2(!search.readAllStandardOutput().trimmed().isEmpty(), "the second hall shows no window on the display");

        InstanceBlock block;
        QVERIFY(OpenInstanceBlock(block, false));
        QCOMPARE(block.layout()->createdMark, 1076u);
        QCOMPARE(block.layout()->windowSlots[0], first.pid());
        QCOMPARE(block.layout()->windowSlots[1], second.pid());
        QCOMPARE(block.layout()->windowSlots[2], 0u);
        CloseInstanceBlock(block);

        // The data folder exists and is private.
        QFileInfo folder(home.dataFolder());
        QVERIFY(folder.isDir());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(home.dataFolder()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));

        // Both grab a boss key: the first Alt+X, the second the next key of
        // its group, since Alt+X is taken. Each key hides only its own hall.
        const auto visibleWindows = [](qint64 pid) {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), QString::number(pid)});
            search.waitForFinished(10000);
            return !search.readAllStandardOutput().trimmed().isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(first.pid()) && visibleWindows(second.pid()), 10000);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+x")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(first.pid()), 10000);
        QVERIFY(visibleWindows(second.pid()));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+c")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(second.pid()), 10000);
        for (const char *key : {"alt+x", "alt+c"})
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(first.pid()) && visibleWindows(second.pid()), 10000);

        // The portal's icons arrive in the background; let them land first.
        const QDir imgCache(home.dataFolder() + QStringLiteral("ImgCache"));
        QTRY_VERIFY_WITH_TIMEOUT(imgCache.entryList(QDir::Files).size() >= 6, 30000);

        QCOMPARE(second.terminate(), 0);
        QCOMPARE(first.terminate(), 0);
        // Settings are saved by the settings dialog only, never at exit.
        QVERIFY(!QFileInfo::exists(home.dataFolder() + QStringLiteral("setting.xml")));
        // The portal's catalogue, the lists and the icon cache were kept.
        QFile cache(home.dataFolder() + QStringLiteral("menucache.xml"));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QVERIFY(cache.readAll().contains(QStringLiteral(":%1/").arg(m_portal.port()).toUtf8()));
        for (const char *name : {"active.xml", "favor.xml", "icons.xml"})
            QVERIFY2(QFileInfo::exists(home.dataFolder() + QLatin1String(name)), name);
        const QStringList icons = imgCache.entryList(QDir::Files, QDir::Name);
        QVERIFY(icons.size() >= 6);
        // The index lists its entries in no particular order.
        const auto indexLines = [&home] {
            QFile index(home.dataFolder() + QStringLiteral("icons.xml"));
            QList<QByteArray> lines = index.open(QIODevice::ReadOnly) ? index.readAll().split('\n') : QList<QByteArray>();
            std::sort(lines.begin(), lines.end());
            return lines;
        };

        // A hall that ended leaves its slot; the next start passes over the
        // live one and reuses the dead one.
        Hall third(home.dataHome() + QStringLiteral("/loaded-3"));
        QVERIFY(third.waitLoaded(lobby));
        QVERIFY(OpenInstanceBlock(block, false));
        QCOMPARE(block.layout()->windowSlots[0], third.pid());
        CloseInstanceBlock(block);
        QCOMPARE(third.terminate(), 0);

        // Without the portal the hall starts from its cache: the same icons,
        // nothing downloaded again, nothing lost.
        const QList<QByteArray> indexBefore = indexLines();
        QVERIFY(indexBefore.size() > 6);
        m_portal.stop();
        Hall offline(home.dataHome() + QStringLiteral("/loaded-4"));
        QVERIFY(offline.waitLoaded(QStringLiteral("shown")));
        QTest::qWait(2000);
        QCOMPARE(offline.terminate(), 0);
        QCOMPARE(imgCache.entryList(QDir::Files, QDir::Name), icons);
        QCOMPARE(indexLines(), indexBefore);
        QVERIFY(m_portal.start());
    }
};

QTEST_GUILESS_MAIN(TestHallStartup)
#include "tst_hall_startup.moc"
