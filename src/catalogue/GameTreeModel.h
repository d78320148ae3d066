// The game tree's items as a Qt model: the service centre, played games,
// favourite games, then the catalogue's categories with their games. Only the
// rows a view shows are ever asked for, so a catalogue of 100,000 games
// costs one pass to fill and nothing per repaint.
#pragma once

#include <QAbstractItemModel>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class GameCatalogue;
struct CategoryRecord;
struct GameRecord;

struct GameTreeNode
{
    QString text;
    int image = 0;
    bool bold = false;
    // At most one is set; neither for the roots and the service items.
    GameRecord *game = nullptr;
    CategoryRecord *category = nullptr;
    GameTreeNode *parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<GameTreeNode>> children;
};

class GameTreeModel final : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The service items, in order, with their commands and images 2 to 6.
    static constexpr int ServiceCommands[5] = {32781, 32782, 32783, 32784, 32785};
    static constexpr int RowHeight = 18;

    explicit GameTreeModel(QObject *parent = nullptr);
    ~GameTreeModel() override;
    Q_DISABLE_COPY_MOVE(GameTreeModel)

    // How an icon address turns into an image index (valid when >= 0), and
    // an index into its picture. Without them every item keeps its default.
    void SetIconLookup(std::function<int(const QString &)> indexOf, std::function<QImage(int)> imageOf);

    // Rebuilds every item from the catalogue; the played games root shows
    // the maxActives most played. The catalogue must outlive the items:
    // rebuild after it is cleared or refreshed.
    void FillTree(GameCatalogue *catalogue, int maxActives);
    // Re-reads the image of every item that carries a record.
    void ApplyIcons();

    // After a game that had not been counted in this run was opened: it
    // joins the played list in order of its plays and the played root is
    // brought in line. True when the played root had no children before.
    bool NotePlayed(GameRecord *game);
    // Favourites: add (new item under the favourites root, every item of the
    // game bold) and remove (that item goes, the others lose their bold).
    // AddFavourite answers true when the root had no children before.
    bool AddFavourite(GameRecord *game);
    void RemoveFavourite(GameRecord *game);
    // For a game the caller has just marked favourite (page script).
    bool AddFavouriteItem(GameRecord *game) { return AddFavourite(game); }
    void ClearPlayed();
    void SetMaxActives(int maxActives) { m_maxActives = maxActives; }

    QModelIndex ServiceRoot() const { return RootIndex(0); }
    QModelIndex PlayedRoot() const { return RootIndex(1); }
    QModelIndex FavouriteRoot() const { return RootIndex(2); }
    GameTreeNode *NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(const GameTreeNode *node) const;
    const std::vector<GameRecord *> &PlayedList() const { return m_playedList; }
    GameCatalogue *Catalogue() const { return m_catalogue; }
    // Whether a record an item carries is still one of the catalogue's.
    bool InCatalogue(const GameRecord *game) const;
    bool IsUnderServiceCentre(const GameTreeNode *node) const;
    // The command of a service item (by its text), or 0.
    static int ServiceCommandOf(const QString &text);
    // The category icon of a game for the played and favourite roots: the
    // first matching category's icon if valid, else the game default; the
    // program icon when no category matches.
    int CategoryIconOf(const GameRecord &game) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QModelIndex RootIndex(int row) const;
    GameTreeNode *Root(int row) const;
    GameTreeNode *Append(GameTreeNode *parent, const QString &text, int image);
    void InsertRow(GameTreeNode *parent, std::unique_ptr<GameTreeNode> node);
    void RemoveRow(GameTreeNode *parent, int row);
    void SetPlayedItem(GameTreeNode *node, GameRecord *game);
    int IconIndex(const QString &address) const;
    template<typename Fn> void ForEachNode(Fn &&fn);

    std::unique_ptr<GameTreeNode> m_root;
    GameCatalogue *m_catalogue = nullptr;
    std::vector<GameRecord *> m_playedList;
    int m_maxActives = 6;
    std::function<int(const QString &)> m_indexOf;
    std::function<QImage(int)> m_imageOf;
};
