/*
 * Emits Resumed after the machine wakes. The constructor tries to subscribe to logind's
 * PrepareForSleep on the given bus. When that succeeds, OnPrepareForSleep emits on a false
 * argument and the timer never starts. Otherwise both clocks are recorded and a timer runs
 * CheckClocks every checkMs, comparing how far each clock moved. The clocks are injected
 * functions, so tests can drive them.
 */
#include "desktop/SleepWatch.h"

#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QElapsedTimer>

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");

// The static timer starts on the first call; only differences of its readings are used.
CSleepWatch::Clocks SystemClocks()
{
    // CLOCK_MONOTONIC (QElapsedTimer here) does not count suspended time;
    // the wall clock does.
    static const QElapsedTimer monotonic = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return {[] { return QDateTime::currentMSecsSinceEpoch(); }, [] { return monotonic.elapsed(); }};
}

} // namespace

CSleepWatch::CSleepWatch(QObject *parent)
    : CSleepWatch(QDBusConnection::systemBus(), SystemClocks(), CheckMs, parent)
{
}

CSleepWatch::CSleepWatch(const QDBusConnection &bus, Clocks clocks, int checkMs, QObject *parent)
    : QObject(parent), m_clocks(std::move(clocks))
{
    Watch(bus);
    // With logind the clock baselines and the timer stay unset.
    if (m_logind)
        return;
    m_lastWall = m_clocks.wallMs();
    m_lastMonotonic = m_clocks.monotonicMs();
    m_timer.setInterval(checkMs);
    connect(&m_timer, &QTimer::timeout, this, &CSleepWatch::CheckClocks);
    m_timer.start();
}

void CSleepWatch::Watch(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kLogindService))
        return;
    // connect returns false on failure, which leaves the clock comparison in charge.
    m_logind = bus.connect(kLogindService, QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
}

void CSleepWatch::OnPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit Resumed();
}

void CSleepWatch::CheckClocks()
{
    if (m_logind)
        return;
    const qint64 wall = m_clocks.wallMs();
    const qint64 monotonic = m_clocks.monotonicMs();
    // How much further the wall clock went than the time this process saw
    // pass; negative when the wall clock was set back.
    const qint64 gap = (wall - m_lastWall) - (monotonic - m_lastMonotonic);
    // The baselines move before the test, so each check measures only its own interval, and a
    // clock set back yields one negative gap and no more.
    m_lastWall = wall;
    m_lastMonotonic = monotonic;
    // E.g. a 10-minute suspend within a 15 s interval: wall +615000, monotonic +15000, gap 600000
    // > 120000, so Resumed fires.
    if (gap > JumpMs)
        emit Resumed();
}
