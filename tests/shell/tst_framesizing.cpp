// The skinned main frame without pages: its outline, the drag band and the
// three resize zones (through the frame's own tracking, as on an X server
// without a window manager), the size limits, and the layout of its bars.
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "catalogue/LeftPane.h"
#include "catalogue/QueryItemBar.h"
#include "shell/MainFrame.h"
#include "shell/UrlInput.h"
#include "controls/CloseBar.h"
#include "controls/PageTabBar.h"
#include "skin/SkinManager.h"

#include <QApplication>
#include <QTest>

class TestFrameSizing : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    CMainFrame *m_frame = nullptr;

    void drag(const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(m_frame, Qt::LeftButton, {}, from);
        QTest::mouseMove(m_frame, to);
        QTest::mouseRelease(m_frame, Qt::LeftButton, {}, to);
    }

private slots:
    void initTestCase()
    {
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-framesizing");
        SkinManager *skins = GetSkinManager();
        skins->SetSkinsFolder(QStringLiteral(KELMO_BIN_DIR "/Skins"));
        QVERIFY(skins->EnumerateSkins());
        QVERIFY(skins->LoadSkin(skins->FindSkin(QStringLiteral("Default"))));
        m_frame = new CMainFrame;
        QVERIFY(m_frame->Create());
        m_frame->setGeometry(100, 100, 900, 600);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        QCoreApplication::processEvents();
        // The initial update maximises; sizing is tested on a normal window.
        m_frame->showNormal();
        m_frame->setGeometry(100, 100, 900, 600);
        QTRY_COMPARE(m_frame->size(), QSize(900, 600));
    }
    void cleanupTestCase()
    {
        delete m_frame;
        DestroySkinManager();
    }

    void barsAreLaidOut()
    {
        const QRect area = m_frame->PageArea()->geometry();
        QVERIFY(area.width() > 500 && area.height() > 300);
        // Tab bar, then the toolbar row with the address bar, then the pages.
        QVERIFY(m_frame->TabBar()->geometry().bottom() < m_frame->AddressBar()->geometry().top());
        QVERIFY(m_frame->AddressBar()->geometry().bottom() < area.top());
        QVERIFY(m_frame->LeftPane()->geometry().right() < area.left());
        QVERIFY(m_frame->CaptionBar()->geometry().right() < m_frame->width());
        QCOMPARE(m_frame->CaptionBar()->ButtonCount(), 4);
    }

    void dragBandMovesTheWindow()
    {
        const QPoint start = m_frame->pos();
        QVERIFY(m_frame->InDragBand(QPoint(300, 5)));
        QVERIFY(!m_frame->InDragBand(m_frame->PageArea()->geometry().center()));
        drag(QPoint(300, 5), QPoint(340, 35));
        QTRY_COMPARE(m_frame->pos(), start + QPoint(40, 30));
    }

    void zonesResize()
    {
        const QSize before = m_frame->size();
        const QRect corner = m_frame->ResizeZoneRect(2);
        QCOMPARE(corner.size(), QSize(10, 10));
        QCOMPARE(corner.bottomRight(), QPoint(before.width() - 1, before.height() - 1));
        drag(corner.center(), corner.center() + QPoint(60, 40));
        QTRY_COMPARE(m_frame->size(), before + QSize(60, 40));

        // The right edge changes only the width; the minimum holds.
        const QRect right = m_frame->ResizeZoneRect(0);
        drag(right.center(), right.center() - QPoint(2000, 0));
        QTRY_COMPARE(m_frame->width(), 500);
        QCOMPARE(m_frame->height(), before.height() + 40);
        const QRect bottom = m_frame->ResizeZoneRect(1);
        drag(bottom.center(), bottom.center() - QPoint(0, 2000));
        QTRY_COMPARE(m_frame->height(), 400);
        QCOMPARE(m_frame->minimumSize(), QSize(500, 400));
    }

    void maximisedFrameDoesNotResizeOrCutCorners()
    {
        QVERIFY(!m_frame->mask().isEmpty()); // the octagon while normal
        QVERIFY(!m_frame->mask().contains(QPoint(0, 0)));
        QVERIFY(m_frame->mask().contains(QPoint(3, 0)));
        m_frame->showMaximized();
        QTRY_VERIFY(m_frame->isMaximized());
        QTRY_VERIFY(m_frame->mask().isEmpty());
        const QSize size = m_frame->size();
        const QRect corner = m_frame->ResizeZoneRect(2);
        drag(corner.center(), corner.center() - QPoint(100, 100));
        QCoreApplication::processEvents();
        QCOMPARE(m_frame->size(), size);
        m_frame->showNormal();
    }

    void noSkinMeansNoDragBand()
    {
        DestroySkinManager();
        m_frame->BindSkinElements();
        QVERIFY(!m_frame->InDragBand(QPoint(300, 5)));
        // Without the frame element the content starts 20 pixels down and
        // 5 in from the sides: the search bar there, the tree below it.
        QCOMPARE(m_frame->SearchBar()->geometry().topLeft(), QPoint(5, 20));
        QCOMPARE(m_frame->LeftPane()->geometry().topLeft(), QPoint(5, 20 + m_frame->SearchBar()->BarHeight()));
    }
};

QTEST_MAIN(TestFrameSizing)
#include "tst_framesizing.moc"
