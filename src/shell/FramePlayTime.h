// Tells the play-time log which games are being played: those whose pages
// are open while the hall is in view. A hall hidden in the tray, by the boss
// key or minimised counts for no game: nobody is playing it, and a hall left
// in the tray overnight must not add a night to every open game.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class CMainFrame;

class CFramePlayTime final : public QObject
{
    Q_OBJECT
public:
    // Once a second is close enough for a total shown in minutes.
    static constexpr int TickMs = 1000;

    explicit CFramePlayTime(CMainFrame *frame);
    Q_DISABLE_COPY_MOVE(CFramePlayTime)

    // The games being played now, by id.
    QSet<QString> PlayingNow() const;
    // Hands the log the games being played now (the timer does it each tick).
    void Tick();

private:
    CMainFrame *m_frame;
    QTimer m_timer;
};
