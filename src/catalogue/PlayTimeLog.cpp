/*
 * Keeps, per game id, a total play time and a last-played wall stamp, and reads and writes them as
 * an XML file of game elements. SetPlaying is called whenever the set of open games changes: it
 * credits the monotonic time since the previous call, held in m_since, to the games of that call,
 * then starts a new stretch. Find and Save add the stretch still running without changing the log.
 * The injected Clocks let tests drive both clocks.
 */
#include "catalogue/PlayTimeLog.h"

#include "base/XmlCursor.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>

namespace {

// Seconds since the epoch of 9999-12-31: later stamps are damage.
constexpr qint64 kLastStampSeconds = 253402300799;

CPlayTimeLog::Clocks SystemClocks()
{
    // QElapsedTimer is CLOCK_MONOTONIC here: it stands still while the
    // machine sleeps, so a night in suspend is no play.
    static const QElapsedTimer monotonic = [] {
        // The timer is started once, on the first call, so every log built later measures from the
        // same point.
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return {[] { return QDateTime::currentMSecsSinceEpoch(); }, [] { return monotonic.elapsed(); }};
}

bool ReadNumber(const CXmlCursor &cursor, const char *name, qint64 &out)
{
    QString text;
    if (!cursor.GetValue(name, text))
        return false;
    bool ok = false;
    // Empty or non-numeric text, even after trimming, fails here and leaves out untouched.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    out = value;
    return true;
}

} // namespace

CPlayTimeLog::CPlayTimeLog() : CPlayTimeLog(SystemClocks()) {}

CPlayTimeLog::CPlayTimeLog(Clocks clocks) : m_clocks(std::move(clocks))
{
    // The first stretch runs from construction, so the first SetPlaying has a valid starting
    // point.
    m_since = m_clocks.monotonicMs();
}

qint64 CPlayTimeLog::RunningMs() const
{
    // A clock that went back counts as no time at all.
    return std::max<qint64>(0, m_clocks.monotonicMs() - m_since);
}

void CPlayTimeLog::SetPlaying(const QSet<QString> &gameIds)
{
    // Both readings come before any change, so every game of the previous call gets the same
    // elapsed time and the same stamp.
    const qint64 elapsed = RunningMs();
    const qint64 wall = m_clocks.wallMs();
    for (const QString &id : std::as_const(m_playing)) {
        Entry &entry = m_entries[id];
        // operator[] creates an entry for a playing game that Load or Clear removed.
        entry.totalMs = std::min(MaxTotalMs, entry.totalMs + elapsed);
        entry.lastPlayedMs = wall;
    }
    QSet<QString> playing;
    for (const QString &id : gameIds) {
        // Ids the file could not hold are dropped here as well, the same rule that Load applies.
        if (id.isEmpty() || id.size() > MaxIdLength)
            continue;
        playing.insert(id);
        // A game just opened is the one last played already.
        if (!m_playing.contains(id))
            m_entries[id].lastPlayedMs = wall;
    }
    m_playing = std::move(playing);
    m_since = m_clocks.monotonicMs();
}

bool CPlayTimeLog::Find(const QString &gameId, Entry &out) const
{
    const auto it = m_entries.constFind(gameId);
    if (it == m_entries.constEnd())
        return false;
    out = *it;
    if (m_playing.contains(gameId)) {
        // Only the copy gets the running stretch; the stored total grows only in SetPlaying.
        out.totalMs = std::min(MaxTotalMs, out.totalMs + RunningMs());
        out.lastPlayedMs = m_clocks.wallMs();
    }
    return true;
}

void CPlayTimeLog::Clear()
{
    m_entries.clear();
    // Emptying m_playing first means the cleared records get no time. SetPlaying then treats each
    // open game as just opened, so it comes back with total 0 and a fresh stamp, and m_since
    // restarts.
    const QSet<QString> playing = std::exchange(m_playing, {});
    SetPlaying(playing);
}

void CPlayTimeLog::Load(const QString &path)
{
    m_entries.clear();
    CXmlCursor document;
    if (!document.Open(path) || !document.Descend("game"))
        return;
    do {
        QString id;
        qint64 seconds = -1;
        qint64 last = 0;
        if (!document.GetValue("id", id) || id.isEmpty() || id.size() > MaxIdLength)
            continue;
        if (!ReadNumber(document, "seconds", seconds) || seconds < 0 || seconds > MaxTotalMs / 1000)
            continue;
        // A bad stamp costs the stamp, not the time played.
        if (!ReadNumber(document, "last", last) || last < 0 || last > kLastStampSeconds)
            last = 0;
        if (m_entries.contains(id))
            continue; // the first record of a game is its record
        // Seconds are at most MaxTotalMs / 1000, which is 3,153,600,000, so neither product
        // overflows qint64.
        m_entries.insert(id, Entry{last * 1000, seconds * 1000});
    } while (document.NextSibling());
}

bool CPlayTimeLog::Save(const QString &path) const
{
    CXmlCursor document;
    if (!document.Create(u"playtime"))
        return false;
    // Sorted, so the file changes only where the play did.
    QStringList ids = m_entries.keys();
    ids.sort();
    for (const QString &id : std::as_const(ids)) {
        Entry entry;
        // Find adds the running stretch for open games. Dividing by 1000 drops the part below a
        // second, so 1,999 ms is written as 1.
        Find(id, entry);
        document.AddChild(u"game", QString(), true);
        document.SetAttr(u"id", id);
        document.SetAttr(u"last", QString::number(entry.lastPlayedMs / 1000));
        document.SetAttr(u"seconds", QString::number(entry.totalMs / 1000));
        document.Ascend();
    }
    return document.Save(path);
}

QString CPlayTimeLog::DurationText(qint64 totalMs)
{
    // A negative total counts as 0. For example, 3,900,000 ms is 65 minutes, so hours is 1 with 5
    // left over and the text is "1小时5分". 7,200,000 ms gives "2小时", and 59,999 ms gives "不到1分钟".
    const qint64 minutes = std::max<qint64>(0, totalMs) / 60000;
    if (minutes == 0)
        return QStringLiteral("不到1分钟");
    const qint64 hours = minutes / 60;
    if (hours == 0)
        return QStringLiteral("%1分钟").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1小时").arg(hours);
    return QStringLiteral("%1小时%2分").arg(hours).arg(minutes % 60);
}

QString CPlayTimeLog::Describe(const Entry &entry)
{
    QStringList lines;
    // 0 means the stamp is unknown, so the line is left out.
    if (entry.lastPlayedMs > 0) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(entry.lastPlayedMs).toLocalTime();
        lines << QStringLiteral("最近玩: ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    lines << QStringLiteral("累计: ") + DurationText(entry.totalMs);
    return lines.join(QLatin1Char('\n'));
}
