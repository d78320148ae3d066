#include "catalogue/GameCatalogue.h"

#include "base/DataFolder.h"
#include "base/PortalConfig.h"
#include "base/ThreadHandOff.h"
#include "catalogue/IconCache.h"
#include "base/XmlCursor.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>

namespace {

GameCatalogue *g_instance = nullptr;

const QString kActiveFile = QStringLiteral("active.xml");
const QString kFavourFile = QStringLiteral("favor.xml");
const QString kCacheFile = QStringLiteral("menucache.xml");
const QString kPlayTimeFile = QStringLiteral("playtime.xml");

// Whether a file of the data folder is a catalogue with a game (for
// menucache.xml) or a list with an entry (for active.xml and favor.xml).
bool CacheFileHasGame(const QString &path)
{
    CXmlCursor document;
    return document.Open(path) && GameCatalogue::HasGame(document);
}

bool ListFileHasEntry(const QString &path)
{
    CXmlCursor document;
    return document.Open(path) && document.Descend("mygame");
}

// The catalogue text as the cache file holds it: UTF-8 without a byte-order
// mark, so a declaration naming another encoding (the portal may answer in
// GBK and say so) is made to name UTF-8; without one the reader assumes
// UTF-8 anyway.
QString WithUtf8Declaration(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (!text.startsWith(QLatin1String("<?xml")) || text.size() < 6 || !text[5].isSpace())
        return text;
    const qsizetype close = text.indexOf(QLatin1String("?>"));
    if (close < 0)
        return text;
    static const QRegularExpression encoding(QStringLiteral("(\\sencoding\\s*=\\s*)([\"'])[^\"']*\\2"));
    const QString declaration = text.left(close);
    const QRegularExpressionMatch match = encoding.match(declaration);
    if (!match.hasMatch())
        return text;
    text.replace(match.capturedStart(), match.capturedLength(), match.captured(1) + QStringLiteral("\"UTF-8\""));
    return text;
}

// Names that always mean this machine: on it, only the port tells one
// server from another.
bool IsLoopbackHost(const QString &host)
{
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
}

// Whether a game's host (port -1: unknown, as for a bare domain) is one of
// the configured portal's: the base address's host or a name under it, a
// host holding the portal's domain word, or, for a portal on this machine,
// any loopback name on the same port.
bool HostBelongsToPortal(const QString &host, int port, const QUrl &base, const QString &domainWord)
{
    if (host.isEmpty())
        return false;
    const QString baseHost = base.host().toLower();
    if (IsLoopbackHost(baseHost))
        return IsLoopbackHost(host) && (port < 0 || port == base.port(base.scheme() == QLatin1String("https") ? 443 : 80));
    if (host == baseHost || host.endsWith(QLatin1Char('.') + baseHost))
        return true;
    return !domainWord.isEmpty() && host.contains(domainWord.toLower());
}

// Whether every game of a catalogue document (the cursor on its root) lives
// on the configured portal: its address and its domain. A copy made for
// another portal (the local one's, say) would otherwise open and fetch
// icons from that portal until the configured one answers. The cursor ends
// where it started.
bool GamesBelongToPortal(CXmlCursor &document, const PortalConfig &config)
{
    const QUrl base(config.Base());
    const QString word = config.DomainWord();
    auto gameBelongs = [&] {
        QString url;
        QString domain;
        document.GetValue("url", url);
        document.GetValue("domain", domain);
        if (!url.isEmpty()) {
            const QUrl parsed(url);
            const int port = parsed.port(parsed.scheme() == QLatin1String("https") ? 443 : 80);
            if (!HostBelongsToPortal(parsed.host().toLower(), port, base, word))
                return false;
        }
        return domain.isEmpty() || HostBelongsToPortal(domain.toLower(), -1, base, word);
    };
    // The walk of ParseRun: the games the reader would take.
    if (!document.HasDocument() || !document.Descend("category"))
        return true;
    int depth = 1; // steps down from where the cursor started
    bool belongs = true;
    for (;;) {
        if (document.Descend("category")) {
            ++depth;
            continue;
        }
        if (document.Descend("game")) {
            do
                belongs = gameBelongs();
            while (belongs && document.NextSibling());
            document.Ascend();
            if (!belongs)
                break;
        }
        while (depth > 0 && !document.NextSibling()) {
            document.Ascend();
            --depth;
        }
        if (depth == 0)
            break;
    }
    for (; depth > 0; --depth)
        document.Ascend();
    return belongs;
}

} // namespace

GameCatalogue &GameCatalogue::Instance()
{
    if (!g_instance)
        g_instance = new GameCatalogue();
    return *g_instance;
}

void GameCatalogue::DestroyInstance()
{
    delete std::exchange(g_instance, nullptr);
}

GameCatalogue::GameCatalogue() = default;
GameCatalogue::~GameCatalogue() = default;

GameRecord *GameCatalogue::FindGame(const QString &id) const
{
    return m_gamesById.value(id);
}

CategoryRecord *GameCatalogue::FindCategory(const QString &id) const
{
    return m_categoriesById.value(id);
}

QString GameCatalogue::HostOf(const QString &address)
{
    // scheme://[user[:password]@]host[:port][/path][?query][#fragment]
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0)
        return {};
    for (qsizetype i = 0; i < schemeEnd; ++i) {
        const QChar c = address[i];
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return {};
    }
    const qsizetype start = schemeEnd + 3;
    qsizetype end = start;
    while (end < address.size()) {
        const QChar c = address[end];
        if (c == u'/' || c == u'?' || c == u'#' || c == u'\\')
            break;
        ++end;
    }
    QStringView authority = QStringView(address).mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0)
        authority = authority.mid(at + 1);
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return {};
        authority = authority.left(close + 1);
    } else {
        const qsizetype colon = authority.indexOf(u':');
        if (colon >= 0)
            authority = authority.left(colon);
    }
    // Host names do not depend on case; addresses from the web engine come
    // lower-cased, the catalogue may not.
    return authority.toString().toLower();
}

GameRecord *GameCatalogue::FindGameByUrl(const QString &address) const
{
    if (GameRecord *game = m_gamesByUrl.value(address))
        return game;
    const QString host = HostOf(address);
    if (host.isEmpty())
        return nullptr;
    return m_gamesByDomain.value(host);
}

void GameCatalogue::RequestIcon(const QString &icon)
{
    if (m_iconCache && !icon.isEmpty())
        m_iconCache->GetIconIndex(icon);
}

CategoryRecord *GameCatalogue::AddCategory(const CXmlCursor &cursor, CategoryRecord *parent)
{
    auto owned = std::make_unique<CategoryRecord>();
    CategoryRecord *category = owned.get();
    cursor.GetValue("id", category->id);
    cursor.GetValue("desc", category->desc);
    cursor.GetValue("icon", category->icon);
    cursor.GetValue("url", category->url);
    cursor.GetValue("name", category->name);
    cursor.GetInt("onlines", category->onlines);
    category->parent = parent;
    RequestIcon(category->icon);
    m_categoryList.push_back(category);
    m_categories.push_back(std::move(owned));
    return category;
}

void GameCatalogue::AddGames(CXmlCursor &cursor, CategoryRecord *category)
{
    do {
        auto owned = std::make_unique<GameRecord>();
        GameRecord *game = owned.get();
        cursor.GetValue("id", game->id);
        cursor.GetValue("desc", game->desc);
        cursor.GetValue("icon", game->icon);
        cursor.GetValue("domain", game->domain);
        cursor.GetValue("url", game->url);
        cursor.GetValue("fullname", game->fullname);
        cursor.GetInt("onlines", game->onlines);
        cursor.GetValue(game->name);
        game->category = category;
        RequestIcon(game->icon);
        m_gameList.push_back(game);
        m_games.push_back(std::move(owned));
    } while (cursor.NextSibling());
}

void GameCatalogue::IndexFrom(size_t firstCategory, size_t firstGame)
{
    // Indexed once the run is read, with room made up front: growing a hash
    // while reading would hash every key again at each step.
    m_categoriesById.reserve(qsizetype(m_categoryList.size()));
    for (size_t i = firstCategory; i < m_categoryList.size(); ++i)
        m_categoriesById.insert(m_categoryList[i]->id, m_categoryList[i]);

    m_gamesById.reserve(qsizetype(m_gameList.size()));
    m_gamesByUrl.reserve(qsizetype(m_gameList.size()));
    for (size_t i = firstGame; i < m_gameList.size(); ++i) {
        GameRecord *game = m_gameList[i];
        m_gamesById.insert(game->id, game); // a later id replaces an earlier
        if (!game->domain.isEmpty())
            m_gamesByDomain.insert(game->domain.toLower(), game);
    }
    // The first game read with an address is the one kept: into an empty
    // index backwards, so a plain insert does it; else only new addresses.
    if (m_gamesByUrl.isEmpty()) {
        for (size_t i = m_gameList.size(); i-- > firstGame;) {
            GameRecord *game = m_gameList[i];
            if (!game->url.isEmpty())
                m_gamesByUrl.insert(game->url, game);
        }
    } else {
        for (size_t i = firstGame; i < m_gameList.size(); ++i) {
            GameRecord *game = m_gameList[i];
            if (!game->url.isEmpty() && !m_gamesByUrl.contains(game->url))
                m_gamesByUrl.insert(game->url, game);
        }
    }
}

void GameCatalogue::ParseCatalogue(CXmlCursor &cursor)
{
    if (!cursor.HasDocument())
        return;
    const size_t firstCategory = m_categoryList.size();
    const size_t firstGame = m_gameList.size();
    ParseRun(cursor);
    IndexFrom(firstCategory, firstGame);
}

void GameCatalogue::ParseRun(CXmlCursor &cursor)
{
    // The parent of the run the cursor is in, and those of the enclosing runs.
    CategoryRecord *parent = nullptr;
    std::vector<CategoryRecord *> enclosing;
    for (;;) {
        CategoryRecord *category = AddCategory(cursor, parent);
        if (cursor.Descend("category")) {
            // Sub-categories hide any game elements beside them.
            enclosing.push_back(parent);
            parent = category;
            continue;
        }
        if (cursor.Descend("game")) {
            AddGames(cursor, category);
            cursor.Ascend();
        }
        while (!cursor.NextSibling()) {
            if (enclosing.empty())
                return;
            cursor.Ascend();
            parent = enclosing.back();
            enclosing.pop_back();
        }
    }
}

void GameCatalogue::Clear()
{
    m_categoriesById.clear();
    m_categoryList.clear();
    m_categories.clear();
    m_gamesById.clear();
    m_gamesByDomain.clear();
    m_gamesByUrl.clear();
    m_gameList.clear();
    m_games.clear();
}

bool GameCatalogue::LoadAtStartup(const QString &programFolder)
{
    Clear();
    // Play time is kept by game id: it needs no catalogue to be read.
    m_playTime.Load(DataFolderRoot() + kPlayTimeFile);
    CXmlCursor document;
    // Reading must not create the data folder: a first run has none yet.
    bool opened = document.Open(DataFolderRoot() + kCacheFile);
    if (!opened) {
        // The copy shipped with the program was made for one portal; with
        // portal.ini naming another, an empty start is better than games and
        // icons that lead to the wrong one.
        const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
        opened = document.Open(folder + QLatin1Char('/') + kCacheFile)
            && GamesBelongToPortal(document, PortalConfig::Instance());
    }
    if (!opened)
        return false;
    {
        // The portal may have answered already (the request goes out before
        // the cache is read): its text is newer and stays; the refresh it
        // posted replaces the records read here.
        const QString text = document.GetXml();
        const bool hasGame = HasGame(document);
        QMutexLocker guard(&m_textLock);
        if (m_textGeneration == 0)
            SetCatalogueTextLocked(text, text, hasGame);
    }
    if (document.Descend("category"))
        ParseCatalogue(document);
    LoadPlayed();
    LoadFavourites();
    return true;
}

std::unique_ptr<GameCatalogue> GameCatalogue::ParseDetached(CXmlCursor &document)
{
    if (!document.Descend("category"))
        return {};
    auto parsed = std::make_unique<GameCatalogue>();
    parsed->ParseCatalogue(document);
    return parsed;
}

bool GameCatalogue::HasGame(CXmlCursor &document)
{
    // The walk of ParseRun: a category with sub-categories hides its games.
    if (!document.HasDocument() || !document.Descend("category"))
        return false;
    int depth = 1; // steps down from where the cursor started
    bool found = false;
    bool done = false;
    while (!found && !done) {
        if (document.Descend("category")) {
            ++depth;
            continue;
        }
        if (document.Descend("game")) {
            ++depth;
            found = true;
            break;
        }
        while (!document.NextSibling()) {
            document.Ascend();
            if (--depth == 0) {
                done = true;
                break;
            }
        }
    }
    for (; depth > 0; --depth)
        document.Ascend();
    return found;
}

void GameCatalogue::AdoptRecords(GameCatalogue &other)
{
    std::swap(m_games, other.m_games);
    std::swap(m_categories, other.m_categories);
    std::swap(m_gameList, other.m_gameList);
    std::swap(m_categoryList, other.m_categoryList);
    std::swap(m_gamesById, other.m_gamesById);
    std::swap(m_gamesByDomain, other.m_gamesByDomain);
    std::swap(m_gamesByUrl, other.m_gamesByUrl);
    std::swap(m_categoriesById, other.m_categoriesById);
}

void GameCatalogue::RequestAllIcons()
{
    if (!m_iconCache)
        return;
    // In read order, as a parse on this thread would have asked.
    for (const CategoryRecord *c : m_categoryList)
        RequestIcon(c->icon);
    for (const GameRecord *g : m_gameList)
        RequestIcon(g->icon);
}

bool GameCatalogue::RefreshFromCatalogueText()
{
    std::unique_ptr<GameCatalogue> parsed;
    bool prepared = false;
    QString text;
    {
        QMutexLocker guard(&m_textLock);
        if (m_preparedGeneration != 0 && m_preparedGeneration == m_textGeneration) {
            prepared = true;
            parsed = std::move(m_prepared);
        } else {
            text = m_catalogueText;
        }
        m_prepared.reset();
        m_preparedGeneration = 0;
    }
    if (!prepared) {
        CXmlCursor document;
        if (document.Parse(text))
            parsed = ParseDetached(document);
    }
    if (!parsed)
        return false;
    // The request thread never offers such a text over one with games; one
    // set directly must not empty the catalogue either.
    if (parsed->m_gameList.empty() && !m_gameList.empty())
        return false;

    AdoptRecords(*parsed); // `parsed` now holds the old records
    // Plays and favourites made since start-up live only in memory until
    // exit; the files hold the state at start-up. For games the old
    // catalogue had, memory wins; for the others, the files.
    for (const GameRecord *old : parsed->m_gameList) {
        if (!(old->favourite || old->played || old->actives || old->countedThisRun))
            continue;
        if (parsed->FindGame(old->id) != old)
            continue; // a duplicate id: the indexed record speaks for it
        if (GameRecord *g = FindGame(old->id)) {
            g->favourite = old->favourite;
            g->played = old->played;
            g->actives = old->actives;
            g->countedThisRun = old->countedThisRun;
        }
    }
    if (!m_playedCleared)
        ReadFlagsFile(kActiveFile, true, parsed.get());
    ReadFlagsFile(kFavourFile, false, parsed.get());
    // Freeing a large catalogue takes a while; nothing else refers to it.
    GameCatalogue *old = parsed.release();
    MarkHandedOver(old);
    QThreadPool::globalInstance()->start([old] {
        MarkTakenOver(old);
        delete old;
    });

    RequestAllIcons();
    return true;
}

void GameCatalogue::ReadFlagsFile(const QString &fileName, bool played, const GameCatalogue *skipKnownIn)
{
    CXmlCursor document;
    if (!document.Open(DataFolderRoot() + fileName) || !document.Descend("mygame"))
        return;
    do {
        QString id;
        document.GetValue(id);
        GameRecord *game = FindGame(id);
        if (!game || (skipKnownIn && skipKnownIn->FindGame(id)))
            continue;
        if (played) {
            int actives = 0;
            document.GetInt("actives", actives);
            game->actives = actives;
            game->played = true;
        } else {
            game->favourite = true;
        }
    } while (document.NextSibling());
}

void GameCatalogue::LoadPlayed()
{
    ReadFlagsFile(kActiveFile, true);
}

void GameCatalogue::LoadFavourites()
{
    ReadFlagsFile(kFavourFile, false);
}

bool GameCatalogue::SavePlayed() const
{
    // A catalogue without games cannot tell a played game from an unknown
    // one: it keeps the file for the next catalogue that can.
    if (m_gameList.empty() && ListFileHasEntry(DataFolderRoot() + kActiveFile))
        return true;
    CXmlCursor document;
    if (!document.Create(u"mygames"))
        return false;
    for (GameRecord *game : m_gameList) {
        // A duplicate id is one game to the lists: the indexed record.
        if (!game->played || m_gamesById.value(game->id) != game)
            continue;
        document.AddChild(u"mygame", game->id, true);
        document.SetAttrInt(u"actives", game->actives);
        document.Ascend();
    }
    return document.Save(DataFolderPath(kActiveFile));
}

bool GameCatalogue::SaveFavourites() const
{
    if (m_gameList.empty() && ListFileHasEntry(DataFolderRoot() + kFavourFile))
        return true;
    CXmlCursor document;
    if (!document.Create(u"mygames"))
        return false;
    for (GameRecord *game : m_gameList) {
        if (!game->favourite || m_gamesById.value(game->id) != game)
            continue;
        document.AddChild(u"mygame", game->id, true);
        document.SetAttr(u"id", game->id);
        document.Ascend();
    }
    return document.Save(DataFolderPath(kFavourFile));
}

GameRecord *GameCatalogue::CountPlay(const QString &address)
{
    GameRecord *game = FindGameByUrl(address);
    if (game && !game->countedThisRun) {
        ++game->actives;
        game->played = true;
        game->countedThisRun = true;
    }
    return game;
}

void GameCatalogue::ClearPlayed()
{
    for (GameRecord *game : m_gameList) {
        game->played = false;
        game->actives = 0;
        game->countedThisRun = false;
    }
    m_playTime.Clear();
    m_playedCleared = true;
}

bool GameCatalogue::WriteCatalogueCache() const
{
    QString text;
    bool hasGame = false;
    {
        QMutexLocker guard(&m_textLock);
        text = m_catalogueText;
        hasGame = m_textHasGame;
    }
    // A text without a game does not replace a cache with games.
    if (!hasGame && CacheFileHasGame(DataFolderRoot() + kCacheFile))
        return true;
    const QByteArray bytes = WithUtf8Declaration(text).toUtf8();
    return SaveFileAtomically(DataFolderPath(kCacheFile), bytes);
}

bool GameCatalogue::WriteAtExit() const
{
    const bool cache = WriteCatalogueCache();
    const bool favourites = SaveFavourites();
    const bool played = SavePlayed();
    const bool playTime = m_playTime.Save(DataFolderPath(kPlayTimeFile));
    return cache && favourites && played && playTime;
}

QString GameCatalogue::CatalogueText() const
{
    QMutexLocker guard(&m_textLock);
    return m_catalogueText;
}

void GameCatalogue::SetCatalogueTextLocked(const QString &text, const QString &normalised, bool hasGame)
{
    m_catalogueText = text;
    m_normalisedText = normalised;
    m_textHasGame = hasGame;
    ++m_textGeneration;
}

void GameCatalogue::SetCatalogueText(const QString &text)
{
    CXmlCursor document;
    const bool parsed = document.Parse(text);
    const QString normalised = parsed ? document.GetXml() : text;
    const bool hasGame = parsed && HasGame(document);
    QMutexLocker guard(&m_textLock);
    SetCatalogueTextLocked(text, normalised, hasGame);
}

quint64 GameCatalogue::OfferCatalogueText(const QString &normalised, const QString &received, bool hasGame)
{
    QMutexLocker guard(&m_textLock);
    if (normalised == m_normalisedText)
        return 0;
    if (!hasGame && m_textHasGame)
        return 0;
    SetCatalogueTextLocked(received, normalised, hasGame);
    return m_textGeneration;
}

quint64 GameCatalogue::OfferCatalogueText(const QString &normalised, const QString &received)
{
    CXmlCursor document;
    return OfferCatalogueText(normalised, received, document.Parse(received) && HasGame(document));
}

void GameCatalogue::SetPreparedCatalogue(quint64 generation, std::unique_ptr<GameCatalogue> parsed)
{
    QMutexLocker guard(&m_textLock);
    if (generation == 0 || generation != m_textGeneration)
        return; // the old records go with `parsed`, outside the lock
    m_preparedGeneration = generation;
    std::swap(m_prepared, parsed);
    guard.unlock();
}

QString GameCatalogue::EffectiveIcon(const CategoryRecord &category)
{
    for (const CategoryRecord *c = &category; c; c = c->parent) {
        if (!c->icon.isEmpty())
            return c->icon;
    }
    return {};
}

QString GameCatalogue::EffectiveIcon(const GameRecord &game)
{
    if (!game.icon.isEmpty())
        return game.icon;
    return game.category ? EffectiveIcon(*game.category) : QString();
}

bool GameCatalogue::IdsMatch(const QString &categoryId, const QString &gameId)
{
    if (categoryId.size() < 3 || gameId.isEmpty())
        return false;
    if (categoryId.size() == gameId.size())
        return categoryId == gameId;
    return categoryId.size() < gameId.size() ? gameId.startsWith(categoryId) : categoryId.startsWith(gameId);
}

CategoryRecord *GameCatalogue::FirstMatchingCategory(const QString &gameId) const
{
    for (CategoryRecord *category : m_categoryList) {
        if (IdsMatch(category->id, gameId))
            return category;
    }
    return nullptr;
}
