// The settings dialog opened by the real frame: a skin picked in the dialog
// shows on the hall at once, and every way out but OK puts the hall's skin
// back, on the frame's parts too.
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "base/PortalConfig.h"
#include "catalogue/LeftMenuView.h"
#include "controls/ButtonEx.h"
#include "dialogs/DlgOptions.h"
#include "dialogs/DlgSetSkin.h"
#include "shell/MainFrame.h"
#include "skin/SkinManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

namespace {

struct TreeLook
{
    QColor base;
    QColor text;
    friend bool operator==(const TreeLook &, const TreeLook &) = default;
};

char *toString(const TreeLook &look)
{
    return qstrdup(qPrintable(QStringLiteral("base %1, text %2").arg(look.base.name(), look.text.name())));
}

// Clicks a row of a list as the player does, on the row itself.
void clickRow(QListWidget *list, int row)
{
    QListWidgetItem *item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

} // namespace

class TestFrameSkinPreview : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    QTemporaryFile m_config;
    CHalvoApp *m_app = nullptr;
    CMainFrame *m_frame = nullptr;

    TreeLook treeLook() const
    {
        const QPalette pal = m_frame->GameTree()->palette();
        return {pal.color(QPalette::Base), pal.color(QPalette::Text)};
    }

    // Opens the settings the way the menu does, from the event loop, and
    // runs step on the open dialog; ShowSettings has returned when this does.
    bool runSettings(const std::function<void(CDlgOptions *)> &step)
    {
        bool stepped = false;
        bool returned = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dlg = qobject_cast<CDlgOptions *>(QApplication::activeModalWidget());
            if (!dlg || stepped || !dlg->isVisible())
                return;
            stepped = true;
            poll.stop();
            step(dlg);
        });
        poll.start();
        QTimer::singleShot(0, m_frame, [&] {
            m_frame->ShowSettings();
            returned = true;
        });
        QDeadlineTimer deadline(30000);
        while (!returned && !deadline.hasExpired())
            QTest::qWait(20);
        return stepped && returned;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        QVERIFY(m_config.open());
        m_config.write(QStringLiteral("[portal]\nbase=%1\n").arg(m_portal.baseUrl()).toUtf8());
        m_config.close();
        qputenv("KELMO_PORTAL_CONFIG", m_config.fileName().toUtf8());
        qputenv("KELMO_INSTANCE_BLOCK", "/kelmo-test-frameskinpreview");
        PortalConfig::Reload();

        m_app = new CHalvoApp;
        // The skins beside the program, the first one loaded, as at start-up.
        SkinManager *skins = GetSkinManager();
        QVERIFY(skins->EnumerateSkins());
        QVERIFY(skins->SkinCount() >= 2);
        QVERIFY(skins->LoadSkin(skins->FindSkin(QStringLiteral("Default"))));
        m_frame = new CMainFrame;
        QVERIFY(m_frame->Create());
        m_frame->resize(1100, 700);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        QCOMPARE(GetSkinManager()->CurrentSkin(), GetSkinManager()->FindSkin(QStringLiteral("Default")));
    }

    void cleanupTestCase()
    {
        delete m_frame;
        delete m_app;
    }

    // Each row starts from the first skin, whatever an earlier row left.
    void init()
    {
        SkinManager *skins = GetSkinManager();
        const int first = skins->FindSkin(QStringLiteral("Default"));
        if (skins->CurrentSkin() == first)
            return;
        skins->StashCurrentSkin();
        QVERIFY(skins->LoadSkin(first));
        skins->ApplyTint(0, 0, 0);
        m_frame->BindSkinElements();
        skins->ReleaseStashedSkin();
    }

    void closingWithoutOkPutsTheSkinBack_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"escape", "cancel", "close button"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }

    void closingWithoutOkPutsTheSkinBack()
    {
        QFETCH(QString, how);
        SkinManager *skins = GetSkinManager();
        const int hallSkin = skins->CurrentSkin();
        const int other = skins->FindSkin(QStringLiteral("Midnight"));
        QVERIFY(other >= 0 && other != hallSkin);
        const TreeLook before = treeLook();

        int previewSkin = -1;
        TreeLook previewLook;
        QVERIFY(runSettings([&](CDlgOptions *dlg) {
            clickRow(dlg->PageList(), CDlgOptions::RowSkin);
            CDlgSetSkin *page = dlg->SkinPage();
            if (!page || !page->isVisible()) {
                dlg->reject(); // the checks below then fail, without a hang
                return;
            }
            clickRow(page->SkinList(), other);
            previewSkin = skins->CurrentSkin();
            previewLook = treeLook();
            if (how == "escape")
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg, Qt::Key_Escape);
            else if (how == "cancel")
                QTest::mouseClick(dlg->Control(CDlgOptions::IDCANCEL), Qt::LeftButton);
            else
                QTest::mouseClick(dlg->CloseButton(), Qt::LeftButton);
        }));
        // The preview was on the hall while the dialog was open.
        QCOMPARE(previewSkin, other);
        QVERIFY(previewLook != before);

        QCOMPARE(skins->CurrentSkin(), hallSkin);
        QCOMPARE(treeLook(), before);

        // The dialog opened again starts from the hall's skin and previews
        // the other one once more.
        QVERIFY(runSettings([&](CDlgOptions *dlg) {
            dlg->SelectPage(CDlgOptions::RowSkin);
            CDlgSetSkin *page = dlg->SkinPage();
            if (!page) {
                dlg->reject();
                return;
            }
            previewSkin = page->SkinList()->currentRow();
            dlg->reject();
        }));
        QCOMPARE(previewSkin, hallSkin);
    }

    // The expand arrows stand out from the tree on every skin: between a
    // closed and an open category only the arrow changes, so the largest
    // change in brightness there is the arrow's contrast with the row.
    void expandArrowsShowOnEverySkin_data()
    {
        QTest::addColumn<QString>("skin");
        for (const char *skin : {"Default", "Midnight"})
            QTest::newRow(skin) << QString::fromLatin1(skin);
    }

    void expandArrowsShowOnEverySkin()
    {
        QFETCH(QString, skin);
        SkinManager *skins = GetSkinManager();
        skins->StashCurrentSkin();
        QVERIFY(skins->LoadSkin(skins->FindSkin(skin)));
        skins->ApplyTint(0, 0, 0);
        m_frame->BindSkinElements();
        skins->ReleaseStashedSkin();

        CLeftMenuView *tree = m_frame->GameTree();
        const QAbstractItemModel *model = tree->model();
        QModelIndex category;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int row = 0; row < model->rowCount() && !category.isValid(); ++row) {
                    if (model->hasChildren(model->index(row, 0)))
                        category = model->index(row, 0);
                }
                return category.isValid();
            }(),
            30000);
        tree->selectionModel()->clear(); // a selected row has the highlight's colours
        const auto branchPicture = [&] {
            const QRect row = tree->visualRect(category);
            return tree->viewport()->grab(QRect(0, row.top(), row.left(), row.height())).toImage();
        };
        tree->collapse(category);
        const QImage closed = branchPicture();
        tree->expand(category);
        const QImage open = branchPicture();
        tree->collapse(category);
        QCOMPARE(open.size(), closed.size());
        int contrast = 0;
        for (int y = 0; y < open.height(); ++y) {
            for (int x = 0; x < open.width(); ++x)
                contrast = qMax(contrast, qAbs(qGray(open.pixel(x, y)) - qGray(closed.pixel(x, y))));
        }
        QVERIFY2(contrast >= 60, qPrintable(QStringLiteral("the arrow differs from the row by %1 grey levels").arg(contrast)));
    }
};

QTEST_MAIN(TestFrameSkinPreview)
#include "tst_frameskinpreview.moc"
