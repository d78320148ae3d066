// The login dialog's look in each shipped skin, in skins that lack its own
// elements, and with no skin: a picture of each goes to the build folder to
// be looked at, and what can be measured is checked here (placement, text
// that fits and renders, text that reads on the body, the window shape).
#include "dialogs/DlgLogin.h"

#include "controls/ButtonEx.h"
#include "controls/LinkStatic.h"
#include "skin/SkinManager.h"

#include "TempDataHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool copySkin(const QString &from, const QString &to, const std::function<QString(QString)> &edit = {})
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + u'/' + name, to + u'/' + name))
            return false;
    }
    if (!edit)
        return true;
    QFile xml(to + QStringLiteral("/skin.xml"));
    if (!xml.open(QIODevice::ReadOnly))
        return false;
    const QString text = edit(QString::fromUtf8(xml.readAll()));
    xml.close();
    return xml.open(QIODevice::WriteOnly | QIODevice::Truncate) && xml.write(text.toUtf8()) > 0;
}

// Removes the <object name="..."> ... </object> block of an element.
QString withoutObject(QString xml, const QString &name)
{
    const int start = xml.indexOf(QStringLiteral("<object name=\"%1\"").arg(name));
    const int end = xml.indexOf(QStringLiteral("</object>"), start);
    if (start >= 0 && end > start)
        xml.remove(start, end + 9 - start);
    return xml;
}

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
    return {};
}

} // namespace

class TestDlgLoginLook : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    QTemporaryDir m_skins;

private slots:
    void initTestCase()
    {
        QVERIFY(m_skins.isValid());
        const QString shipped = QStringLiteral(KELMO_SOURCE_DIR "/skins/");
        QVERIFY(copySkin(shipped + "Default", m_skins.filePath("Default")));
        QVERIFY(copySkin(shipped + "Midnight", m_skins.filePath("Midnight")));
        // Only the generic dialog elements: the dialog falls back to them.
        QVERIFY(copySkin(shipped + "Default", m_skins.filePath("Generic"), [](QString xml) {
            return withoutObject(withoutObject(xml, "userLogin"), "btnLogin");
        }));
        // A login element that sets the dialog's width.
        QVERIFY(copySkin(shipped + "Midnight", m_skins.filePath("Wide"), [](QString xml) {
            return xml.replace(QStringLiteral("<object name=\"userLogin\" size=\"-1,-1\">"),
                               QStringLiteral("<object name=\"userLogin\" size=\"400,-1\">"));
        }));
        QVERIFY(QDir().mkpath(QStringLiteral(KELMO_SHOTS_DIR)));
    }

    void cleanupTestCase() { DestroySkinManager(); }

    void look_data()
    {
        QTest::addColumn<QString>("skin"); // empty: no skin at all
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("loginButton");
        const int templateWidth = CDlgLogin::TemplateSize().width();
        QTest::newRow("Default") << QStringLiteral("Default") << templateWidth << QSize(120, 32);
        QTest::newRow("Midnight") << QStringLiteral("Midnight") << templateWidth << QSize(120, 32);
        QTest::newRow("none") << QString() << templateWidth << QSize(80, 26);
        QTest::newRow("Generic") << QStringLiteral("Generic") << templateWidth << QSize(80, 26);
        QTest::newRow("Wide") << QStringLiteral("Wide") << 400 << QSize(120, 32);
    }

    void look()
    {
        QFETCH(QString, skin);
        QFETCH(int, width);
        QFETCH(QSize, loginButton);
        DestroySkinManager();
        if (!skin.isEmpty()) {
            SkinManager *manager = GetSkinManager();
            manager->SetSkinsFolder(m_skins.path());
            QVERIFY(manager->EnumerateSkins());
            QVERIFY(manager->LoadSkin(manager->FindSkin(skin)));
        }

        CDlgLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QImage shot = dlg.grab().toImage();
        const QString name = skin.isEmpty() ? QStringLiteral("none") : skin;
        const QString path = QStringLiteral(KELMO_SHOTS_DIR "/dlglogin-%1.png").arg(name);
        QVERIFY(shot.save(path));
        qInfo("picture: %s", qPrintable(path));
        // The same while a sign-in runs: the button drawn disabled.
        dlg.LoginButton()->setEnabled(false);
        QVERIFY(dlg.grab().save(QStringLiteral(KELMO_SHOTS_DIR "/dlglogin-%1-busy.png").arg(name)));
        dlg.LoginButton()->setEnabled(true);

        QCOMPARE(dlg.width(), width);
        QCOMPARE(dlg.height(), CDlgLogin::TemplateSize().height());
        QCOMPARE(dlg.LoginButton()->size(), loginButton);

        // Every control lies inside the dialog, none covers another, and
        // all but the close button sit below the title band.
        const QList<int> ids{CDlgLogin::IDC_ACCOUNT,  CDlgLogin::IDC_PASSWORD,  CDlgLogin::IDC_LOGIN,
                             CDlgLogin::IDC_REMEMBER, CDlgLogin::IDC_AUTOLOGIN, CDlgLogin::IDC_CLOSE,
                             CDlgLogin::IDC_FORGOT,   CDlgLogin::IDC_REGISTER,  CDlgLogin::IDC_GUEST};
        QList<QWidget *> controls;
        for (int id : ids)
            controls << dlg.Control(id);
        for (QLabel *label : dlg.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            controls << label;
        QCOMPARE(controls.size(), ids.size() + 2);
        const QRect close = dlg.Control(CDlgLogin::IDC_CLOSE)->geometry();
        QVERIFY(close.right() < dlg.width() && close.top() >= 0);
        for (QWidget *w : controls) {
            QVERIFY2(w->isVisible(), w->metaObject()->className());
            QVERIFY2(dlg.rect().contains(w->geometry()), qPrintable(textOf(w)));
            if (w != dlg.Control(CDlgLogin::IDC_CLOSE))
                QVERIFY2(w->geometry().top() > close.bottom(), qPrintable(textOf(w)));
            for (QWidget *other : controls)
                if (other != w)
                    QVERIFY2(!w->geometry().intersects(other->geometry()),
                             qPrintable(textOf(w) + u'/' + textOf(other)));
        }

        // Texts fit whole and every character has a glyph in the font used.
        for (const QChar c : dlg.windowTitle())
            QVERIFY(QFontMetrics(dlg.font()).inFont(c));
        for (QWidget *w : controls) {
            const QString text = textOf(w);
            if (text.isEmpty())
                continue;
            const QFontMetrics fm(w->font());
            QVERIFY2(fm.horizontalAdvance(text) <= w->width(), qPrintable(text));
            QVERIFY2(w->sizeHint().width() <= w->width() || qobject_cast<CButtonEx *>(w), qPrintable(text));
            QVERIFY2(fm.height() <= w->height(), qPrintable(text));
            for (const QChar c : text)
                QVERIFY2(fm.inFont(c), qPrintable(text + u':' + c));
        }

        // Label, box and link texts read on the body: some pixel of the
        // control is far from the body's brightness just outside it.
        for (QWidget *w : controls) {
            if (!qobject_cast<QLabel *>(w) && !qobject_cast<QCheckBox *>(w) &&
                !qobject_cast<CLinkStatic *>(w))
                continue;
            const QPoint probe = w->geometry().topLeft() + QPoint(-2, w->height() / 2);
            const int background = qGray(shot.pixel(probe));
            int contrast = 0;
            // The text part only: a check box's indicator is not its text.
            QRect area = w->geometry();
            if (qobject_cast<QCheckBox *>(w))
                area.setLeft(area.right() - QFontMetrics(w->font()).horizontalAdvance(textOf(w)));
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    contrast = qMax(contrast, qAbs(qGray(shot.pixel(x, y)) - background));
            QVERIFY2(contrast >= 100, qPrintable(QStringLiteral("%1: %2").arg(textOf(w)).arg(contrast)));
        }

        // The octagon: corners cut, the body whole.
        const QRegion shape = dlg.mask();
        const int w = dlg.width();
        const int h = dlg.height();
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            QVERIFY(!shape.contains(corner));
        for (const QPoint inside :
             {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h / 2), QPoint(w - 1, h / 2)})
            QVERIFY(shape.contains(inside));
    }
};

QTEST_MAIN(TestDlgLoginLook)
#include "tst_dlgloginlook.moc"
