// Per game, when it was last played and how long it has been played in all:
// a file of the hall's own beside active.xml (whose format other clients
// read, so it is left as it is).
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

class CPlayTimeLog final
{
public:
    struct Entry
    {
        qint64 lastPlayedMs = 0; // wall clock, ms since the epoch; 0: unknown
        qint64 totalMs = 0;
    };
    // Durations come from the monotonic clock only, which does not move
    // while the machine sleeps and never goes back; the wall clock only
    // stamps "last played". Tests inject both.
    struct Clocks
    {
        std::function<qint64()> wallMs;
        std::function<qint64()> monotonicMs;
    };

    // Anything beyond this in a file is taken as damage, not as play.
    static constexpr qint64 MaxTotalMs = qint64(100) * 365 * 24 * 3600 * 1000;
    static constexpr int MaxIdLength = 256;

    CPlayTimeLog();
    explicit CPlayTimeLog(Clocks clocks);
    Q_DISABLE_COPY_MOVE(CPlayTimeLog)

    // The games being played from now on (their pages are open and the hall
    // is in view). The time since the previous call goes to the games of
    // the previous call; a clock that went back gives them nothing.
    void SetPlaying(const QSet<QString> &gameIds);
    bool IsPlaying(const QString &gameId) const { return m_playing.contains(gameId); }

    // The game's record, the running stretch included; none: never played
    // since the log began.
    bool Find(const QString &gameId, Entry &out) const;
    // Forgets every record (the played list was cleared); games being
    // played start again from now.
    void Clear();

    // Unreadable, hostile or absurd content is skipped entry by entry; a
    // missing file is an empty log. Replaces what the log held.
    void Load(const QString &path);
    // Replaces the file atomically; running stretches are counted up to now.
    bool Save(const QString &path) const;

    // "最近玩: 2026-12-13 08:15\n累计: 1小时5分" (local time); lines with
    // nothing to say are left out.
    static QString Describe(const Entry &entry);
    static QString DurationText(qint64 totalMs);

private:
    qint64 RunningMs() const;

    Clocks m_clocks;
    QHash<QString, Entry> m_entries;
    QSet<QString> m_playing;
    qint64 m_since = 0; // monotonic time of the last SetPlaying
};
