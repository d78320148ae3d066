// Reading a 50,000-game catalogue: CXmlCursor against pugixml used directly.
// Both walks follow the catalogue parser's order (categories, nested
// categories, games) and read the same fields; the cursor pays for the
// child-element-before-attribute rule and for handing out QStrings, so the
// direct walk is measured both with and without building QStrings.
//   bench_xml_cursor [games] [repetitions]
#include "base/XmlCursor.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// What a walk saw, so runs can be checked against each other and the work
// cannot be optimised away.
struct Tally
{
    long categories = 0;
    long games = 0;
    long long onlines = 0;
    // Summed text lengths: UTF-8 bytes in the char* walk, UTF-16 code units wherever QStrings are
    // built. Only walks of the second kind can be compared on this field.
    long long chars = 0;

    bool operator==(const Tally &) const = default;
};

// Builds top categories of up to 10 leaf categories, each leaf holding up to 100 games, until made
// reaches games. 50,000 games give 500 leaves under 50 top categories. With 250 games, the third
// leaf stops at 50 games and only one top category is written.
QByteArray makeCatalogue(int games)
{
    const char *names[] = {"开心农场", "仙侠传奇", "三国争霸", "梦幻西游记", "武林英雄", "星际战舰"};
    const int perLeaf = 100;
    const int leavesPerTop = 10;
    QByteArray xml;
    // The multiplication is done in qsizetype so a large game count cannot overflow int before
    // reserving.
    xml.reserve(qsizetype(games) * 420);
    xml += "<gamelist>\n";
    int made = 0;
    for (int top = 0; made < games; ++top) {
        xml += QStringLiteral("  <category id=\"c%1\" desc=\"大类 %1\" icon=\"http://img.kelmo.example/cat/%1.png\" "
                              "url=\"http://www.kelmo.example/list/%1\" onlines=\"%2\" name=\"分类%1\">\n")
                   .arg(top)
                   .arg(top * 37)
                   .toUtf8();
        for (int leaf = 0; leaf < leavesPerTop && made < games; ++leaf) {
            // Leaf ids keep counting across top categories. For example, top 2 with leaf 3 gives
            // 23, and an onlines of 23 % 500 = 23.
            const int leafId = top * leavesPerTop + leaf;
            xml += QStringLiteral("    <category id=\"s%1\" desc=\"小类 %1\" icon=\"http://img.kelmo.example/sub/%1.png\" "
                                  "url=\"http://www.kelmo.example/sub/%1\" onlines=\"%2\" name=\"子类%1\">\n")
                       .arg(leafId)
                       .arg(leafId % 500)
                       .toUtf8();
            for (int g = 0; g < perLeaf && made < games; ++g, ++made) {
                const QString name = QString::fromUtf8(names[made % 6]);
                // Onlines is (made * 7919) % 20000, so game 3 gives 23757 % 20000 = 3757. The
                // element's text is read later as the game's value.
                xml += QStringLiteral("      <game id=\"%1\" desc=\"%2 %3区 新服火爆开启\" icon=\"http://img.kelmo.example/game/%1.png\" "
                                      "domain=\"s%3.g%4.kelmo.example\" url=\"http://s%3.g%4.kelmo.example/play?server=%3\" "
                                      "onlines=\"%5\" fullname=\"%2 %3区\">%3区 %2</game>\n")
                           .arg(100000 + made)
                           .arg(name)
                           .arg(g + 1)
                           .arg(leafId)
                           .arg((made * 7919) % 20000)
                           .toUtf8();
            }
            xml += "    </category>\n";
        }
        xml += "  </category>\n";
    }
    xml += "</gamelist>\n";
    return xml;
}

// ---- pugixml used directly -------------------------------------------------

template <bool MakeQString>
void rawText(const char *s, Tally &t)
{
    // Chosen at compile time: with MakeQString the UTF-8 is decoded and its UTF-16 length counted,
    // otherwise strlen's byte count is used. The two therefore differ for non-ASCII text.
    if constexpr (MakeQString) {
        const QString q = QString::fromUtf8(s);
        t.chars += q.size();
    } else {
        t.chars += qsizetype(std::strlen(s));
    }
}

template <bool MakeQString>
void rawCategories(pugi::xml_node first, Tally &t)
{
    // Walks c and its following category siblings. A category with a category child is treated as
    // a branch, and games beside those children are not read, the same choice cursorCategories
    // makes.
    for (pugi::xml_node c = first; c; c = c.next_sibling("category")) {
        ++t.categories;
        for (const char *f : {"id", "desc", "icon", "url", "name"})
            rawText<MakeQString>(c.attribute(f).value(), t);
        t.onlines += c.attribute("onlines").as_int();
        // Only the first child category is passed down; the recursive call walks its siblings.
        if (pugi::xml_node sub = c.child("category")) {
            rawCategories<MakeQString>(sub, t);
        } else {
            for (pugi::xml_node g = c.child("game"); g; g = g.next_sibling("game")) {
                ++t.games;
                for (const char *f : {"id", "desc", "icon", "domain", "url", "fullname"})
                    rawText<MakeQString>(g.attribute(f).value(), t);
                t.onlines += g.attribute("onlines").as_int();
                rawText<MakeQString>(g.child_value(), t);
            }
        }
    }
}

template <bool MakeQString>
Tally rawWalk(const pugi::xml_document &doc)
{
    Tally t;
    // Starts at the first category under the root element. An empty document yields a null node
    // here, so the tally stays zero.
    rawCategories<MakeQString>(doc.document_element().child("category"), t);
    return t;
}

// ---- the cursor, as the catalogue parser drives it ---------------------------

void cursorText(const CXmlCursor &xml, const char *name, Tally &t)
{
    QString value;
    xml.GetValue(name, value);
    t.chars += value.size();
}

// Expects the cursor on a category element and handles it and each following sibling. Every
// successful Descend is undone by an Ascend before NextSibling, so the sibling loop stays on the
// level it began on.
void cursorCategories(CXmlCursor &xml, Tally &t)
{
    do {
        ++t.categories;
        for (const char *f : {"id", "desc", "icon", "url", "name"})
            cursorText(xml, f, t);
        int onlines = 0;
        xml.GetInt("onlines", onlines);
        t.onlines += onlines;
        if (xml.Descend("category")) {
            cursorCategories(xml, t);
            xml.Ascend();
        } else if (xml.Descend("game")) {
            do {
                ++t.games;
                for (const char *f : {"id", "desc", "icon", "domain", "url", "fullname"})
                    cursorText(xml, f, t);
                int gameOnlines = 0;
                xml.GetInt("onlines", gameOnlines);
                t.onlines += gameOnlines;
                QString name;
                // The one-argument GetValue is this walk's counterpart to child_value in the raw
                // walk, so both count the same game text.
                xml.GetValue(name);
                t.chars += name.size();
            } while (xml.NextSibling());
            xml.Ascend();
        }
    } while (xml.NextSibling());
}

Tally cursorWalk(CXmlCursor &xml)
{
    Tally t;
    if (xml.Descend("category")) {
        cursorCategories(xml, t);
        xml.Ascend();
    }
    return t;
}

// ---- measuring ---------------------------------------------------------------

struct Result
{
    const char *name;
    double parseMs;
    double totalMs;
    Tally tally;
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its copy by value so sorting leaves the samples alone. With 9 samples it returns index 4,
// the middle one; with an even count it returns the upper of the two middle values. The vector is
// never empty here because reps is at least 1.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Variant
{
    const char *name;
    std::function<void()> load; // parses; returns when parsing is done
    // Closures over main's shared document and cursor. parse and total gain one sample per
    // measured round, and tally keeps the latest walk's result.
    std::function<Tally()> walk;
    std::vector<double> parse, total;
    Tally tally;
};

// Runs the variants in turn, round after round, so a change in the
// machine's load hits all of them alike; the first round only warms up.
std::vector<Result> measure(std::vector<Variant> &variants, int reps)
{
    // Runs reps + 1 rounds and drops round 0: the default of 9 gives 10 rounds and 9 samples per
    // variant.
    for (int round = 0; round < reps + 1; ++round) {
        for (Variant &v : variants) {
            const auto start = std::chrono::steady_clock::now();
            v.load();
            const double p = msSince(start);
            v.tally = v.walk();
            // Timed from the same start, so total includes parsing and the walk alone is total
            // minus parse.
            const double all = msSince(start);
            if (round > 0) {
                v.parse.push_back(p);
                v.total.push_back(all);
            }
        }
    }
    std::vector<Result> results;
    for (const Variant &v : variants)
        results.push_back({v.name, median(v.parse), median(v.total), v.tally});
    return results;
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for a non-number; max clamps that, and any negative value, to 1.
    const int games = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;

    const QByteArray catalogue = makeCatalogue(games);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("menucache.xml"));
    {
        // The file has its own scope so it is closed, and its bytes written, before any variant
        // reads the path. dir removes it when destroyed at exit.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(catalogue) != catalogue.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QByteArray nativePath = QFile::encodeName(path);
    const double mb = double(catalogue.size()) / (1024.0 * 1024.0);

    pugi::xml_document doc;
    CXmlCursor xml;
    std::vector<Variant> variants;
    // The order of the variants matters below: index 1 is the ratio's baseline, and indexes 0, 1
    // and 3 are compared on their tallies.
    variants.push_back({"pugixml load_file + walk (char*)", [&] { doc.load_file(nativePath.constData()); },
                        [&] { return rawWalk<false>(doc); }, {}, {}, {}});
    variants.push_back({"pugixml load_file + walk (QString)", [&] { doc.load_file(nativePath.constData()); },
                        [&] { return rawWalk<true>(doc); }, {}, {}, {}});
    variants.push_back({"pugixml load_buffer + walk (QString)",
                        [&] { doc.load_buffer(catalogue.constData(), size_t(catalogue.size())); },
                        [&] { return rawWalk<true>(doc); }, {}, {}, {}});
    variants.push_back({"CXmlCursor Open + walk", [&] { xml.Open(path); }, [&] { return cursorWalk(xml); }, {}, {}, {}});
    variants.push_back({"CXmlCursor Parse(bytes) + walk", [&] { xml.Parse(catalogue); },
                        [&] { return cursorWalk(xml); }, {}, {}, {}});
    const std::vector<Result> results = measure(variants, reps);

    std::printf("catalogue: %d games, %.1f MB, median of %d runs\n\n", games, mb, reps);
    std::printf("%-40s %10s %10s %10s %8s\n", "", "parse ms", "total ms", "MB/s", "ratio");
    const double base = results[1].totalMs; // direct pugixml building the same QStrings
    bool consistent = true;
    for (const Result &r : results) {
        std::printf("%-40s %10.1f %10.1f %10.1f %8.2f\n", r.name, r.parseMs, r.totalMs, mb / (r.totalMs / 1000.0),
                    r.totalMs / base);
        // Every walk must see the requested number of games, plus the categories and onlines of
        // the first walk. chars is left out here because the char* walk counts bytes.
        consistent = consistent && r.tally.games == games && r.tally.categories == results[0].tally.categories
            && r.tally.onlines == results[0].tally.onlines;
    }
    std::printf("\nratio: total time over \"pugixml load_file + walk (QString)\"\n");
    std::printf("walks read %ld categories, %ld games, %lld characters\n", results[0].tally.categories,
                results[0].tally.games, results[1].tally.chars);
    // chars is compared only between the two QString walks that read the file: the direct one and
    // the cursor's.
    if (!consistent || results[1].tally.chars != results[3].tally.chars) {
        std::fprintf(stderr, "the walks disagree on what they read\n");
        return 1;
    }
    return 0;
}
