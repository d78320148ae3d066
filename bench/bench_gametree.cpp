// The game tree and the search bar on generated catalogues.
// - FillTree for 10,000 and 100,000 games: the model alone and the view with
//   its expansions. Targets: 30 ms and 250 ms.
// - One keystroke in the search box over 100,000 games, matching and
//   refilling the list, beside a plain QString::contains loop over the same
//   games. Target: 5 ms.
// - The longest window-thread stall, seen by a 1 ms timer, while text is
//   typed into the search box during catalogue refreshes. Target: < 16 ms.
#include "base/XmlCursor.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/GameSearch.h"
#include "catalogue/LeftMenuView.h"
#include "catalogue/QueryItemBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString catalogueXml(int games)
{
    QString xml = QStringLiteral("<gamelist>");
    int g = 0;
    for (int top = 0; g < games; ++top) {
        xml += QStringLiteral("<category id=\"%1\" name=\"分类%1\" url=\"\">").arg(10 + top);
        for (int sub = 0; sub < 10 && g < games; ++sub) {
            const QString subId = QStringLiteral("%1%2").arg(10 + top).arg(100 + sub);
            xml += QStringLiteral("<category id=\"%1\" name=\"游戏%1\" url=\"http://site.example.com/%1/\">").arg(subId);
            for (int k = 0; k < 100 && g < games; ++k, ++g) {
                const QString id = subId + QString::number(1000 + k);
                xml += QStringLiteral("<game id=\"%1\" fullname=\"游戏%1 电信%2区\" domain=\"s%3.games.example.com\" "
                                      "url=\"http://s%3.games.example.com/?s=%2\">电信%2区</game>")
                           .arg(id)
                           .arg(k)
                           .arg(g);
            }
            xml += QStringLiteral("</category>");
        }
        xml += QStringLiteral("</category>");
    }
    return xml + QStringLiteral("</gamelist>");
}

std::unique_ptr<GameCatalogue> makeCatalogue(int games)
{
    auto catalogue = std::make_unique<GameCatalogue>();
    CXmlCursor cursor;
    cursor.Parse(catalogueXml(games));
    cursor.Descend(u"category");
    catalogue->ParseCatalogue(cursor);
    int n = 0;
    for (GameRecord *game : catalogue->Games()) {
        if (++n % 10 == 0)
            game->played = true, game->actives = n % 7 + 1;
        if (n % 20 == 0)
            game->favourite = true;
    }
    return catalogue;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template<typename Fn> double timeMs(Fn &&fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

void typeKey(QWidget *edit, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &press);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    std::printf("%-10s %14s %14s\n", "games", "model ms", "view ms");
    for (int games : {10000, 100000}) {
        auto catalogue = makeCatalogue(games);
        std::vector<double> model, view;
        for (int run = 0; run < 7; ++run) {
            GameTreeModel m;
            model.push_back(timeMs([&] { m.FillTree(catalogue.get(), 5); }));
            CLeftMenuView v;
            v.SetCatalogue(catalogue.get());
            v.resize(210, 600);
            view.push_back(timeMs([&] { v.FillTree(); }));
        }
        std::printf("%-10d %14.1f %14.1f\n", games, median(model), median(view));
    }

    // One keystroke over 100,000 games.
    auto catalogue = makeCatalogue(100000);
    QueryItemBar bar(nullptr);
    bar.SetCatalogue(catalogue.get());
    bar.resize(210, bar.BarHeight());
    bar.show();
    bar.Edit()->setFocus();
    QCoreApplication::processEvents();
    bar.Edit()->setText(QStringLiteral("x")); // the name order is built once per catalogue
    std::vector<double> key1, key3, keyNone, plain;
    const auto keystroke = [&](const QString &before, const QString &key, std::vector<double> &into) {
        bar.Edit()->setText(before);
        bar.Edit()->setCursorPosition(int(before.size()));
        into.push_back(timeMs([&] { typeKey(bar.Edit(), key); }));
    };
    for (int run = 0; run < 15; ++run) {
        keystroke(QString(), QStringLiteral("游"), key1);          // nearly everything matches
        keystroke(QStringLiteral("电信7"), QStringLiteral("7"), key3); // a few hundred
        keystroke(QStringLiteral("无此游"), QStringLiteral("戏"), keyNone);
        int hits = 0;
        const QString word = QStringLiteral("电信77");
        plain.push_back(timeMs([&] {
            for (const GameRecord *game : catalogue->Games())
                hits += game->fullname.contains(word) || game->domain.contains(word);
        }));
        if (hits < 0)
            std::printf("unreachable\n");
    }
    std::printf("\none keystroke over 100,000 games (median of 15), target 5 ms:\n");
    std::printf("  first letter, all match:   %6.2f ms (%zu rows)\n", median(key1), size_t(100000));
    std::printf("  narrowing to a few hundred: %6.2f ms\n", median(key3));
    std::printf("  no match:                  %6.2f ms\n", median(keyNone));
    std::printf("  plain contains loop:       %6.2f ms\n", median(plain));

    // Typing during catalogue refreshes: the longest gap between 1 ms ticks.
    for (int games : {1000, 10000}) {
        auto current = makeCatalogue(games);
        // Laid out as in the frame: both are children of one window, the
        // search bar over the tree.
        QWidget window;
        window.resize(230, 700);
        CLeftMenuView tree(&window);
        tree.SetCatalogue(current.get());
        tree.setGeometry(0, 40, 210, 600);
        tree.FillTree();
        QueryItemBar typing(&window);
        typing.SetCatalogue(current.get());
        typing.setGeometry(0, 0, 210, typing.BarHeight());
        window.show();
        typing.Edit()->setFocus();
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double longest = 0, ownLongest = 0, keyMax = 0, fillMax = 0, freeMax = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // The first half second warms the font caches (the first time
            // Chinese rows are drawn); the figure is the steady state.
            if (now > 500'000'000)
                longest = std::max(longest, (now - last) / 1e6);
            last = now;
        });
        probe.start(1);
        const QString text = QStringLiteral("游戏1 电信");
        int step = 0;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            QElapsedTimer own;
            own.start();
            qint64 generation = 0;
            QElapsedTimer k; k.start();
            typeKey(typing.Edit(), text.mid(step % text.size(), 1));
            keyMax = std::max(keyMax, k.nsecsElapsed() / 1e6);
            if (++step % text.size() == 0)
                typing.Edit()->clear();
            if (step % 15 == 0) {
                // A changed catalogue arrives: the records are replaced and
                // the tree and the list let go of the old ones.
                QElapsedTimer make;
                make.start();
                auto fresh = makeCatalogue(games);
                generation = make.nsecsElapsed();
                last = clock.nsecsElapsed(); // generating the catalogue is the benchmark's own work
                QElapsedTimer f; f.start();
                typing.SetCatalogue(fresh.get());
                tree.SetCatalogue(fresh.get());
                tree.FillTree();
                fillMax = std::max(fillMax, f.nsecsElapsed() / 1e6);
                f.restart();
                current = std::move(fresh);
                freeMax = std::max(freeMax, f.nsecsElapsed() / 1e6);
            }
            ownLongest = std::max(ownLongest, (own.nsecsElapsed() - generation) / 1e6);
        });
        keys.start(30);
        QTimer::singleShot(5000, &app, &QCoreApplication::quit);
        app.exec();
        std::printf("\n%d games: longest window-thread stall while typing during refreshes: %.1f ms (target < 16 ms);"
                    " longest keystroke or refresh handled: %.1f ms\n",
                    games, longest, ownLongest);
        std::printf("   longest keystroke %.1f ms, tree rebuild %.1f ms, old catalogue freed %.1f ms\n", keyMax, fillMax,
                    freeMax);
    }
    return 0;
}
