// Tab geometry and selection rules of the page tab bar, without a window.
#include "controls/TabStrip.h"

#include <QTest>

namespace {
// Text is measured as 7 pixels a character, images are 16 wide.
TabStrip makeStrip()
{
    TabStrip s;
    s.spacing = 5;
    s.measureText = [](const QString &t) { return int(t.size()) * 7; };
    s.imageWidth = [](int) { return 16; };
    return s;
}
} // namespace

class TestTabStrip : public QObject
{
    Q_OBJECT
private slots:
    void widths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("image");
        QTest::addColumn<int>("textPart");
        QTest::newRow("empty text gets the minimum") << QString() << -1 << 30;
        QTest::newRow("short text gets the minimum") << "ab" << 0 << 30;
        QTest::newRow("measured") << QString(10, QLatin1Char('x')) << 0 << 70;
        QTest::newRow("long text is capped") << QString(5000, QLatin1Char('x')) << 3 << 110;
    }
    void widths()
    {
        QFETCH(QString, text);
        QFETCH(int, image);
        QFETCH(int, textPart);
        TabStrip s = makeStrip();
        const int pos = s.Insert(0, text, image, false);
        const int imageW = image >= 0 ? 16 : 0;
        QCOMPARE(s.tab(pos).width, s.closeWidth + 2 * s.spacing + textPart + imageW + 16);
        // Without a close button the text update leaves out its room.
        s.tab(pos).noCloseButton = true;
        QVERIFY(s.SetText(pos, &text, -1));
        QCOMPARE(s.tab(pos).width, textPart + 16 + 16 + s.spacing);
        QVERIFY(!s.SetText(7, &text, -1));
    }

    void closingMovesSelection_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("closing");
        QTest::addColumn<int>("announced"); // -1: no selection notice
        QTest::addColumn<int>("currentAfterRemoval");
        QTest::newRow("left of current: same page, no notice") << 2 << 0 << -1 << 1;
        QTest::newRow("right of current: nothing moves") << 1 << 3 << -1 << 1;
        QTest::newRow("current last: left neighbour") << 3 << 3 << 2 << 2;
        QTest::newRow("current middle: right neighbour") << 1 << 1 << 2 << 1;
    }
    void closingMovesSelection()
    {
        QFETCH(int, current);
        QFETCH(int, closing);
        TabStrip s = makeStrip();
        for (int i = 0; i < 4; ++i)
            s.Insert(i, QString::number(i), 0, i == 0);
        s.setCurrent(current);
        QTEST(s.CurrentAfterClosing(closing), "announced");
        s.Remove(closing);
        QTEST(s.current(), "currentAfterRemoval");
    }

    void overflowScrollsAndHidesCutCloseButtons()
    {
        TabStrip s = makeStrip();
        for (int i = 0; i < 12; ++i)
            s.Insert(i, QStringLiteral("游戏标签%1").arg(i), 0, false);
        const int width = 400;
        s.UpdateLimits(width);
        QVERIFY(s.overflow());
        QCOMPARE(s.rightLimit(), width - 2 * s.scrollWidth - 2 - 10 - 1);
        QCOMPARE(s.firstVisible(), 0);
        QCOMPARE(s.TabRect(0).left(), TabStrip::LeftMargin);

        // Showing the last tab scrolls until it ends inside the limit.
        QVERIFY(s.Show(11));
        QVERIFY(s.TabRect(11).right() < s.rightLimit());
        QVERIFY(s.firstVisible() > 0);
        QVERIFY(!s.ScrollRight()); // no further step

        // Back to the first: scrolls left all the way.
        QVERIFY(s.Show(0));
        QCOMPARE(s.firstVisible(), 0);
        QVERIFY(!s.ScrollLeft());

        // The scroll buttons answer hit tests only with overflow.
        const QRect client(0, 0, width, s.stripHeight + 2);
        const TabStrip::Hit right = s.HitTest(s.RightScrollRect(client).center());
        QCOMPARE(right.part, TabStrip::HitScroll);
        QCOMPARE(right.position, 1);
        const TabStrip::Hit body = s.HitTest(s.TabRect(1).center());
        QCOMPARE(body.part, TabStrip::HitBody);
        QCOMPARE(body.position, 1);

        // A wider client fits everything again: no scrolling, no buttons.
        s.Resize(5000);
        QVERIFY(!s.overflow());
        QCOMPARE(s.firstVisible(), 0);
        QCOMPARE(s.HitTest(QPoint(4990, 10)).part, TabStrip::HitNone);
    }

    void removalPullsHiddenTabsBack()
    {
        TabStrip s = makeStrip();
        for (int i = 0; i < 8; ++i)
            s.Insert(i, QStringLiteral("tab%1").arg(i), 0, false);
        s.UpdateLimits(300);
        s.Show(7);
        const int first = s.firstVisible();
        QVERIFY(first > 0);
        while (s.count() > 2)
            s.Remove(s.count() - 1);
        s.UpdateLimits(300);
        QCOMPARE(s.firstVisible(), 0);
        QCOMPARE(s.FindByFrame(nullptr), 1); // the last tab with that frame
    }
};

QTEST_GUILESS_MAIN(TestTabStrip)
#include "tst_tabstrip.moc"
