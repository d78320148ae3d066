// Start-up load of the catalogue (menucache.xml, then active.xml and
// favor.xml) for 1,000 to 100,000 generated games, and FindGameByUrl on the
// largest. Targets: 100,000 games in under 0.5 s, growing linearly; a lookup
// in under 10 us.
#include "catalogue/GameCatalogue.h"
#include "base/XmlCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString gameUrl(int i)
{
    // A hundred consecutive games share one host: i = 12345 gives host s123 and server=45. The
    // domain attribute written by writeDataFolder uses the same g / 100, and the host-only lookups
    // below depend on that.
    return QStringLiteral("http://s%1.games.example.com/play/?server=%2").arg(i / 100).arg(i % 100);
}

// Top-level groups of ten categories of a hundred games each, in the shape
// the portal sends; every tenth game played, every twentieth a favourite.
void writeDataFolder(const QString &folder, int games)
{
    // The same folder is rewritten for each catalogue size; opening with WriteOnly truncates, so
    // only the last size's files remain.
    QDir().mkpath(folder);
    QByteArray xml = "<gamelist>\n";
    QByteArray played = "<mygames>\n";
    QByteArray favourites = "<mygames>\n";
    int g = 0;
    // Each top-level group holds up to ten subcategories of a hundred games, so up to 1,000 games.
    // 1,000 games fill one group and 100,000 fill a hundred. The g < games tests in the inner
    // loops end the last group early.
    for (int top = 0; g < games; ++top) {
        xml += "  <category id=\"" + QByteArray::number(10 + top) + "\" name=\"分类" + QByteArray::number(top)
               + "\" desc=\"\" url=\"\" icon=\"http://img.example.com/c" + QByteArray::number(top)
               + ".png\" onlines=\"100\">\n";
        for (int sub = 0; sub < 10 && g < games; ++sub) {
            // The subcategory id concatenates 10 + top and 100 + sub: top 0, sub 3 gives "10103".
            // The game id then appends 1000 + k, so k = 42 gives "101031042".
            const QByteArray subId = QByteArray::number(10 + top) + QByteArray::number(100 + sub);
            xml += "    <category id=\"" + subId + "\" name=\"游戏" + subId + "\" desc=\"好玩\" url=\"http://site.example.com/"
                   + subId + "/\" icon=\"\" onlines=\"50\">\n";
            for (int k = 0; k < 100 && g < games; ++k, ++g) {
                const QByteArray id = subId + QByteArray::number(1000 + k);
                xml += "      <game id=\"" + id + "\" fullname=\"游戏" + id + " 电信区\" desc=\"火爆\" domain=\"s"
                       + QByteArray::number(g / 100) + ".games.example.com\" url=\"" + gameUrl(g).toUtf8()
                       + "\" icon=\"\" onlines=\"" + QByteArray::number(k) + "\">电信" + QByteArray::number(k)
                       + "区</game>\n";
                // Every tenth game goes into the played list with an actives count from 1 to 7 (g
                // % 7 + 1). Every twentieth game is therefore both played and a favourite.
                if (g % 10 == 0)
                    played += "  <mygame actives=\"" + QByteArray::number(g % 7 + 1) + "\">" + id + "</mygame>\n";
                if (g % 20 == 0)
                    favourites += "  <mygame id=\"" + id + "\">" + id + "</mygame>\n";
            }
            xml += "    </category>\n";
        }
        xml += "  </category>\n";
    }
    xml += "</gamelist>\n";
    played += "</mygames>\n";
    favourites += "</mygames>\n";
    auto write = [&](const char *name, const QByteArray &bytes) {
        // The folder path ends in '/', so the file name is appended directly.
        QFile f(folder + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    write("menucache.xml", xml);
    write("active.xml", played);
    write("favor.xml", favourites);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Points the data home at the temporary folder. The path on the next line is expected to be
    // where LoadAtStartup reads, and the game count check after each load fails the run if it is
    // not.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString folder = home.path() + QStringLiteral("/Kelmo/Plazor/");

    std::printf("start-up load (Open + ParseCatalogue + LoadPlayed + LoadFavourites)\n");
    std::printf("%10s %12s %12s %14s\n", "games", "file MB", "median ms", "us per game");
    double perGameSmallest = 0;
    double perGameLargest = 0;
    for (int games : {1000, 10000, 100000}) {
        writeDataFolder(folder, games);
        const double megabytes = QFileInfo(folder + QStringLiteral("menucache.xml")).size() / 1048576.0;
        std::vector<double> runs;
        // Each of the seven runs uses a fresh catalogue, so no load is helped by an earlier one;
        // the median is the fourth-fastest run.
        for (int run = 0; run < 7; ++run) {
            GameCatalogue catalogue;
            QElapsedTimer timer;
            timer.start();
            catalogue.LoadAtStartup(QStringLiteral("/nonexistent"));
            runs.push_back(timer.nsecsElapsed() / 1e6);
            // A load that finds a different number of games than were generated ends the benchmark
            // with exit code 1, so a timing is never reported for a partial load.
            if (int(catalogue.Games().size()) != games) {
                std::fprintf(stderr, "loaded %zu games, expected %d\n", catalogue.Games().size(), games);
                return 1;
            }
        }
        const double ms = median(runs);
        // Milliseconds times 1,000, divided by the game count, gives microseconds per game: 400 ms
        // over 100,000 games is 4 us.
        const double perGame = ms * 1000.0 / games;
        if (games == 1000)
            perGameSmallest = perGame;
        // The loop ends with 100,000, so the last value kept is the largest size's. Dividing it by
        // the 1,000-game value gives the growth ratio.
        perGameLargest = perGame;
        std::printf("%10d %12.1f %12.1f %14.2f\n", games, megabytes, ms, perGame);
    }
    std::printf("growth: time per game at 100,000 is %.2fx that at 1,000 (1.0 = linear)\n\n",
                perGameLargest / perGameSmallest);

    // Lookups on the largest catalogue.
    GameCatalogue catalogue;
    // The folder still holds the 100,000-game files from the last pass of the loop above.
    catalogue.LoadAtStartup(QStringLiteral("/nonexistent"));
    const int games = int(catalogue.Games().size());

    // A changed portal answer for the largest catalogue: what the request
    // thread does with it, and what is left for the window thread.
    {
        QFile cache(folder + QStringLiteral("menucache.xml"));
        cache.open(QIODevice::ReadOnly);
        QString body = QString::fromUtf8(cache.readAll());
        // Adds one category with one new game just before the closing tag, so the answer differs
        // from the cached catalogue.
        body.replace(QStringLiteral("</gamelist>"),
                     QStringLiteral("<category id=\"999\" url=\"u\"><game id=\"999001\">new</game></category></gamelist>"));
        QElapsedTimer timer;
        timer.start();
        CXmlCursor document;
        document.Parse(body);
        // The generation returned by OfferCatalogueText tags the prepared catalogue passed to
        // SetPreparedCatalogue. Both calls, along with the parse, are timed as the request
        // thread's share.
        const quint64 generation = catalogue.OfferCatalogueText(document.GetXml(), body);
        catalogue.SetPreparedCatalogue(generation, GameCatalogue::ParseDetached(document));
        const double worker = timer.nsecsElapsed() / 1e6;
        timer.restart();
        // Timed separately as the work left for the window thread.
        catalogue.RefreshFromCatalogueText();
        const double window = timer.nsecsElapsed() / 1e6;
        std::printf("catalogue refresh with %d games: request thread %.1f ms, window thread %.1f ms\n\n", games,
                    worker, window);
    }
    QRandomGenerator random(42);
    constexpr int lookups = 1000000;
    std::vector<QString> exact, hostOnly, misses;
    for (int i = 0; i < 1000; ++i) {
        // Picks a game index in [0, games).
        const int g = int(random.bounded(games));
        exact.push_back(gameUrl(g));
        // Uses the same host as the picked game but a different path and query, so only a
        // host-name match can find it.
        hostOnly.push_back(QStringLiteral("http://s%1.games.example.com/other/page.html?x=%2").arg(g / 100).arg(i));
        misses.push_back(QStringLiteral("http://nowhere%1.example.org/play/?server=%2").arg(i).arg(g));
    }
    std::printf("FindGameByUrl with %d games (%d lookups each)\n", games, lookups);
    for (const auto &[label, addresses] : {std::pair{"exact address", &exact}, std::pair{"host name only", &hostOnly},
                                           std::pair{"no game", &misses}}) {
        int found = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lookups; ++i)
            found += catalogue.FindGameByUrl((*addresses)[size_t(i % 1000)]) != nullptr;
        const double ns = double(timer.nsecsElapsed()) / lookups;
        std::printf("  %-16s %8.0f ns per lookup (%d found)\n", label, ns, found);
    }
    return 0;
}
