#include "desktop/TrayIcon.h"

#include "base/StringTable.h"
#include "controls/SkinResources.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QStyleHints>
#include <QSystemTrayIcon>

CTrayIcon::CTrayIcon(QObject *parent) : QObject(parent)
{
    m_menu = new QMenu;
    AddCommand(DefaultCommand, QStringLiteral("打开游戏大厅"));
    m_menu->addSeparator();
    AddCommand(32789, QStringLiteral("注销"));
    AddCommand(32790, QStringLiteral("退出(&X)"));
    m_menu->addSeparator();
    m_settingsAction = AddCommand(32793, QStringLiteral("系统设置"));
    AddCommand(57664, QStringLiteral("关于 Kelmo游戏大厅(&A)..."));

    QAction *open = Action(DefaultCommand);
    m_menu->setDefaultAction(open);
    // Not every style draws the default item bold by itself.
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);

    m_icon = new QSystemTrayIcon(this);
    m_icon->setIcon(QIcon(QPixmap::fromImage(LoadKelmoBitmap(BitmapId::ProgramIcon))));
    m_icon->setToolTip(LoadKelmoString(StringId::TrayTip));
    // The right button opens the menu through the tray itself; the left
    // button's single click opens the same one after the delay below.
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(int(reason)); });

    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, &CTrayIcon::OnClickTimer);
}

CTrayIcon::~CTrayIcon()
{
    // The icon goes first: it holds the menu as its context menu.
    delete m_icon;
    delete m_menu;
}

QAction *CTrayIcon::AddCommand(int command, const QString &text)
{
    QAction *action = m_menu->addAction(text);
    action->setData(command);
    m_actions[command] = action;
    connect(action, &QAction::triggered, this, [this, command] {
        if (command == DefaultCommand)
            emit ShowHall();
        else
            emit CommandTriggered(command);
    });
    return action;
}

QAction *CTrayIcon::Action(int command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

bool CTrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::SetVisible(bool visible)
{
    if (!visible) {
        m_clickTimer.stop();
        m_doubleClickMark = false;
        m_menu->hide();
    }
    m_icon->setVisible(visible);
}

bool CTrayIcon::IsVisible() const
{
    return m_icon->isVisible();
}

void CTrayIcon::SetExtraMenu(QMenu *menu)
{
    if (m_extraAction)
        m_menu->removeAction(m_extraAction);
    m_extraAction = nullptr;
    if (menu) {
        m_extraAction = menu->menuAction();
        m_menu->insertAction(m_settingsAction, m_extraAction);
    }
}

void CTrayIcon::ShowMenu(const QPoint &globalPos)
{
    m_menu->popup(globalPos);
}

void CTrayIcon::OnActivated(int reason)
{
    switch (QSystemTrayIcon::ActivationReason(reason)) {
    case QSystemTrayIcon::Trigger:
        // Wait to see whether this is the first half of a double click.
        if (!m_doubleClickMark)
            m_clickTimer.start(ClickDelay());
        break;
    case QSystemTrayIcon::DoubleClick:
        // Some trays report the double click's last release as one more
        // click: the mark swallows it until the timer clears the mark, and
        // the timer runs from here so the mark never outlives it.
        m_doubleClickMark = true;
        m_clickTimer.start(ClickDelay());
        emit ShowHall();
        break;
    default:
        break; // the right button: the tray opens the context menu
    }
}

int CTrayIcon::ClickDelay()
{
    return qRound(1.25 * QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void CTrayIcon::OnClickTimer()
{
    if (!m_doubleClickMark)
        ShowMenu(QCursor::pos());
    m_doubleClickMark = false;
}
