// The tab bar widget: notifications, closing by button and middle click,
// the loading animation, and the picture it plays.
#include "controls/PageTabBar.h"

#include <QSignalSpy>
#include <QTest>

class TestPageTabBar : public QObject
{
    Q_OBJECT
private slots:
    void loadingPictureIsReal()
    {
        const auto &frames = TabLoadingAnimation::Frames();
        QVERIFY(frames.size() > 1);
        QCOMPARE(frames.front().size(), QSize(16, 16));
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(frames.front().pixel(x, y)) > 0 ? 1 : 0;
        QVERIFY(opaque > 10 && opaque < 256); // a picture with a transparent surround
    }

    void animationFollowsLoadedState()
    {
        PageTabBar bar(nullptr);
        bar.resize(600, 30);
        bar.InsertTab(0, QStringLiteral("大厅"), 0, true);
        bar.InsertTab(1, QStringLiteral("贪吃蛇"), 0, false);
        bar.SetTabLoaded(1, false);
        QCOMPARE(bar.findChildren<TabLoadingAnimation *>().size(), 1);
        QVERIFY(!bar.Tab(1)->loaded);
        bar.SetTabLoaded(1, true);
        QCoreApplication::processEvents();
        QVERIFY(bar.Tab(1)->loaded);
        QCOMPARE(bar.findChildren<TabLoadingAnimation *>().size(), 0);
        // Removing a tab moves the later animations down with their tabs.
        bar.InsertTab(2, QStringLiteral("2048"), 0, false);
        bar.SetTabLoaded(2, false);
        bar.RemoveTab(1);
        const auto animations = bar.findChildren<TabLoadingAnimation *>();
        QCOMPARE(animations.size(), 1);
        QCOMPARE(animations.front()->position, 1);
    }

    void closeButtonAndMiddleClick()
    {
        PageTabBar bar(nullptr);
        bar.resize(800, 30);
        bar.show();
        QSignalSpy selection(&bar, &PageTabBar::SelectionChanged);
        QSignalSpy closing(&bar, &PageTabBar::TabClosing);
        for (int i = 0; i < 3; ++i)
            bar.InsertTab(i, QStringLiteral("tab%1").arg(i), 0, i == 0);
        QCOMPARE(selection.count(), 3); // every insertion announces itself
        bar.SetTabLoaded(1, true);
        bar.SetTabLoaded(2, true);
        bar.grab(); // close buttons get their rectangles when drawn

        // A press on tab 2's close button, released outside it, closes nothing.
        const QRect close = bar.Tab(2)->closeRect;
        QVERIFY(!close.isEmpty());
        QTest::mousePress(&bar, Qt::LeftButton, {}, close.center());
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(closing.count(), 0);
        // Pressed and released on it: the tab closes.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, close.center());
        QCOMPARE(closing.count(), 1);
        QCOMPARE(closing.takeFirst().at(0).toInt(), 2);
        QCOMPARE(bar.TabCount(), 2);
        QCOMPARE(bar.CurrentTab(), 1);

        // Middle click: closes tab 1, not the lobby tab.
        const QPoint lobby = bar.Strip().TabRect(0).center();
        QTest::mouseClick(&bar, Qt::MiddleButton, {}, lobby);
        QCOMPARE(bar.TabCount(), 2);
        QTest::mouseClick(&bar, Qt::MiddleButton, {}, bar.Strip().TabRect(1).center());
        QCOMPARE(bar.TabCount(), 1);
        QCOMPARE(bar.CurrentTab(), 0);
    }
};

QTEST_MAIN(TestPageTabBar)
#include "tst_pagetabbar.moc"
