// The favourite games as a submenu of the tray icon's menu: choosing one
// brings the hall to the front and opens the game as a double click on it in
// the tree does. The submenu follows the tree's favourites.
#pragma once

#include <QObject>

#include <memory>

class CMainFrame;
class QMenu;

class CTrayFavourites final : public QObject
{
    Q_OBJECT
public:
    explicit CTrayFavourites(CMainFrame *frame);
    ~CTrayFavourites() override;
    Q_DISABLE_COPY_MOVE(CTrayFavourites)

    QMenu *Menu() const { return m_menu.get(); }
    // Refills the submenu from the tree's favourites root.
    void Rebuild();

private:
    void Open(const QString &gameId);

    CMainFrame *m_frame;
    std::unique_ptr<QMenu> m_menu;
};
