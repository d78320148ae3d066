/*
 * Shows the game tree and turns presses into actions. A left press on an item's text or icon
 * starts a 100 ms ticking timer; a double click only sets a flag, and the timer then sends
 * WM_TREE_CLICK to the view itself, with 0 for a double click or 1 once the double-click interval
 * has passed. event() routes these to OnDoubleClickItem or OnSingleClickItem. A right press
 * records the item in the menu state (node, game, category, kind). The context menu reads that
 * state to enable its commands, and RunCommand checks it again before acting.
 */
#include "catalogue/LeftMenuView.h"

#include "base/Messages.h"
#include "catalogue/GameCatalogue.h"
#include "skin/SkinElement.h"
#include "skin/SkinElementDraw.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// Rows drawn with the skin's hover and selection pictures and text colours
// when it has them; otherwise the style's own look.
class GameTreeDelegate final : public QStyledItemDelegate
{
public:
    explicit GameTreeDelegate(CLeftMenuView *view)
        : QStyledItemDelegate(view), m_view(view)
    {
    }

    const SkinElement *categoryElement = nullptr;
    const SkinElement *gameElement = nullptr;

    // Every row gets the model's fixed height whatever the text needs, which keeps
    // setUniformRowHeights in the constructor valid.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(GameTreeModel::RowHeight);
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Game nodes use the game element and all other nodes the category element; without a
        // matching element the style's own painting is used.
        const GameTreeNode *node = m_view->Model()->NodeOf(index);
        const SkinElement *element = node && node->game ? gameElement : categoryElement;
        if (!element)
            return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // 2 is selected, 1 is hover and 0 is normal, and selection wins over hover. When the
        // element cannot draw the hover or selected layer, the normal layer is drawn instead, so
        // the row background is always painted.
        const int state = (opt.state & QStyle::State_Selected) ? 2 : (opt.state & QStyle::State_MouseOver) ? 1 : 0;
        if (!state || !element->Draw(*painter, opt.rect, state))
            element->Draw(*painter, opt.rect, 0);
        // The 16x16 icon sits 1 px in and is centred vertically; with a 20 px row its top is
        // rect.top() + 2.
        const QRect iconRect(opt.rect.left() + 1, opt.rect.top() + (opt.rect.height() - 16) / 2, 16, 16);
        const QVariant decoration = index.data(Qt::DecorationRole);
        if (decoration.canConvert<QImage>())
            painter->drawImage(iconRect, decoration.value<QImage>());
        painter->save();
        QFont font = opt.font;
        font.setBold(node && node->bold);
        painter->setFont(font);
        painter->setPen(element->GetTextColour(0));
        // Text starts 20 px right of the row's left edge (16 px icon plus 4) and stops 2 px short
        // of the right. It is cut with an ellipsis to that width.
        const QRect textRect = opt.rect.adjusted(iconRect.width() + 4, 0, -2, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

private:
    CLeftMenuView *m_view;
};
} // namespace

CLeftMenuView::CLeftMenuView(QWidget *parent)
    : QTreeView(parent), m_model(new GameTreeModel(this))
{
    setObjectName(QStringLiteral("gameTree"));
    setModel(m_model);
    // Double clicks are decided by the click timer, so the view must not expand on its own. Mouse
    // tracking is needed for State_MouseOver to reach the delegate's hover drawing. The
    // indentation of 16 is the step drawBranches uses.
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setIndentation(16);
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setMouseTracking(true);
    setItemDelegate(new GameTreeDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    QFont face = font();
    face.setFamily(QStringLiteral("Verdana"));
    setFont(face);
}

CLeftMenuView::~CLeftMenuView() = default;

void CLeftMenuView::SetMaxActives(int maxActives)
{
    // Kept for FillTree, which passes it to the model again on every rebuild.
    m_maxActives = maxActives;
    m_model->SetMaxActives(maxActives);
}

void CLeftMenuView::SetElements(const SkinElement *categoryElement, const SkinElement *gameElement)
{
    auto *delegate = static_cast<GameTreeDelegate *>(itemDelegate());
    delegate->categoryElement = categoryElement;
    delegate->gameElement = gameElement;
    // The empty part of the tree takes the colour of the skin's rows, so a
    // dark skin stays dark below the last item.
    QPalette pal = QApplication::palette(this);
    if (gameElement) {
        // The base colour is the centre pixel of the game row's normal layer; an empty layer
        // leaves the application palette's base.
        const QImage row = gameElement->CreateLayerBitmap(0);
        if (!row.isNull())
            pal.setColor(QPalette::Base, row.pixelColor(row.width() / 2, row.height() / 2));
        pal.setColor(QPalette::Text, gameElement->GetTextColour(0));
        // The style draws the expand arrows in the window text colour; on a
        // dark skin the desktop's dark default left them invisible.
        pal.setColor(QPalette::WindowText, gameElement->GetTextColour(0));
    }
    setPalette(pal);
    viewport()->update();
}

void CLeftMenuView::ClearMenuState()
{
    m_rightClicked = nullptr;
    m_selectedGame = nullptr;
    m_selectedCategory = nullptr;
    m_kind = SelectionKind::None;
}

void CLeftMenuView::FillTree()
{
    // The rebuild replaces every node, so pointers kept by the menu state are dropped first.
    ClearMenuState();
    m_model->FillTree(m_catalogue, m_maxActives);
    // Categories open with their games listed; the player's own lists too.
    setUpdatesEnabled(false);
    // Top-level rows from index 3 on are expanded when they have children; the played and
    // favourite roots are expanded explicitly below. Updates are off meanwhile, so the many
    // expands cause one repaint.
    for (int row = 3; row < m_model->rowCount(); ++row) {
        const QModelIndex top = m_model->index(row, 0);
        if (m_model->rowCount(top) > 0)
            expand(top);
    }
    expand(m_model->PlayedRoot());
    expand(m_model->FavouriteRoot());
    setUpdatesEnabled(true);
    setCurrentIndex(m_model->ServiceRoot());
}

void CLeftMenuView::ApplyIcons()
{
    m_model->ApplyIcons();
}

void CLeftMenuView::AddFavouriteItem(GameRecord *game)
{
    if (m_model->AddFavouriteItem(game))
        expand(m_model->FavouriteRoot());
}

void CLeftMenuView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // Dotted lines join every item to its parent and its siblings, the
    // roots included; the style then draws the expand buttons on top.
    painter->save();
    QPen pen(palette().color(QPalette::Mid));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    const int step = indentation();
    const int midY = rect.center().y();
    const QModelIndex level = index;
    // column counts the item's depth, 1 for a root. With indentation 16, a root's vertical line is
    // at left+8 and its child's at left+24.
    int column = 0;
    for (QModelIndex i = index; i.isValid(); i = i.parent())
        ++column;
    // The item's own elbow.
    int x = rect.left() + (column - 1) * step + step / 2;
    // The last sibling's line stops at the middle, forming an elbow. Only the very first root
    // starts at the middle, so no line leads above the tree.
    const bool last = index.row() == model()->rowCount(index.parent()) - 1;
    const bool first = !index.parent().isValid() && index.row() == 0;
    painter->drawLine(x, first ? midY : rect.top(), x, last ? midY : rect.bottom());
    painter->drawLine(x, midY, x + step / 2, midY);
    // Lines passing by for ancestors that have siblings below.
    for (QModelIndex ancestor = level.parent(); ancestor.isValid(); ancestor = ancestor.parent()) {
        x -= step;
        // An ancestor that is not the last of its siblings needs a line through this row, one step
        // further left per level.
        if (ancestor.row() < model()->rowCount(ancestor.parent()) - 1)
            painter->drawLine(x, rect.top(), x, rect.bottom());
    }
    painter->restore();
    QTreeView::drawBranches(painter, rect, index);
}

// ---------------------------------------------------------------- clicks

void CLeftMenuView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The right press replaces the menu state, or leaves it empty on blank space, before the
        // base class moves the selection.
        ClearMenuState();
        if (index.isValid())
            SelectForMenu(index);
        return QTreeView::mousePressEvent(event);
    }
    // Only a press on the text or icon counts as a click on the item; the
    // expand button and the blank part of a row do not.
    if (event->button() == Qt::LeftButton && index.isValid() && visualRect(index).contains(event->position().toPoint())) {
        setCurrentIndex(index);
        // Restarting the timer on each press lets a following double click be seen by the next
        // tick.
        m_clickTimer.start(ClickTickMs, this);
    }
    QTreeView::mousePressEvent(event);
}

void CLeftMenuView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_doubleClicked = true;
    // The base class would expand or emit; the timer decides instead.
}

void CLeftMenuView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_clickTimer.timerId())
        return QTreeView::timerEvent(event);
    // A double click seen on any tick wins over the single click. The counter's product with
    // ClickTickMs is compared to the system interval; with 400 ms, the single click goes out once
    // the counter reaches 4.
    if (m_doubleClicked) {
        m_doubleClicked = false;
        m_clickTicks = 0;
        m_clickTimer.stop();
        SendKelmoMessage(this, WM_TREE_CLICK, 0);
    } else if (m_clickTicks * ClickTickMs >= QApplication::doubleClickInterval()) {
        m_clickTicks = 0;
        m_clickTimer.stop();
        SendKelmoMessage(this, WM_TREE_CLICK, 1);
    }
    ++m_clickTicks;
}

bool CLeftMenuView::event(QEvent *e)
{
    if (KelmoEvent::Is(e, WM_TREE_CLICK)) {
        // wParam 0 comes from the double-click branch of timerEvent and 1 from the single-click
        // branch.
        if (static_cast<KelmoEvent *>(e)->wParam() == 0)
            OnDoubleClickItem();
        else
            OnSingleClickItem();
        return true;
    }
    return QTreeView::event(e);
}

void CLeftMenuView::keyPressEvent(QKeyEvent *event)
{
    // Keyboard access: Enter acts as a double click, the menu key opens the
    // context menu on the current item.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        OnDoubleClickItem();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CLeftMenuView::OnSingleClickItem()
{
    const GameTreeNode *node = m_model->NodeOf(currentIndex());
    // Only category items with an address do anything on a single click.
    if (node && node->category && !node->category->url.isEmpty())
        emit OpenUrlRequested(node->category->url);
}

void CLeftMenuView::OnDoubleClickItem()
{
    const QModelIndex index = currentIndex();
    GameTreeNode *node = m_model->NodeOf(index);
    if (!node)
        return;
    setCurrentIndex(index);
    // Any item with children toggles open or closed; a game item then also opens.
    if (!node->children.empty())
        setExpanded(index, !isExpanded(index));
    if (node->game) {
        OpenGame(node->game);
        return;
    }
    // Children of the service-centre root, found by its text, map to portal commands; a text with
    // no command (0) does nothing.
    if (!node->category && node->parent && node->parent->text == QStringLiteral("服务中心")) {
        if (const int command = GameTreeModel::ServiceCommandOf(node->text))
            emit OpenPortalPageRequested(command);
    }
}

void CLeftMenuView::OpenGame(GameRecord *game)
{
    if (!m_model->InCatalogue(game))
        return;
    // The flag is read before the signal. A change from false to true afterwards shows the frame
    // counted this play, and only then is the game added to the played list.
    const bool counted = game->countedThisRun;
    // The frame opens the page and counts the play synchronously.
    emit OpenUrlRequested(game->url);
    if (!counted && game->countedThisRun && m_model->NotePlayed(game))
        expand(m_model->PlayedRoot());
}

// ---------------------------------------------------------------- menu

void CLeftMenuView::SelectForMenu(const QModelIndex &index)
{
    ClearMenuState();
    const GameTreeNode *node = m_model->NodeOf(index);
    if (!node)
        return;
    setCurrentIndex(index);
    m_rightClicked = node;
    // A leaf is a Game, and an item whose first child is a leaf is a GameGroup. Deeper items stay
    // None, with only m_rightClicked set.
    if (node->children.empty()) {
        m_kind = SelectionKind::Game;
        m_selectedGame = node->game;
        m_selectedCategory = node->category;
    } else if (node->children.front()->children.empty()) {
        m_kind = SelectionKind::GameGroup;
        m_selectedGame = node->game;
        m_selectedCategory = node->category;
    }
}

void CLeftMenuView::contextMenuEvent(QContextMenuEvent *event)
{
    // A mouse menu already had its item chosen by the right press; from the keyboard the current
    // item is chosen here.
    if (event->reason() != QContextMenuEvent::Mouse)
        SelectForMenu(currentIndex());
    QMenu *menu = BuildContextMenu();
    menu->popup(event->globalPos());
}

QMenu *CLeftMenuView::BuildContextMenu()
{
    auto *menu = new QMenu(this);
    // popup() does not wait, so the menu deletes itself when closed. Each action's enabled state
    // is fixed when the menu is built.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](int command, const QString &text) {
        QAction *action = menu->addAction(text);
        action->setData(command);
        action->setEnabled(IsCommandEnabled(command));
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    };
    add(CmdOfficialSite, QStringLiteral("进入游戏官网"));
    add(CmdStartGame, QStringLiteral("开始游戏"));
    menu->addSeparator();
    add(CmdAddFavourite, QStringLiteral("加入收藏"));
    add(CmdRemoveFavourite, QStringLiteral("取消收藏"));
    add(CmdClearPlayed, QStringLiteral("清空玩过的游戏"));
    menu->addSeparator();
    add(CmdRefresh, QStringLiteral("刷新列表"));
    return menu;
}

bool CLeftMenuView::IsCommandEnabled(int command) const
{
    const bool hasRecord = m_selectedGame || m_selectedCategory;
    const bool gameInCatalogue = m_kind == SelectionKind::Game && m_model->InCatalogue(m_selectedGame);
    switch (command) {
    case CmdOfficialSite:
        // The official site needs a recorded game or category, an item outside the service centre,
        // and a Game or GameGroup kind. A selected game must also still be in the catalogue.
        return hasRecord && m_rightClicked && !m_model->IsUnderServiceCentre(m_rightClicked)
               && m_kind != SelectionKind::None
               && (!m_selectedGame || m_model->InCatalogue(m_selectedGame));
    case CmdStartGame:
        return m_kind == SelectionKind::Game;
    case CmdAddFavourite:
        return gameInCatalogue && !m_selectedGame->favourite;
    case CmdRemoveFavourite:
        return gameInCatalogue && m_selectedGame->favourite;
    case CmdClearPlayed:
        // Enabled only while the played root has at least one child.
        return m_model->rowCount(m_model->PlayedRoot()) > 0;
    case CmdRefresh:
        return true;
    default:
        return false;
    }
}

QString CLeftMenuView::OfficialSiteOf(const GameTreeNode *node) const
{
    if (!node)
        return {};
    if (node->game && node->children.empty()) {
        const GameTreeNode *parent = node->parent;
        const QModelIndex parentIndex = m_model->IndexOf(parent);
        // A game listed under played or favourites has no category parent. Its site comes from the
        // first catalogue category matching the game's id; with no catalogue it is empty.
        if (parentIndex == m_model->PlayedRoot() || parentIndex == m_model->FavouriteRoot()) {
            const CategoryRecord *category = m_catalogue ? m_catalogue->FirstMatchingCategory(node->game->id) : nullptr;
            return category ? category->url : QString();
        }
        // A game under a category takes that category's site; a category or group item takes its
        // own.
        return parent && parent->category ? parent->category->url : QString();
    }
    return node->category ? node->category->url : QString();
}

void CLeftMenuView::RunCommand(int command)
{
    // The state may have changed since the menu was built, so each command is checked again before
    // it runs.
    if (!IsCommandEnabled(command))
        return;
    switch (command) {
    case CmdOfficialSite: {
        const QString address = OfficialSiteOf(m_rightClicked);
        if (!address.isEmpty())
            emit OpenUrlRequested(address);
        break;
    }
    case CmdStartGame:
        OnDoubleClickItem();
        break;
    case CmdAddFavourite:
        if (m_model->AddFavourite(m_selectedGame))
            expand(m_model->FavouriteRoot());
        break;
    case CmdRemoveFavourite: {
        // The item under the favourites root may be the one right-clicked.
        GameRecord *game = m_selectedGame;
        // The menu state is dropped before the model changes so that it keeps no pointer to a node
        // that is removed.
        ClearMenuState();
        m_model->RemoveFavourite(game);
        break;
    }
    case CmdClearPlayed:
        ClearMenuState();
        m_model->ClearPlayed();
        break;
    case CmdRefresh:
        // FillTree clears the menu state itself.
        FillTree();
        break;
    default:
        break;
    }
}
