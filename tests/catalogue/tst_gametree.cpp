// The game tree: which games each category shows, the played and favourite
// roots, the context menu's rules, clicks and keys, and big or odd
// catalogues.
#include "base/XmlCursor.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/GameTreeModel.h"
#include "catalogue/LeftMenuView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// Positions the cursor on the first "category" element before parsing. A failed QVERIFY here
// returns only from this helper, and the test carries on with whatever was parsed.
void parseInto(GameCatalogue &catalogue, const QString &xml)
{
    CXmlCursor cursor;
    QVERIFY(cursor.Parse(xml));
    QVERIFY(cursor.Descend(u"category"));
    catalogue.ParseCatalogue(cursor);
}

// The id builds both the domain and the url, the name becomes the element text, and the full name
// falls back to the name. For example, id "1001001" gives domain "s1001001.localhost", and an
// empty id gives "s.localhost".
QString game(const QString &id, const QString &name, const QString &fullname = {})
{
    return QStringLiteral("<game id=\"%1\" fullname=\"%3\" url=\"http://s%1.localhost/\" domain=\"s%1.localhost\">%2</game>")
        .arg(id, name, fullname.isEmpty() ? name : fullname);
}

// Lists the display text of parent's direct children; an invalid parent means the top level.
QStringList texts(const GameTreeModel &model, const QModelIndex &parent)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row)
        out << model.index(row, 0, parent).data().toString();
    return out;
}

// Returns the first child whose text equals text, or an invalid index when none does. Passing that
// invalid index on as a parent would address the top level.
QModelIndex child(const GameTreeModel &model, const QModelIndex &parent, const QString &text)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        if (model.index(row, 0, parent).data().toString() == text)
            return model.index(row, 0, parent);
    }
    return {};
}

// A model that returns no font for FontRole yields a default QFont, which is not bold.
bool isBold(const QModelIndex &index)
{
    return index.data(Qt::FontRole).value<QFont>().bold();
}

} // namespace

class TestGameTree : public QObject
{
    Q_OBJECT

    // Two top categories; games listed under a category match by id, not by
    // where they stand in the document.
    static QString sample()
    {
        return QStringLiteral("<list>"
                              "<category id=\"10\" name=\"休闲游戏\" url=\"\">"
                              "<category id=\"1001\" name=\"贪吃蛇\" url=\"http://site/1001/\">")
               + game(QStringLiteral("1001001"), QStringLiteral("电信一区"), QStringLiteral("贪吃蛇 电信一区"))
               + game(QStringLiteral("1001002"), QStringLiteral("电信二区"), QStringLiteral("贪吃蛇 电信二区"))
               + QStringLiteral("</category><category id=\"1002\" name=\"砖块\" url=\"http://site/1002/\">")
               + game(QStringLiteral("1002001"), QStringLiteral("一区"), QStringLiteral("砖块 一区"))
               + QStringLiteral("</category></category>"
                                "<category id=\"20\" name=\"益智游戏\" url=\"\">"
                                "<category id=\"2001\" name=\"2048\" url=\"http://site/2001/\">")
               + game(QStringLiteral("2001001"), QStringLiteral("一区"), QStringLiteral("2048 一区"))
               + game(QStringLiteral("2001002"), QStringLiteral("二区"), QStringLiteral("2048 二区"))
               + QStringLiteral("</category></category></list>");
    }

private slots:
    void categoriesShowTheGamesTheirIdsMatch_data()
    {
        QTest::addColumn<QString>("categoryId");
        QTest::addColumn<QStringList>("expected");
        // Read together, the rows give the rule. A game id matches when either id begins with the
        // other, an empty game id matches nothing, and a two-character category id matches
        // nothing.
        QTest::newRow("two characters match nothing") << "10" << QStringList{};
        QTest::newRow("prefix of longer ids") << "100" << QStringList{"10", "100", "1001", "10010", "1001001", "1001002", "1002001"};
        QTest::newRow("shorter ids it begins with, equal, longer")
            << "1001" << QStringList{"10", "100", "1001", "10010", "1001001", "1001002"};
        QTest::newRow("same length, different") << "1003" << QStringList{"10", "100"};
        QTest::newRow("nothing") << "999" << QStringList{};
    }
    void categoriesShowTheGamesTheirIdsMatch()
    {
        QFETCH(QString, categoryId);
        QFETCH(QStringList, expected);
        // One category with the row's id and nine games, each named by its own id so that the
        // shown text is the id.
        QString xml = QStringLiteral("<list><category id=\"%1\" name=\"c\" url=\"http://c/\">").arg(categoryId);
        // Read order differs from id order, and one id is empty.
        for (const char *id : {"1001002", "100", "10", "1002001", "1001", "", "10010", "1001001", "2001001"})
            xml += game(QString::fromLatin1(id), QString::fromLatin1(id));
        xml += QStringLiteral("</category></list>");
        GameCatalogue catalogue;
        parseInto(catalogue, xml);
        GameTreeModel model;
        // The second argument caps how many played games the played root shows.
        model.FillTree(&catalogue, 5);
        // Rows 0 to 2 are the three fixed roots, so the first parsed category always stands at row
        // 3.
        const QModelIndex category = model.index(3, 0);
        QCOMPARE(category.data().toString(), QStringLiteral("c"));
        QStringList shown = texts(model, category);
        // The tree keeps read order; compare as sets against the rule's table.
        QStringList sorted = shown;
        sorted.sort();
        QStringList want = expected;
        want.sort();
        QCOMPARE(sorted, want);
        // And read order is kept.
        QStringList readOrder;
        // Rebuilds the expected order from the catalogue's read order, using the same IdsMatch
        // rule the model is expected to follow.
        for (GameRecord *g : catalogue.Games()) {
            if (GameCatalogue::IdsMatch(categoryId, g->id))
                readOrder << g->name;
        }
        QCOMPARE(shown, readOrder);
    }

    void fillTreeBuildsRootsListsAndCategories()
    {
        GameCatalogue catalogue;
        parseInto(catalogue, sample());
        GameRecord *snake1 = catalogue.FindGame(QStringLiteral("1001001"));
        GameRecord *snake2 = catalogue.FindGame(QStringLiteral("1001002"));
        GameRecord *brick = catalogue.FindGame(QStringLiteral("1002001"));
        GameRecord *g2048 = catalogue.FindGame(QStringLiteral("2001001"));
        // The comma operator lets each line set both fields. The play counts are 2, 9, 5 and 1, so
        // with a limit of 3 the order is 9, 5, 2 and the game with 1 is left out.
        snake1->played = true, snake1->actives = 2;
        snake2->played = true, snake2->actives = 9;
        brick->played = true, brick->actives = 5;
        g2048->played = true, g2048->actives = 1;
        snake2->favourite = true;

        GameTreeModel model;
        model.FillTree(&catalogue, 3);
        QCOMPARE(texts(model, {}), (QStringList{"服务中心", "玩过的游戏", "收藏的游戏", "休闲游戏", "益智游戏"}));
        // The service root's five children are fixed and do not depend on the catalogue.
        QCOMPARE(texts(model, model.ServiceRoot()), (QStringList{"Kelmo网", "用户中心", "支付中心", "客服中心", "意见建议"}));
        // Most played first, at most MaxActives.
        QCOMPARE(texts(model, model.PlayedRoot()), (QStringList{"贪吃蛇 电信二区", "砖块 一区", "贪吃蛇 电信一区"}));
        QCOMPARE(texts(model, model.FavouriteRoot()), QStringList{"贪吃蛇 电信二区"});
        // A favourite is bold wherever it stands.
        QVERIFY(isBold(model.index(0, 0, model.PlayedRoot())));
        QVERIFY(isBold(model.index(0, 0, model.FavouriteRoot())));
        // Row 3 is the first group, "休闲游戏", and its first category is "贪吃蛇".
        const QModelIndex snake = child(model, model.index(3, 0), QStringLiteral("贪吃蛇"));
        QCOMPARE(texts(model, snake), (QStringList{"电信一区", "电信二区"}));
        QVERIFY(!isBold(model.index(0, 0, snake)));
        QVERIFY(isBold(model.index(1, 0, snake)));
        // The played list keeps all four played games, even though the root shows only the top
        // three.
        QCOMPARE(model.PlayedList().size(), size_t(4));
    }

    // A category with an address that comes before any url-less group becomes a top-level row
    // itself, with its games as direct children. The group read after it takes row 4.
    void categoryWithAddressBeforeAnyGroupStandsAtTopLevel()
    {
        GameCatalogue catalogue;
        parseInto(catalogue, QStringLiteral("<l><category id=\"501\" name=\"单独\" url=\"http://a/\">")
                                 + game(QStringLiteral("501001"), QStringLiteral("一区"))
                                 + QStringLiteral("</category><category id=\"60\" name=\"组\" url=\"\"/></l>"));
        GameTreeModel model;
        model.FillTree(&catalogue, 5);
        QCOMPARE(texts(model, {}).mid(3), (QStringList{"单独", "组"}));
        QCOMPARE(texts(model, model.index(3, 0)), QStringList{"一区"});
    }

    void playedListKeepsOrderAndLimit()
    {
        GameCatalogue catalogue;
        parseInto(catalogue, sample());
        GameRecord *a = catalogue.FindGame(QStringLiteral("1001001"));
        GameRecord *b = catalogue.FindGame(QStringLiteral("1002001"));
        GameRecord *c = catalogue.FindGame(QStringLiteral("2001001"));
        b->played = true, b->actives = 4;
        c->played = true, c->actives = 2;
        GameTreeModel model;
        // The limit of 2 shows b (4 plays) and c (2 plays); a has not been played yet.
        model.FillTree(&catalogue, 2);
        QCOMPARE(texts(model, model.PlayedRoot()), (QStringList{"砖块 一区", "2048 一区"}));

        // A first play of a new game: after the games played more.
        a->actives = 3, a->played = true;
        // a's 3 plays put it between b's 4 and c's 2. With the limit of 2, c drops out. NotePlayed
        // returns false because the root already had rows.
        QVERIFY(!model.NotePlayed(a));
        QCOMPARE(texts(model, model.PlayedRoot()), (QStringList{"砖块 一区", "贪吃蛇 电信一区"}));
        // Played more than all: first.
        c->actives = 9;
        // At 9 plays c goes ahead of b's 4, and a with 3 now falls below the limit.
        model.NotePlayed(c);
        QCOMPARE(texts(model, model.PlayedRoot()), (QStringList{"2048 一区", "砖块 一区"}));

        model.ClearPlayed();
        QCOMPARE(model.rowCount(model.PlayedRoot()), 0);
        // Clearing also resets the records' played flag, play count and once-per-run marker, not
        // just the tree rows.
        QVERIFY(!a->played && a->actives == 0 && !b->played && !c->countedThisRun);
        // The first play into an empty root asks for it to be expanded.
        a->actives = 1, a->played = true;
        QVERIFY(model.NotePlayed(a));
    }

    void favouritesAddAndRemove()
    {
        GameCatalogue catalogue;
        parseInto(catalogue, sample());
        GameRecord *g = catalogue.FindGame(QStringLiteral("1001001"));
        g->played = true, g->actives = 1;
        GameTreeModel model;
        model.FillTree(&catalogue, 5);
        // One call sets the record's flag and makes every item for that game bold: the category
        // row, the played row and the new favourites row.
        QVERIFY(model.AddFavourite(g));
        QVERIFY(g->favourite);
        QCOMPARE(texts(model, model.FavouriteRoot()), QStringList{"贪吃蛇 电信一区"});
        const QModelIndex snake = child(model, model.index(3, 0), QStringLiteral("贪吃蛇"));
        QVERIFY(isBold(model.index(0, 0, snake)));
        QVERIFY(isBold(model.index(0, 0, model.PlayedRoot())));
        QVERIFY(isBold(model.index(0, 0, model.FavouriteRoot())));

        // Removing deletes only the favourites item; the played one stays,
        // no longer bold.
        model.RemoveFavourite(g);
        QVERIFY(!g->favourite);
        QCOMPARE(model.rowCount(model.FavouriteRoot()), 0);
        QCOMPARE(texts(model, model.PlayedRoot()), QStringList{"贪吃蛇 电信一区"});
        QVERIFY(!isBold(model.index(0, 0, model.PlayedRoot())));
        QVERIFY(!isBold(model.index(0, 0, snake)));
    }

    void iconsApplyToEveryKindOfItem()
    {
        GameCatalogue catalogue;
        parseInto(catalogue, QStringLiteral("<l><category id=\"10\" name=\"组\" url=\"\" icon=\"http://i/top.png\">"
                                            "<category id=\"1001\" name=\"c\" url=\"http://c/\" icon=\"http://i/c.png\">"
                                            "<game id=\"1001001\" fullname=\"g\" url=\"http://g/\" icon=\"http://i/g.png\">g</game>"
                                            "</category></category></l>"));
        catalogue.FindGame(QStringLiteral("1001001"))->favourite = true;
        QHash<QString, int> known;
        GameTreeModel model;
        // Addresses map to image indexes, and -1 means unknown. The lambda captures known by
        // reference, so the entries inserted later are seen by ApplyIcons without registering the
        // lookup again.
        model.SetIconLookup([&known](const QString &address) { return known.value(address, -1); },
                            [](int) { return QImage(); });
        model.FillTree(&catalogue, 5);
        const QModelIndex top = model.index(3, 0);
        const QModelIndex category = model.index(0, 0, top);
        const QModelIndex item = model.index(0, 0, category);
        const QModelIndex favourite = model.index(0, 0, model.FavouriteRoot());
        // Defaults while nothing is known: top category 9, category 0 (the
        // program icon), game 10, and a favourite the game default too.
        QCOMPARE(model.NodeOf(top)->image, 9);
        QCOMPARE(model.NodeOf(category)->image, 0);
        QCOMPARE(model.NodeOf(item)->image, 10);
        QCOMPARE(model.NodeOf(favourite)->image, 10);

        // The three icon addresses from the XML now resolve to indexes 11, 12 and 13.
        known.insert(QStringLiteral("http://i/top.png"), 11);
        known.insert(QStringLiteral("http://i/c.png"), 12);
        known.insert(QStringLiteral("http://i/g.png"), 13);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.ApplyIcons();
        // Only checks for at least one dataChanged, so the test does not depend on how the changes
        // are batched.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(model.NodeOf(top)->image, 11);
        QCOMPARE(model.NodeOf(category)->image, 12);
        QCOMPARE(model.NodeOf(item)->image, 13);
        // Under the favourites root a game shows its category's icon.
        QCOMPARE(model.NodeOf(favourite)->image, 12);
    }

    void contextMenuRules()
    {
        GameCatalogue catalogue;
        parseInto(catalogue, sample());
        // The view creates and owns its model; Model() hands out a pointer to it.
        CLeftMenuView view;
        view.SetCatalogue(&catalogue);
        view.FillTree();
        GameTreeModel *model = view.Model();
        const QModelIndex top = model->index(3, 0);
        const QModelIndex snake = child(*model, top, QStringLiteral("贪吃蛇"));
        const QModelIndex game = model->index(0, 0, snake);
        QSignalSpy opened(&view, &CLeftMenuView::OpenUrlRequested);

        // Sets the item the menu commands act on, without any click.
        view.SelectForMenu(game);
        QCOMPARE(view.Kind(), CLeftMenuView::SelectionKind::Game);
        for (int command : {32814, 32816, 32780, 32796})
            QVERIFY2(view.IsCommandEnabled(command), qPrintable(QString::number(command)));
        QVERIFY(!view.IsCommandEnabled(32779));
        QVERIFY(!view.IsCommandEnabled(32810)); // nothing played yet
        view.RunCommand(32814);
        QCOMPARE(opened.takeFirst().at(0).toString(), QStringLiteral("http://site/1001/"));
        // After 32780 marks the game as a favourite, 32780 turns off and 32779 turns on. Their
        // enabled states follow the record's favourite flag.
        view.RunCommand(32780);
        QVERIFY(catalogue.FindGame(QStringLiteral("1001001"))->favourite);
        QVERIFY(!view.IsCommandEnabled(32780));
        QVERIFY(view.IsCommandEnabled(32779));

        // The favourites item: its official site is the first matching
        // category's.
        view.SelectForMenu(model->index(0, 0, model->FavouriteRoot()));
        view.RunCommand(32814);
        QCOMPARE(opened.takeFirst().at(0).toString(), QStringLiteral("http://site/1001/"));
        // Running 32779 on the favourites row removes that row, which empties the root.
        view.RunCommand(32779);
        QCOMPARE(model->rowCount(model->FavouriteRoot()), 0);

        // A group of games, a service item, a root without children.
        view.SelectForMenu(snake);
        QCOMPARE(view.Kind(), CLeftMenuView::SelectionKind::GameGroup);
        QVERIFY(view.IsCommandEnabled(32814));
        QVERIFY(!view.IsCommandEnabled(32816));
        view.SelectForMenu(model->index(0, 0, model->ServiceRoot()));
        QVERIFY(!view.IsCommandEnabled(32814));
        // The top group has an empty url, so the selection kind is None and 32814 is off.
        view.SelectForMenu(top);
        QCOMPARE(view.Kind(), CLeftMenuView::SelectionKind::None);
        QVERIFY(!view.IsCommandEnabled(32814));
    }

    void doubleClickOpensAndCountsOnce()
    {
        GameCatalogue catalogue;
        parseInto(catalogue, sample());
        CLeftMenuView view;
        view.SetCatalogue(&catalogue);
        // Set before FillTree, so the played root is built with this limit.
        view.SetMaxActives(5);
        view.FillTree();
        // Stands in for the frame: opening counts the play.
        connect(&view, &CLeftMenuView::OpenUrlRequested, &view,
                [&catalogue](const QString &address) { catalogue.CountPlay(address); });
        QSignalSpy opened(&view, &CLeftMenuView::OpenUrlRequested);
        GameTreeModel *model = view.Model();
        const QModelIndex brick = child(*model, model->index(3, 0), QStringLiteral("砖块"));
        view.setCurrentIndex(model->index(0, 0, brick));
        // Acts on the current index, not on a mouse position, so no widget has to be shown.
        view.OnDoubleClickItem();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(texts(*model, model->PlayedRoot()), QStringList{"砖块 一区"});
        // The first play into an empty played root expands it.
        QVERIFY(view.isExpanded(model->PlayedRoot()));
        // Again in the same run: opened, not reordered or added twice.
        view.setCurrentIndex(model->index(0, 0, brick));
        view.OnDoubleClickItem();
        QCOMPARE(opened.count(), 2);
        QCOMPARE(texts(*model, model->PlayedRoot()), QStringList{"砖块 一区"});
        // The second open in the same run leaves the play count at 1, so a game is counted once
        // per run.
        QCOMPARE(catalogue.FindGame(QStringLiteral("1002001"))->actives, 1);

        // 开始游戏 is the same action; a service item opens its portal page.
        QSignalSpy portal(&view, &CLeftMenuView::OpenPortalPageRequested);
        // Rows 2 and 4 of the service root each send their own page id.
        view.SelectForMenu(model->index(2, 0, model->ServiceRoot()));
        view.RunCommand(32816);
        QCOMPARE(portal.count(), 1);
        QCOMPARE(portal.at(0).at(0).toInt(), 32783);
        // Enter on the current item does the same.
        view.setCurrentIndex(model->index(4, 0, model->ServiceRoot()));
        // Return acts on the current item, not on the item last selected for the menu.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(portal.count(), 2);
        QCOMPARE(portal.at(1).at(0).toInt(), 32785);
    }

    void clicksWaitForTheDoubleClickTime()
    {
        GameCatalogue catalogue;
        parseInto(catalogue, sample());
        CLeftMenuView view;
        view.SetCatalogue(&catalogue);
        view.resize(300, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Filled after showing, so visualRect refers to laid-out rows. The first group is
        // expanded, so its children are visible.
        view.FillTree();
        QSignalSpy opened(&view, &CLeftMenuView::OpenUrlRequested);
        GameTreeModel *model = view.Model();
        const QModelIndex snake = child(*model, model->index(3, 0), QStringLiteral("贪吃蛇"));
        const QPoint at = view.visualRect(snake).center();

        // A single click on a category with an address opens it, after the
        // double-click time.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        // Nothing opens at once; the single click waits in case a second click follows.
        QCOMPARE(opened.count(), 0);
        // Waits the double-click interval plus 2000 ms of margin.
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, QApplication::doubleClickInterval() + 2000);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("http://site/1001/"));

        // A double click on it only toggles it.
        QVERIFY(view.isExpanded(model->index(3, 0)));
        const bool expanded = view.isExpanded(snake);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE_WITH_TIMEOUT(view.isExpanded(snake), !expanded, 2000);
        // Waits past the double-click interval so that any pending single-click open would have
        // fired. A count still at 1 shows that the double click cancelled it.
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        QCOMPARE(opened.count(), 1);
    }

    void oddAndHugeCatalogues()
    {
        // Empty and 10,000-character names, short and empty ids, a category
        // without games: all shown, nothing crashes.
        const QString longName(10000, QChar(u'长'));
        GameCatalogue catalogue;
        // The arg call binds to the literal just before it, so %1 is filled only in the second
        // category's name. Around it, the first category holds a game with an empty name and the
        // second holds a game with an empty id.
        parseInto(catalogue, QStringLiteral("<l><category id=\"1\" name=\"\" url=\"http://x/\">")
                                 + game(QStringLiteral("1"), QString()) + QStringLiteral("</category>"
                                 "<category id=\"777\" name=\"%1\" url=\"http://y/\">").arg(longName)
                                 + game(QStringLiteral("777001"), longName) + game(QString(), QStringLiteral("noid"))
                                 + QStringLiteral("</category></l>"));
        GameTreeModel model;
        model.FillTree(&catalogue, 5);
        // Three fixed roots plus the two categories, both of which have addresses and no group
        // before them.
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.rowCount(model.index(3, 0)), 0); // id "1" is too short
        // The game with the empty id and the name "noid" matches no category, so only the
        // long-named game is shown.
        QCOMPARE(texts(model, model.index(4, 0)), QStringList{longName});
        CLeftMenuView view;
        view.SetCatalogue(&catalogue);
        view.FillTree();
        view.resize(200, 300);
        // grab() renders the widget into a pixmap, so painting runs without the view being shown.
        view.grab(); // paints the long names
    }

    void largeCatalogueFills()
    {
        // 100,000 games in 500 categories: every game lands under its one
        // category.
        QString xml = QStringLiteral("<l><category id=\"90\" name=\"top\" url=\"\"/>");
        for (int c = 0; c < 500; ++c) {
            // A four-digit, zero-padded number after "9" gives category ids "90000" to "90499".
            const QString cid = QStringLiteral("9%1").arg(c, 4, 10, QLatin1Char('0'));
            xml += QStringLiteral("<category id=\"%1\" name=\"c%1\" url=\"http://c/%1\">").arg(cid);
            for (int g = 0; g < 200; ++g)
                xml += QStringLiteral("<game id=\"%1%2\" fullname=\"f%1%2\" url=\"http://g/%1%2\">n</game>")
                           .arg(cid)
                           .arg(g, 3, 10, QLatin1Char('0'));
            xml += QStringLiteral("</category>");
        }
        xml += QStringLiteral("</l>");
        GameCatalogue catalogue;
        parseInto(catalogue, xml);
        // Checks that all 500 × 200 games were read before the tree is built from them.
        QCOMPARE(catalogue.Games().size(), size_t(100000));
        GameTreeModel model;
        model.FillTree(&catalogue, 5);
        const QModelIndex top = model.index(3, 0);
        QCOMPARE(model.rowCount(top), 500);
        for (int c : {0, 250, 499})
            QCOMPARE(model.rowCount(model.index(c, 0, top)), 200);
    }
};

QTEST_MAIN(TestGameTree)
#include "tst_gametree.moc"
