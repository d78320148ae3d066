// The tab bar widget: notifications, closing by button and middle click,
// the loading animation, and the picture it plays.
#include "controls/PageTabBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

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
    void fullTitleIsTheTooltip()
    {
        PageTabBar bar(nullptr);
        bar.resize(800, 30);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QString title =
            QStringLiteral("贪吃蛇 电信一区 - 经典贪吃蛇：吃果子、长身体，别撞到自己 - Kelmo游戏大厅");
        bar.InsertTab(0, QStringLiteral("大厅"), 0, true);
        bar.InsertTab(1, QString(), 0, false);
        bar.SetTabText(title, 1, -1);
        bar.SetTabLoaded(1, true);
        // The tab shows at most 110 pixels of it.
        QVERIFY(QFontMetrics(QApplication::font()).horizontalAdvance(title) > 110);
        QVERIFY(bar.Tab(1)->width < 16 + 16 + 110 + 14 + 10);

        const QPoint centre = bar.Strip().TabRect(1).center();
        QCOMPARE(bar.TabToolTip(centre), title);
        QCOMPARE(bar.TabToolTip(bar.Strip().TabRect(0).center()), QStringLiteral("大厅"));
        QCOMPARE(bar.TabToolTip(QPoint(bar.width() - 5, 10)), QString()); // past the tabs

        QHelpEvent help(QEvent::ToolTip, centre, bar.mapToGlobal(centre));
        QApplication::sendEvent(&bar, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), title);

        // A title that looks like markup is shown as it is.
        bar.SetTabText(QStringLiteral("<b>粗体</b> & co"), 1, -1);
        QHelpEvent again(QEvent::ToolTip, centre + QPoint(0, 1), bar.mapToGlobal(centre + QPoint(0, 1)));
        QApplication::sendEvent(&bar, &again);
        QTRY_VERIFY(QToolTip::text().contains(QStringLiteral("&lt;b&gt;粗体&lt;/b&gt; &amp; co")));
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestPageTabBar)
#include "tst_pagetabbar.moc"
