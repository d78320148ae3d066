// The exit confirmation and the about box: how the confirmation ends and
// what it reports of its box, the answerer the frame's tests use, the about
// box's version and home link, dragging, and both dialogs' look in each
// shipped skin and without one (pictures go to the build folder's shots/).
#include "dialogs/AboutDlg.h"
#include "dialogs/CloseDlg.h"

#include "base/PortalConfig.h"
#include "base/StringTable.h"
#include "controls/ButtonEx.h"
#include "controls/LinkStatic.h"
#include "settings/AppSettings.h"
#include "skin/SkinManager.h"
#include "update/PackageSignature.h"
#include "update/UpdateDescription.h"

#include "TempDataHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Builds, once per run, a temporary data home and a folder of skin copies in which a "Wide" skin
// is Midnight with its dialog frame widened, then resets the settings and the skin manager before
// every test so no test sees another's state. The helpers on top serve the test slots: textOf
// reads a control's text by its type, loadSkin swaps in a named skin or none, and clickControl
// clicks where a player would. The endings, ask, about and drag tests drive the dialogs through
// real clicks and keys. look joins all three helpers: it loads a skin, builds a dialog, saves a
// picture and measures sizes, placement, glyphs and contrast on that picture.
QString textOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *box = qobject_cast<QCheckBox *>(w))
        return box->text();
    if (auto *link = qobject_cast<CLinkStatic *>(w))
        return link->Text();
    if (auto *button = qobject_cast<CButtonEx *>(w))
        return button->Text();
    // Any other widget, and a label that shows only a picture, gives an empty text; look() takes
    // empty as "the icon" and skips its text checks.
    return {};
}

void loadSkin(const QString &folder, const QString &name)
{
    // The manager is destroyed before the name is looked at, so an empty name leaves the dialogs
    // with no skin at all, as look's "none" rows need.
    DestroySkinManager();
    if (name.isEmpty())
        return;
    SkinManager *manager = GetSkinManager();
    manager->SetSkinsFolder(folder);
    // A failed QVERIFY returns only from this helper, not from the test; look() checks
    // QTest::currentTestFailed() right after the call and stops there.
    QVERIFY(manager->EnumerateSkins());
    QVERIFY(manager->LoadSkin(manager->FindSkin(name)));
}

// A click where the player would click: a check box on its indicator.
void clickControl(QWidget *w)
{
    const QPoint at = qobject_cast<QCheckBox *>(w) ? QPoint(6, w->height() / 2) : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class TestCloseDlg : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    // Holds the Default, Midnight and Wide copies for the whole run and is removed with the test
    // object.
    QTemporaryDir m_skins;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(QStringLiteral(KELMO_SHOTS_DIR)));
        // The shipped skins, and one whose dialog frame sets a width.
        QVERIFY(m_skins.isValid());
        const QString shipped = QStringLiteral(KELMO_SOURCE_DIR "/skins/");
        for (const QString &skin :
             {QStringLiteral("Default"), QStringLiteral("Midnight"), QStringLiteral("Wide")}) {
            // Wide starts as a file-for-file copy of Midnight; only its skin.xml is edited below.
            const QString from =
                shipped + (skin == QLatin1String("Wide") ? QStringLiteral("Midnight") : skin);
            QVERIFY(QDir().mkpath(m_skins.filePath(skin)));
            for (const QString &file : QDir(from).entryList(QDir::Files))
                QVERIFY(QFile::copy(from + u'/' + file, m_skins.filePath(skin + u'/' + file)));
        }
        QFile xml(m_skins.filePath(QStringLiteral("Wide/skin.xml")));
        QVERIFY(xml.open(QIODevice::ReadWrite));
        QString text = QString::fromUtf8(xml.readAll());
        const QString frame = QStringLiteral("<object name=\"dlgframe\" size=\"-1,-1\">");
        // Checking that the exact frame entry is present makes the test fail loudly rather than
        // run with a Wide skin that silently equals Midnight.
        QVERIFY(text.contains(frame));
        text.replace(frame, QStringLiteral("<object name=\"dlgframe\" size=\"360,-1\">"));
        // readAll left the position at the end of the file, so without truncating first the edited
        // text would be appended after the old one.
        QVERIFY(xml.resize(0));
        QVERIFY(xml.write(text.toUtf8()) > 0);
    }

    void init()
    {
        // Defaults each time, so a ShowCloseDlg value set by one endings row or by ask() does not
        // reach the next test.
        GetSettings() = AppSettings();
        // A skin loaded by a look row would otherwise still style the dialogs of the tests after
        // it.
        DestroySkinManager();
    }

    void cleanupTestCase() { DestroySkinManager(); }

    // How the confirmation ends and what it reports of its box: only a
    // confirmation reads the box; every other way out keeps the state the
    // dialog started with.
    void endings_data()
    {
        QTest::addColumn<int>("showCloseDlg"); // the setting when the dialog opens
        QTest::addColumn<bool>("toggleBox");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("dontAsk");
        const int ok = CCloseDlg::IDOK;
        const int cancel = CCloseDlg::IDCANCEL;
        QTest::newRow("ok, box left") << 0 << false << "ok" << ok << false;
        QTest::newRow("ok, box ticked") << 0 << true << "ok" << ok << true;
        QTest::newRow("enter, box ticked") << 0 << true << "enter" << ok << true;
        QTest::newRow("cancel, box ticked") << 0 << true << "cancel" << cancel << false;
        QTest::newRow("escape, box ticked") << 0 << true << "escape" << cancel << false;
        QTest::newRow("close button, box ticked") << 0 << true << "close" << cancel << false;
        QTest::newRow("enter on cancel, box ticked") << 0 << true << "enter on cancel" << cancel << false;
        QTest::newRow("window closed, box ticked") << 0 << true << "window" << cancel << false;
        // A stored value of any non-zero number ticks the box.
        QTest::newRow("set, ok, box cleared") << 7 << true << "ok" << ok << false;
        // Here the box starts ticked from 1 and is cleared, but cancel keeps the starting state,
        // so DontAskAgain stays true.
        QTest::newRow("set, cancel, box cleared") << 1 << true << "cancel" << cancel << true;
    }

    void endings()
    {
        QFETCH(int, showCloseDlg);
        QFETCH(bool, toggleBox);
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(bool, dontAsk);
        GetSettings().ShowCloseDlg = showCloseDlg;

        CCloseDlg dlg;
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The box starts from the stored setting, ticked for any non-zero value.
        QCOMPARE(dlg.DontAskBox()->isChecked(), showCloseDlg != 0);
        if (toggleBox) {
            clickControl(dlg.Control(CCloseDlg::IDC_DONTASK));
            QCOMPARE(dlg.DontAskBox()->isChecked(), showCloseDlg == 0);
        }

        if (how == "ok")
            clickControl(dlg.Control(CCloseDlg::IDC_OK));
        else if (how == "cancel")
            clickControl(dlg.Control(CCloseDlg::IDC_CANCEL));
        else if (how == "close")
            clickControl(dlg.Control(CCloseDlg::IDC_CLOSE));
        else if (how == "enter")
            QTest::keyClick(&dlg, Qt::Key_Return);
        else if (how == "enter on cancel") {
            // Return goes to the focused widget, so with focus on cancel the key activates cancel
            // instead of the dialog's default ok.
            dlg.Control(CCloseDlg::IDC_CANCEL)->setFocus();
            QTest::keyClick(dlg.Control(CCloseDlg::IDC_CANCEL), Qt::Key_Return);
        } else if (how == "escape")
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else if (how == "window")
            dlg.close();

        // Exactly one finished signal, whatever way the dialog was ended.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.DontAskAgain(), dontAsk);
        // The dialog never writes the settings: the caller does.
        QCOMPARE(GetSettings().ShowCloseDlg, showCloseDlg);
        // The settings file is looked for in the test's own data home; its absence shows nothing
        // was saved to disk.
        QVERIFY(!QFile::exists(m_home.dataFolder() + QStringLiteral("setting.xml")));
    }

    // Ask: the real dialog run modally, and the answerer in its place.
    void ask()
    {
        bool dontAsk = false;
        // A zero-delay timer fires only once Ask's modal loop processes events, by which point the
        // dialog is the active modal widget.
        QTimer::singleShot(0, this, [] {
            auto *dlg = qobject_cast<CCloseDlg *>(QApplication::activeModalWidget());
            // A failure here returns only from the lambda, and the OK click then never happens.
            QVERIFY(dlg);
            clickControl(dlg->Control(CCloseDlg::IDC_DONTASK));
            clickControl(dlg->Control(CCloseDlg::IDC_OK));
        });
        QCOMPARE(CCloseDlg::Ask(nullptr, dontAsk), int(CCloseDlg::IDOK));
        QVERIFY(dontAsk);

        GetSettings().ShowCloseDlg = 0;
        int asked = 0;
        // Trace: the first call flips the box false to true and answers ok; the second flips true
        // to false and answers cancel.
        const CCloseDlg::Answerer old = CCloseDlg::SetAnswerer([&asked](bool &box) {
            ++asked;
            box = !box;
            return asked == 1 ? int(CCloseDlg::IDOK) : int(CCloseDlg::IDCANCEL);
        });
        // SetAnswerer hands back the one it replaces; none is set at this point, so Ask above ran
        // the real dialog.
        QVERIFY(!old);
        QCOMPARE(CCloseDlg::Ask(nullptr, dontAsk), int(CCloseDlg::IDOK));
        QVERIFY(dontAsk);
        dontAsk = true;
        QCOMPARE(CCloseDlg::Ask(nullptr, dontAsk), int(CCloseDlg::IDCANCEL));
        QVERIFY(!dontAsk); // a cancelled answer's tick does not count
        QCOMPARE(asked, 2);
        // Cleared so that later Ask calls go back to the real dialog.
        CCloseDlg::SetAnswerer({});
    }

    // The box shows the project's version, the one updates are compared
    // with, and a build that trusts the public test key says so.
    void aboutVersion()
    {
        const QString project = QStringLiteral(KELMO_PROJECT_VERSION);
        // The running version has to be the same value that parsing the build's project version
        // gives, since updates are compared against it.
        QCOMPARE(CUpdateDescription::RunningVersion, CUpdateDescription::ParseVersion(project));
        const QString version = CUpdateDescription::RunningVersion.ToString();
        QCOMPARE(CAboutDlg::MakeVersionText(false), version + QStringLiteral(" 正式版"));
        QVERIFY(CAboutDlg::MakeVersionText(true).startsWith(version + QStringLiteral(" 测试版")));
        // The suite is built to trust the test key.
        QVERIFY(CPackageSignature::TrustsTestKey());
        CAboutDlg dlg;
        QCOMPARE(dlg.VersionText(), CAboutDlg::MakeVersionText(true));
        // The pages' GL renderer once a page has told it, or that there is none.
        dlg.SetPageGraphics(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
        QVERIFY(dlg.PageGraphicsText().endsWith(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")));
        dlg.SetPageGraphics(QString());
        QVERIFY(dlg.PageGraphicsText().contains(QStringLiteral("无 WebGL")));
    }

    // The home link shows the configured portal's home address and hands it
    // to the frame once, by mouse or by the space bar, closing the box.
    void aboutLink_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("space bar") << true;
    }

    void aboutLink()
    {
        QFETCH(bool, keyboard);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QString ini = config.filePath(QStringLiteral("portal.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A private portal config whose home address the link must show, found through the
        // environment variable and read again by Reload.
        file.write(
            "[portal]\nbase=https://portal.example.com\n[addresses]\n106=https://www.example.com/home\n");
        file.close();
        qputenv("KELMO_PORTAL_CONFIG", ini.toLocal8Bit());
        PortalConfig::Reload();
        // The guard runs on every exit, failed checks included, so later tests read the default
        // portal config again.
        const auto restore = qScopeGuard([] {
            qunsetenv("KELMO_PORTAL_CONFIG");
            PortalConfig::Reload();
        });

        CAboutDlg dlg;
        QSignalSpy open(&dlg, &CAboutDlg::OpenPageRequested);
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        CLinkStatic *link = dlg.HomeLink();
        // Looking the link up by its control id and through HomeLink must give the same widget.
        QCOMPARE(dlg.Control(CAboutDlg::IDC_HOMELINK), link);
        QCOMPARE(link->Text(), QStringLiteral("https://www.example.com/home"));
        if (keyboard) {
            link->setFocus();
            QTest::keyClick(link, Qt::Key_Space);
        } else {
            QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
        }
        // One request per activation, carrying the configured address, and the box closes along
        // with it.
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().first().toString(), QStringLiteral("https://www.example.com/home"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!dlg.isVisible());
    }

    void aboutOkAndEscape_data()
    {
        QTest::addColumn<int>("key"); // 0: the button clicked
        QTest::addColumn<int>("result");
        QTest::newRow("ok button") << 0 << int(CAboutDlg::IDOK);
        QTest::newRow("enter") << int(Qt::Key_Return) << int(CAboutDlg::IDOK);
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(CAboutDlg::IDCANCEL);
    }

    void aboutOkAndEscape()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        CAboutDlg dlg;
        QSignalSpy finished(&dlg, &QDialog::finished);
        QSignalSpy open(&dlg, &CAboutDlg::OpenPageRequested);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // key 0 means the OK button is clicked; any other value is sent to the dialog as a key
        // press.
        if (key)
            QTest::keyClick(&dlg, Qt::Key(key));
        else
            clickControl(dlg.Control(CAboutDlg::IDC_OK));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        // Closing the box by OK, Enter or Escape never asks for a page.
        QCOMPARE(open.count(), 0);
    }

    // Any point of the background drags the dialog; a control does not.
    void drag()
    {
        CCloseDlg dlg;
        dlg.move(100, 100);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QPoint start = dlg.pos();
        const QPoint grip(dlg.width() / 2, 8); // the title band
        QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(&dlg, grip + QPoint(30, 20));
        QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, grip + QPoint(30, 20));
        // Waits until the dialog stands exactly as far from its start as the pointer moved, 30
        // right and 20 down.
        QTRY_COMPARE(dlg.pos(), start + QPoint(30, 20));
    }

    // Each dialog in each skin: a picture to look at, and what can be
    // measured: size, controls inside and apart, texts that fit, have
    // glyphs and stand out from the body.
    void look_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("skin"); // empty: no skin at all
        QTest::addColumn<int>("width");    // 0: the template's
        // Two dialogs times four skin choices give eight rows; only Wide expects its width of 360,
        // matching the edit made in initTestCase.
        for (const QString &dialog : {QStringLiteral("close"), QStringLiteral("about")})
            for (const QString &skin :
                 {QStringLiteral("Default"), QStringLiteral("Midnight"), QStringLiteral("Wide"), QString()})
                QTest::newRow(qPrintable(dialog + u'-' + (skin.isEmpty() ? QStringLiteral("none") : skin)))
                    << dialog << skin << (skin == QLatin1String("Wide") ? 360 : 0);
    }

    void look()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, skin);
        QFETCH(int, width);
        loadSkin(m_skins.path(), skin);
        // Stops early if loadSkin's checks failed, so no dialog is measured under the wrong skin.
        if (QTest::currentTestFailed())
            return;

        // Owns whichever dialog is built through the common base, so it is deleted when the row
        // ends.
        std::unique_ptr<CSkinDialog> dlg;
        QList<QWidget *> controls;
        QSize templateSize;
        if (dialog == QLatin1String("close")) {
            auto *close = new CCloseDlg;
            dlg.reset(close);
            for (int id : {CCloseDlg::IDC_OK, CCloseDlg::IDC_CANCEL, CCloseDlg::IDC_DONTASK})
                controls << close->Control(id);
            templateSize = CCloseDlg::TemplateSize();
            QCOMPARE(close->windowTitle(), QStringLiteral("确认退出"));
            QCOMPARE(close->Caption(), QStringLiteral("确认退出"));
        } else {
            auto *about = new CAboutDlg;
            dlg.reset(about);
            for (int id : {CAboutDlg::IDC_OK, CAboutDlg::IDC_HOMELINK})
                controls << about->Control(id);
            templateSize = CAboutDlg::TemplateSize();
            QCOMPARE(about->windowTitle(), QStringLiteral("关于Kelmo游戏大厅"));
            QCOMPARE(about->Caption(), QStringLiteral("关于 Kelmo游戏大厅"));
        }
        // Direct-child labels are measured too, the icon label among them.
        for (QLabel *label : dlg->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            controls << label;
        // Without a skin the dialog must report itself as not skinned.
        QCOMPARE(dlg->IsSkinned(), !skin.isEmpty());

        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        const QImage shot = dlg->grab().toImage();
        const QString path = QStringLiteral(KELMO_SHOTS_DIR "/%1-%2.png")
                                 .arg(dialog, skin.isEmpty() ? QStringLiteral("none") : skin);
        QVERIFY(shot.save(path));
        qInfo("picture: %s", qPrintable(path));
        if (width)
            templateSize.setWidth(width);
        // The expected size is the template's, with the Wide skin's frame width replacing only the
        // width.
        QCOMPARE(dlg->size(), templateSize);

        const QRect body = dlg->BodyRect();
        for (QWidget *w : controls) {
            QVERIFY2(w->isVisible(), qPrintable(textOf(w)));
            // Each control must lie wholly inside the body, and every pair is checked in both
            // orders for overlap.
            QVERIFY2(body.contains(w->geometry()), qPrintable(textOf(w)));
            for (QWidget *other : controls)
                if (other != w)
                    QVERIFY2(!w->geometry().intersects(other->geometry()),
                             qPrintable(textOf(w) + u'/' + textOf(other)));
        }

        // The title and caption get the glyph check below as well, though they have no control to
        // fit into.
        QStringList texts{dlg->windowTitle(), dlg->Caption()};
        for (QWidget *w : controls) {
            const QString text = textOf(w);
            if (text.isEmpty())
                continue; // the icon
            texts << text;
            const QFontMetrics fm(w->font());
            // The text's width and line height must fit inside the control's own size in the
            // control's font.
            QVERIFY2(fm.horizontalAdvance(text) <= w->width(), qPrintable(text));
            QVERIFY2(fm.height() <= w->height(), qPrintable(text));
        }
        const QFontMetrics fm(dlg->font());
        // Every character of every text must have a glyph in the dialog's font.
        for (const QString &text : texts)
            for (const QChar c : text)
                QVERIFY2(fm.inFont(c), qPrintable(text + u':' + c));

        // Texts on the body stand out from it: some pixel of the control is
        // far from the body's brightness just beside it.
        for (QWidget *w : controls) {
            // Buttons and texts that are empty are left out; only labels, links and check boxes
            // are measured against the body.
            if (textOf(w).isEmpty() || qobject_cast<CButtonEx *>(w))
                continue;
            // The body's brightness is sampled 2 pixels left of the control, at half its height.
            const int background = qGray(shot.pixel(w->geometry().topLeft() + QPoint(-2, w->height() / 2)));
            QRect area = w->geometry();
            // For a check box only the right-hand stretch as wide as its text counts, so the
            // indicator cannot supply the contrast.
            if (qobject_cast<QCheckBox *>(w))
                area.setLeft(area.right() - QFontMetrics(w->font()).horizontalAdvance(textOf(w)));
            int contrast = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    contrast = qMax(contrast, qAbs(qGray(shot.pixel(x, y)) - background));
            // Worked case: body grey 30 and brightest text pixel 200 give contrast 170, which
            // passes; grey 30 against 110 gives 80, which fails.
            QVERIFY2(contrast >= 100, qPrintable(QStringLiteral("%1: %2").arg(textOf(w)).arg(contrast)));
        }
    }
};

// QTEST_MAIN makes a full QApplication, which the widget dialogs need.
QTEST_MAIN(TestCloseDlg)
#include "tst_closedlg.moc"
