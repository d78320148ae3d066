// Finding game servers by the words typed into the search bar: every word
// must occur in the full name or the host name, case-sensitively. One result
// per full name, ordered by full name.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class GameCatalogue;
struct GameRecord;

class GameSearch final
{
public:
    // The words of a search text: cut at spaces, trimmed, empty ones
    // skipped, repeats dropped (a repeated word cannot narrow the result).
    static QStringList Words(const QString &text);

    // SearchGames. Of several matching games with one full name the last
    // read stands for them.
    std::vector<GameRecord *> Search(const GameCatalogue &catalogue, const QString &text);
    // The first game read whose full name is exactly the text, or none.
    static GameRecord *FindByFullName(const GameCatalogue &catalogue, const QString &text);

    // The catalogue's records were replaced: the order kept for them goes.
    void Invalidate() { m_byName.clear(); }

private:
    void Prepare(const GameCatalogue &catalogue);

    // Read positions ordered by full name, then by read position, built once
    // per catalogue so that a keystroke needs no sort.
    std::vector<int> m_byName;
    // Whether the game at that place in name order has the name of the one
    // before it.
    std::vector<char> m_sameNameAsPrevious;
    std::vector<char> m_matched;
    const void *m_preparedFor = nullptr;
    size_t m_preparedSize = 0;
};
