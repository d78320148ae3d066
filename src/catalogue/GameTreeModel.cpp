/*
 * Builds and serves the tree a view shows: three fixed roots (service centre, played, favourites),
 * then the catalogue's categories with the games each one matches. FillTree rebuilds every node
 * inside one model reset and then calls ApplyIcons. NotePlayed, AddFavourite, RemoveFavourite and
 * ClearPlayed change single rows and send the matching Qt insert, remove or change signals. Each
 * node stores its own row and parent, so IndexOf and parent() need no search. Nodes point at
 * catalogue records they do not own, so FillTree must run again whenever the catalogue's records
 * change.
 */
#include "catalogue/GameTreeModel.h"

#include "base/StringTable.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/IconCache.h"

#include <QFont>
#include <QHash>
#include <QStringView>

#include <algorithm>

namespace {
// Row numbers of the three fixed roots under the invisible root; FillTree must append them in
// exactly this order.
enum RootRow { ServiceRow = 0, PlayedRow = 1, FavouriteRow = 2 };

// Which games each category shows, without comparing every category with
// every game: ids sorted once give the games whose id begins with the
// category id; a hash of ids gives the shorter ids the category id begins
// with. Together that is exactly the matching rule.
class IdMatcher
{
public:
    // Holds a reference to the games vector, and the hash keys are views into the games' id
    // strings, so the matcher must not outlive the vector or its records.
    explicit IdMatcher(const std::vector<GameRecord *> &games)
        : m_games(games)
    {
        m_sorted.reserve(games.size());
        for (int i = 0; i < int(games.size()); ++i) {
            // Games with an empty id are never offered to any category.
            if (games[size_t(i)]->id.isEmpty())
                continue;
            m_sorted.push_back(i);
            // Games that share an id are all kept under that key, in read order.
            m_byId[QStringView(games[size_t(i)]->id)].push_back(i);
        }
        // Sorted by id so that every id starting with a given text sits in one contiguous run.
        std::sort(m_sorted.begin(), m_sorted.end(),
                  [&games](int a, int b) { return games[size_t(a)]->id < games[size_t(b)]->id; });
    }

    // Read positions of the games the category shows, in read order.
    void Match(const QString &categoryId, std::vector<int> &out) const
    {
        out.clear();
        // Category ids shorter than three characters match no game at all.
        if (categoryId.size() < 3)
            return;
        // The first id not less than the category id; for example, with category id "abc" the run
        // covers "abc", "abc1" and "abcz" and stops at the first id that does not start with
        // "abc".
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), categoryId,
                                   [this](int a, const QString &id) { return m_games[size_t(a)]->id < id; });
        for (; it != m_sorted.end() && m_games[size_t(*it)]->id.startsWith(categoryId); ++it)
            out.push_back(*it);
        // Only prefixes shorter than the category id are looked up; an equal id already came from
        // the sorted run, so no game is added twice.
        for (qsizetype len = 1; len < categoryId.size(); ++len) {
            const auto found = m_byId.constFind(QStringView(categoryId).left(len));
            if (found != m_byId.constEnd())
                out.insert(out.end(), found->begin(), found->end());
        }
        // The two passes give mixed positions; sorting restores read order for the items.
        std::sort(out.begin(), out.end());
    }

private:
    // Only a reference; see the constructor.
    const std::vector<GameRecord *> &m_games;
    std::vector<int> m_sorted;
    QHash<QStringView, std::vector<int>> m_byId;
};
} // namespace

GameTreeModel::GameTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<GameTreeNode>())
{
}

GameTreeModel::~GameTreeModel() = default;

void GameTreeModel::SetIconLookup(std::function<int(const QString &)> indexOf, std::function<QImage(int)> imageOf)
{
    m_indexOf = std::move(indexOf);
    m_imageOf = std::move(imageOf);
}

int GameTreeModel::IconIndex(const QString &address) const
{
    // -1 means no lookup has been set, and callers then fall back to a fixed image.
    return m_indexOf ? m_indexOf(address) : -1;
}

GameTreeNode *GameTreeModel::Append(GameTreeNode *parent, const QString &text, int image)
{
    auto node = std::make_unique<GameTreeNode>();
    node->text = text;
    node->image = image;
    node->parent = parent;
    // The row is fixed here without any insert signal, so Append is only used while a model reset
    // is open.
    node->row = int(parent->children.size());
    parent->children.push_back(std::move(node));
    return parent->children.back().get();
}

void GameTreeModel::FillTree(GameCatalogue *catalogue, int maxActives)
{
    // Inside one reset every earlier index becomes invalid together, so the old nodes can be
    // dropped at once.
    beginResetModel();
    m_root = std::make_unique<GameTreeNode>();
    m_playedList.clear();
    m_catalogue = catalogue;
    m_maxActives = maxActives;

    // Each service item is found again later by its text through ServiceCommandOf.
    GameTreeNode *service = Append(m_root.get(), QStringLiteral("服务中心"), CIconCache::ServiceCentre);
    for (int i = 0; i < 5; ++i)
        Append(service, LoadKelmoString(ServiceCommands[i]), CIconCache::PortalHome + i);
    GameTreeNode *played = Append(m_root.get(), QStringLiteral("玩过的游戏"), CIconCache::PlayedGames);
    GameTreeNode *favourites = Append(m_root.get(), QStringLiteral("收藏的游戏"), CIconCache::FavouriteGames);

    // Without a catalogue only the three fixed roots, with empty played and favourite roots, are
    // built.
    if (catalogue) {
        const std::vector<GameRecord *> &games = catalogue->Games();
        const IdMatcher matcher(games);
        std::vector<int> matched;
        GameTreeNode *top = nullptr;
        for (CategoryRecord *category : catalogue->Categories()) {
            const int icon = IconIndex(GameCatalogue::EffectiveIcon(*category));
            // A category without an address becomes the group for the categories with addresses
            // that follow it, until the next such category.
            if (category->url.isEmpty()) {
                top = Append(m_root.get(), category->name, icon >= 0 ? icon : int(CIconCache::TopCategory));
                top->category = category;
                continue;
            }
            // A category with an address that comes before any grouping one
            // stands at the top level itself.
            GameTreeNode *group =
                Append(top ? top : m_root.get(), category->name, icon >= 0 ? icon : int(CIconCache::ProgramIcon));
            group->category = category;
            // Reuses one buffer for every category; Match clears it first.
            matcher.Match(category->id, matched);
            for (int position : matched) {
                GameRecord *game = games[size_t(position)];
                const int gameIcon = IconIndex(GameCatalogue::EffectiveIcon(*game));
                GameTreeNode *item = Append(group, game->name, gameIcon >= 0 ? gameIcon : int(CIconCache::Game));
                item->game = game;
                // Bold marks a favourite wherever the game appears.
                item->bold = game->favourite;
                // A favourite item is added each time the game is placed under a category.
                if (game->favourite) {
                    GameTreeNode *fav = Append(favourites, game->fullname, CategoryIconOf(*game));
                    fav->game = game;
                    fav->bold = true;
                }
                // Collected in the same pass; the list is sorted by play count after the loop.
                if (game->played)
                    m_playedList.push_back(game);
            }
        }
    }

    // Most played first; equal counts keep no promised order.
    std::stable_sort(m_playedList.begin(), m_playedList.end(),
                     [](const GameRecord *a, const GameRecord *b) { return a->actives > b->actives; });
    // A negative maximum counts as zero; for example, a maximum of 6 with 10 played games shows
    // the first 6.
    const size_t shown = std::min(size_t(std::max(0, m_maxActives)), m_playedList.size());
    for (size_t i = 0; i < shown; ++i) {
        GameTreeNode *item = Append(played, {}, 0);
        SetPlayedItem(item, m_playedList[i]);
    }
    // The reset is closed first because ApplyIcons emits change signals, which need valid indexes.
    endResetModel();
    ApplyIcons();
}

void GameTreeModel::SetPlayedItem(GameTreeNode *node, GameRecord *game)
{
    node->text = game->fullname;
    node->game = game;
    // Cleared so that an item reused for another game is not also treated as a category.
    node->category = nullptr;
    node->bold = game->favourite;
    node->image = CategoryIconOf(*game);
}

int GameTreeModel::CategoryIconOf(const GameRecord &game) const
{
    // Without a catalogue, or with no matching category, the program icon is used.
    CategoryRecord *category = m_catalogue ? m_catalogue->FirstMatchingCategory(game.id) : nullptr;
    if (!category)
        return CIconCache::ProgramIcon;
    const int icon = IconIndex(GameCatalogue::EffectiveIcon(*category));
    return icon >= 0 ? icon : int(CIconCache::Game);
}

template<typename Fn> void GameTreeModel::ForEachNode(Fn &&fn)
{
    // Depth-first in order, without recursion: catalogues nest deeply only
    // when hostile, but then they must not overflow the stack.
    std::vector<GameTreeNode *> stack;
    // Children are pushed in reverse so that popping visits them in their row order.
    for (auto it = m_root->children.rbegin(); it != m_root->children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        GameTreeNode *node = stack.back();
        stack.pop_back();
        fn(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

void GameTreeModel::ApplyIcons()
{
    if (!m_catalogue)
        return;
    GameTreeNode *played = Root(PlayedRow);
    GameTreeNode *favourites = Root(FavouriteRow);
    const auto imageOf = [&](const GameTreeNode *node) {
        // Played and favourite items take the first matching category that has a valid icon; each
        // other item takes its own record's icon.
        if (node->game && (node->parent == played || node->parent == favourites)) {
            for (CategoryRecord *category : m_catalogue->Categories()) {
                if (!GameCatalogue::IdsMatch(category->id, node->game->id))
                    continue;
                const int image = IconIndex(GameCatalogue::EffectiveIcon(*category));
                if (image >= 0)
                    return image;
            }
            return -1;
        }
        if (node->game)
            return IconIndex(GameCatalogue::EffectiveIcon(*node->game));
        if (node->category)
            return IconIndex(GameCatalogue::EffectiveIcon(*node->category));
        return -1;
    };
    // One change signal per run of siblings, not per item: a catalogue's
    // worth of icons may arrive at once.
    std::vector<GameTreeNode *> parents{m_root.get()};
    while (!parents.empty()) {
        GameTreeNode *parent = parents.back();
        parents.pop_back();
        int first = -1, last = -1;
        for (auto &child : parent->children) {
            const int image = imageOf(child.get());
            // -1, or an unchanged image, leaves the child alone and outside the signalled range.
            if (image >= 0 && image != child->image) {
                child->image = image;
                if (first < 0)
                    first = child->row;
                last = child->row;
            }
            if (!child->children.empty())
                parents.push_back(child.get());
        }
        if (first >= 0) {
            // Rows between first and last that did not change are signalled too; for the top level
            // the owner is the invalid index.
            const QModelIndex owner = IndexOf(parent);
            emit dataChanged(index(first, 0, owner), index(last, 0, owner), {Qt::DecorationRole});
        }
    }
}

bool GameTreeModel::NotePlayed(GameRecord *game)
{
    if (!game)
        return false;
    // A game already in the list is moved, not added a second time.
    if (std::find(m_playedList.begin(), m_playedList.end(), game) == m_playedList.end())
        m_playedList.push_back(game);
    std::vector<GameRecord *> order;
    order.reserve(m_playedList.size());
    for (GameRecord *entry : m_playedList) {
        if (entry != game)
            order.push_back(entry);
    }
    // The game goes after every entry with at least its count; for example, counts 9, 5, 2 and a
    // game with 5 give 9, 5, game, 2.
    auto before = std::find_if(order.begin(), order.end(),
                               [game](const GameRecord *entry) { return entry->actives < game->actives; });
    order.insert(before, game);
    m_playedList = std::move(order);

    GameTreeNode *played = Root(PlayedRow);
    const bool wasEmpty = played->children.empty();
    // As in FillTree, a negative maximum shows nothing.
    const int limit = int(std::min(size_t(std::max(0, m_maxActives)), m_playedList.size()));
    for (int i = 0; i < limit; ++i) {
        GameRecord *entry = m_playedList[size_t(i)];
        if (i < int(played->children.size())) {
            GameTreeNode *item = played->children[size_t(i)].get();
            // Items are rewritten in place, and only when they now carry another game, which keeps
            // the view's selection and rows stable.
            if (item->game != entry) {
                SetPlayedItem(item, entry);
                const QModelIndex at = IndexOf(item);
                emit dataChanged(at, at);
            }
        } else {
            auto node = std::make_unique<GameTreeNode>();
            node->parent = played;
            SetPlayedItem(node.get(), entry);
            InsertRow(played, std::move(node));
        }
    }
    // The played root never loses rows here, because the list grows by at most one.
    return wasEmpty;
}

void GameTreeModel::InsertRow(GameTreeNode *parent, std::unique_ptr<GameTreeNode> node)
{
    // The row must be known, and beginInsertRows called, before the vector changes.
    const int row = int(parent->children.size());
    beginInsertRows(IndexOf(parent), row, row);
    node->parent = parent;
    node->row = row;
    parent->children.push_back(std::move(node));
    endInsertRows();
}

void GameTreeModel::RemoveRow(GameTreeNode *parent, int row)
{
    beginRemoveRows(IndexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    // Later siblings move up one place, and their stored rows must follow because IndexOf relies
    // on them.
    for (int i = row; i < int(parent->children.size()); ++i)
        parent->children[size_t(i)]->row = i;
    endRemoveRows();
}

bool GameTreeModel::AddFavourite(GameRecord *game)
{
    if (!game || !m_catalogue)
        return false;
    // The record is marked before the pass below, which bolds every leaf that carries it.
    game->favourite = true;
    GameTreeNode *favourites = Root(FavouriteRow);
    const bool wasEmpty = favourites->children.empty();
    auto node = std::make_unique<GameTreeNode>();
    node->text = game->fullname;
    node->game = game;
    node->image = CategoryIconOf(*game);
    InsertRow(favourites, std::move(node));
    GameTreeNode *service = Root(ServiceRow);
    // The new favourite item starts unbolded, so this pass bolds it and signals it along with the
    // others.
    ForEachNode([&](GameTreeNode *item) {
        if (item->game == game && item->children.empty() && item->parent != service && !item->bold) {
            item->bold = true;
            const QModelIndex at = IndexOf(item);
            emit dataChanged(at, at, {Qt::FontRole});
        }
    });
    return wasEmpty;
}

void GameTreeModel::RemoveFavourite(GameRecord *game)
{
    if (!game)
        return;
    game->favourite = false;
    GameTreeNode *favourites = Root(FavouriteRow);
    GameTreeNode *service = Root(ServiceRow);
    // In each run of siblings, the first leaf that carries the game.
    std::vector<GameTreeNode *> firsts;
    // All targets are gathered before any change, because RemoveRow alters the children vectors
    // being walked.
    std::vector<GameTreeNode *> parents{m_root.get()};
    while (!parents.empty()) {
        GameTreeNode *parent = parents.back();
        parents.pop_back();
        // Service items carry no game, so their subtree is skipped.
        if (parent == service)
            continue;
        bool found = false;
        for (auto &child : parent->children) {
            // Only the first leaf per sibling list is taken, so a game placed twice under one
            // parent keeps its second item.
            if (!found && child->game == game && child->children.empty()) {
                firsts.push_back(child.get());
                found = true;
            }
            if (!child->children.empty())
                parents.push_back(child.get());
        }
    }
    // A played item of the game stays but loses its bold like a category item.
    for (GameTreeNode *item : firsts) {
        if (item->parent == favourites) {
            RemoveRow(favourites, item->row);
        } else if (item->bold) {
            item->bold = false;
            const QModelIndex at = IndexOf(item);
            emit dataChanged(at, at, {Qt::FontRole});
        }
    }
}

void GameTreeModel::ClearPlayed()
{
    GameTreeNode *played = Root(PlayedRow);
    // A remove range needs at least one row, since size minus one would be -1 for an empty root.
    if (!played->children.empty()) {
        beginRemoveRows(PlayedRoot(), 0, int(played->children.size()) - 1);
        played->children.clear();
        endRemoveRows();
    }
    m_playedList.clear();
    // The catalogue's own played marks are cleared as well, so the next FillTree finds none.
    if (m_catalogue)
        m_catalogue->ClearPlayed();
}

bool GameTreeModel::InCatalogue(const GameRecord *game) const
{
    // Compared by pointer: a record from before a refresh has the same id but is not the same
    // object.
    return game && m_catalogue && m_catalogue->FindGame(game->id) == game;
}

bool GameTreeModel::IsUnderServiceCentre(const GameTreeNode *node) const
{
    const GameTreeNode *service = Root(ServiceRow);
    // The service root itself also counts as under it.
    for (; node; node = node->parent) {
        if (node == service)
            return true;
    }
    return false;
}

int GameTreeModel::ServiceCommandOf(const QString &text)
{
    for (int command : ServiceCommands) {
        // Each command's text is loaded again on every call; the first match wins.
        if (LoadKelmoString(command) == text)
            return command;
    }
    return 0;
}

GameTreeNode *GameTreeModel::Root(int row) const
{
    // Before the first FillTree the root has no children, so every row gives null.
    return row < int(m_root->children.size()) ? m_root->children[size_t(row)].get() : nullptr;
}

QModelIndex GameTreeModel::RootIndex(int row) const
{
    return Root(row) ? createIndex(row, 0, Root(row)) : QModelIndex();
}

GameTreeNode *GameTreeModel::NodeOf(const QModelIndex &index) const
{
    // An index from another model is rejected instead of having its pointer read as a node.
    return index.isValid() && index.model() == this ? static_cast<GameTreeNode *>(index.internalPointer()) : nullptr;
}

QModelIndex GameTreeModel::IndexOf(const GameTreeNode *node) const
{
    // The invisible root and null both map to the invalid index, which Qt reads as the top level.
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, 0, const_cast<GameTreeNode *>(node));
}

QModelIndex GameTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // An invalid parent means the top level.
    const GameTreeNode *owner = parent.isValid() ? NodeOf(parent) : m_root.get();
    if (!owner || column != 0 || row < 0 || row >= int(owner->children.size()))
        return {};
    return createIndex(row, 0, owner->children[size_t(row)].get());
}

QModelIndex GameTreeModel::parent(const QModelIndex &child) const
{
    const GameTreeNode *node = NodeOf(child);
    // Top-level nodes have the invisible root as parent, so they get the invalid index.
    return node ? IndexOf(node->parent) : QModelIndex();
}

int GameTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as Qt expects for tree models.
    if (parent.column() > 0)
        return 0;
    const GameTreeNode *owner = parent.isValid() ? NodeOf(parent) : m_root.get();
    return owner ? int(owner->children.size()) : 0;
}

int GameTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant GameTreeModel::data(const QModelIndex &index, int role) const
{
    const GameTreeNode *node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->text;
    case Qt::DecorationRole:
        // A null picture from the lookup shows no icon rather than an empty one.
        if (m_imageOf) {
            const QImage image = m_imageOf(node->image);
            if (!image.isNull())
                return image;
        }
        return {};
    case Qt::FontRole:
        if (node->bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ToolTipRole: {
        // Long names are cut by the pane's width.
        if (!node->game)
            return {};
        // The played list also tells when and how long; asked as the tip
        // shows, so a game being played shows its time so far.
        CPlayTimeLog::Entry played;
        // The play time is looked up each time the tip is asked for, and only for items under the
        // played root.
        if (m_catalogue && node->parent == Root(PlayedRow) && m_catalogue->PlayTime().Find(node->game->id, played))
            return node->game->fullname + QLatin1Char('\n') + CPlayTimeLog::Describe(played);
        return node->game->fullname;
    }
    case Qt::SizeHintRole:
        // A width of -1 leaves the width to the view; only the height is fixed.
        return QSize(-1, RowHeight);
    default:
        return {};
    }
}

Qt::ItemFlags GameTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
