// A new player's first two runs of the real hall against the local portal,
// under a window manager, driven only as a player would: keys and clicks
// sent with xdotool, places taken from the window geometry xdotool reports
// and the Default skin's layout. The first run signs in through the start-up
// dialog, opens games from the tree and through the search, hides and
// recalls the hall with the boss key, goes full screen and back, changes the
// skin in the settings and exits through the menu's confirmation; the next
// run signs in by itself and lists the played games. A picture of the screen
// is kept after each step (paths printed).
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "WindowManager.h"
#include "account/AccountManager.h"
#include "settings/AppSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>

#include <sys/mman.h>
#include <unistd.h>

namespace {

QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// Polls until the condition holds or the time is up; the conditions ask
// other programs (xdotool, xprop, import), so each poll takes a while.
template <typename Condition> bool waitUntil(Condition condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

QByteArray xdo(const QStringList &args)
{
    return run(QStringLiteral("xdotool"), args);
}

// Keys, one xdotool call per key with a short pause, so none is lost while
// the hall is busy with a page.
void keys(const QString &sequence)
{
    xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
        sequence.split(QLatin1Char(' ')));
    QTest::qWait(100);
}

void type(const QString &text)
{
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void click(const QPoint &at, int count = 1)
{
    xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    QTest::qWait(150);
}

QImage grabScreen()
{
    return QImage::fromData(run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                           QStringLiteral("png:-")}));
}

QRect geometryOf(const QString &window)
{
    QRect r;
    const QList<QByteArray> lines =
        xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split('\n');
    for (const QByteArray &line : lines) {
        const int eq = line.indexOf('=');
        const QByteArray key = line.left(eq);
        const int value = line.mid(eq + 1).toInt();
        if (key == "X")
            r.moveLeft(value);
        else if (key == "Y")
            r.moveTop(value);
        else if (key == "WIDTH")
            r.setWidth(value);
        else if (key == "HEIGHT")
            r.setHeight(value);
    }
    return r;
}

QByteArray windowState(const QString &window)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
}

QSize screenSize()
{
    const QList<QByteArray> parts = xdo({QStringLiteral("getdisplaygeometry")}).trimmed().split(' ');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// The Default skin's layout, which the clicks rely on.
namespace layout {
// The caption bar's buttons, from the window's right edge, on the title row.
constexpr int MenuButtonFromRight = 114;
constexpr int RestoreButtonFromRight = 54;
constexpr int CaptionButtonY = 17;
// Inside the left column: the search box at its top, blank tree rows at
// its bottom (a click there gives the tree the keyboard and selects
// nothing).
constexpr int ColumnX = 100;
constexpr int SearchBoxY = 50;
constexpr int TreeBlankFromBottom = 40;
// Settings: a blank part of the skin list on the skin page.
constexpr QPoint SkinListBlank(200, 150);
} // namespace layout

class Hall
{
public:
    explicit Hall(const QString &loadedFile, const QMap<QString, QString> &extraEnv = {})
        : m_loadedFile(loadedFile)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMO_LOADED_FILE"), loadedFile);
        // A first start as a player sees it: the sign-in dialog.
        env.remove(QStringLiteral("KELMO_STARTUP_LOGIN"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (::geteuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KELMO_BIN_DIR "/KelmoPlazor"), {});
    }
    ~Hall()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    int terminate()
    {
        m_process.terminate();
        return m_process.waitForFinished(30000) ? exitCode() : -1;
    }

    // The hall's visible windows whose name matches the pattern.
    QStringList windows(const QString &namePattern = QStringLiteral(".")) const
    {
        const QByteArray out =
            xdo({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(m_process.processId()), QStringLiteral("--name"),
                 namePattern});
        QStringList ids;
        for (const QByteArray &id : out.split('\n')) {
            if (!id.trimmed().isEmpty())
                ids << QString::fromLatin1(id.trimmed());
        }
        return ids;
    }
    // Every visible window of the hall, menus and tooltips included.
    QSet<QByteArray> visibleWindows() const
    {
        const QByteArray out = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(m_process.processId())});
        QSet<QByteArray> ids;
        for (const QByteArray &id : out.split('\n')) {
            if (!id.trimmed().isEmpty())
                ids.insert(id.trimmed());
        }
        return ids;
    }
    // True once a window shows that was not there before (a menu).
    bool newWindowShown(const QSet<QByteArray> &before) const
    {
        return !(visibleWindows() - before).isEmpty();
    }
    // The main frame: the hall's window with the frame's title and a size
    // (early in the start the title may sit on a window of no size).
    QString frame() const
    {
        for (const QString &id : windows(QStringLiteral("让人们得到快乐"))) {
            if (geometryOf(id).isValid())
                return id;
        }
        return QString();
    }
    QString loginDialog() const
    {
        const QStringList ids = windows(QStringLiteral("^Kelmo游戏大厅$"));
        return ids.isEmpty() ? QString() : ids.first();
    }
    QByteArray hookText() const
    {
        QFile file(m_loadedFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool hasLoaded(const QString &address) const
    {
        return hookText().contains(("loaded " + address + ' ').toUtf8());
    }

private:
    QString m_loadedFile;
    QProcess m_process;
};

} // namespace

class TestJourneys : public QObject
{
    Q_OBJECT
    PortalFixture m_portal;
    TempDataHome m_home;
    QTemporaryFile m_config;
    QByteArray m_blockName;
    QProcess m_windowManager;
    QString m_shots;
    int m_shotNumber = 0;
    bool m_firstRunDone = false;
    // Game id -> address of every game opened in the first run.
    QMap<QString, QString> m_opened;

    QString gameUrl(const QString &id, const QString &path) const
    {
        return QStringLiteral("http://s%1.localhost:%2%3").arg(id).arg(m_portal.port()).arg(path);
    }

    QImage shot(const QString &name)
    {
        const QString path = QStringLiteral("%1/%2-%3.png")
                                 .arg(m_shots)
                                 .arg(++m_shotNumber, 2, 10, QLatin1Char('0'))
                                 .arg(name);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
        qInfo("screenshot: %s", qPrintable(path));
        return QImage(path);
    }

    void activate(const QString &window)
    {
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        QTest::qWait(150);
    }

    // Gives the tree the keyboard with a click on its blank rows, then keys.
    void treeKeys(const Hall &hall, const QString &sequence)
    {
        const QString frame = hall.frame();
        activate(frame);
        const QRect g = geometryOf(frame);
        click(QPoint(g.left() + layout::ColumnX, g.bottom() - layout::TreeBlankFromBottom));
        keys(sequence);
    }

    // The caption bar's menu button, then keys in the menu once it shows.
    bool menuKeys(const Hall &hall, const QString &sequence)
    {
        const QString frame = hall.frame();
        activate(frame);
        const QRect g = geometryOf(frame);
        const QSet<QByteArray> before = hall.visibleWindows();
        click(QPoint(g.right() - layout::MenuButtonFromRight, g.top() + layout::CaptionButtonY));
        QDeadlineTimer deadline(10000);
        while (!hall.newWindowShown(before) && !deadline.hasExpired())
            QTest::qWait(50);
        if (!hall.newWindowShown(before))
            return false;
        keys(sequence);
        return true;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        for (const char *tool : {"openbox", "xdotool", "xprop", "import"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(
                    QStringLiteral("needs %1 (scripts/bootstrap installs it)").arg(QLatin1String(tool))));
        }
        // Maximising, full screen and activation need a window manager; one
        // that runs already on this display keeps the job.
        QVERIFY(StartWindowManager(m_windowManager));
        QVERIFY2(m_portal.start({QStringLiteral("--log")}), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        m_blockName = "/kelmo-journeys-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        qputenv("KELMO_INSTANCE_BLOCK", m_blockName);
        m_shots = QStringLiteral(KELMO_SHOTS_DIR);
        QDir(m_shots).removeRecursively();
        QVERIFY(QDir().mkpath(m_shots));
    }

    void cleanupTestCase()
    {
        ::shm_unlink(m_blockName.constData());
        ::shm_unlink((m_blockName + ".lock").constData());
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(3000);
        }
    }

    void firstRun()
    {
        QVERIFY(!QFileInfo::exists(m_home.dataFolder()));
        m_portal.takeLog();
        Hall hall(m_home.dataHome() + QStringLiteral("/loaded-1"));

        // No saved account: the sign-in dialog comes first, the frame later.
        QVERIFY(waitUntil([&] { return !hall.loginDialog().isEmpty(); }, 30000));
        QVERIFY(hall.frame().isEmpty());
        QVERIFY(!hall.hookText().contains("shown"));
        shot(QStringLiteral("login-dialog"));
        // "记住密码" and "自动登陆" are ticked for a new player; the files
        // at the end show that they took effect.
        activate(hall.loginDialog());
        type(QStringLiteral("player1"));
        keys(QStringLiteral("Tab"));
        type(QStringLiteral("secret1"));
        keys(QStringLiteral("Return"));
        const QString lobby = m_portal.url(QStringLiteral("/lobby/?client"));
        QVERIFY(waitUntil([&] { return !hall.frame().isEmpty() && hall.hasLoaded(lobby); }, 60000));
        QVERIFY(hall.loginDialog().isEmpty());
        // Signed in: the lobby is loaded again with the session.
        QString log;
        QVERIFY(waitUntil(
            [&] {
                return QRegularExpression(
                           QStringLiteral("GET /lobby/\\?client -> 200 .*with passportSession"))
                    .match(log += m_portal.takeLog())
                    .hasMatch();
            },
            30000));
        QVERIFY2(log.contains(QStringLiteral("POST /login?type=api -> 200")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("GET /api/get_session.php")), qPrintable(log));
        shot(QStringLiteral("signed-in"));

        // Three games from the tree, by keyboard as the tree offers it: the
        // first server of the first category; the last category opened and
        // its first server; then the last server of that open category.
        struct TreeStep
        {
            const char *name;
            const char *keys;
            const char *id;
            const char *path;
        };
        const TreeStep steps[] = {
            {"tree-snake", "Home Down Down Down Down Right Down Return", "1001001", "/games/snake/?server=1"},
            {"tree-breakout", "End Right Down Return", "3002001", "/games/breakout/?mode=hard&server=1"},
            {"tree-breakout-last", "End Return", "3002005", "/games/breakout/?mode=hard&server=5"},
        };
        for (const TreeStep &step : steps) {
            const QString address = gameUrl(QLatin1String(step.id), QLatin1String(step.path));
            treeKeys(hall, QLatin1String(step.keys));
            QVERIFY2(waitUntil([&] { return hall.hasLoaded(address); }, 30000),
                     qPrintable(address + QStringLiteral(" never loaded:\n") +
                                QString::fromUtf8(hall.hookText())));
            m_opened.insert(QLatin1String(step.id), address);
            shot(QLatin1String(step.name));
        }

        // The search: a word of a game's name, Enter moves into the result
        // list (no name is exactly "2048"), Enter opens its first row.
        {
            const QString frame = hall.frame();
            activate(frame);
            const QRect g = geometryOf(frame);
            click(QPoint(g.left() + layout::ColumnX, g.top() + layout::SearchBoxY));
            type(QStringLiteral("2048"));
            QTest::qWait(300);
            shot(QStringLiteral("search-list"));
            keys(QStringLiteral("Return"));
            keys(QStringLiteral("Return"));
            const QRegularExpression game(
                QStringLiteral("loaded http://s(\\d+)\\.localhost:%1(/games/2048/\\S*) ")
                    .arg(m_portal.port()));
            QRegularExpressionMatch match;
            QVERIFY(waitUntil(
                [&] { return (match = game.match(QString::fromUtf8(hall.hookText()))).hasMatch(); }, 30000));
            m_opened.insert(match.captured(1), gameUrl(match.captured(1), match.captured(2)));
            shot(QStringLiteral("search-opened"));
        }

        // The boss key hides every window of the hall; pressed again, it
        // brings the frame back.
        const QString frame = hall.frame();
        keys(QStringLiteral("alt+x"));
        QVERIFY(waitUntil([&] { return hall.windows().isEmpty(); }, 10000));
        shot(QStringLiteral("boss-key-hidden"));
        keys(QStringLiteral("alt+x"));
        QVERIFY(waitUntil([&] { return hall.frame() == frame; }, 10000));
        shot(QStringLiteral("boss-key-back"));

        // Full screen from a restored window: the whole screen, then the
        // window as it was.
        const QSize screen = screenSize();
        QVERIFY(screen.isValid());
        activate(frame);
        const QRect maximised = geometryOf(frame);
        QVERIFY(windowState(frame).contains("MAXIMIZED"));
        // Just back from hiding, the frame may still be confirming its
        // maximised state with the window manager: click again if so.
        for (int attempt = 0; attempt < 3 && windowState(frame).contains("MAXIMIZED"); ++attempt) {
            click(QPoint(maximised.right() - layout::RestoreButtonFromRight,
                         maximised.top() + layout::CaptionButtonY));
            QDeadlineTimer settled(2000);
            while (windowState(frame).contains("MAXIMIZED") && !settled.hasExpired())
                QTest::qWait(100);
            QTest::qWait(400);
        }
        QVERIFY(!windowState(frame).contains("MAXIMIZED"));
        const QSize restored(screen.width() * 3 / 4, screen.height() * 3 / 4);
        xdo({QStringLiteral("windowsize"), QStringLiteral("--sync"), frame, QString::number(restored.width()),
             QString::number(restored.height())});
        QVERIFY(waitUntil([&] { return geometryOf(frame).size() == restored; }, 5000));
        const QImage before = shot(QStringLiteral("restored"));
        activate(frame);
        keys(QStringLiteral("alt+f"));
        QVERIFY(waitUntil([&] { return geometryOf(frame) == QRect(QPoint(0, 0), screen); }, 10000));
        QVERIFY(windowState(frame).contains("_NET_WM_STATE_FULLSCREEN"));
        shot(QStringLiteral("full-screen"));
        keys(QStringLiteral("alt+f"));
        QVERIFY(waitUntil([&] { return geometryOf(frame).size() == restored; }, 10000));
        QVERIFY(!windowState(frame).contains("_NET_WM_STATE_FULLSCREEN"));
        shot(QStringLiteral("full-screen-left"));

        // Settings from the main menu: the skin page, the other skin, OK.
        QVERIFY(menuKeys(hall, QStringLiteral("Down Return")));
        QString settings;
        QVERIFY(waitUntil(
            [&] { return !(settings = hall.windows(QStringLiteral("^系统设置$")).value(0)).isEmpty(); },
            10000));
        shot(QStringLiteral("settings"));
        activate(settings);
        keys(QStringLiteral("Down"));
        click(geometryOf(settings).topLeft() + layout::SkinListBlank);
        keys(QStringLiteral("End"));
        shot(QStringLiteral("settings-skin"));
        keys(QStringLiteral("Return"));
        QVERIFY(waitUntil([&] { return hall.windows(QStringLiteral("^系统设置$")).isEmpty(); }, 10000));
        QTest::qWait(500);
        const QImage after = shot(QStringLiteral("settings-applied"));
        // The frame's title band took the other skin's colours.
        const QRect g = geometryOf(frame);
        const QPoint band(g.left() + g.width() / 2, g.top() + 8);
        QVERIFY(!before.isNull() && !after.isNull());
        const QColor was = before.pixelColor(band), now = after.pixelColor(band);
        QVERIFY2(std::abs(was.lightness() - now.lightness()) > 40,
                 qPrintable(QStringLiteral("title band %1 before, %2 after").arg(was.name(), now.name())));

        // Exit through the menu; the confirmation's OK ends the hall.
        QVERIFY(menuKeys(hall, QStringLiteral("x")));
        QString confirm;
        QVERIFY(waitUntil(
            [&] { return !(confirm = hall.windows(QStringLiteral("^确认退出$")).value(0)).isEmpty(); },
            10000));
        shot(QStringLiteral("exit-confirmation"));
        activate(confirm);
        keys(QStringLiteral("Return"));
        QVERIFY(waitUntil([&] { return !hall.running(); }, 30000));
        QCOMPARE(hall.exitCode(), 0);

        // What the run left in the data folder.
        CAccountManager accounts;
        QVERIFY(accounts.LoadAccounts(m_home.dataFolder() + QStringLiteral("account.xml")));
        QCOMPARE(accounts.AccountNames(), QStringList{QStringLiteral("player1")});
        QString password;
        QVERIFY(accounts.FindPassword(QStringLiteral("player1"), password));
        QCOMPARE(password, QStringLiteral("secret1"));
        QCOMPARE(accounts.AutoLoginName(), QStringLiteral("player1"));

        QFile active(m_home.dataFolder() + QStringLiteral("active.xml"));
        QVERIFY(active.open(QIODevice::ReadOnly));
        const QString activeText = QString::fromUtf8(active.readAll());
        QSet<QString> played;
        const QRegularExpression entry(QStringLiteral("<mygame actives=\"(\\d+)\">(\\d+)</mygame>"));
        for (auto it = entry.globalMatch(activeText); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QCOMPARE(m.captured(1), QStringLiteral("1"));
            played.insert(m.captured(2));
        }
        const QStringList openedIds = m_opened.keys();
        QCOMPARE(played, QSet<QString>(openedIds.begin(), openedIds.end()));

        QVERIFY(LoadSettings(m_home.dataFolder() + QStringLiteral("setting.xml")));
        QCOMPARE(GetSettings().skinId, QStringLiteral("Midnight"));
        m_firstRunDone = true;
    }

    void nextRunSignsInByItself()
    {
        if (!m_firstRunDone)
            QSKIP("the first run did not finish");
        m_portal.takeLog();
        Hall hall(m_home.dataHome() + QStringLiteral("/loaded-2"));
        const QString lobby = m_portal.url(QStringLiteral("/lobby/?client"));
        // Never a sign-in dialog on the way to the lobby.
        QDeadlineTimer deadline(60000);
        while (!(hall.hasLoaded(lobby) && !hall.frame().isEmpty()) && !deadline.hasExpired()) {
            QVERIFY2(hall.loginDialog().isEmpty(),
                     "the sign-in dialog showed although an account signs in by itself");
            QVERIFY(hall.running());
            QTest::qWait(100);
        }
        QVERIFY(hall.hasLoaded(lobby));
        QString log;
        QVERIFY(waitUntil(
            [&] {
                return QRegularExpression(
                           QStringLiteral("GET /lobby/\\?client -> 200 .*with passportSession"))
                    .match(log += m_portal.takeLog())
                    .hasMatch();
            },
            30000));
        QVERIFY2(log.contains(QStringLiteral("POST /login?type=api -> 200")), qPrintable(log));
        shot(QStringLiteral("next-run"));

        // The played games head the tree: the first one under "玩过的游戏"
        // opens one of them.
        treeKeys(hall, QStringLiteral("Home Down Down Return"));
        const QRegularExpression game(QStringLiteral("loaded (http://s(\\d+)\\.localhost:\\d+/games/\\S*) "));
        QRegularExpressionMatch match;
        QVERIFY(waitUntil([&] { return (match = game.match(QString::fromUtf8(hall.hookText()))).hasMatch(); },
                          30000));
        QVERIFY2(m_opened.value(match.captured(2)) == match.captured(1), qPrintable(match.captured(1)));
        shot(QStringLiteral("next-run-played-game"));
        QCOMPARE(hall.terminate(), 0);
    }

    // Twice the pixels (QT_SCALE_FACTOR=2): the bars draw at twice the size,
    // and a click on what is drawn reaches it. Places are the Default skin's
    // layout doubled.
    void scaleTwoClicksHitWhatIsDrawn()
    {
        TempDataHome home;
        Hall hall(home.dataHome() + QStringLiteral("/loaded-scale"),
                  {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")},
                   {QStringLiteral("KELMO_STARTUP_LOGIN"), QStringLiteral("guest")}});
        constexpr int scale = 2;
        // At twice the pixels the screen is only as tall as the frame's
        // minimum: the window manager may or may not maximise it. Its
        // place counts once it stays put.
        QString frame;
        QVERIFY(waitUntil([&] { return !(frame = hall.frame()).isEmpty(); }, 60000));
        QRect placed, placedLater;
        const bool settled = waitUntil(
            [&] {
                frame = hall.frame();
                placed = geometryOf(frame);
                QTest::qWait(500);
                placedLater = geometryOf(frame);
                return placed.isValid() && placedLater == placed;
            },
            30000);
        QVERIFY2(settled, qPrintable(QStringLiteral("frame %1 moves: %2,%3 %4x%5 then %6,%7 %8x%9 (%10)")
                                         .arg(frame)
                                         .arg(placed.x())
                                         .arg(placed.y())
                                         .arg(placed.width())
                                         .arg(placed.height())
                                         .arg(placedLater.x())
                                         .arg(placedLater.y())
                                         .arg(placedLater.width())
                                         .arg(placedLater.height())
                                         .arg(QString::fromLatin1(windowState(frame).trimmed()))));
        const QImage lobbyOnly = shot(QStringLiteral("scale2"));
        QRect g = geometryOf(frame);
        // The tab row right of the lobby's tab, where a second tab is drawn.
        const QRect secondTab(g.left() + 360 * scale, g.top() + 40 * scale, 120 * scale, 20 * scale);

        // A game tab, then its close button.
        treeKeys(hall, QStringLiteral("Home Down Down Down Down Right Down Return"));
        const QString snake = gameUrl(QStringLiteral("1001001"), QStringLiteral("/games/snake/?server=1"));
        QVERIFY(waitUntil([&] { return hall.hasLoaded(snake); }, 60000));
        QImage withTab = shot(QStringLiteral("scale2-game-tab"));
        QVERIFY(withTab.copy(secondTab) != lobbyOnly.copy(secondTab));
        click(QPoint(g.left() + 486 * scale, g.top() + 49 * scale));
        QVERIFY(waitUntil([&] { return grabScreen().copy(secondTab) == lobbyOnly.copy(secondTab); }, 10000));
        shot(QStringLiteral("scale2-tab-closed"));

        // The caption bar's menu button opens the menu.
        activate(frame);
        // The window manager may have settled the frame's size since.
        g = geometryOf(frame);
        const QSet<QByteArray> before = hall.visibleWindows();
        click(QPoint(g.right() - layout::MenuButtonFromRight * scale,
                     g.top() + layout::CaptionButtonY * scale));
        const bool menuShown = waitUntil([&] { return hall.newWindowShown(before); }, 10000);
        shot(QStringLiteral("scale2-menu"));
        QVERIFY(menuShown);
        keys(QStringLiteral("Escape"));
        QVERIFY(waitUntil([&] { return !hall.newWindowShown(before); }, 5000));

        // The boss-key button beside the tabs hides the hall.
        g = geometryOf(frame);
        click(QPoint(g.right() - 45 * scale, g.top() + 49 * scale));
        QVERIFY(waitUntil([&] { return hall.windows().isEmpty(); }, 10000));
        keys(QStringLiteral("alt+x"));
        QVERIFY(waitUntil([&] { return hall.frame() == frame; }, 10000));

        // The maximise button toggles the maximised state.
        g = geometryOf(frame);
        const bool wasMaximised = windowState(frame).contains("MAXIMIZED");
        for (int attempt = 0; attempt < 3 && windowState(frame).contains("MAXIMIZED") == wasMaximised;
             ++attempt) {
            QTest::qWait(500);
            click(QPoint(g.right() - layout::RestoreButtonFromRight * scale,
                         g.top() + layout::CaptionButtonY * scale));
            waitUntil([&] { return windowState(frame).contains("MAXIMIZED") != wasMaximised; }, 2000);
        }
        QVERIFY(windowState(frame).contains("MAXIMIZED") != wasMaximised);
        shot(QStringLiteral("scale2-maximise-button"));
        QCOMPARE(hall.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestJourneys)
#include "tst_journeys.moc"
