// Developer probe: how long the window thread goes without serving its event
// loop while the hall runs. A 1 ms timer ticks on the window thread from the
// moment the window shows; the longest gap between two ticks is the longest
// stall. Each gap also records the window thread's own CPU time within it:
// on a busy machine a gap can be the scheduler's, not the hall's. Only started when KELMO_STALL_FILE names a file, written there when
// the event loop ends (end-to-end tests and benchmarks read it).
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class StallProbe final : public QObject
{
    Q_OBJECT
public:
    // Gaps of this length or more are listed one by one in the file.
    static constexpr double ListedGapMs = 16.0;

    // Starts a probe owned by owner when the variable is set; else nothing.
    static void StartIfAsked(QObject *owner);

    StallProbe(const QString &path, QObject *parent);
    Q_DISABLE_COPY_MOVE(StallProbe)

private:
    void Tick();
    void Write();

    struct Gap
    {
        qint64 endMs; // milliseconds since main when the gap ended
        double ms;
        double busyMs; // the window thread's CPU time within it
    };

    QString m_path;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_startMs = 0;
    qint64 m_ticks = 0;
    double m_longestMs = 0;
    double m_longestBusyMs = 0;
    double m_cpuAtTickMs = 0;
    QList<Gap> m_gaps;
    bool m_written = false;
};
