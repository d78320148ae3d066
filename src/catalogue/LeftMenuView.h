// The game tree in the left pane: service centre, played games, favourites
// and the catalogue. Single clicks open official sites once the double-click
// time has passed, double clicks open games, a context menu manages
// favourites and the played list. Pages open through the frame, which
// listens to the signals.
#pragma once

#include "catalogue/GameTreeModel.h"

#include <QBasicTimer>
#include <QTreeView>

class QMenu;
class SkinElement;
struct GameRecord;

class CLeftMenuView final : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int ControlId = 59648;
    static constexpr int WM_TREE_CLICK = 0x626;
    static constexpr int ClickTickMs = 100;
    enum Command : int {
        CmdOfficialSite = 32814,
        CmdStartGame = 32816,
        CmdAddFavourite = 32780,
        CmdRemoveFavourite = 32779,
        CmdClearPlayed = 32810,
        CmdRefresh = 32796,
    };
    enum class SelectionKind { None, Game, GameGroup };

    explicit CLeftMenuView(QWidget *parent = nullptr);
    ~CLeftMenuView() override;

    GameTreeModel *Model() const { return m_model; }
    // The catalogue the tree shows and how many played games it lists.
    void SetCatalogue(GameCatalogue *catalogue) { m_catalogue = catalogue; }
    void SetMaxActives(int maxActives);
    // Colours from the skin: categories (gameClass) and games (gameItem);
    // none keeps the built-in look.
    void SetElements(const SkinElement *categoryElement, const SkinElement *gameElement);

    // Command 32796 and the frame's posted refresh: rebuilds every item.
    Q_INVOKABLE void FillTree();
    // WM_ICONS_CHANGED.
    void ApplyIcons();
    // Page script marked this game favourite.
    void AddFavouriteItem(GameRecord *game);

    // The context menu's commands, with their enabled state for the current
    // right-clicked item.
    bool IsCommandEnabled(int command) const;
    void RunCommand(int command);
    // Builds menu 132 for the current right-clicked item (caller owns it).
    QMenu *BuildContextMenu();
    // Makes the item the right-clicked and selected one, as a right press
    // on it does (tests and the keyboard's menu key use it too).
    void SelectForMenu(const QModelIndex &index);

    // The double-click action on the current item (also 开始游戏 and Enter).
    void OnDoubleClickItem();
    // The single-click action on the current item.
    void OnSingleClickItem();
    // What a double click on one of the game's items does: the game opens
    // and, when this run had not counted it yet, joins the played list.
    void OpenGame(GameRecord *game);

    SelectionKind Kind() const { return m_kind; }
    const GameTreeNode *RightClickedNode() const { return m_rightClicked; }

signals:
    // A game, category site or official site to open as a page.
    void OpenUrlRequested(const QString &address);
    // A service-centre item: command 32781 to 32785.
    void OpenPortalPageRequested(int command);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool event(QEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    void ClearMenuState();
    QString OfficialSiteOf(const GameTreeNode *node) const;

    GameTreeModel *m_model;
    GameCatalogue *m_catalogue = nullptr;
    int m_maxActives = 6;
    const SkinElement *m_categoryElement = nullptr;
    const SkinElement *m_gameElement = nullptr;

    // Menu state: set by a right press, cleared by a fill.
    const GameTreeNode *m_rightClicked = nullptr;
    GameRecord *m_selectedGame = nullptr;
    CategoryRecord *m_selectedCategory = nullptr;
    SelectionKind m_kind = SelectionKind::None;

    QBasicTimer m_clickTimer;
    bool m_doubleClicked = false;
    int m_clickTicks = 0;
};
