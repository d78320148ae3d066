#include "shell/TrayFavourites.h"

#include "catalogue/GameCatalogue.h"
#include "catalogue/LeftMenuView.h"
#include "desktop/TrayIcon.h"
#include "shell/MainFrame.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

CTrayFavourites::CTrayFavourites(CMainFrame *frame)
    : QObject(frame), m_frame(frame), m_menu(std::make_unique<QMenu>(QStringLiteral("收藏的游戏")))
{
    GameTreeModel *model = frame->GameTree()->Model();
    // Only changes under the favourites root (and whole rebuilds) matter.
    const auto underFavourites = [this, model](const QModelIndex &parent) {
        if (parent == model->FavouriteRoot())
            Rebuild();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, underFavourites);
    connect(model, &QAbstractItemModel::rowsRemoved, this, underFavourites);
    connect(model, &QAbstractItemModel::modelReset, this, &CTrayFavourites::Rebuild);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [underFavourites](const QModelIndex &first) { underFavourites(first.parent()); });
    Rebuild();
    frame->TrayIcon()->SetExtraMenu(m_menu.get());
}

CTrayFavourites::~CTrayFavourites()
{
    // The tray icon may already be gone; the menu's action leaves its menu
    // with the submenu either way.
    m_menu.reset();
}

void CTrayFavourites::Rebuild()
{
    m_menu->clear();
    const GameTreeModel *model = m_frame->GameTree()->Model();
    const QModelIndex root = model->FavouriteRoot();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        const GameTreeNode *node = model->NodeOf(index);
        if (!node || !node->game)
            continue;
        // A '&' in a name is a letter, not a keyboard accelerator.
        QString text = node->text;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = m_menu->addAction(text);
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (!image.isNull())
            action->setIcon(QIcon(QPixmap::fromImage(image)));
        // By id: the record behind the item goes with the next catalogue.
        const QString id = node->game->id;
        connect(action, &QAction::triggered, this, [this, id] { Open(id); });
    }
    if (m_menu->isEmpty())
        m_menu->addAction(QStringLiteral("(无)"))->setEnabled(false);
}

void CTrayFavourites::Open(const QString &gameId)
{
    CLeftMenuView *tree = m_frame->GameTree();
    GameCatalogue *catalogue = tree->Model()->Catalogue();
    GameRecord *game = catalogue ? catalogue->FindGame(gameId) : nullptr;
    if (!game)
        return;
    // The hall may be hidden in the tray: the game is opened in front.
    m_frame->OpenHall();
    tree->OpenGame(game);
}
