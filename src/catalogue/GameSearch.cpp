/*
 * Finds games for a typed search. Search splits the text into distinct words and keeps each game
 * whose full name or domain contains every word. It returns them in full-name order, one game per
 * name. Prepare caches a name-ordered permutation of the catalogue's game list and rebuilds it
 * only when the list's storage or size changes.
 */
#include "catalogue/GameSearch.h"

#include "catalogue/GameCatalogue.h"

#include <QSet>
#include <QStringMatcher>

#include <algorithm>
#include <numeric>

QStringList GameSearch::Words(const QString &text)
{
    QStringList words;
    QSet<QString> seen;
    // Splits on spaces only; trimmed() then strips other whitespace at the ends. A repeated word
    // is kept once, in first-seen order.
    for (const QString &piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString word = piece.trimmed();
        if (!word.isEmpty() && !seen.contains(word)) {
            seen.insert(word);
            words.append(word);
        }
    }
    return words;
}

void GameSearch::Prepare(const GameCatalogue &catalogue)
{
    const std::vector<GameRecord *> &games = catalogue.Games();
    // An empty cache is rebuilt on every call. Otherwise the same storage and size are taken to
    // mean the same list.
    if (!m_byName.empty() && m_preparedFor == games.data() && m_preparedSize == games.size())
        return;
    m_byName.resize(games.size());
    std::iota(m_byName.begin(), m_byName.end(), 0);
    std::sort(m_byName.begin(), m_byName.end(), [&games](int a, int b) {
        const int order = games[size_t(a)]->fullname.compare(games[size_t(b)]->fullname);
        // Equal names fall back to read order, so the last game read ends each run of one name.
        return order != 0 ? order < 0 : a < b;
    });
    m_sameNameAsPrevious.assign(m_byName.size(), 0);
    for (size_t k = 1; k < m_byName.size(); ++k)
        m_sameNameAsPrevious[k] = games[size_t(m_byName[k])]->fullname == games[size_t(m_byName[k - 1])]->fullname;
    m_preparedFor = games.data();
    m_preparedSize = games.size();
}

std::vector<GameRecord *> GameSearch::Search(const GameCatalogue &catalogue, const QString &text)
{
    std::vector<GameRecord *> results;
    const QStringList words = Words(text);
    if (words.isEmpty())
        return results;
    Prepare(catalogue);
    std::vector<QStringMatcher> matchers;
    matchers.reserve(size_t(words.size()));
    for (const QString &word : words)
        matchers.emplace_back(word, Qt::CaseSensitive);

    const std::vector<GameRecord *> &games = catalogue.Games();
    m_matched.assign(games.size(), 0);
    bool any = false;
    for (size_t i = 0; i < games.size(); ++i) {
        const GameRecord *game = games[i];
        bool all = true;
        for (const QStringMatcher &matcher : matchers) {
            // Matching is case-sensitive, and a word found in either field counts.
            if (matcher.indexIn(game->fullname) < 0 && matcher.indexIn(game->domain) < 0) {
                all = false;
                break;
            }
        }
        m_matched[i] = all;
        any |= all;
    }
    if (!any)
        return results;
    // In name order equal names sit together, the last read last: keep the
    // last match of each run.
    size_t runStart = 0; // where the current run of one name began in name order
    size_t lastKept = size_t(-1);
    for (size_t k = 0; k < m_byName.size(); ++k) {
        if (!m_sameNameAsPrevious[k])
            runStart = k;
        const int position = m_byName[k];
        if (!m_matched[size_t(position)])
            continue;
        GameRecord *game = games[size_t(position)];
        // The previous kept match is in this run, so it is replaced. For example, matching names A
        // (read 0), A (read 2) and B (read 1) give game 2, then game 1.
        if (lastKept != size_t(-1) && lastKept >= runStart)
            results.back() = game;
        else
            results.push_back(game);
        lastKept = k;
    }
    return results;
}

GameRecord *GameSearch::FindByFullName(const GameCatalogue &catalogue, const QString &text)
{
    // Returns the first game read with exactly this name, whereas Search keeps the last of equal
    // names.
    for (GameRecord *game : catalogue.Games()) {
        if (game->fullname == text)
            return game;
    }
    return nullptr;
}
