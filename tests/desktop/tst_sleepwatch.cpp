// CSleepWatch: the wall-clock path with injected clocks, and the logind path
// on a private bus. There is no logind (nor a system bus) on a test machine,
// so a dbus-daemon of the test's own stands in for the system bus and a
// second connection of the test owns logind's name and sends its signal.
#include "desktop/SleepWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr qint64 kMinute = 60 * 1000;

struct HandClocks
{
    qint64 wall = 1797149700000;
    qint64 mono = 1000;
    CSleepWatch::Clocks clocks()
    {
        return {[this] { return wall; }, [this] { return mono; }};
    }
};

// A bus daemon of the test's own, stopped with the test.
class PrivateBus final
{
public:
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
    bool start()
    {
        m_daemon.start(
            QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    QDBusConnection connect(const QString &name) const
    {
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
};

QDBusMessage prepareForSleep(bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return signal;
}

} // namespace

class TestSleepWatch : public QObject
{
    Q_OBJECT

private slots:
    // One check after the clocks moved: only a wall clock far ahead of the
    // monotonic one is a wake-up.
    void clockJump_data()
    {
        QTest::addColumn<qint64>("wallStep");
        QTest::addColumn<qint64>("monoStep");
        QTest::addColumn<int>("resumed");
        QTest::newRow("awake") << qint64(15000) << qint64(15000) << 0;
        QTest::newRow("clock nudged ahead a minute") << 15000 + kMinute << qint64(15000) << 0;
        QTest::newRow("slept ten minutes") << 15000 + 10 * kMinute << qint64(15000) << 1;
        QTest::newRow("slept a week, timer late") << 7 * 24 * 60 * kMinute << 4 * kMinute << 1;
        QTest::newRow("clock set back an hour") << 15000 - 60 * kMinute << qint64(15000) << 0;
        QTest::newRow("clock set back a year") << -365 * 24 * 60 * kMinute << qint64(15000) << 0;
    }

    void clockJump()
    {
        QFETCH(qint64, wallStep);
        QFETCH(qint64, monoStep);
        QFETCH(int, resumed);
        HandClocks hand;
        // A bus that is not connected: no logind, the clocks are the source.
        CSleepWatch watch(QDBusConnection(QStringLiteral("no bus")), hand.clocks(), 3600 * 1000);
        QVERIFY(!watch.WatchesLogind());
        QSignalSpy spy(&watch, &CSleepWatch::Resumed);
        hand.wall += wallStep;
        hand.mono += monoStep;
        watch.CheckClocks();
        QCOMPARE(spy.count(), resumed);
        // The next ordinary check says nothing more: one jump, one wake-up.
        hand.wall += 15000;
        hand.mono += 15000;
        watch.CheckClocks();
        QCOMPARE(spy.count(), resumed);
    }

    // The timer does the checks by itself.
    void timerChecks()
    {
        HandClocks hand;
        CSleepWatch watch(QDBusConnection(QStringLiteral("no bus")), hand.clocks(), 20);
        QSignalSpy spy(&watch, &CSleepWatch::Resumed);
        hand.wall += 30 * kMinute;
        QTRY_COMPARE(spy.count(), 1);
    }

    void logindSignal()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed: the private bus cannot be started");
        PrivateBus bus;
        QVERIFY(bus.start());
        QDBusConnection logind = bus.connect(QStringLiteral("fake-logind"));
        QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
        QDBusConnection hall = bus.connect(QStringLiteral("hall"));
        QVERIFY(logind.isConnected() && stranger.isConnected() && hall.isConnected());

        // Before logind is there, the watch falls back to the clocks.
        HandClocks hand;
        {
            CSleepWatch early(hall, hand.clocks(), 3600 * 1000);
            QVERIFY(!early.WatchesLogind());
        }

        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        CSleepWatch watch(hall, hand.clocks(), 3600 * 1000);
        QVERIFY(watch.WatchesLogind());
        QSignalSpy spy(&watch, &CSleepWatch::Resumed);

        // Going to sleep is no wake-up; a stranger's signal is nobody's.
        QVERIFY(logind.send(prepareForSleep(true)));
        QVERIFY(stranger.send(prepareForSleep(false)));
        QTest::qWait(300);
        QCOMPARE(spy.count(), 0);
        QVERIFY(logind.send(prepareForSleep(false)));
        QTRY_COMPARE(spy.count(), 1);
        // With logind as the source, a clock jump alone says nothing.
        hand.wall += 60 * kMinute;
        watch.CheckClocks();
        QTest::qWait(100);
        QCOMPARE(spy.count(), 1);

        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
        QDBusConnection::disconnectFromBus(QStringLiteral("hall"));
    }
};

QTEST_GUILESS_MAIN(TestSleepWatch)
#include "tst_sleepwatch.moc"
