// Fuzzes GameCatalogue::ParseCatalogue with whatever a portal might answer,
// then checks that the indexes agree with the lists and that a refresh from
// the same text rebuilds the same catalogue.
#include "catalogue/GameCatalogue.h"
#include "base/XmlCursor.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "fuzz_catalogue: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

void check(const GameCatalogue &catalogue)
{
    QSet<const CategoryRecord *> seen;
    for (const CategoryRecord *c : catalogue.Categories()) {
        // A parent is always listed before its children.
        if (c->parent && !seen.contains(c->parent))
            fail("parent listed after child", c->id);
        seen.insert(c);
        const CategoryRecord *indexed = catalogue.FindCategory(c->id);
        if (!indexed || indexed->id != c->id)
            fail("category index lost", c->id);
    }
    for (const GameRecord *g : catalogue.Games()) {
        if (!g->category || !seen.contains(g->category))
            fail("game outside the category list", g->id);
        const GameRecord *byId = catalogue.FindGame(g->id);
        if (!byId || byId->id != g->id)
            fail("game index lost", g->id);
        if (const GameRecord *byUrl = catalogue.FindGameByUrl(g->url)) {
            if (!g->url.isEmpty() && byUrl->url != g->url)
                fail("url lookup found another address", g->url);
        } else if (!g->url.isEmpty()) {
            fail("url lookup lost a game", g->url);
        }
        GameCatalogue::EffectiveIcon(*g);
        if (const CategoryRecord *first = catalogue.FirstMatchingCategory(g->id)) {
            if (!GameCatalogue::IdsMatch(first->id, g->id))
                fail("matching category does not match", g->id);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The refresh reads the played and favourite lists: never the user's.
    static const bool isolated = [] {
        qputenv("XDG_DATA_HOME", "/nonexistent/kelmo-fuzz");
        return true;
    }();
    Q_UNUSED(isolated);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CXmlCursor cursor;
    if (!cursor.Parse(bytes))
        return 0;
    const QString text = cursor.GetXml();
    if (!cursor.Descend(u"category"))
        return 0;

    GameCatalogue catalogue;
    catalogue.ParseCatalogue(cursor);
    check(catalogue);
    GameCatalogue::HostOf(QString::fromUtf8(bytes));

    // Mark everything, then refresh from the same document: the same
    // records come back and keep their flags.
    for (GameRecord *g : catalogue.Games()) {
        g->favourite = true;
        g->played = true;
        g->actives = 1;
    }
    const size_t games = catalogue.Games().size();
    const size_t categories = catalogue.Categories().size();
    catalogue.SetCatalogueText(text);
    if (!catalogue.RefreshFromCatalogueText())
        fail("refresh refused a catalogue that parsed");
    if (catalogue.Games().size() != games || catalogue.Categories().size() != categories)
        fail("refresh read a different catalogue");
    check(catalogue);
    for (const GameRecord *g : catalogue.Games()) {
        if (catalogue.FindGame(g->id) == g && !(g->favourite && g->played && g->actives == 1))
            fail("refresh lost a flag", g->id);
    }

    // The same again with the records read as the request thread reads them.
    CXmlCursor again;
    if (!again.Parse(text))
        fail("the catalogue text does not parse again");
    const quint64 generation = catalogue.OfferCatalogueText(QStringLiteral("-"), text);
    catalogue.SetPreparedCatalogue(generation, GameCatalogue::ParseDetached(again));
    if (!catalogue.RefreshFromCatalogueText())
        fail("refresh refused prepared records");
    if (catalogue.Games().size() != games || catalogue.Categories().size() != categories)
        fail("prepared records differ from the text");
    check(catalogue);
    for (const GameRecord *g : catalogue.Games()) {
        if (catalogue.FindGame(g->id) == g && !(g->favourite && g->played && g->actives == 1))
            fail("refresh from prepared records lost a flag", g->id);
    }
    return 0;
}
