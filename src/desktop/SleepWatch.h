// Tells when the machine has woken from sleep: logind's PrepareForSleep(false)
// on the system bus where logind runs; elsewhere a wall clock that moved on
// much further than the monotonic clock (which stands still in suspend).
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <functional>

class CSleepWatch final : public QObject
{
    Q_OBJECT
public:
    struct Clocks
    {
        std::function<qint64()> wallMs;
        std::function<qint64()> monotonicMs;
    };
    static constexpr int CheckMs = 15000;
    // More than a clock's drift or an NTP nudge; less than a real nap.
    static constexpr qint64 JumpMs = 2 * 60 * 1000;

    // The system bus and the system's clocks.
    explicit CSleepWatch(QObject *parent = nullptr);
    // Another bus (a disconnected one: none) and other clocks, for tests.
    CSleepWatch(const QDBusConnection &bus, Clocks clocks, int checkMs, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CSleepWatch)

    // Whether logind's signal is the source; else the clocks are compared.
    bool WatchesLogind() const { return m_logind; }
    // One comparison of the clocks (the timer's work); nothing while logind
    // is the source. A wall clock set back is no wake-up.
    void CheckClocks();

signals:
    void Resumed();

private slots:
    void OnPrepareForSleep(bool sleeping);

private:
    void Watch(QDBusConnection bus);

    Clocks m_clocks;
    bool m_logind = false;
    QTimer m_timer;
    qint64 m_lastWall = 0;
    qint64 m_lastMonotonic = 0;
};
