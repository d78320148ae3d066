// The tray icon on a real X server with a real tray host (trayer) that the
// test starts, kills and starts again: availability, the icon embedded in
// the tray and drawn, its menu, clicks sent with xdotool, the boss key's
// hiding and the icon's return after the tray host restarts.
#include "desktop/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// The tray host, on the display the test runs on.
class TrayHost final
{
public:
    ~TrayHost() { stop(); }

    bool start()
    {
        m_process.setProgram(QStandardPaths::findExecutable(QStringLiteral("trayer")));
        m_process.setArguments({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                QStringLiteral("right"), QStringLiteral("--widthtype"),
                                QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("28"),
                                QStringLiteral("--SetDockType"), QStringLiteral("false"),
                                QStringLiteral("--tint"), QStringLiteral("0xffffff"),
                                QStringLiteral("--transparent"), QStringLiteral("true"),
                                QStringLiteral("--alpha"), QStringLiteral("0")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Dies with the test even if the test crashes, so no tray host is
        // left on the display for the next run.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        return m_process.waitForStarted();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// What the X server says about a window, asked on a connection of our own.
class XWindows final
{
public:
    XWindows() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XWindows() { xcb_disconnect(m_c); }
    Q_DISABLE_COPY_MOVE(XWindows)

    // Reparented away from the root by the tray and viewable: the icon is in
    // the tray.
    bool isEmbedded(xcb_window_t window) const
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
        if (!tree)
            return false;
        const bool reparented = tree->parent != XCB_WINDOW_NONE && tree->parent != m_root;
        std::free(tree);
        xcb_get_window_attributes_reply_t *attrs =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        return reparented && viewable;
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// The window Qt shows for a tray icon, told apart from other icons' by the
// tooltip it carries; null while the icon has none.
QWidget *iconWindow(const CTrayIcon &icon)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 &&
            w->toolTip() == icon.SystemTrayIcon()->toolTip() && w->isVisible())
            return w;
    }
    return nullptr;
}

bool inTray(const CTrayIcon &icon)
{
    QWidget *w = iconWindow(icon);
    return w && XWindows().isEmbedded(xcb_window_t(w->winId())) &&
           icon.SystemTrayIcon()->geometry().isValid();
}

bool moveTo(const QPoint &global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// Puts the pointer on the icon and waits until the icon has seen it come
// in, so a click cannot land beside an icon the tray is still placing.
// Qt may make the icon's window anew meanwhile (a tray that has just
// started announces itself more than once), hence the guarded pointer.
bool pointAt(const CTrayIcon &icon)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        const QPointer<QWidget> w = iconWindow(icon);
        if (w && moveTo(icon.SystemTrayIcon()->geometry().center()) &&
            QTest::qWaitFor([w] { return w && w->underMouse(); }, 500))
            return true;
    }
    return false;
}

// The same for a menu item: pointed at until the menu lights it up. Each
// try moves a little, so the menu sees motion even if it was mapped only
// after the first move.
bool pointAt(QMenu *menu, QAction *action)
{
    const QRect item = menu->actionGeometry(action);
    for (int attempt = 0; attempt < 40 && menu->isVisible(); ++attempt) {
        const QPoint at = menu->mapToGlobal(item.center() + QPoint(attempt % 2 ? 3 : -3, 0));
        if (moveTo(at) && QTest::qWaitFor([&] { return menu->activeAction() == action; }, 500))
            return true;
    }
    return false;
}

bool click(const QStringList &args)
{
    return xdotool(QStringList{QStringLiteral("click")} + args);
}

QMenu *openPopup()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT
    std::unique_ptr<TrayHost> m_host;

    void startHost()
    {
        m_host = std::make_unique<TrayHost>();
        QVERIFY(m_host->start());
        QTRY_VERIFY_WITH_TIMEOUT(CTrayIcon::Available(), 20000);
    }

    void closePopups()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(),
                 "trayer is missing: scripts/bootstrap installs it");
        QVERIFY2(!CTrayIcon::Available(), "another tray host already runs on this display");
    }

    void cleanup()
    {
        closePopups();
        m_host.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!CTrayIcon::Available(), 20000);
    }

    // With no tray there is nowhere to hide to; a tray that appears later
    // takes the icon that was asked for.
    void withoutTrayHost()
    {
        CTrayIcon icon;
        icon.SetVisible(true);
        QCoreApplication::processEvents();
        QVERIFY(!CTrayIcon::Available());
        QVERIFY(!inTray(icon));

        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(inTray(icon), 20000);
    }

    void iconAndMenu()
    {
        startHost();
        CTrayIcon icon;
        QVERIFY(!icon.IsVisible()); // the frame decides when it shows
        icon.SetVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(inTray(icon), 20000);
        QCOMPARE(icon.SystemTrayIcon()->toolTip(), QStringLiteral("Kelmo游戏大厅"));

        // The icon is drawn in the tray: its place on screen is not one
        // flat colour. The place is asked afresh each time, as the tray may
        // still be moving its icons about.
        auto placeShot = [&icon](int border) {
            const QRect place = icon.SystemTrayIcon()->geometry().adjusted(-border, 0, border, 0);
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                .toImage();
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shot = placeShot(0);
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        if (shot.pixel(x, y) != shot.pixel(0, 0))
                            return true;
                return false;
            }(),
            20000);
        const QString shots = QStringLiteral(KELMO_SHOTS_DIR);
        QDir().mkpath(shots);
        placeShot(40).save(shots + QStringLiteral("/trayicon.png"));

        // The items in order; separators as 0.
        const QList<QPair<int, QString>> expected{{32807, QStringLiteral("打开游戏大厅")},
                                                  {0, QString()},
                                                  {32789, QStringLiteral("注销")},
                                                  {32790, QStringLiteral("退出(&X)")},
                                                  {0, QString()},
                                                  {32793, QStringLiteral("系统设置")},
                                                  {57664, QStringLiteral("关于 Kelmo游戏大厅(&A)...")}};
        auto items = [&icon] {
            QList<QPair<int, QString>> list;
            for (QAction *a : icon.Menu()->actions())
                list.append(a->isSeparator() ? qMakePair(0, QString())
                                             : qMakePair(a->data().toInt(), a->text()));
            return list;
        };
        QCOMPARE(items(), expected);
        for (const auto &item : expected)
            if (item.first)
                QCOMPARE(icon.Action(item.first)->text(), item.second);
        QCOMPARE(icon.Action(1234), nullptr);
        QCOMPARE(icon.Menu()->defaultAction(), icon.Action(CTrayIcon::DefaultCommand));
        QVERIFY(icon.Action(CTrayIcon::DefaultCommand)->font().bold());
        QVERIFY(!icon.Action(32790)->font().bold());
        QCOMPARE(icon.SystemTrayIcon()->contextMenu(), icon.Menu());

        // A picture of the open menu, to be looked at.
        QSignalSpy shown(icon.Menu(), &QMenu::aboutToShow);
        icon.ShowMenu(icon.SystemTrayIcon()->geometry().bottomLeft());
        QCOMPARE(shown.count(), 1);
        icon.Menu()->grab().save(shots + QStringLiteral("/traymenu.png"));
        icon.Menu()->hide();

        // The extra submenu goes just above "系统设置"; null takes it out,
        // and a second one replaces the first.
        QMenu favourites(QStringLiteral("我的收藏"));
        QMenu other(QStringLiteral("other"));
        icon.SetExtraMenu(&favourites);
        QList<QAction *> actions = icon.Menu()->actions();
        QCOMPARE(actions.indexOf(favourites.menuAction()), actions.indexOf(icon.Action(32793)) - 1);
        icon.SetExtraMenu(&other);
        QVERIFY(!icon.Menu()->actions().contains(favourites.menuAction()));
        icon.SetExtraMenu(nullptr);
        QCOMPARE(items(), expected);
        // A submenu deleted by its owner while set leaves the menu whole.
        auto *gone = new QMenu(QStringLiteral("gone"));
        icon.SetExtraMenu(gone);
        delete gone;
        QCOMPARE(items(), expected);
        icon.SetExtraMenu(&favourites);
        icon.SetExtraMenu(nullptr);
        QCOMPARE(items(), expected);
    }

    // Real clicks on the icon in the tray.
    void clicks_data()
    {
        QTest::addColumn<QStringList>("clickArgs");
        QTest::addColumn<int>("showHall");
        QTest::addColumn<bool>("menu");
        QTest::newRow("single left") << QStringList{QStringLiteral("1")} << 0 << true;
        QTest::newRow("double left") << QStringList{QStringLiteral("--repeat"), QStringLiteral("2"),
                                                    QStringLiteral("--delay"), QStringLiteral("60"),
                                                    QStringLiteral("1")}
                                     << 1 << false;
        QTest::newRow("right") << QStringList{QStringLiteral("3")} << 0 << true;
    }

    void clicks()
    {
        QFETCH(QStringList, clickArgs);
        QFETCH(int, showHall);
        QFETCH(bool, menu);
        startHost();
        CTrayIcon icon;
        icon.SetVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(inTray(icon), 20000);
        QSignalSpy hall(&icon, &CTrayIcon::ShowHall);
        QSignalSpy commands(&icon, &CTrayIcon::CommandTriggered);
        QSignalSpy shown(icon.Menu(), &QMenu::aboutToShow);

        QVERIFY(pointAt(icon));
        QVERIFY(click(clickArgs));
        if (menu) {
            QTRY_COMPARE(shown.count(), 1);
        } else {
            QTRY_COMPARE(hall.count(), showHall);
            // Once the single click's wait is over, no menu came of it.
            QTRY_VERIFY(!icon.IsClickPending());
            QCoreApplication::processEvents();
            QCOMPARE(shown.count(), 0);
        }
        QCOMPARE(hall.count(), showHall);
        QCOMPARE(commands.count(), 0);
    }

    // Each item of the open menu, clicked, reaches the frame by its number.
    void commands_data()
    {
        QTest::addColumn<int>("command");
        for (int command : {CTrayIcon::DefaultCommand, 32789, 32790, 32793, 57664})
            QTest::newRow(qPrintable(QString::number(command))) << command;
    }

    void commands()
    {
        QFETCH(int, command);
        startHost();
        CTrayIcon icon;
        icon.SetVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(inTray(icon), 20000);
        QSignalSpy hall(&icon, &CTrayIcon::ShowHall);
        QSignalSpy commands(&icon, &CTrayIcon::CommandTriggered);

        // The menu is opened until the item under the pointer lights up: a
        // tray that has just started may embed the icon again, and the
        // activation that brings closes open menus.
        bool pointed = false;
        for (int attempt = 0; attempt < 5 && !pointed; ++attempt) {
            icon.ShowMenu(icon.SystemTrayIcon()->geometry().bottomLeft() + QPoint(0, 4));
            QTRY_VERIFY(openPopup() == icon.Menu());
            pointed = pointAt(icon.Menu(), icon.Action(command));
        }
        QVERIFY(pointed);
        QVERIFY(click({QStringLiteral("1")}));
        QTRY_COMPARE(hall.count() + commands.count(), 1);
        if (command == CTrayIcon::DefaultCommand) {
            QCOMPARE(hall.count(), 1);
        } else {
            QCOMPARE(commands.count(), 1);
            QCOMPARE(commands.first().first().toInt(), command);
        }
    }

    // The boss key: the icon leaves the tray and comes back.
    void hideAndShow()
    {
        startHost();
        CTrayIcon icon;
        icon.SetVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(inTray(icon), 20000);
        icon.SetVisible(false);
        QVERIFY(!icon.IsVisible());
        QTRY_VERIFY(!inTray(icon));
        icon.SetVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(inTray(icon), 20000);
    }

    // The tray host dies and starts again: a shown icon is back in the new
    // tray, a hidden one (boss key) stays away.
    void trayHostRestart_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }

    void trayHostRestart()
    {
        QFETCH(bool, shown);
        startHost();
        CTrayIcon icon;
        icon.SetVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(inTray(icon), 20000);
        icon.SetVisible(shown);

        m_host.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!CTrayIcon::Available(), 20000);
        QTRY_VERIFY(!inTray(icon));

        // A second icon, always shown, tells when the new tray has taken
        // its icons.
        CTrayIcon witness;
        witness.SystemTrayIcon()->setToolTip(QStringLiteral("witness"));
        witness.SetVisible(true);
        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(inTray(witness), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(inTray(icon), shown, 20000);
        QCOMPARE(inTray(icon), shown);
        QCOMPARE(icon.IsVisible(), shown);
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
