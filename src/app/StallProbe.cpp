#include "app/StallProbe.h"

#include "app/HalvoApp.h"

#include <QCoreApplication>
#include <QFile>

#include <ctime>

namespace {
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
} // namespace

void StallProbe::StartIfAsked(QObject *owner)
{
    const QString path = qEnvironmentVariable("KELMO_STALL_FILE");
    if (!path.isEmpty())
        new StallProbe(path, owner);
}

StallProbe::StallProbe(const QString &path, QObject *parent)
    : QObject(parent), m_path(path)
{
    m_startMs = CHalvoApp::MsSinceStart();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::Tick);
    // Measured until the loop ends: shut-down work after it is not a stall
    // anyone sees.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &StallProbe::Write);
    m_sinceTick.start();
    m_cpuAtTickMs = ThreadCpuMs();
    m_timer.start();
}

void StallProbe::Tick()
{
    const double gap = m_sinceTick.nsecsElapsed() / 1e6;
    m_sinceTick.restart();
    const double cpu = ThreadCpuMs();
    const double busy = cpu - m_cpuAtTickMs;
    m_cpuAtTickMs = cpu;
    ++m_ticks;
    m_longestMs = qMax(m_longestMs, gap);
    m_longestBusyMs = qMax(m_longestBusyMs, busy);
    // Bounded: a hall stalling all the time must not grow the list forever.
    if ((gap >= ListedGapMs || busy >= ListedGapMs) && m_gaps.size() < 1000)
        m_gaps.append({CHalvoApp::MsSinceStart(), gap, busy});
}

void StallProbe::Write()
{
    if (m_written)
        return;
    m_written = true;
    m_timer.stop();
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // "started <ms since main>", "ended <ms>", "ticks <n>", "longest <ms>",
    // "busiest <cpu ms>", then "gap <end ms since main> <length ms> <cpu ms>"
    // for each gap that lasted or worked 16 ms or more.
    QByteArray text = "started " + QByteArray::number(m_startMs) + "\nended "
                      + QByteArray::number(CHalvoApp::MsSinceStart()) + "\nticks " + QByteArray::number(m_ticks)
                      + "\nlongest " + QByteArray::number(m_longestMs, 'f', 2) + "\nbusiest "
                      + QByteArray::number(m_longestBusyMs, 'f', 2) + '\n';
    for (const Gap &gap : std::as_const(m_gaps))
        text += "gap " + QByteArray::number(gap.endMs) + ' ' + QByteArray::number(gap.ms, 'f', 2) + ' '
                + QByteArray::number(gap.busyMs, 'f', 2) + '\n';
    file.write(text);
}
