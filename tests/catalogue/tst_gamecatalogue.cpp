// GameCatalogue: reading the catalogue, the lookups, the id rule, start-up,
// the played and favourite files, the refresh and the exit writes.
#include "catalogue/GameCatalogue.h"
#include "base/PortalConfig.h"
#include "catalogue/IconCache.h"
#include "base/XmlCursor.h"

#include "TempDataHome.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Creates the parent folder first, so paths inside a fresh data folder or temporary directory can
// be written. Returns true only when the file opens and every byte lands; an empty array writes an
// empty file and still returns true, because write() then returns 0, which equals the size.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives an empty array when the file cannot be opened, so checks on a file that is absent see
// empty contents instead of failing here.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two top-level groups; "1002" has sub-categories and stray games (ignored).
const QByteArray kCatalogue = "<gamelist>\n"
    "  <category id=\"10\" url=\"\" icon=\"http://i/10.png\" onlines=\"7\">\n"
    "    <name>休闲游戏</name>\n"
    "    <category id=\"1001\" name=\"贪吃蛇\" name2=\"x\" url=\"http://site/1001/\" desc=\"蛇\">\n"
    "      <game id=\"1001001\" fullname=\"贪吃蛇 一区\" domain=\"s1.example.com\" url=\"http://s1.example.com/play?x=1\" icon=\"http://i/g1.png\" onlines=\"12\" desc=\"火爆\">一区</game>\n"
    "      <!-- comment between games -->\n"
    "      <Game id=\"1001002\" fullname=\"贪吃蛇 二区\" domain=\"S2.Example.com\" url=\"http://s2.example.com/\">二区</Game>\n"
    "    </category>\n"
    "    <category id=\"1002\" name=\"砖块\" url=\"http://site/1002/\">\n"
    "      <game id=\"1002999\" fullname=\"stray\">stray</game>\n"
    "      <category id=\"100201\" name=\"砖块 新区\" url=\"http://site/100201/\">\n"
    "        <game id=\"100201001\" fullname=\"砖块 一区\" domain=\"s1.example.com\" url=\"http://s3.example.com/\">一区</game>\n"
    "      </category>\n"
    "    </category>\n"
    "  </category>\n"
    "  <category id=\"20\" name=\"益智\" url=\"\">\n"
    "    <category id=\"2001\" name=\"2048\" url=\"http://site/2001/\">\n"
    "      <game id=\"2001001\" fullname=\"2048 一区\" url=\"http://s1.example.com/play?x=1\">一区</game>\n"
    "    </category>\n"
    "  </category>\n"
    "</gamelist>";

// Flattens records to their ids in the catalogue's own order, so a comparison with a QStringList
// checks both which records exist and their order.
QStringList ids(const std::vector<GameRecord *> &games)
{
    QStringList out;
    for (const GameRecord *g : games)
        out << g->id;
    return out;
}

// Same flattening for categories; the order is the order in which ParseCatalogue added them.
QStringList ids(const std::vector<CategoryRecord *> &categories)
{
    QStringList out;
    for (const CategoryRecord *c : categories)
        out << c->id;
    return out;
}

// Parses the bytes and moves the cursor down to the first category element, which is where
// ParseCatalogue starts. A failed QVERIFY here only returns from this helper, so the calling test
// goes on, and its own checks then fail on an empty catalogue.
void parseInto(GameCatalogue &catalogue, const QByteArray &xml)
{
    CXmlCursor cursor;
    QVERIFY(cursor.Parse(xml));
    QVERIFY(cursor.Descend(u"category"));
    catalogue.ParseCatalogue(cursor);
}

} // namespace

// Each test function gets a new TempDataHome from init() and loses it in cleanup(). As a result,
// the menucache.xml, active.xml, favor.xml and playtime.xml written by one test are never seen by
// the next.
class TestGameCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // reset() in cleanup() destroys the previous home before init() builds the next, so only one
    // temporary data folder exists at a time.
    void init() { m_home = std::make_unique<TempDataHome>(); }
    void cleanup() { m_home.reset(); }

    void parseKeepsOrderFieldsAndNesting();
    void duplicateAndEmptyIds();
    void deepNestingDoesNotRecurse();
    void findGameByUrl_data();
    void findGameByUrl();
    void idsMatch_data();
    void idsMatch();
    void effectiveIconAndMatchingCategory();
    void startUpLoad_data();
    void startUpLoad();
    void playedAndFavouritesRoundTrip();
    void playTimeNeedsNoCatalogueAndGoesWithThePlayedList();
    void refreshKeepsWhatChangedSinceStartUp();
    void refreshAfterClearingPlayedKeepsItCleared();
    void answerBeforeCacheLoadWins();
    void exitWritesCacheAsReceived();
    void preparedRecordsAreTakenOnlyForTheirText();
    void iconsAreAskedForWhileReading();
    void hasGameFollowsTheReadingRules_data();
    void hasGameFollowsTheReadingRules();
    void answerWithoutGameKeepsCacheAndLists_data();
    void answerWithoutGameKeepsCacheAndLists();
    void emptyCatalogueNeverWipesTheLists();
    void gbkDeclaredAnswerRoundTripsThroughTheCache();
    void shippedCopyOnlyForTheConfiguredPortal_data();
    void shippedCopyOnlyForTheConfiguredPortal();

private:
    // Joins the name straight onto dataFolder() with no separator, so dataFolder() must end with
    // one for the file to land inside the folder.
    QString dataFile(const QString &name) const { return m_home->dataFolder() + name; }
    std::unique_ptr<TempDataHome> m_home;
};

// The categories come back in document order, each parent before its children: 10, then its
// children 1001 and 1002, then 100201 inside 1002, then 20 and 2001. Game 1002999 sits beside
// sub-category 100201, so it is skipped.
void TestGameCatalogue::parseKeepsOrderFieldsAndNesting()
{
    GameCatalogue catalogue;
    parseInto(catalogue, kCatalogue);

    QCOMPARE(ids(catalogue.Categories()), (QStringList{"10", "1001", "1002", "100201", "20", "2001"}));
    QCOMPARE(ids(catalogue.Games()), (QStringList{"1001001", "1001002", "100201001", "2001001"}));
    QVERIFY(!catalogue.FindGame("1002999")); // beside sub-categories: not read

    const CategoryRecord *top = catalogue.FindCategory("10");
    QVERIFY(top);
    // Category 10 has no name attribute; its name comes from the <name> child element.
    QCOMPARE(top->name, QStringLiteral("休闲游戏")); // child element
    QCOMPARE(top->onlines, 7);
    QCOMPARE(top->parent, nullptr);
    const CategoryRecord *sub = catalogue.FindCategory("100201");
    QVERIFY(sub);
    QCOMPARE(sub->parent, catalogue.FindCategory("1002"));
    QCOMPARE(sub->parent->parent, top);
    // Category 20 has no onlines attribute, so its count is 0.
    QCOMPARE(catalogue.FindCategory("20")->onlines, 0);

    const GameRecord *g = catalogue.FindGame("1001001");
    QVERIFY(g);
    QCOMPARE(g->name, QStringLiteral("一区"));
    QCOMPARE(g->fullname, QStringLiteral("贪吃蛇 一区"));
    QCOMPARE(g->domain, QStringLiteral("s1.example.com"));
    QCOMPARE(g->url, QStringLiteral("http://s1.example.com/play?x=1"));
    QCOMPARE(g->icon, QStringLiteral("http://i/g1.png"));
    QCOMPARE(g->desc, QStringLiteral("火爆"));
    QCOMPARE(g->onlines, 12);
    QCOMPARE(g->category, catalogue.FindCategory("1001"));
    // Parsing alone never sets played, favourite or actives; only the played and favourite files
    // fill them in.
    QVERIFY(!g->played && !g->favourite && g->actives == 0);
    // A sibling spelt "Game" belongs to the run.
    QCOMPARE(catalogue.FindGame("1001002")->name, QStringLiteral("二区"));
    // 1001002 has no icon attribute, so its own icon is empty; EffectiveIcon resolves it later
    // from the ancestors.
    QVERIFY(catalogue.FindGame("1001002")->icon.isEmpty());

    // Clear must empty the lookup by address as well as the lists, or FindGameByUrl would still
    // return records that have been freed.
    catalogue.Clear();
    QVERIFY(catalogue.Games().empty() && catalogue.Categories().empty());
    QVERIFY(!catalogue.FindGame("1001001") && !catalogue.FindCategory("10"));
    QVERIFY(!catalogue.FindGameByUrl("http://s1.example.com/play?x=1"));
}

// Both records for duplicate ids are kept in the lists: five games (abc1 twice, the one without an
// id, abc2 and x) and three categories (abc twice and the empty one). The lookups return the one
// read last.
void TestGameCatalogue::duplicateAndEmptyIds()
{
    GameCatalogue catalogue;
    parseInto(catalogue, "<r>\n"
    "        <category id=\"abc\" name=\"first\" url=\"u\">\n"
    "          <game id=\"abc1\" fullname=\"one\">1</game>\n"
    "          <game id=\"abc1\" fullname=\"two\">2</game>\n"
    "          <game fullname=\"no id\">3</game>\n"
    "        </category>\n"
    "        <category id=\"abc\" name=\"second\" url=\"u2\"><game id=\"abc2\">4</game></category>\n"
    "        <category><game id=\"x\">5</game></category>\n"
    "      </r>");
    QCOMPARE(catalogue.Games().size(), size_t(5));
    QCOMPARE(catalogue.Categories().size(), size_t(3));
    QCOMPARE(catalogue.FindGame("abc1")->fullname, QStringLiteral("two"));
    QCOMPARE(catalogue.FindCategory("abc")->name, QStringLiteral("second"));
    // A category without an id is found under the empty string.
    QVERIFY(catalogue.FindCategory(QString())); // a category without fields is kept

    // Both duplicates play; the lists hold the id once.
    for (GameRecord *g : catalogue.Games()) {
        g->played = true;
        g->actives = 3;
        g->favourite = true;
    }
    QVERIFY(catalogue.SavePlayed());
    QVERIFY(catalogue.SaveFavourites());
    const QString played = QString::fromUtf8(readFile(dataFile("active.xml")));
    QCOMPARE(played.count(QStringLiteral(">abc1<")), 1);
    QCOMPARE(readFile(dataFile("favor.xml")).count(">abc1<"), 1);

    // A game without an id is shown under no category.
    QVERIFY(!GameCatalogue::IdsMatch("abc", QString()));
}

// 200000 nested categories are built. Parsing must finish and keep every level: 200001 categories,
// c0 to c199999 plus "after".
void TestGameCatalogue::deepNestingDoesNotRecurse()
{
    constexpr int depth = 200000;
    QByteArray xml = "<r>";
    for (int i = 0; i < depth; ++i)
        xml += "<category id=\"c" + QByteArray::number(i) + "\">";
    xml += "<game id=\"deep\">g</game>";
    for (int i = 0; i < depth; ++i)
        xml += "</category>";
    xml += "<category id=\"after\"/></r>";

    GameCatalogue catalogue;
    parseInto(catalogue, xml);
    // "after" follows all the closing tags, so its null parent shows that the nesting was fully
    // unwound.
    QCOMPARE(catalogue.Categories().size(), size_t(depth + 1));
    QCOMPARE(catalogue.Categories().back()->id, QStringLiteral("after"));
    QCOMPARE(catalogue.Categories().back()->parent, nullptr);
    const GameRecord *deep = catalogue.FindGame("deep");
    QVERIFY(deep);
    // The deep game belongs to the innermost category, c199999, and that category's parent is
    // c199998.
    QCOMPARE(deep->category->id, QStringLiteral("c%1").arg(depth - 1));
    QCOMPARE(deep->category->parent->id, QStringLiteral("c%1").arg(depth - 2));
}

// Exact addresses are looked up before hosts. 1001001 and 2001001 share the same address, and the
// first one read keeps it. By host, 1001001 and 100201001 both have domain s1.example.com, and the
// one read last wins.
void TestGameCatalogue::findGameByUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("game"); // empty: none

    QTest::newRow("exact url: first read wins") << "http://s1.example.com/play?x=1" << "1001001";
    QTest::newRow("host: last read wins") << "http://s1.example.com/other" << "100201001";
    QTest::newRow("host with port, user and case") << "https://me:pw@S1.EXAMPLE.com:8080/x#y" << "100201001";
    // The host also ends at '?', so "s2.example.com?a=1" gives s2.example.com.
    QTest::newRow("host ends at query") << "http://s2.example.com?a=1" << "1001002";
    QTest::newRow("catalogue domain in mixed case") << "http://s2.example.com/zz" << "1001002";
    QTest::newRow("unknown host") << "http://nobody.example.com/" << "";
    // Without a scheme no host is found, so nothing matches, not even the s1.example.com domain.
    QTest::newRow("no scheme does not parse") << "s1.example.com/play" << "";
    QTest::newRow("empty") << "" << "";
}

void TestGameCatalogue::findGameByUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, game);
    GameCatalogue catalogue;
    parseInto(catalogue, kCatalogue);
    const GameRecord *found = catalogue.FindGameByUrl(address);
    // A missing game is compared as an empty id, which is what the "none" rows hold.
    QCOMPARE(found ? found->id : QString(), game);
}

// The rows give the rule: one id must be a prefix of the other, with case counted. Category "10"
// matches nothing, not even its own games, while the three-character "100" matches an equal id. An
// empty game id never matches.
void TestGameCatalogue::idsMatch_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("game");
    QTest::addColumn<bool>("match");

    QTest::newRow("two characters match nothing") << "10" << "1001001" << false;
    QTest::newRow("category is a prefix") << "1001" << "1001001" << true;
    QTest::newRow("game is a prefix") << "1001001" << "1001" << true;
    QTest::newRow("equal") << "100" << "100" << true;
    QTest::newRow("same length, different") << "100" << "101" << false;
    QTest::newRow("not a prefix") << "1002" << "1001001" << false;
    QTest::newRow("case-sensitive") << "abc" << "ABCd" << false;
    QTest::newRow("empty game id") << "1001" << "" << false;
}

void TestGameCatalogue::idsMatch()
{
    QFETCH(QString, category);
    QFETCH(QString, game);
    // QTEST compares the result with the row's "match" column.
    QTEST(GameCatalogue::IdsMatch(category, game), "match");
}

// The icon is looked up on the record first, then up through its categories. For 1001002, the icon
// of 1001 is empty, so the top-level icon of 10 is used. 2001001, 2001 and 20 all lack one, so the
// result is empty.
void TestGameCatalogue::effectiveIconAndMatchingCategory()
{
    GameCatalogue catalogue;
    parseInto(catalogue, kCatalogue);
    QCOMPARE(GameCatalogue::EffectiveIcon(*catalogue.FindGame("1001001")), QStringLiteral("http://i/g1.png"));
    // Own icon empty: the category's is empty too, the top level's is used.
    QCOMPARE(GameCatalogue::EffectiveIcon(*catalogue.FindGame("1001002")), QStringLiteral("http://i/10.png"));
    QCOMPARE(GameCatalogue::EffectiveIcon(*catalogue.FindCategory("100201")), QStringLiteral("http://i/10.png"));
    QVERIFY(GameCatalogue::EffectiveIcon(*catalogue.FindGame("2001001")).isEmpty());

    // "10" is too short to match; "1001" comes first among the rest.
    QCOMPARE(catalogue.FirstMatchingCategory("1001002")->id, QStringLiteral("1001"));
    // Trace for 100201001 in category order: 10 is too short, 1001 is not a prefix, and 1002 is,
    // so 1002 is returned before 100201 is reached.
    QCOMPARE(catalogue.FirstMatchingCategory("100201001")->id, QStringLiteral("1002"));
    QVERIFY(!catalogue.FirstMatchingCategory("9"));
}

// A null QByteArray means no file is written. QByteArray("") is not null, so it writes an empty
// file, which fails to parse and sends the load to the shipped copy, as a broken file does.
void TestGameCatalogue::startUpLoad_data()
{
    QTest::addColumn<QByteArray>("dataCopy"); // null: no file
    QTest::addColumn<QByteArray>("shippedCopy");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("fromData");
    QTest::addColumn<QStringList>("games");

    const QByteArray data = "<l><category id=\"111\" url=\"u\"><game id=\"d1\">d</game></category></l>";
    const QByteArray shipped = "<l><category id=\"222\" url=\"u\"><game id=\"s1\">s</game></category></l>";
    QTest::newRow("data folder first") << data << shipped << true << true << QStringList{"d1"};
    QTest::newRow("shipped copy when none") << QByteArray() << shipped << true << false << QStringList{"s1"};
    QTest::newRow("shipped copy when broken") << QByteArray("<l><category") << shipped << true << false
                                              << QStringList{"s1"};
    QTest::newRow("shipped copy when empty") << QByteArray("") << shipped << true << false << QStringList{"s1"};
    // The data copy parses but has no category. Loading still succeeds from the data folder, with
    // text and no games, and the shipped copy is not used.
    QTest::newRow("no category: text only") << QByteArray("<l><x/></l>") << shipped << true << true << QStringList();
    QTest::newRow("neither") << QByteArray() << QByteArray() << false << false << QStringList();
}

// The same lists are written for every row: s1 played with 4 plays, and d1 a favourite by its text
// (the id attribute "zz" plays no part). They are only checked where that game was loaded.
void TestGameCatalogue::startUpLoad()
{
    QFETCH(QByteArray, dataCopy);
    QFETCH(QByteArray, shippedCopy);
    QFETCH(bool, loaded);
    QFETCH(bool, fromData);
    QFETCH(QStringList, games);

    QTemporaryDir program;
    if (!dataCopy.isNull())
        QVERIFY(writeFile(dataFile("menucache.xml"), dataCopy));
    if (!shippedCopy.isNull())
        QVERIFY(writeFile(program.filePath("menucache.xml"), shippedCopy));
    QVERIFY(writeFile(dataFile("active.xml"), "<mygames><mygame actives=\"4\">s1</mygame></mygames>"));
    QVERIFY(writeFile(dataFile("favor.xml"), "<mygames><mygame id=\"zz\">d1</mygame></mygames>"));

    GameCatalogue catalogue;
    QCOMPARE(catalogue.LoadAtStartup(program.path()), loaded);
    QCOMPARE(ids(catalogue.Games()), games);
    // Without any copy, nothing loads and the text stays empty; nothing more is checked.
    if (!loaded) {
        QVERIFY(catalogue.CatalogueText().isEmpty());
        return;
    }
    // The text is the document as the cursor writes it.
    CXmlCursor expected;
    // The stored text is the document as the cursor serialises it, not the raw file bytes, so the
    // expected text is built the same way.
    QVERIFY(expected.Parse(fromData ? dataCopy : shippedCopy));
    QCOMPARE(catalogue.CatalogueText(), expected.GetXml());
    if (GameRecord *s = catalogue.FindGame("s1"))
        QVERIFY(s->played && s->actives == 4 && !s->favourite);
    if (GameRecord *d = catalogue.FindGame("d1"))
        QVERIFY(d->favourite && !d->played);
}

// In active.xml, a mygame without an actives attribute is still played, with 0 plays. "gone" is
// not in the catalogue and is dropped when saving. In favor.xml the text is the id, so 2001001
// becomes the favourite, not 1001001.
void TestGameCatalogue::playedAndFavouritesRoundTrip()
{
    QVERIFY(writeFile(dataFile("active.xml"), "<mygames>\n"
    "        <mygame actives=\"5\">1001001</mygame>\n"
    "        <mygame>1001002</mygame>\n"
    "        <mygame actives=\"9\">gone</mygame>\n"
    "      </mygames>"));
    // The text is the id; the attribute is ignored.
    QVERIFY(writeFile(dataFile("favor.xml"), "<mygames><mygame id=\"1001001\">2001001</mygame></mygames>"));

    GameCatalogue catalogue;
    parseInto(catalogue, kCatalogue);
    catalogue.LoadPlayed();
    catalogue.LoadFavourites();
    GameRecord *a = catalogue.FindGame("1001001");
    GameRecord *b = catalogue.FindGame("1001002");
    GameRecord *c = catalogue.FindGame("2001001");
    QVERIFY(a->played && a->actives == 5 && !a->favourite);
    QVERIFY(b->played && b->actives == 0);
    QVERIFY(c->favourite && !c->played);

    // A play counts once per run, however often the game is opened.
    QCOMPARE(catalogue.CountPlay(a->url), a);
    QCOMPARE(catalogue.CountPlay(a->url), a);
    QCOMPARE(a->actives, 6);
    QVERIFY(a->countedThisRun);
    // An address with no game gives nullptr and changes nothing.
    QCOMPARE(catalogue.CountPlay("http://nowhere.example.com/"), nullptr);

    QVERIFY(catalogue.SavePlayed());
    QVERIFY(catalogue.SaveFavourites());
    const QByteArray played = readFile(dataFile("active.xml"));
    QVERIFY(!played.contains("gone"));
    // The played file is written without an XML declaration.
    QVERIFY(!played.startsWith("<?xml"));

    // A second catalogue stands for the next run: it reads the saved 6 plays, and countedThisRun
    // starts false again.
    GameCatalogue again;
    parseInto(again, kCatalogue);
    again.LoadPlayed();
    again.LoadFavourites();
    QCOMPARE(again.FindGame("1001001")->actives, 6);
    QVERIFY(again.FindGame("1001002")->played);
    QVERIFY(!again.FindGame("100201001")->played);
    QVERIFY(again.FindGame("2001001")->favourite);
    QVERIFY(!again.FindGame("1001001")->favourite);
    QVERIFY(!again.FindGame("1001001")->countedThisRun);

    // ClearPlayed resets all three fields on every game, not only on the played ones.
    again.ClearPlayed();
    for (const GameRecord *g : again.Games())
        QVERIFY(!g->played && g->actives == 0 && !g->countedThisRun);
}

// No copy exists in the data folder or in the empty program folder, so LoadAtStartup returns
// false. The play times are still read: 3900 seconds becomes 3900000 ms.
void TestGameCatalogue::playTimeNeedsNoCatalogueAndGoesWithThePlayedList()
{
    QVERIFY(writeFile(dataFile("playtime.xml"),
                      "<playtime><game id=\"1001001\" last=\"1797149700\" seconds=\"3900\"/></playtime>"));
    QVERIFY(writeFile(dataFile("active.xml"), "<mygames><mygame actives=\"2\">1001001</mygame></mygames>"));
    QTemporaryDir noProgram;
    {
        // No catalogue to start from: the times are still read and kept.
        GameCatalogue catalogue;
        QVERIFY(!catalogue.LoadAtStartup(noProgram.path()));
        CPlayTimeLog::Entry entry;
        QVERIFY(catalogue.PlayTime().Find("1001001", entry));
        QCOMPARE(entry.totalMs, 3900 * 1000);
        // Even without a catalogue, writing at exit keeps playtime.xml and leaves active.xml
        // exactly as it was.
        QVERIFY(catalogue.WriteAtExit());
    }
    QVERIFY(readFile(dataFile("playtime.xml")).contains("seconds=\"3900\""));
    // active.xml keeps the form other clients read.
    QCOMPARE(readFile(dataFile("active.xml")), QByteArray("<mygames><mygame actives=\"2\">1001001</mygame></mygames>"));
    {
        // The catalogue is now in place, so the played list applies. Clearing it must also drop
        // 1001001's play time, both in memory and in the playtime.xml written at exit.
        GameCatalogue catalogue;
        QVERIFY(writeFile(dataFile("menucache.xml"), kCatalogue));
        QVERIFY(catalogue.LoadAtStartup(noProgram.path()));
        QVERIFY(catalogue.FindGame("1001001")->played);
        catalogue.ClearPlayed();
        CPlayTimeLog::Entry entry;
        QVERIFY(!catalogue.PlayTime().Find("1001001", entry));
        QVERIFY(catalogue.WriteAtExit());
    }
    QVERIFY(!readFile(dataFile("playtime.xml")).contains("1001001"));
}

// At start-up, 1001002 has 2 plays and 3001001 has 7, although 3001001 is not in the catalogue.
// Counting raises 1001001 from 0 to 1 and 1001002 from 2 to 3. The favourites are then changed in
// memory only.
void TestGameCatalogue::refreshKeepsWhatChangedSinceStartUp()
{
    QVERIFY(writeFile(dataFile("menucache.xml"), kCatalogue));
    // "3001001" is played in an earlier run but not in today's catalogue.
    QVERIFY(writeFile(dataFile("active.xml"),
                      "<mygames><mygame actives=\"2\">1001002</mygame><mygame actives=\"7\">3001001</mygame></mygames>"));
    QVERIFY(writeFile(dataFile("favor.xml"), "<mygames><mygame>2001001</mygame></mygames>"));

    GameCatalogue catalogue;
    QVERIFY(catalogue.LoadAtStartup(QStringLiteral("/nonexistent")));
    catalogue.CountPlay("http://s1.example.com/play?x=1"); // 1001001
    catalogue.CountPlay("http://s2.example.com/");         // 1001002
    catalogue.FindGame("100201001")->favourite = true;
    catalogue.FindGame("2001001")->favourite = false;

    // The portal's answer: the same games plus a new category.
    QByteArray answer = kCatalogue;
    answer.replace("</gamelist>", "<category id=\"3001\" url=\"u\"><game id=\"3001001\">n</game></category></gamelist>");
    // The first argument differs from anything offered before, so the answer is taken and the
    // refresh builds records from it.
    QVERIFY(catalogue.OfferCatalogueText(QStringLiteral("differs"), QString::fromUtf8(answer)));
    QVERIFY(catalogue.RefreshFromCatalogueText());

    const GameRecord *a = catalogue.FindGame("1001001");
    // The state from this run carries across the rebuild: 1 play, still counted, and the
    // favourites as changed. It is not reset to what the files say.
    QVERIFY(a->played && a->actives == 1 && a->countedThisRun);
    QCOMPARE(catalogue.FindGame("1001002")->actives, 3);
    QVERIFY(catalogue.FindGame("100201001")->favourite);
    QVERIFY(!catalogue.FindGame("2001001")->favourite);
    // New to this run's catalogue: what the file says.
    QVERIFY(catalogue.FindGame("3001001")->played);
    QCOMPARE(catalogue.FindGame("3001001")->actives, 7);
    // Counted already: opening it again changes nothing.
    catalogue.CountPlay("http://s1.example.com/play?x=1");
    // The game is still marked counted after the rebuild, so it stays at 1 play.
    QCOMPARE(catalogue.FindGame("1001001")->actives, 1);

    // Text without a category changes nothing.
    catalogue.SetCatalogueText(QStringLiteral("<gamelist/>"));
    QVERIFY(!catalogue.RefreshFromCatalogueText());
    catalogue.SetCatalogueText(QStringLiteral("<gamelist"));
    QVERIFY(!catalogue.RefreshFromCatalogueText());
    // Neither the empty list nor the malformed text replaces the five games (the four from
    // start-up plus 3001001).
    QCOMPARE(catalogue.Games().size(), size_t(5));
}

// After ClearPlayed, a refresh must not bring back 1001002 or 3001001 from active.xml. Only
// 1001001, counted after the clear, ends up played.
void TestGameCatalogue::refreshAfterClearingPlayedKeepsItCleared()
{
    QVERIFY(writeFile(dataFile("menucache.xml"), kCatalogue));
    QVERIFY(writeFile(dataFile("active.xml"),
                      "<mygames><mygame actives=\"2\">1001002</mygame><mygame actives=\"7\">3001001</mygame></mygames>"));
    GameCatalogue catalogue;
    QVERIFY(catalogue.LoadAtStartup(QStringLiteral("/nonexistent")));
    catalogue.ClearPlayed();
    catalogue.CountPlay("http://s1.example.com/play?x=1");

    QByteArray answer = kCatalogue;
    answer.replace("</gamelist>", "<category id=\"3001\" url=\"u\"><game id=\"3001001\">n</game></category></gamelist>");
    catalogue.SetCatalogueText(QString::fromUtf8(answer));
    QVERIFY(catalogue.RefreshFromCatalogueText());
    QStringList played;
    for (const GameRecord *g : catalogue.Games())
        if (g->played)
            played << g->id;
    QCOMPARE(played, QStringList{"1001001"});
}

void TestGameCatalogue::answerBeforeCacheLoadWins()
{
    // The portal's answer can arrive while the frame is still being built,
    // before the cache is read: the newer catalogue must not be replaced by
    // the cached one, neither in memory nor in the file written at exit.
    QTemporaryDir program;
    QVERIFY(writeFile(dataFile("menucache.xml"),
                      "<l><category id=\"111\" url=\"u\"><game id=\"old1\">o</game></category></l>"));
    const QString answer =
        QStringLiteral("<l><category id=\"111\" url=\"u\"><game id=\"new1\">n</game></category></l>");
    GameCatalogue catalogue;
    // The answer is offered before the cache is read and gets a nonzero generation. LoadAtStartup
    // still returns true from the cache, but the refresh that follows must rebuild from the
    // answer.
    QVERIFY(catalogue.OfferCatalogueText(answer, answer) != 0);
    QVERIFY(catalogue.LoadAtStartup(program.path()));
    QVERIFY(catalogue.RefreshFromCatalogueText());
    QCOMPARE(ids(catalogue.Games()), QStringList{"new1"});
    QCOMPARE(catalogue.CatalogueText(), answer);
}

// Writing at exit stores the text as given, as UTF-8, even though it has no game. It also writes
// the two lists and the play times, each with its root element. The count of four files, hidden
// ones included, shows that no temporary file is left behind.
void TestGameCatalogue::exitWritesCacheAsReceived()
{
    GameCatalogue catalogue;
    const QString text = QStringLiteral("<gamelist>\n  <category id=\"1\" name=\"中文\"/>\n</gamelist>");
    catalogue.SetCatalogueText(text);
    QVERIFY(catalogue.WriteAtExit());
    QCOMPARE(readFile(dataFile("menucache.xml")), text.toUtf8()); // UTF-8, no mark, unchanged
    QVERIFY(readFile(dataFile("favor.xml")).startsWith("<mygames"));
    QVERIFY(readFile(dataFile("active.xml")).startsWith("<mygames"));
    QVERIFY(readFile(dataFile("playtime.xml")).startsWith("<playtime"));
    QVERIFY(QDir(m_home->dataFolder()).entryList(QDir::Files | QDir::Hidden).size() == 4); // no leftovers

    // An empty text still writes the cache, as a zero-length file rather than no file.
    catalogue.SetCatalogueText(QString());
    QVERIFY(catalogue.WriteCatalogueCache());
    QVERIFY(QFileInfo::exists(dataFile("menucache.xml")));
    QCOMPARE(QFileInfo(dataFile("menucache.xml")).size(), 0);
}

void TestGameCatalogue::preparedRecordsAreTakenOnlyForTheirText()
{
    auto prepare = [](const QByteArray &xml) {
        CXmlCursor document;
        document.Parse(xml);
        return GameCatalogue::ParseDetached(document);
    };
    const QByteArray first = "<l><category id=\"111\" url=\"u\"><game id=\"one\">1</game></category></l>";
    const QByteArray second = "<l><category id=\"222\" url=\"u\"><game id=\"two\">2</game></category></l>";

    GameCatalogue catalogue;
    // Each accepted offer returns a new nonzero generation. Repeating the first argument of the
    // latest offer returns 0, and its text is not taken.
    const quint64 a = catalogue.OfferCatalogueText(QStringLiteral("a"), QString::fromUtf8(first));
    const quint64 b = catalogue.OfferCatalogueText(QStringLiteral("b"), QString::fromUtf8(second));
    QVERIFY(a && b && a != b);
    QCOMPARE(catalogue.OfferCatalogueText(QStringLiteral("b"), QStringLiteral("<ignored/>")), quint64(0));
    // Records read for an older text must not stand for the newer one.
    catalogue.SetPreparedCatalogue(a, prepare(first));
    QVERIFY(catalogue.RefreshFromCatalogueText());
    QCOMPARE(ids(catalogue.Games()), QStringList{"two"});

    // Prepared for the current text: taken as they are.
    const quint64 c = catalogue.OfferCatalogueText(QStringLiteral("c"), QString::fromUtf8(first));
    // Tagged with the current generation c, the prepared records are used as they are, giving
    // "one".
    catalogue.SetPreparedCatalogue(c, prepare(first));
    QVERIFY(catalogue.RefreshFromCatalogueText());
    QCOMPARE(ids(catalogue.Games()), QStringList{"one"});

    // A text without a category is not taken over one with games.
    QCOMPARE(catalogue.OfferCatalogueText(QStringLiteral("d"), QStringLiteral("<l/>")), quint64(0));
    QCOMPARE(catalogue.CatalogueText(), QString::fromUtf8(first));
    QCOMPARE(ids(catalogue.Games()), QStringList{"one"});

    // Over a text without games it is stored, prepared as nothing: no rebuild.
    GameCatalogue empty;
    empty.SetCatalogueText(QStringLiteral("<l><category id=\"111\"/></l>"));
    const quint64 e = empty.OfferCatalogueText(QStringLiteral("e"), QStringLiteral("<l/>"));
    QVERIFY(e != 0);
    empty.SetPreparedCatalogue(e, prepare("<l/>"));
    QVERIFY(!empty.RefreshFromCatalogueText());
    QCOMPARE(empty.CatalogueText(), QStringLiteral("<l/>"));
}

void TestGameCatalogue::iconsAreAskedForWhileReading()
{
    // The pool is declared before the cache, so it is destroyed after the cache that uses it.
    CDownloadPool pool;
    CIconCache icons(&pool);
    GameCatalogue catalogue;
    catalogue.SetIconCache(&icons);
    // Reading registers the icons of both the categories and the games with the cache as it goes.
    parseInto(catalogue, kCatalogue);
    QVERIFY(icons.Entry(QStringLiteral("http://i/10.png")));
    QVERIFY(icons.Entry(QStringLiteral("http://i/g1.png")));

    // A refresh from records prepared elsewhere asks for them too.
    const QByteArray next = "<l><category id=\"111\" icon=\"http://i/new-c.png\"><game id=\"x\" "
                            "icon=\"http://i/new-g.png\">1</game></category></l>";
    CXmlCursor document;
    QVERIFY(document.Parse(next));
    const quint64 generation = catalogue.OfferCatalogueText(QStringLiteral("n"), QString::fromUtf8(next));
    catalogue.SetPreparedCatalogue(generation, GameCatalogue::ParseDetached(document));
    // ParseDetached on its own does not touch the cache; the icons are asked for only when the
    // refresh takes the prepared records.
    QVERIFY(!icons.Entry(QStringLiteral("http://i/new-g.png")));
    QVERIFY(catalogue.RefreshFromCatalogueText());
    QVERIFY(icons.Entry(QStringLiteral("http://i/new-c.png")));
    QVERIFY(icons.Entry(QStringLiteral("http://i/new-g.png")));
    // Stops the pool's downloads before the pool and the cache go out of scope.
    pool.StopDownloads();
}

// HasGame counts a game only where ParseCatalogue would read it: inside a category that has no
// sub-categories. A game beside sub-categories, or directly under the root, does not count.
void TestGameCatalogue::hasGameFollowsTheReadingRules_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("hasGame");
    QTest::newRow("catalogue") << kCatalogue << true;
    QTest::newRow("maintenance page")
        << QByteArray("<html><head><title>维护</title></head><body><p>系统维护中</p></body></html>") << false;
    QTest::newRow("error answer") << QByteArray("<error code=\"503\">busy</error>") << false;
    QTest::newRow("categories only") << QByteArray("<l><category id=\"1\"><category id=\"11\"/></category></l>") << false;
    QTest::newRow("game beside sub-categories") // not read, so not a game
        << QByteArray("<l><category id=\"1\"><game id=\"x\">x</game><category id=\"11\"/></category></l>") << false;
    // The game sits in the last of several runs of nested categories, so the whole document must
    // be scanned, not only the first run.
    QTest::newRow("game in the last of nested runs")
        << QByteArray("<l><category id=\"1\"><category id=\"11\"/></category><category id=\"2\">"
                      "<category id=\"21\"/><category id=\"22\"><game id=\"g\">g</game></category></category></l>")
        << true;
    QTest::newRow("game without category") << QByteArray("<l><game id=\"g\">g</game></l>") << false;
}

void TestGameCatalogue::hasGameFollowsTheReadingRules()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, hasGame);
    CXmlCursor document;
    QVERIFY(document.Parse(xml));
    // After the call the cursor must be back on the root; that is checked by comparing its node
    // name with a freshly parsed document.
    QCOMPARE(GameCatalogue::HasGame(document), hasGame);
    // The cursor is back on the root.
    CXmlCursor fresh;
    QVERIFY(fresh.Parse(xml));
    QCOMPARE(document.NodeName(), fresh.NodeName());
    GameCatalogue parsed;
    if (document.Descend("category"))
        parsed.ParseCatalogue(document);
    // HasGame must agree with what a real parse yields, row by row.
    QCOMPARE(!parsed.Games().empty(), hasGame);
}

void TestGameCatalogue::answerWithoutGameKeepsCacheAndLists_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("maintenance page") << QStringLiteral(
        "<html><head><title>系统维护</title></head><body><h1>系统维护中，请稍后再来</h1></body></html>");
    QTest::newRow("error answer") << QStringLiteral("<result><error>1</error><msg>服务暂不可用</msg></result>");
    QTest::newRow("categories without games")
        << QStringLiteral("<gamelist><category id=\"10\" name=\"休闲游戏\"/></gamelist>");
}

// Offering is tried twice: once with HasGame's verdict passed in, and once without the third
// argument. Both return 0, so the offer itself refuses an answer without games.
void TestGameCatalogue::answerWithoutGameKeepsCacheAndLists()
{
    // A well-formed answer without a game came in; the next start is
    // offline. Before, the answer became menucache.xml and that start then
    // wrote active.xml and favor.xml empty.
    QFETCH(QString, answer);
    const QByteArray played = "<mygames><mygame actives=\"4\">1001002</mygame></mygames>";
    const QByteArray favourites = "<mygames><mygame id=\"2001001\">2001001</mygame></mygames>";
    QVERIFY(writeFile(dataFile("menucache.xml"), kCatalogue));
    QVERIFY(writeFile(dataFile("active.xml"), played));
    QVERIFY(writeFile(dataFile("favor.xml"), favourites));
    {
        GameCatalogue catalogue;
        QVERIFY(catalogue.LoadAtStartup(QStringLiteral("/nonexistent")));
        const QString cached = catalogue.CatalogueText();
        CXmlCursor document;
        QVERIFY(document.Parse(answer));
        QCOMPARE(catalogue.OfferCatalogueText(document.GetXml(), answer, GameCatalogue::HasGame(document)),
                 quint64(0));
        QCOMPARE(catalogue.OfferCatalogueText(document.GetXml(), answer), quint64(0));
        QCOMPARE(catalogue.CatalogueText(), cached);
        // Set directly, it still cannot empty the records.
        catalogue.SetCatalogueText(answer);
        QVERIFY(!catalogue.RefreshFromCatalogueText());
        // Set directly, the text is stored, but the refresh returns false and the four games from
        // the cache stay.
        QCOMPARE(catalogue.Games().size(), size_t(4));
        // Nor, at exit, the cache that has games.
        QVERIFY(catalogue.WriteAtExit());
    }
    CXmlCursor cache;
    // The cache on disk must still hold games after the exit write, and HasGame confirms it.
    QVERIFY(cache.Open(dataFile("menucache.xml")));
    QVERIFY(GameCatalogue::HasGame(cache));

    // The next start has its games, plays and favourites.
    {
        GameCatalogue catalogue;
        QVERIFY(catalogue.LoadAtStartup(QStringLiteral("/nonexistent")));
        QCOMPARE(catalogue.Games().size(), size_t(4));
        QVERIFY(catalogue.FindGame("1001002")->played);
        QCOMPARE(catalogue.FindGame("1001002")->actives, 4);
        QVERIFY(catalogue.FindGame("2001001")->favourite);
        QVERIFY(catalogue.WriteAtExit());
    }
    QVERIFY(readFile(dataFile("active.xml")).contains("1001002"));
    QVERIFY(readFile(dataFile("favor.xml")).contains("2001001"));
}

// The cache is a page with no category. Loading still returns true with no games, and every save
// here leaves both lists byte for byte as they were.
void TestGameCatalogue::emptyCatalogueNeverWipesTheLists()
{
    // A start whose catalogue has no game (what a replaced cache left, or no
    // cache at all) keeps the lists as they are.
    const QByteArray played = "<mygames><mygame actives=\"4\">1001002</mygame></mygames>";
    const QByteArray favourites = "<mygames><mygame id=\"2001001\">2001001</mygame></mygames>";
    QVERIFY(writeFile(dataFile("menucache.xml"), "<html><body>系统维护中</body></html>"));
    QVERIFY(writeFile(dataFile("active.xml"), played));
    QVERIFY(writeFile(dataFile("favor.xml"), favourites));
    {
        GameCatalogue catalogue;
        QVERIFY(catalogue.LoadAtStartup(QStringLiteral("/nonexistent")));
        QVERIFY(catalogue.Games().empty());
        QVERIFY(catalogue.WriteAtExit());
        QVERIFY(catalogue.SavePlayed());
        QVERIFY(catalogue.SaveFavourites());
    }
    QCOMPARE(readFile(dataFile("active.xml")), played);
    QCOMPARE(readFile(dataFile("favor.xml")), favourites);

    // The catalogue is back: so are the plays and favourites.
    QVERIFY(writeFile(dataFile("menucache.xml"), kCatalogue));
    // With a cache that has games again, the untouched lists come back in full.
    GameCatalogue catalogue;
    QVERIFY(catalogue.LoadAtStartup(QStringLiteral("/nonexistent")));
    QCOMPARE(catalogue.FindGame("1001002")->actives, 4);
    QVERIFY(catalogue.FindGame("2001001")->favourite);

    // With games, an emptied list is written as it is.
    catalogue.ClearPlayed();
    QVERIFY(catalogue.SavePlayed());
    QVERIFY(!readFile(dataFile("active.xml")).contains("mygame>"));
    QVERIFY(!readFile(dataFile("active.xml")).contains("1001002"));
}

void TestGameCatalogue::gbkDeclaredAnswerRoundTripsThroughTheCache()
{
    // The portal answers in GBK and says so; the request thread decodes the
    // body by its charset. The cache is written as UTF-8, so it must not
    // keep claiming GBK.
    const QString source = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\"?>\n"
        "<gamelist><category id=\"10\" name=\"休闲游戏\" url=\"\"><category id=\"1001\" name=\"贪吃蛇\" url=\"u\">"
        "<game id=\"1001001\" fullname=\"贪吃蛇 电信一区\" url=\"http://s1.example.com/\">电信一区</game>"
        "</category></category></gamelist>");
    QString answer = source;
    // The GBK round trip runs only when the platform's encoder knows GBK. It encodes to bytes and
    // decodes back, as the request thread would; otherwise the source text is used as it is.
    QStringEncoder toGbk("GBK");
    if (toGbk.isValid()) {
        const QByteArray gbk = toGbk.encode(source);
        QVERIFY(!toGbk.hasError());
        answer = QStringDecoder("GBK").decode(gbk);
        QCOMPARE(answer, source);
    }

    GameCatalogue catalogue;
    CXmlCursor document;
    QVERIFY(document.Parse(answer));
    // The offer passes HasGame's verdict, and the cache is then written from the accepted text.
    QVERIFY(catalogue.OfferCatalogueText(document.GetXml(), answer, GameCatalogue::HasGame(document)) != 0);
    QVERIFY(catalogue.WriteCatalogueCache());

    // The next start reads it back as it was.
    GameCatalogue next;
    QVERIFY(next.LoadAtStartup(QStringLiteral("/nonexistent")));
    QVERIFY(next.FindCategory("10"));
    QCOMPARE(next.FindCategory("10")->name, QStringLiteral("休闲游戏"));
    QCOMPARE(next.FindGame("1001001")->fullname, QStringLiteral("贪吃蛇 电信一区"));

    const QByteArray bytes = readFile(dataFile("menucache.xml"));
    // The written cache declares UTF-8 and keeps standalone="yes". The Chinese text is stored as
    // UTF-8 bytes, and GBK appears nowhere.
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    QVERIFY(bytes.contains(QStringLiteral("休闲游戏").toUtf8()));
    QVERIFY(!bytes.contains("GBK"));

    // Other spellings of the declaration; text without one stays as it is.
    const QStringList declarations = {
        QStringLiteral("<?xml version='1.0' encoding='gb2312'?>"),
        QStringLiteral("<?xml version=\"1.0\"   encoding = \"GBK\"?>"),
        QStringLiteral("\uFEFF<?xml version=\"1.0\" encoding=\"GBK\"?>"),
    };
    // Each spelling (single quotes with gb2312, spaces around '=', a leading U+FEFF) must load
    // back with its category and name intact. The file must never start with a UTF-8 byte order
    // mark.
    for (const QString &declaration : declarations) {
        catalogue.SetCatalogueText(declaration + QStringLiteral("<l><category id=\"10\" name=\"休闲游戏\">"
                                                                "<game id=\"1\">一</game></category></l>"));
        QVERIFY(catalogue.WriteCatalogueCache());
        GameCatalogue again;
        QVERIFY(again.LoadAtStartup(QStringLiteral("/nonexistent")));
        QVERIFY2(again.FindCategory("10"), qPrintable(declaration));
        QCOMPARE(again.FindCategory("10")->name, QStringLiteral("休闲游戏"));
        QVERIFY(!readFile(dataFile("menucache.xml")).startsWith("\xEF\xBB\xBF"));
    }
}

// The shipped copy is used only when every game that is read has its address host and its domain
// under the configured portal. A single game elsewhere rejects the whole copy. Games with no
// address and no domain do not block it.
void TestGameCatalogue::shippedCopyOnlyForTheConfiguredPortal_data()
{
    QTest::addColumn<QByteArray>("portalIni"); // empty: no file, the local portal
    QTest::addColumn<QByteArray>("games");     // game elements of the shipped copy
    QTest::addColumn<bool>("used");

    const QByteArray local = "<game id=\"g1\" domain=\"s1001001.localhost\" "
                             "url=\"http://s1001001.localhost:18080/games/snake/?server=1\">a</game>"
                             "<game id=\"g2\" domain=\"s1001002.localhost\" "
                             "url=\"http://127.0.0.1:18080/games/2048/\">b</game>";
    const QByteArray remote = "<game id=\"g1\" domain=\"s1.example.com\" url=\"https://s1.example.com/play?x=1\">a</game>"
                              "<game id=\"g2\" domain=\"S2.EXAMPLE.COM\" url=\"https://s2.example.com/\">b</game>";
    const QByteArray remoteIni = "[portal]\nbase=https://portal.example.com\ndomain=example.com\n";

    QTest::newRow("local copy, local portal") << QByteArray() << local << true;
    // With an empty file the local copy is accepted. Moving the base to port 18555 rejects the
    // same copy, so the port counts as well as the host.
    QTest::newRow("local copy, local portal on another port")
        << QByteArray("[portal]\nbase=http://127.0.0.1:18555\n") << local << false;
    QTest::newRow("local copy, remote portal") << remoteIni << local << false;
    QTest::newRow("remote copy, its portal") << remoteIni << remote << true;
    QTest::newRow("remote copy, local portal") << QByteArray() << remote << false;
    QTest::newRow("remote copy, another remote portal")
        << QByteArray("[portal]\nbase=https://portal.example.org\n") << remote << false;
    QTest::newRow("hosts under the base host, no domain word")
        << QByteArray("[portal]\nbase=https://example.com/\n") << remote << true;
    QTest::newRow("one game elsewhere")
        << remoteIni << remote + "<game id=\"g3\" domain=\"\" url=\"http://games.other.org/x\">c</game>" << false;
    QTest::newRow("address on the portal, domain elsewhere")
        << remoteIni << QByteArray("<game id=\"g1\" domain=\"s1.other.org\" url=\"https://s1.example.com/\">a</game>")
        << false;
    QTest::newRow("games without addresses") << remoteIni << QByteArray("<game id=\"g1\">a</game>") << true;
}

void TestGameCatalogue::shippedCopyOnlyForTheConfiguredPortal()
{
    QFETCH(QByteArray, portalIni);
    QFETCH(QByteArray, games);
    QFETCH(bool, used);

    QTemporaryDir program;
    const QString iniPath = program.filePath("portal.ini");
    // The ini file is always written; rows with no settings get an empty file.
    QVERIFY(writeFile(iniPath, portalIni));
    qputenv("KELMO_PORTAL_CONFIG", iniPath.toLocal8Bit());
    PortalConfig::Reload();
    // The guard clears the variable and reloads the configuration when the function returns,
    // including after a failed check, so later tests see the default portal.
    const auto restore = qScopeGuard([] {
        qunsetenv("KELMO_PORTAL_CONFIG");
        PortalConfig::Reload();
    });

    // A stray game beside sub-categories is never read, so it never counts.
    const QByteArray shipped = "<l><category id=\"1\"><game id=\"stray\" url=\"http://stray.other.org/\">s</game>"
                               "<category id=\"11\">" + games + "</category></category></l>";
    QVERIFY(writeFile(program.filePath("menucache.xml"), shipped));
    {
        GameCatalogue catalogue;
        QCOMPARE(catalogue.LoadAtStartup(program.path()), used);
        // The copy is taken or left whole: the games and the text are either both present or both
        // absent.
        QCOMPARE(catalogue.FindGame("g1") != nullptr, used);
        QCOMPARE(catalogue.CatalogueText().isEmpty(), !used);
    }

    // The player's own copy came from a portal and is always read.
    QVERIFY(writeFile(dataFile("menucache.xml"), shipped));
    GameCatalogue catalogue;
    QVERIFY(catalogue.LoadAtStartup(program.path()));
    QVERIFY(catalogue.FindGame("g1"));
}

// Runs the tests with a core application only, since the catalogue needs no windows.
QTEST_GUILESS_MAIN(TestGameCatalogue)
#include "tst_gamecatalogue.moc"
