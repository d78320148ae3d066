// CPlayTimeLog: time counted from injected clocks (the monotonic one for
// durations, the wall one for stamps), the file's round trip, hostile files,
// and clocks that jump.
#include "catalogue/PlayTimeLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Durations, totals and stamps in the log are all in milliseconds, so these constants keep the
// arithmetic in one unit.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;

// Clocks the test moves by hand.
struct HandClocks
{
    // The two clocks start far apart, so a total taken from the wall clock instead of the
    // monotonic one would miss the expected sums by a wide margin.
    qint64 wall = 1797149700000; // 2026-12-13
    qint64 mono = 5000;
    CPlayTimeLog::Clocks clocks()
    {
        // Each lambda captures this and reads the field at call time, so moving wall or mono later
        // is seen by every log built from these clocks. The HandClocks object must therefore
        // outlive those logs.
        return {[this] { return wall; }, [this] { return mono; }};
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // This fails either when the file will not open or when fewer bytes are written than given.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

qint64 totalOf(const CPlayTimeLog &log, const QString &id)
{
    CPlayTimeLog::Entry entry;
    return log.Find(id, entry) ? entry.totalMs : -1;
}

} // namespace

class TestPlayTimeLog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // One file path inside the temporary directory is shared by every test, which is why
    // hostileFilesAreSkipped removes it before each row.
    QString path() const { return m_dir.filePath(QStringLiteral("playtime.xml")); }

private slots:
    void countsOpenGamesAndRoundTrips()
    {
        HandClocks hand;
        CPlayTimeLog log(hand.clocks());
        // Both games open at mono 5000. The next call leaves 1001001 alone and closes 2001001,
        // which fixes its total at 65 minutes and stamps its last-played time with the wall
        // reading of that moment.
        log.SetPlaying({QStringLiteral("1001001"), QStringLiteral("2001001")});
        hand.mono += 65 * kMinute;
        hand.wall += 65 * kMinute;
        log.SetPlaying({QStringLiteral("1001001")});
        hand.mono += 10 * kMinute;
        hand.wall += 10 * kMinute;
        // The running stretch shows before it is handed over.
        QCOMPARE(totalOf(log, QStringLiteral("1001001")), 75 * kMinute);
        // 2001001 closed after 65 minutes, so the later 10 minutes do not reach it.
        QCOMPARE(totalOf(log, QStringLiteral("2001001")), 65 * kMinute);
        QCOMPARE(totalOf(log, QStringLiteral("never")), -1);
        // 1001001 is still open here, so the saved total includes the running stretch: 65 + 10 =
        // 75 minutes.
        QVERIFY(log.Save(path()));

        CPlayTimeLog read(hand.clocks());
        read.Load(path());
        CPlayTimeLog::Entry entry;
        QVERIFY(read.Find(QStringLiteral("1001001"), entry));
        QCOMPARE(entry.totalMs, 75 * kMinute);
        QCOMPARE(entry.lastPlayedMs, hand.wall); // still open when saved
        QVERIFY(read.Find(QStringLiteral("2001001"), entry));
        QCOMPARE(entry.totalMs, 65 * kMinute);
        QCOMPARE(entry.lastPlayedMs, hand.wall - 10 * kMinute); // when it closed
        // Describe is expected to show the stamp in local time as yyyy-MM-dd HH:mm, then the total
        // as hours and minutes: 65 minutes becomes 1小时5分.
        const QString stamp = QDateTime::fromMSecsSinceEpoch(entry.lastPlayedMs)
                                  .toLocalTime()
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(CPlayTimeLog::Describe(entry), QStringLiteral("最近玩: %1\n累计: 1小时5分").arg(stamp));

        // Not being played, the read log counts nothing more.
        hand.mono += kHour;
        // The loaded log was never given a playing set, so an hour on the monotonic clock adds
        // nothing to it.
        QCOMPARE(totalOf(read, QStringLiteral("2001001")), 65 * kMinute);
        // Clearing forgets all; a game still open counts again from now.
        log.Clear();
        QCOMPARE(totalOf(log, QStringLiteral("2001001")), -1);
        // After Clear, the open game has an entry again at 0, counted from the current monotonic
        // reading.
        QCOMPARE(totalOf(log, QStringLiteral("1001001")), 0);
        hand.mono += kMinute;
        QCOMPARE(totalOf(log, QStringLiteral("1001001")), kMinute);
    }

    void hostileFilesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected"); // "id=seconds" in id order
        // In the file, last and seconds are in seconds; the entries are in milliseconds, so 60
        // here reads back as totalMs 60000.
        const QByteArray good = "<game id=\"g\" last=\"1797149700\" seconds=\"60\"/>";
        QTest::newRow("missing file") << QByteArray() << QStringList{};
        // The explicit length keeps the leading NUL byte. A plain C-string constructor would stop
        // at it and leave an empty array.
        QTest::newRow("not xml") << QByteArray("\x00\xff\xfe garbage <<<", sizeof("\x00\xff\xfe garbage <<<") - 1) << QStringList{};
        // The complete game before the cut is not kept either: a truncated file yields no entries
        // at all.
        QTest::newRow("truncated") << QByteArray("<playtime>" + good + "<game id=\"h\" sec") << QStringList{};
        QTest::newRow("good") << QByteArray("<playtime>" + good + "</playtime>") << QStringList{"g=60"};
        // Each hostile row puts one bad game beside the good one, so only the bad one may be
        // dropped.
        QTest::newRow("negative seconds")
            << QByteArray("<playtime><game id=\"a\" seconds=\"-5\"/>" + good + "</playtime>")
            << QStringList{"g=60"};
        QTest::newRow("seconds with junk")
            << QByteArray("<playtime><game id=\"a\" seconds=\"12abc\"/>" + good + "</playtime>")
            << QStringList{"g=60"};
        // Both values are rejected. The largest qint64 would overflow when multiplied by 1000 into
        // milliseconds, and the second does not fit 64 bits at all.
        QTest::newRow("seconds beyond a lifetime")
            << QByteArray("<playtime><game id=\"a\" seconds=\"9223372036854775807\"/>"
                          "<game id=\"b\" seconds=\"99999999999999999999999\"/>" +
                          good + "</playtime>")
            << QStringList{"g=60"};
        QTest::newRow("no seconds") << QByteArray("<playtime><game id=\"a\" last=\"5\"/></playtime>")
                                    << QStringList{};
        // An empty id, a missing id and a 300-character id are each dropped.
        QTest::newRow("empty and oversized ids")
            << QByteArray("<playtime><game id=\"\" seconds=\"5\"/><game seconds=\"5\"/><game id=\"" +
                          QByteArray(300, 'x') + "\" seconds=\"5\"/></playtime>")
            << QStringList{};
        QTest::newRow("duplicate id: the first stays")
            << QByteArray("<playtime>" + good + "<game id=\"g\" seconds=\"999\"/></playtime>")
            << QStringList{"g=60"};
        QTest::newRow("bad stamp keeps the time")
            << QByteArray("<playtime><game id=\"a\" last=\"-1\" seconds=\"7\"/><game id=\"b\" "
                          "last=\"99999999999999\" "
                          "seconds=\"8\"/></playtime>")
            << QStringList{"a=7", "b=8"};
    }

    void hostileFilesAreSkipped()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        // Removing the file first lets the "missing file" row really find nothing.
        QFile::remove(path());
        if (!content.isEmpty())
            QVERIFY(writeFile(path(), content));
        HandClocks hand;
        CPlayTimeLog log(hand.clocks());
        // What was there before a load is replaced, not merged.
        log.SetPlaying({QStringLiteral("old")});
        log.SetPlaying({});
        log.Load(path());
        QStringList got;
        // The ids are probed in alphabetical order, so got comes out in the same order as the
        // expected lists.
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("g"),
                                  QStringLiteral("h"), QStringLiteral("old")}) {
            CPlayTimeLog::Entry entry;
            if (log.Find(id, entry)) {
                QVERIFY(entry.totalMs >= 0 && entry.lastPlayedMs >= 0);
                got << QStringLiteral("%1=%2").arg(id).arg(entry.totalMs / 1000);
            }
        }
        QCOMPARE(got, expected);
        // Whatever was read saves and reads back the same.
        QVERIFY(log.Save(path()));
        CPlayTimeLog again(hand.clocks());
        again.Load(path());
        for (const QString &item : std::as_const(expected))
            QCOMPARE(totalOf(again, item.section(u'=', 0, 0)), item.section(u'=', 1).toLongLong() * 1000);
    }

    // Ten minutes of play with the clocks doing odd things in between:
    // only the monotonic clock's forward steps count.
    void jumpingClocks_data()
    {
        QTest::addColumn<qint64>("wallStep");
        QTest::addColumn<qint64>("monoStep");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("steady") << 10 * kMinute << 10 * kMinute << 10 * kMinute;
        // Wall-clock jumps either way leave the total at exactly the monotonic step.
        QTest::newRow("wall clock back a day") << -24 * kHour << 10 * kMinute << 10 * kMinute;
        QTest::newRow("wall clock ahead a year") << 365 * 24 * kHour << 10 * kMinute << 10 * kMinute;
        // A backwards monotonic step counts as 0, never as a negative total.
        QTest::newRow("monotonic back") << 10 * kMinute << -kHour << qint64(0);
    }

    void jumpingClocks()
    {
        QFETCH(qint64, wallStep);
        QFETCH(qint64, monoStep);
        QFETCH(qint64, expected);
        HandClocks hand;
        CPlayTimeLog log(hand.clocks());
        const QString id = QStringLiteral("g");
        log.SetPlaying({id});
        hand.wall += wallStep;
        hand.mono += monoStep;
        QCOMPARE(totalOf(log, id), expected);
        // Calling again with the same set changes no total, but the last-played stamp takes the
        // current wall reading, even one a day earlier.
        log.SetPlaying({id});
        QCOMPARE(totalOf(log, id), expected);
        CPlayTimeLog::Entry entry;
        QVERIFY(log.Find(id, entry));
        QCOMPARE(entry.lastPlayedMs, hand.wall);
        // Counting goes on from the new reading, whatever the jump was.
        hand.mono += kMinute;
        log.SetPlaying({});
        QCOMPARE(totalOf(log, id), expected + kMinute);
        QVERIFY(log.Save(path()));
        CPlayTimeLog read(hand.clocks());
        read.Load(path());
        QCOMPARE(totalOf(read, id), expected + kMinute);
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << QStringLiteral("不到1分钟");
        // Anything below a full minute, 0 included, shows the same "under a minute" text.
        QTest::newRow("59 s") << 59 * qint64(1000) << QStringLiteral("不到1分钟");
        QTest::newRow("1 min") << kMinute << QStringLiteral("1分钟");
        // 3599999 ms floors to 59 minutes; seconds are never rounded up.
        QTest::newRow("59 min 59 s") << 60 * kMinute - 1 << QStringLiteral("59分钟");
        QTest::newRow("1 h") << kHour << QStringLiteral("1小时");
        QTest::newRow("1 h 5 min") << kHour + 5 * kMinute << QStringLiteral("1小时5分");
        QTest::newRow("1000 h 1 min") << 1000 * kHour + kMinute << QStringLiteral("1000小时1分");
    }

    void durationText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(CPlayTimeLog::DurationText(ms), text);
    }
};

QTEST_GUILESS_MAIN(TestPlayTimeLog)
#include "tst_playtimelog.moc"
