// The portal's game catalogue in memory, with the player's played and
// favourite games, and the files that feed and keep them (menucache.xml,
// active.xml, favor.xml, playtime.xml in the data folder).
#pragma once

#include "catalogue/PlayTimeLog.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

class CXmlCursor;
class CIconCache;

struct CategoryRecord
{
    QString id;
    QString name;
    QString desc;
    QString url;  // the official site; empty for a pure grouping category
    QString icon; // may be empty
    int onlines = 0;
    CategoryRecord *parent = nullptr; // none at top level
};

struct GameRecord
{
    QString id;
    QString name; // the element's text
    QString desc;
    QString url;
    QString icon;
    QString domain;
    int onlines = 0;
    CategoryRecord *category = nullptr;
    QString fullname;
    bool favourite = false;
    bool played = false;
    int actives = 0; // runs in which the game was opened
    bool countedThisRun = false;
};

class GameCatalogue final
{
public:
    // The process-wide catalogue, created on first use; DestroyInstance at
    // exit after WriteAtExit.
    static GameCatalogue &Instance();
    static void DestroyInstance();

    GameCatalogue();
    ~GameCatalogue();
    Q_DISABLE_COPY_MOVE(GameCatalogue)

    // Every non-empty icon met while parsing is asked of this cache, so its
    // download starts early. None by default.
    void SetIconCache(CIconCache *cache) { m_iconCache = cache; }

    // --- Lookups (window thread). Records stay valid until the next Clear.
    GameRecord *FindGame(const QString &id) const;
    CategoryRecord *FindCategory(const QString &id) const;
    // The first game read whose url equals the address; failing that the
    // last game read whose domain is the address's host name; else none.
    GameRecord *FindGameByUrl(const QString &address) const;

    const std::vector<GameRecord *> &Games() const { return m_gameList; }
    const std::vector<CategoryRecord *> &Categories() const { return m_categoryList; }

    // --- Loading.
    // Reads the run of category elements the cursor stands on (and all that
    // they contain) and appends the records. Nesting depth is not limited:
    // the walk keeps its own stack. The cursor ends where it started.
    void ParseCatalogue(CXmlCursor &cursor);
    void Clear();

    // Start-up: the data folder's menucache.xml, else the one in
    // programFolder (empty: the folder of the running program); then the
    // played and favourite games. False when neither file could be read.
    bool LoadAtStartup(const QString &programFolder = {});

    // WM_CATALOGUE_CHANGED: rebuilds from the current catalogue text. Flags
    // and counts of games that were already known are carried over by id, so
    // nothing done since start-up is lost. False (nothing changed) when the
    // text has no category, or no game while the catalogue has games. The
    // caller then rebuilds the game tree.
    // When the request thread has already read the text into records
    // (SetPreparedCatalogue), they are taken over as they are, so a huge
    // catalogue is not parsed on the window thread.
    bool RefreshFromCatalogueText();

    // Any thread: the records of a catalogue document (the cursor on its
    // root), built without touching this catalogue; none when the document
    // has no category.
    static std::unique_ptr<GameCatalogue> ParseDetached(CXmlCursor &document);
    // Any thread: whether a catalogue document (the cursor on its root)
    // holds at least one game that ParseCatalogue would read. Cheap: no
    // record is built and the walk stops at the first game. The cursor ends
    // where it started.
    static bool HasGame(CXmlCursor &document);

    void LoadPlayed();
    void LoadFavourites();
    bool SavePlayed() const;
    bool SaveFavourites() const;

    // --- Player actions (window thread).
    // Counts a play of the game at this address once per run; returns the
    // game, or none when the address is no game's.
    GameRecord *CountPlay(const QString &address);
    void ClearPlayed();
    // When each game was last played and for how long in all; read at
    // start-up, written at exit, emptied with the played list.
    CPlayTimeLog &PlayTime() { return m_playTime; }
    const CPlayTimeLog &PlayTime() const { return m_playTime; }

    // Exit: menucache.xml (the catalogue text as UTF-8, replaced atomically),
    // favor.xml, active.xml, playtime.xml, in this order. False if any write
    // failed.
    // A catalogue without a game never overwrites files that still hold
    // games: a maintenance page the portal answered with, or a catalogue
    // that could not be read, must not cost the player the cache, the plays
    // and the favourites (the write is skipped and counts as done).
    bool WriteAtExit() const;
    // The text's XML declaration, if any, is written naming UTF-8, the
    // encoding of the bytes (the portal may declare GBK).
    bool WriteCatalogueCache() const;

    // --- The catalogue text: the last catalogue document. Guarded: the
    // request thread compares and replaces it while the window thread reads.
    QString CatalogueText() const;
    void SetCatalogueText(const QString &text);
    // Request thread: when `normalised` (the answer as the XML cursor writes
    // it) differs from the current document in the same form, the text
    // becomes `received` (the answer as it came) and the result is the
    // text's generation; 0 when nothing changed. Both sides are compared
    // normalised, so the same answer twice is one change, not two.
    // An answer without a game (`hasGame`, see HasGame) never replaces a
    // text that has games: a well-formed maintenance or error page would
    // otherwise become the cache, and the next start would lose the plays
    // and favourites with it.
    quint64 OfferCatalogueText(const QString &normalised, const QString &received, bool hasGame);
    // The same, reading `received` to learn whether it has a game.
    quint64 OfferCatalogueText(const QString &normalised, const QString &received);
    // Request thread: the records of the text of that generation (none: the
    // text has no category). Ignored once the text has moved on.
    void SetPreparedCatalogue(quint64 generation, std::unique_ptr<GameCatalogue> parsed);

    // --- Helpers the tree and the tabs share.
    // A record's icon, else that of the nearest ancestor category with one.
    static QString EffectiveIcon(const GameRecord &game);
    static QString EffectiveIcon(const CategoryRecord &category);
    // Whether the category with this id shows the game with this id: the
    // category id has at least 3 characters and the shorter id is a prefix of
    // the longer (equal when of the same length). An empty game id matches
    // nothing.
    static bool IdsMatch(const QString &categoryId, const QString &gameId);
    // The first category in list order that shows the game.
    CategoryRecord *FirstMatchingCategory(const QString &gameId) const;
    // The host part of an address; empty when it does not parse.
    static QString HostOf(const QString &address);

private:
    CategoryRecord *AddCategory(const CXmlCursor &cursor, CategoryRecord *parent);
    void AddGames(CXmlCursor &cursor, CategoryRecord *category);
    void ParseRun(CXmlCursor &cursor);
    void IndexFrom(size_t firstCategory, size_t firstGame);
    void RequestIcon(const QString &icon);
    // Sets the flags the file lists on games of this catalogue, leaving out
    // games that skipKnownIn also has.
    void ReadFlagsFile(const QString &fileName, bool played, const GameCatalogue *skipKnownIn = nullptr);

    std::vector<std::unique_ptr<GameRecord>> m_games;
    std::vector<std::unique_ptr<CategoryRecord>> m_categories;
    std::vector<GameRecord *> m_gameList;         // read order
    std::vector<CategoryRecord *> m_categoryList; // read order, parents first
    QHash<QString, GameRecord *> m_gamesById;     // a later id replaces an earlier
    QHash<QString, GameRecord *> m_gamesByDomain; // a later domain replaces an earlier
    QHash<QString, GameRecord *> m_gamesByUrl;    // the first url read stays
    QHash<QString, CategoryRecord *> m_categoriesById;
    CIconCache *m_iconCache = nullptr;
    // Set by ClearPlayed: the played entries of active.xml were thrown away
    // and must not come back with a refresh.
    bool m_playedCleared = false;
    // Kept by game id, whatever the catalogue holds: a game the portal
    // leaves out for a while keeps its time.
    CPlayTimeLog m_playTime;

    void SetCatalogueTextLocked(const QString &text, const QString &normalised, bool hasGame);
    void AdoptRecords(GameCatalogue &other);
    void RequestAllIcons();

    mutable QMutex m_textLock; // guards everything below
    QString m_catalogueText;
    QString m_normalisedText; // m_catalogueText as the XML cursor writes it
    bool m_textHasGame = false; // HasGame of m_catalogueText
    quint64 m_textGeneration = 0;
    quint64 m_preparedGeneration = 0; // 0: nothing prepared
    std::unique_ptr<GameCatalogue> m_prepared;
};
