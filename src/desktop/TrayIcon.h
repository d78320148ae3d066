// The hall's icon in the notification area, with its menu: a single click
// opens the menu after the double-click time has passed, a double click
// opens the hall. The frame owns the commands and hears them as signals.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <map>

class QAction;
class QMenu;
class QSystemTrayIcon;

class CTrayIcon final : public QObject
{
    Q_OBJECT
public:
    // The icon, its menu and the tip text are all resource 196.
    static constexpr int IconId = 196;
    // Bold in the menu; also what a double click asks for.
    static constexpr int DefaultCommand = 32807;

    // Builds the icon and its menu, hidden: SetVisible(true) shows it.
    explicit CTrayIcon(QObject *parent = nullptr);
    ~CTrayIcon() override;
    Q_DISABLE_COPY_MOVE(CTrayIcon)

    // Whether the desktop has a notification area now. Without one the
    // icon cannot be seen, so the hall must not hide itself to it.
    static bool Available();

    // Shows or removes the icon (the boss key removes it). A shown icon
    // comes back by itself when the notification area restarts.
    void SetVisible(bool visible);
    bool IsVisible() const;

    // A submenu placed just above "系统设置" (the favourite games); null
    // takes it out. Not owned: the caller keeps it alive while it is set.
    void SetExtraMenu(QMenu *menu);

    QMenu *Menu() const { return m_menu; }
    // The menu item of a command, so the frame can enable or disable it;
    // null for a command the menu does not have.
    QAction *Action(int command) const;
    QSystemTrayIcon *SystemTrayIcon() const { return m_icon; }

    // Opens the menu at a screen position.
    void ShowMenu(const QPoint &globalPos);
    // A single click waits for the double-click time before the menu opens.
    bool IsClickPending() const { return m_clickTimer.isActive(); }

signals:
    // "打开游戏大厅" (the default item) or a double click on the icon.
    void ShowHall();
    // Every other command of the menu, by its number (32789 sign out, 32790
    // exit, 32793 settings, 57664 about). 32807 never comes here.
    void CommandTriggered(int command);

private:
    static int ClickDelay();
    void OnActivated(int reason);
    void OnClickTimer();
    QAction *AddCommand(int command, const QString &text);

    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_settingsAction = nullptr;
    // Guarded: the submenu's owner may delete it first.
    QPointer<QAction> m_extraAction;
    std::map<int, QAction *> m_actions;
    // Set by a double click, so the single click's pending menu stays shut.
    bool m_doubleClickMark = false;
    QTimer m_clickTimer;
};
