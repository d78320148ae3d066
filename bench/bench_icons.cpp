// 200 catalogue icons asked for at once from the local portal: how long until
// all have arrived, and the longest stall of the window thread's event loop
// meanwhile, seen by a 1 ms timer. Target: no stall of 16 ms or more.
#include "base/DataFolder.h"
#include "base/Messages.h"
#include "catalogue/IconCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>
#include <ctime>
#include <sys/resource.h>

namespace {

// Times every event the window thread delivers: the longest one is the
// largest piece of work the hall did there in one go.
class TimedApp final : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    double longestEventMs = 0;
    int longestEventType = 0;
    QByteArray longestEventReceiver; // class of the object that handled it
    int eventsSinceTick = 0;
    double eventMsSinceTick = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        const int type = event->type();
        // Taken before delivery: the receiver may delete itself handling it.
        const char *receiverClass = receiver ? receiver->metaObject()->className() : "";
        QElapsedTimer timer;
        timer.start();
        const bool result = QCoreApplication::notify(receiver, event);
        const double ms = timer.nsecsElapsed() / 1e6;
        ++eventsSinceTick;
        eventMsSinceTick += ms;
        if (ms > longestEventMs) {
            longestEventMs = ms;
            longestEventType = type;
            longestEventReceiver = receiverClass;
        }
        return result;
    }
};

class Frame final : public QObject
{
public:
    std::function<void()> onIconsChanged;

protected:
    bool event(QEvent *e) override
    {
        if (KelmoEvent::Is(e, WM_ICONS_CHANGED)) {
            if (onIconsChanged)
                onIconsChanged();
            return true;
        }
        return QObject::event(e);
    }
};

QString startPortal(QProcess &portal)
{
    portal.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/kelmo_portal"));
    portal.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    // The portal stands for a remote server: on this machine it must not
    // take the cores the hall's window thread needs more than one would.
    portal.setChildProcessModifier([] { setpriority(PRIO_PROCESS, 0, 10); });
    portal.start();
    if (!portal.waitForStarted(10000))
        return {};
    static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray seen;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000 && portal.waitForReadyRead(1000)) {
        seen += portal.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

// CPU time of the calling thread: a gap in the ticks that the window thread
// spent working, rather than waiting for a core, shows here.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Round
{
    double allArrivedMs = 0;
    double requestCallsMs = 0;
    double longestStallMs = 0;
    double longestBusyMs = 0; // the window thread's own work within one gap
    std::vector<double> gaps;
    int eventsInBusiestGap = 0;
    double eventMsInBusiestGap = 0;
    int ticks = 0;
    int slowTicks = 0; // gaps of 16 ms or more
    int arrived = 0;
};

Round runRound(const QString &base, const QString &label, int firstSize)
{
    static const char *const motifs[] = {"snake", "2048", "breakout", "casual", "puzzle", "action"};
    QStringList addresses;
    for (int i = 0; i < 200; ++i)
        addresses << QStringLiteral("%1/icons/%2x%3/%4.png")
                         .arg(base)
                         .arg(firstSize + i % 50)
                         .arg(firstSize + i / 50)
                         .arg(QLatin1String(motifs[i % 6]));

    CDownloadPool pool;
    CIconCache cache(&pool);
    Frame frame;
    cache.SetNotifyTarget(&frame);
    cache.LoadIconIndex(DataFolderPath(QStringLiteral("icons.xml")));

    Round round;
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    double cpuAtTick = threadCpuMs();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e6;
        sinceTick.restart();
        const double cpu = threadCpuMs();
        auto *timed = static_cast<TimedApp *>(QCoreApplication::instance());
        if (cpu - cpuAtTick > round.longestBusyMs) {
            round.longestBusyMs = cpu - cpuAtTick;
            round.eventsInBusiestGap = timed->eventsSinceTick;
            round.eventMsInBusiestGap = timed->eventMsSinceTick;
        }
        timed->eventsSinceTick = 0;
        timed->eventMsSinceTick = 0;
        cpuAtTick = cpu;
        ++round.ticks;
        round.gaps.push_back(gap);
        round.longestStallMs = qMax(round.longestStallMs, gap);
        round.slowTicks += gap >= 16.0;
    });
    frame.onIconsChanged = [&] {
        round.allArrivedMs = clock.nsecsElapsed() / 1e6;
        loop.quit();
    };
    QTimer::singleShot(100, [&] {
        clock.start();
        for (const QString &a : std::as_const(addresses))
            cache.GetIconIndex(a);
        round.requestCallsMs = clock.nsecsElapsed() / 1e6;
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    sinceTick.start();
    tick.start();
    loop.exec();
    tick.stop();

    for (const QString &a : std::as_const(addresses))
        round.arrived += cache.GetIconIndex(a) >= CIconCache::FixedImageCount;
    std::printf("%-28s %6d/200 %10.1f %10.2f %10.2f %10.2f %8d %8d\n", qPrintable(label), round.arrived,
                round.allArrivedMs, round.requestCallsMs, round.longestStallMs, round.longestBusyMs, round.ticks,
                round.slowTicks);
    std::sort(round.gaps.begin(), round.gaps.end());
    const auto percentile = [&](double p) { return round.gaps[size_t(p * double(round.gaps.size() - 1))]; };
    std::printf("%-28s gaps: median %.2f, p99 %.2f, p99.9 %.2f ms; busiest gap: %d events taking %.2f ms\n", "",
                percentile(0.5), percentile(0.99), percentile(0.999), round.eventsInBusiestGap,
                round.eventMsInBusiestGap);
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApp app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());

    QProcess portal;
    const QString base = startPortal(portal);
    if (base.isEmpty()) {
        std::fprintf(stderr, "could not start kelmo_portal beside this program\n");
        return 1;
    }

    std::printf("%-28s %10s %10s %10s %10s %10s %8s %8s\n", "round", "arrived", "all in ms", "asking ms",
                "stall ms", "busy ms", "ticks", ">=16ms");
    int failures = 0;
    double worst = 0;
    double worstBusy = 0;
    for (int r = 0; r < 3; ++r) {
        // Each round in a fresh data folder: every icon is new.
        QTemporaryDir round;
        qputenv("XDG_DATA_HOME", round.path().toUtf8());
        const Round small = runRound(base, QStringLiteral("200 icons 16-65 px, run %1").arg(r + 1), 16);
        const Round large = runRound(base, QStringLiteral("200 icons 200-253 px, run %1").arg(r + 1), 200);
        failures += (small.arrived != 200) + (large.arrived != 200);
        worst = qMax(worst, qMax(small.longestStallMs, large.longestStallMs));
        worstBusy = qMax(worstBusy, qMax(small.longestBusyMs, large.longestBusyMs));
    }
    std::printf("longest stall of the window thread: %.2f ms (target < 16 ms), of which its own work: %.2f ms\n",
                worst, worstBusy);
    std::printf("longest single event handled on the window thread: %.2f ms (event type %d, to a %s)\n",
                app.longestEventMs, app.longestEventType, app.longestEventReceiver.constData());
    portal.terminate();
    portal.waitForFinished(5000);
    return failures ? 1 : 0;
}
