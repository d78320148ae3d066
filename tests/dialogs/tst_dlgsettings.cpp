// The settings dialog against real files: setting.xml written through the
// dialog and read back, the running hall's skin and tint previewed and put
// back on cancel, Apply, the hot-key rules with their messages, the key
// field, auto-start entries, the auto-login account, and the dialog's look
// in the shipped skins and in one without the dialog elements.
#include "dialogs/DlgOptions.h"
#include "dialogs/DlgSetSkin.h"
#include "dialogs/DlgSettingBase.h"
#include "dialogs/HotKeyEdit.h"

#include "account/AccountManager.h"
#include "controls/ButtonEx.h"
#include "controls/MessageBox.h"
#include "desktop/AutoStart.h"
#include "desktop/GlobalHotKey.h"
#include "settings/AppSettings.h"
#include "settings/HotKeyRules.h"
#include "skin/ColorAdjust.h"
#include "skin/SkinElement.h"
#include "skin/SkinManager.h"

#include "TempDataHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Registers HotKeySetting with Qt's meta-type system. Without this it could not be a QTest data
// column in hotKeyRules_data or be read back with QFETCH.
Q_DECLARE_METATYPE(HotKeySetting)

namespace {

// Copies each plain file of a skin folder into a new folder. If an edit function is given, it then
// rewrites the copy's skin.xml with that function's result. It returns false at the first step
// that fails. Subfolders are not copied, because entryList is asked for QDir::Files only.
bool copySkin(const QString &from, const QString &to, const std::function<QString(QString)> &edit = {})
{
    // mkpath also succeeds when the folder already exists. QFile::copy below, however, does not
    // overwrite a file that is already there, so copying twice into one folder fails at the first
    // file.
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + u'/' + name, to + u'/' + name))
            return false;
    }
    // Without an edit the copy is byte for byte, and skin.xml is not even opened.
    if (!edit)
        return true;
    QFile xml(to + QStringLiteral("/skin.xml"));
    if (!xml.open(QIODevice::ReadOnly))
        return false;
    // skin.xml is read as UTF-8 and written back as UTF-8, so non-Latin text in it, such as the
    // skin name replaced for Bare, keeps its characters.
    const QString text = edit(QString::fromUtf8(xml.readAll()));
    xml.close();
    // Reopening with Truncate drops the old content before the edited text goes in. An edit that
    // returns empty text counts as a failure, because write must report more than zero bytes.
    return xml.open(QIODevice::WriteOnly | QIODevice::Truncate) && xml.write(text.toUtf8()) > 0;
}

// Removes the <object name="..."> ... </object> block of an element.
QString withoutObject(QString xml, const QString &name)
{
    // The closing quote after the name is part of the pattern. This keeps a name such as button
    // from matching a longer element name that merely starts with it.
    const int start = xml.indexOf(QStringLiteral("<object name=\"%1\"").arg(name));
    // The block is taken to end at the first </object> found after the opening tag.
    const int end = xml.indexOf(QStringLiteral("</object>"), start);
    // A missing name leaves start at -1, so nothing is removed and the text comes back unchanged.
    // The 9 is the length of "</object>", so the closing tag goes too. For example, with start 10
    // and end 50, it removes 49 characters: from 10 through 58, the tag's last character.
    if (start >= 0 && end > start)
        xml.remove(start, end + 9 - start);
    return xml;
}

// Writes the bytes to a file and returns true only if every byte was written. The parent folders
// are made first, so a path under a folder that does not exist yet, such as an autostart folder,
// can be written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The mkpath result is not checked. If the folder cannot be made, the open below fails and the
    // function returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Builds a stored hot key from a key code and the Ctrl, Alt and Shift flags in that order. For
// example, key(88, false, true, false) is the Alt+X that the basic page shows by default.
HotKeySetting key(quint16 code, bool ctrl, bool alt, bool shift)
{
    return HotKeySetting{code, ctrl, alt, shift};
}

// Moves a drop-down list to the entry with this text the way the keyboard does.
void choose(QComboBox *box, const QString &text)
{
    // findText gives -1 when no entry has this text. The QVERIFY2 then fails the test, but it
    // returns only from choose, not from the calling test.
    const int target = box->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    // Steps one entry per key press: Down while below the target and Up while above it. Each move
    // therefore goes through the box's own keyboard handling. For example, going from index 0 to
    // index 3 takes three Down presses.
    while (box->currentIndex() != target) {
        const int before = box->currentIndex();
        QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        // A press that leaves the index where it was would otherwise loop forever. This check
        // fails the test instead.
        QVERIFY(box->currentIndex() != before);
    }
}

} // namespace

// Each test starts from init with a fresh data home, a fresh machine config folder, a reset
// settings record, no account manager and a hall on the Default skin. Every message box is
// answered by the answerer installed in initTestCase, which records its text in m_messages.
class TestDlgSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDataHome> m_home;
    // Holds the folder that XDG_CONFIG_DIRS points into during a test. It is a unique_ptr so that
    // init can make a new, empty folder for each test and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> m_machine;
    // Holds the Default, Midnight, Bare and Generic-free skin copies made once in initTestCase.
    // These live for the whole run, unlike the per-test folders.
    QTemporaryDir m_skins;
    // The value of XDG_CONFIG_DIRS before the test, so that cleanup can put it back.
    QByteArray m_oldConfigDirs;
    // Records whether XDG_CONFIG_DIRS was set at all. This lets cleanup tell an empty value apart
    // from an unset variable, and unset it again if needed.
    bool m_hadConfigDirs = false;
    // The text of every message box shown, in order. init clears the list, so a test sees only its
    // own messages.
    QStringList m_messages;

    // The settings file inside the per-test data home. Tests such as roundTripThroughOk check that
    // it does not exist before OK.
    QString settingFile() const { return m_home->dataFolder() + QStringLiteral("setting.xml"); }

    // A hall as the frame leaves it: the stored skin loaded and tinted with
    // the stored values.
    void startHall(const QString &skin)
    {
        // Destroying the manager first makes GetSkinManager create a new one. That way no skin or
        // tint from an earlier test or preview stays loaded.
        DestroySkinManager();
        SkinManager *hall = GetSkinManager();
        hall->SetSkinsFolder(m_skins.path());
        QVERIFY(hall->EnumerateSkins());
        // FindSkin looks the skin up by the name passed, such as the folder name Midnight. A
        // negative position fails the test before LoadSkin is called.
        const int position = hall->FindSkin(skin);
        QVERIFY(position >= 0);
        QVERIFY(hall->LoadSkin(position));
        const AppSettings &settings = GetSettings();
        // The tint comes from the current settings record. So a test that changes hue before
        // calling this, as closingWithoutOkRestores does with -40 and 15, gets a hall already
        // tinted that way.
        hall->ApplyTint(settings.hue, settings.saturation, settings.brightness);
    }

    // The current skin's image as tinted. Tests compare it with QImage equality to see whether a
    // preview, an Apply or a restore changed the hall.
    static QImage hallPixels() { return GetSkinManager()->CurrentBitmap()->current; }

private slots:
    // Runs once for the whole file. It copies the shipped skins, makes the Bare variant, makes the
    // picture folder and installs the message answerer.
    void initTestCase()
    {
        QVERIFY(m_skins.isValid());
        const QString shipped = QStringLiteral(KELMO_SOURCE_DIR "/skins/");
        QVERIFY(copySkin(shipped + "Default", m_skins.filePath("Default")));
        QVERIFY(copySkin(shipped + "Midnight", m_skins.filePath("Midnight")));
        // No dialog frame, dialog buttons, close button or preview picture.
        QVERIFY(copySkin(shipped + "Default", m_skins.filePath("Bare"), [](QString xml) {
            // Removes each of the four element blocks in turn. A name that the xml lacks leaves
            // the text as it was.
            for (const char *name : {"dlgframe", "button", "dlgclose", "preview"})
                xml = withoutObject(xml, QString::fromLatin1(name));
            // Gives the copy its own shown name in place of the Default skin's, so the skin list
            // shows the two apart.
            return xml.replace(QStringLiteral("name=\"Kelmo 蓝色经典\""), QStringLiteral("name=\"素面\""));
        }));
        // Makes the folder where look() saves its pictures; qInfo prints each saved path.
        QVERIFY(QDir().mkpath(QStringLiteral(KELMO_SHOTS_DIR)));
        // Replaces interactive message boxes for the whole run. Each text is recorded and Ok is
        // returned at once, so no test waits on a modal box. The lambda captures this, which is
        // why cleanupTestCase removes it.
        SetMessageBoxAnswerer([this](const QString &text, QMessageBox::StandardButtons) {
            m_messages << text;
            return int(QMessageBox::Ok);
        });
    }

    void cleanupTestCase()
    {
        // Removed before the test object goes away, since the answerer refers to m_messages
        // through this.
        SetMessageBoxAnswerer({});
        DestroySkinManager();
        CAccountManager::DestroyInstance();
    }

    // Runs before every test, so each test gets its own data home and machine folder, and starts
    // with no settings file.
    void init()
    {
        m_home = std::make_unique<TempDataHome>();
        m_machine = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_machine->isValid());
        // Never the real /etc/xdg: the machine-wide autostart folder is ours.
        m_hadConfigDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        m_oldConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        // Points the machine-wide config search at <machine>/xdg. The autostart entries that the
        // dialog writes for all users then land in the temporary folder.
        qputenv("XDG_CONFIG_DIRS", m_machine->path().toUtf8() + "/xdg");
        // Confirms the redirect took effect before anything can be written. The machine entry path
        // must lie under the temporary folder.
        QCOMPARE(CAutoStart::MachineEntryPath(), m_machine->path() + "/xdg/autostart/KelmoPlazor.desktop");
        // Drops the settings record so the next GetSettings starts from defaults. The hot-key
        // tests rely on those defaults: Alt+F, Alt+X and F9.
        DestroySettings();
        CAccountManager::DestroyInstance();
        m_messages.clear();
        // A hall on Default, tinted from the freshly reset settings, which is what each test
        // compares against.
        startHall(QStringLiteral("Default"));
    }

    void cleanup()
    {
        // Puts the variable back exactly as found: restored if it was set, removed if it was not.
        if (m_hadConfigDirs)
            qputenv("XDG_CONFIG_DIRS", m_oldConfigDirs);
        else
            qunsetenv("XDG_CONFIG_DIRS");
        // The per-test folders are deleted only after the environment no longer points into them.
        m_machine.reset();
        m_home.reset();
    }

    // Every control of both pages changed, OK, and setting.xml read back
    // into a fresh record.
    void roundTripThroughOk()
    {
        // The spies count each signal from the moment the dialog exists, so the checks after OK
        // see exactly one of each.
        CDlgOptions dlg;
        QSignalSpy applied(&dlg, &CDlgOptions::SettingsApplied);
        QSignalSpy fullScreen(&dlg, &CDlgOptions::FullScreenKeyChanged);
        QSignalSpy boss(&dlg, &CDlgOptions::BossKeyChanged);
        dlg.show();
        // Apply starts disabled, because nothing has been changed yet.
        QVERIFY(!dlg.ApplyButton()->isEnabled());
        CDlgSettingBase *basic = dlg.BasicPage();
        QVERIFY(basic && basic->isVisible());

        auto check = [&](int id) { return qobject_cast<QAbstractButton *>(basic->Control(id)); };
        QVERIFY(!check(CDlgSettingBase::IDC_AUTOSTART)->isChecked()); // no entry anywhere yet
        QVERIFY(check(CDlgSettingBase::IDC_CLOSEHIDE)->isChecked());
        // The values a fresh settings record shows: 5 active tabs, Alt+F, Alt+X and F9.
        QCOMPARE(basic->MaxActivesBox()->currentText(), QStringLiteral("5"));
        QCOMPARE(basic->FullScreenKeyEdit()->text(), QStringLiteral("Alt+F"));
        QCOMPARE(basic->BossKeyEdit()->text(), QStringLiteral("Alt+X"));
        QCOMPARE(basic->ScreenshotKeyEdit()->text(), QStringLiteral("F9"));
        QVERIFY(!check(CDlgSettingBase::IDC_RESTORETABS)->isChecked());

        // Three boxes are clicked. The read-back below shows their effect as CloseHide 0,
        // ShowCloseDlg 1 and RestoreTabs 1.
        check(CDlgSettingBase::IDC_NOCLOSEDLG)->click();
        check(CDlgSettingBase::IDC_RESTORETABS)->click();
        check(CDlgSettingBase::IDC_CLOSEEXIT)->click();
        // Any single change enables Apply.
        QVERIFY(dlg.ApplyButton()->isEnabled());
        choose(basic->MaxActivesBox(), QStringLiteral("10"));
        // Ctrl+Shift+G is stored as code 71 with the ctrl and shift flags, and is read back below
        // as key(71, true, false, true).
        QTest::keyClick(basic->FullScreenKeyEdit(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(basic->BossKeyEdit(), Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(basic->BossKeyEdit()->text(), QStringLiteral("Alt+Z"));
        // Ctrl+F8 becomes code 119 with ctrl only.
        QTest::keyClick(basic->ScreenshotKeyEdit(), Qt::Key_F8, Qt::ControlModifier);

        // Changing the list row swaps the visible page, which the next check verifies through
        // isVisible.
        dlg.PageList()->setCurrentRow(CDlgOptions::RowSkin);
        CDlgSetSkin *skin = dlg.SkinPage();
        QVERIFY(skin && skin->isVisible() && !basic->isVisible());
        QCOMPARE(skin->SkinList()->currentItem()->text(), QStringLiteral("Kelmo 蓝色经典"));
        const int midnight = GetSkinManager()->FindSkin(QStringLiteral("Midnight"));
        // Midnight's position in the hall's manager is used directly as the skin page's row. So
        // the page lists the skins in the order the manager enumerated them.
        skin->SkinList()->setCurrentRow(midnight);
        skin->HueSlider()->setValue(30);
        skin->SaturationSlider()->setValue(-20);
        skin->BrightnessSlider()->setValue(10);

        // Nothing is written before OK, not even by previewing the skin and tint.
        QVERIFY(!QFile::exists(settingFile()));
        // A single OK must hide the dialog, return IDOK and emit each of the three signals once.
        // No message is shown, because all three keys pass the rules.
        QTest::mouseClick(dlg.Control(CDlgOptions::IDOK), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(CDlgOptions::IDOK));
        QCOMPARE(applied.size(), 1);
        QCOMPARE(fullScreen.size(), 1);
        QCOMPARE(boss.size(), 1);
        QVERIFY(m_messages.isEmpty());

        AppSettings read;
        QVERIFY(read.Load(settingFile()));
        // The dialog showed the box unticked and it was not clicked, so autoStart is stored as 0.
        QCOMPARE(read.autoStart, 0);
        QCOMPARE(read.CloseHide, 0);
        QCOMPARE(read.ShowCloseDlg, 1);
        QCOMPARE(read.MaxActives, 10);
        QCOMPARE(read.FullScreenKey, key(71, true, false, true));
        QCOMPARE(read.BossKey, key(90, false, true, false));
        QCOMPARE(read.ScreenshotKey, key(119, true, false, false));
        QCOMPARE(read.RestoreTabs, 1);
        QCOMPARE(read.skinId, QStringLiteral("Midnight"));
        QCOMPARE(read.hue, 30);
        QCOMPARE(read.saturation, -20);
        QCOMPARE(read.brightness, 10);
        // Untouched fields are written as they were.
        QCOMPARE(read.autoLogoIn, 1);
        QCOMPARE(read.SilenceMode, 0);

        // The hall stays on what was applied, tinted as applied.
        QCOMPARE(GetSkinManager()->CurrentSkin(), midnight);
        // A separate manager that loads Midnight and applies 30, -20 and 10 gives the expected
        // pixels without any of the hall's earlier state.
        SkinManager reference;
        reference.SetSkinsFolder(m_skins.path());
        QVERIFY(reference.EnumerateSkins());
        QVERIFY(reference.LoadSkin(reference.FindSkin(QStringLiteral("Midnight"))));
        reference.ApplyTint(30, -20, 10);
        QCOMPARE(hallPixels(), reference.CurrentBitmap()->current);
    }

    void okWithoutChangeWritesNothing()
    {
        // OK with nothing changed still returns IDOK, but writes no file and emits no
        // SettingsApplied.
        CDlgOptions dlg;
        QSignalSpy applied(&dlg, &CDlgOptions::SettingsApplied);
        dlg.show();
        // Visiting the skin page is not a change by itself, so showing it must not make OK write
        // anything.
        dlg.SelectPage(CDlgOptions::RowSkin);
        dlg.accept();
        QCOMPARE(dlg.result(), int(CDlgOptions::IDOK));
        QVERIFY(!QFile::exists(settingFile()));
        QCOMPARE(applied.size(), 0);
    }

    // Whatever the player previewed, every way out but OK leaves the hall
    // with the skin and tint it had, and the settings untouched.
    void closingWithoutOkRestores_data()
    {
        // Each way out is tried twice: once with only the tint changed and once with a different
        // skin chosen.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("switchSkin");
        // The destroyed row deletes the dialog while it is still shown. The restore must then
        // happen when the dialog is destroyed, not only when it closes.
        for (const char *how : {"cancel", "escape", "close button", "escape in key field", "destroyed"}) {
            QTest::addRow("%s, tint only", how) << QString::fromLatin1(how) << false;
            QTest::addRow("%s, other skin", how) << QString::fromLatin1(how) << true;
        }
    }

    void closingWithoutOkRestores()
    {
        QFETCH(QString, how);
        QFETCH(bool, switchSkin);
        // The stored tint is set before the hall starts. The hall therefore begins with hue -40
        // and brightness 15, and the hue slider opens at -40.
        AppSettings &settings = GetSettings();
        settings.hue = -40;
        settings.brightness = 15;
        startHall(QStringLiteral("Default"));
        const int defaultSkin = GetSkinManager()->CurrentSkin();
        // The pixels that every exit must bring back.
        const QImage before = hallPixels();

        auto dlg = std::make_unique<CDlgOptions>();
        QSignalSpy previewed(dlg.get(), &CDlgOptions::SkinPreviewChanged);
        // A receiver re-binds on every change: the elements it gets are the
        // live ones and can be drawn.
        int drawn = 0;
        // On each preview signal the receiver fetches MainFrame from the global manager and counts
        // successful draws. The final check, drawn equal to previewed.size(), requires every
        // emission, the restoring one included, to leave drawable elements behind.
        connect(dlg.get(), &CDlgOptions::SkinPreviewChanged, this, [&drawn] {
            QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&canvas);
            if (const SkinElement *frame = GetSkinManager()->GetElement(SkinElementId::MainFrame))
                drawn += frame->Draw(p, canvas.rect(), SkinStateNormal) ? 1 : 0;
        });
        dlg->show();
        dlg->SelectPage(CDlgOptions::RowSkin);
        CDlgSetSkin *skin = dlg->SkinPage();
        QCOMPARE(skin->HueSlider()->value(), -40);
        if (switchSkin)
            skin->SkinList()->setCurrentRow(GetSkinManager()->FindSkin(QStringLiteral("Midnight")));
        // Saturation is always moved, so even the tint-only rows change the hall's pixels.
        skin->SaturationSlider()->setValue(-60);
        QVERIFY(hallPixels() != before); // the hall shows the preview
        if (switchSkin)
            QVERIFY(GetSkinManager()->CurrentSkin() != defaultSkin);
        // The number of preview signals so far. The way out must add exactly one, for the restore.
        const qsizetype previews = previewed.size();
        QVERIFY(previews >= 1);

        // Goes back to the basic page first, so restoring must not depend on the skin page being
        // the one shown.
        dlg->SelectPage(CDlgOptions::RowBasic);
        if (how == "cancel") {
            QTest::mouseClick(dlg->Control(CDlgOptions::IDCANCEL), Qt::LeftButton);
        } else if (how == "escape") {
            QTest::keyClick(dlg->PageList(), Qt::Key_Escape);
        } else if (how == "close button") {
            QTest::mouseClick(dlg->CloseButton(), Qt::LeftButton);
        } else if (how == "escape in key field") {
            // With focus in a key field, Escape must close the dialog as a cancel rather than be
            // taken as a key.
            dlg->BasicPage()->BossKeyEdit()->setFocus();
            QTest::keyClick(dlg->BasicPage()->BossKeyEdit(), Qt::Key_Escape);
        } else {
            // Destroys the dialog without closing it, so the checks below skip the result and go
            // straight to the hall.
            dlg.reset();
        }
        if (dlg) {
            QVERIFY(!dlg->isVisible());
            QCOMPARE(dlg->result(), int(CDlgOptions::IDCANCEL));
            // After the dialog closes, SkinPage returns null.
            QVERIFY(!dlg->SkinPage()); // pages go with the dialog
        }

        // The skin and image from before the dialog are back, whether or not another skin was
        // previewed.
        QCOMPARE(GetSkinManager()->CurrentSkin(), defaultSkin);
        QCOMPARE(hallPixels(), before);
        QCOMPARE(previewed.size(), previews + 1);
        QCOMPARE(qsizetype(drawn), previewed.size());
        QCOMPARE(settings.hue, -40);
        // The settings still hold what they had before the dialog: the -40 hue set above, the
        // reset saturation and no stored skin id.
        QCOMPARE(settings.saturation, 0);
        QCOMPARE(settings.skinId, QString());
        QVERIFY(!QFile::exists(settingFile()));
    }

    // Apply writes and keeps the dialog open; a later Cancel keeps what was
    // applied and takes back only what came after.
    void applyThenCancel()
    {
        // The untinted Default hall from init, to compare with the tinted one.
        const QImage original = hallPixels();
        CDlgOptions dlg;
        QSignalSpy applied(&dlg, &CDlgOptions::SettingsApplied);
        dlg.show();
        CDlgSettingBase *basic = dlg.BasicPage();
        choose(basic->MaxActivesBox(), QStringLiteral("10"));
        dlg.SelectPage(CDlgOptions::RowSkin);
        dlg.SkinPage()->HueSlider()->setValue(90);
        const QImage tinted = hallPixels();
        QVERIFY(tinted != original);

        // Apply writes the file and emits once, but keeps the dialog open. It then clears the
        // modified state and disables Apply again.
        QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(applied.size(), 1);
        QVERIFY(!dlg.IsModified());
        QVERIFY(!dlg.ApplyButton()->isEnabled());
        AppSettings read;
        QVERIFY(read.Load(settingFile()));
        QCOMPARE(read.MaxActives, 10);
        QCOMPARE(read.hue, 90);

        // Back to the count shown at opening is a change too now.
        choose(basic->MaxActivesBox(), QStringLiteral("5"));
        QVERIFY(dlg.ApplyButton()->isEnabled());
        dlg.SkinPage()->HueSlider()->setValue(-90);
        QVERIFY(hallPixels() != tinted);
        // Cancel undoes only the hue of -90 set after Apply. The hall, the settings and the file
        // keep the applied count of 10 and hue of 90, and no second apply signal is sent.
        dlg.reject();

        QCOMPARE(hallPixels(), tinted);
        QCOMPARE(GetSettings().MaxActives, 10);
        QCOMPARE(GetSettings().hue, 90);
        QVERIFY(read.Load(settingFile()));
        QCOMPARE(read.MaxActives, 10);
        QCOMPARE(applied.size(), 1);
    }

    // Columns: the field typed into, the key and modifiers pressed, the one message expected
    // (empty for none), the field text after Apply, and the three stored keys after it.
    void hotKeyRules_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("fieldAfter");
        QTest::addColumn<HotKeySetting>("fullScreenAfter");
        QTest::addColumn<HotKeySetting>("bossAfter");
        QTest::addColumn<HotKeySetting>("screenshotAfter");
        // The starting keys are init's defaults: full screen Alt+F (70), boss Alt+X (88) and
        // screenshot F9 (120).
        const int alt = int(Qt::AltModifier);
        const HotKeySetting altF = key(70, false, true, false);
        const HotKeySetting altX = key(88, false, true, false);
        const HotKeySetting f9 = key(120, false, false, false);
        // A refused full-screen key shows FullScreenRefusedText and springs back to Alt+F. The
        // other two keys stay as they were.
        QTest::newRow("full screen on the boss key springs back")
            << int(CDlgSettingBase::IDC_FULLSCREENKEY) << int(Qt::Key_X) << alt
            << HotKeyRules::FullScreenRefusedText << "Alt+F" << altF << altX << f9;
        QTest::newRow("full screen reserved: Alt+F4")
            << int(CDlgSettingBase::IDC_FULLSCREENKEY) << int(Qt::Key_F4) << alt
            << HotKeyRules::FullScreenRefusedText << "Alt+F" << altF << altX << f9;
        QTest::newRow("full screen outside the groups: Alt+Home")
            << int(CDlgSettingBase::IDC_FULLSCREENKEY) << int(Qt::Key_Home) << alt
            << HotKeyRules::FullScreenRefusedText << "Alt+F" << altF << altX << f9;
        QTest::newRow("full screen accepted: Alt+1")
            << int(CDlgSettingBase::IDC_FULLSCREENKEY) << int(Qt::Key_1) << alt << QString() << "Alt+1"
            << key(49, false, true, false) << altX << f9;
        // A refused boss key is cleared rather than put back. The field shows its no-key text and
        // the stored boss key becomes an empty HotKeySetting.
        QTest::newRow("boss key reserved: Ctrl+C")
            << int(CDlgSettingBase::IDC_BOSSKEY) << int(Qt::Key_C) << int(Qt::ControlModifier)
            << HotKeyRules::BossKeyDuplicateText << "无" << altF << HotKeySetting{} << f9;
        QTest::newRow("boss key on the full-screen key")
            << int(CDlgSettingBase::IDC_BOSSKEY) << int(Qt::Key_F) << alt << HotKeyRules::BossKeyDuplicateText
            << "无" << altF << HotKeySetting{} << f9;
        // Alt+Home on the boss key gets BossKeyUnusableText and the field shows the no-key text.
        // The stored boss key, however, becomes Alt+Home (36).
        QTest::newRow("boss key in no group: Alt+Home")
            << int(CDlgSettingBase::IDC_BOSSKEY) << int(Qt::Key_Home) << alt
            << HotKeyRules::BossKeyUnusableText << "无" << altF << key(36, false, true, false) << f9;
        QTest::newRow("boss key accepted: Ctrl+Alt+Q")
            << int(CDlgSettingBase::IDC_BOSSKEY) << int(Qt::Key_Q)
            << int(Qt::ControlModifier | Qt::AltModifier) << QString() << "Ctrl+Alt+Q" << altF
            << key(81, true, true, false) << f9;
        // A refused screenshot key gets BossKeyDuplicateText and springs back to F9.
        QTest::newRow("screenshot key on the boss key springs back")
            << int(CDlgSettingBase::IDC_SCREENSHOTKEY) << int(Qt::Key_X) << alt << HotKeyRules::BossKeyDuplicateText
            << "F9" << altF << altX << f9;
        QTest::newRow("screenshot key a bare letter, which would be typed")
            << int(CDlgSettingBase::IDC_SCREENSHOTKEY) << int(Qt::Key_K) << 0 << HotKeyRules::BossKeyUnusableText
            << "F9" << altF << altX << f9;
        // Ctrl+Shift+T is refused for the screenshot key, like a clash with another key.
        QTest::newRow("screenshot key on the hall's reopen key")
            << int(CDlgSettingBase::IDC_SCREENSHOTKEY) << int(Qt::Key_T)
            << int(Qt::ControlModifier | Qt::ShiftModifier) << HotKeyRules::BossKeyDuplicateText << "F9" << altF
            << altX << f9;
        QTest::newRow("screenshot key accepted: Ctrl+Shift+S")
            << int(CDlgSettingBase::IDC_SCREENSHOTKEY) << int(Qt::Key_S)
            << int(Qt::ControlModifier | Qt::ShiftModifier) << QString() << "Ctrl+Shift+S" << altF << altX
            << key(83, true, false, true);
        // F9 with no modifiers, the screenshot key's own default, is refused for full screen.
        QTest::newRow("full screen on the screenshot key")
            << int(CDlgSettingBase::IDC_FULLSCREENKEY) << int(Qt::Key_F9) << 0 << HotKeyRules::FullScreenRefusedText
            << "Alt+F" << altF << altX << f9;
        QTest::newRow("boss key on the screenshot key")
            << int(CDlgSettingBase::IDC_BOSSKEY) << int(Qt::Key_F9) << 0 << HotKeyRules::BossKeyDuplicateText << "无"
            << altF << HotKeySetting{} << f9;
    }

    // With a hot-key object where no system-wide keys exist (offscreen):
    // the rules and their messages, and the page saying so.
    void hotKeyRules()
    {
        QFETCH(int, field);
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(QString, message);
        QFETCH(QString, fieldAfter);
        QFETCH(HotKeySetting, fullScreenAfter);
        QFETCH(HotKeySetting, bossAfter);
        QFETCH(HotKeySetting, screenshotAfter);
        // Where the platform has no system-wide keys, as under offscreen, the rules must still run
        // and write the file.
        QVERIFY(!CGlobalHotKey::IsAvailable());
        CGlobalHotKey hotKeys;
        CDlgOptions dlg(nullptr, &hotKeys);
        dlg.show();
        CDlgSettingBase *basic = dlg.BasicPage();
        // The page shows a status text about the boss key when system-wide keys are unavailable.
        QVERIFY(!basic->BossKeyStatusText().isEmpty());
        auto *edit = qobject_cast<CHotKeyEdit *>(basic->Control(field));
        // One press into the chosen field marks the dialog modified. OnApply then judges the new
        // key.
        QTest::keyClick(edit, Qt::Key(qtKey), Qt::KeyboardModifiers(modifiers));
        QVERIFY(dlg.IsModified());
        dlg.OnApply();

        // Each row expects exactly one message or none at all.
        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(edit->text(), fieldAfter);
        QCOMPARE(GetSettings().FullScreenKey, fullScreenAfter);
        QCOMPARE(GetSettings().BossKey, bossAfter);
        QCOMPARE(GetSettings().ScreenshotKey, screenshotAfter);
        QVERIFY(!hotKeys.IsRegistered(914));
        AppSettings read;
        QVERIFY(read.Load(settingFile()));
        QCOMPARE(read.FullScreenKey, fullScreenAfter);
        QCOMPARE(read.BossKey, bossAfter);
        QCOMPARE(read.ScreenshotKey, screenshotAfter);
    }

    // A file with both keys on one combination, a code no key produces and
    // a count the list does not offer: shown, kept, and no message unless
    // the player touches them.
    void oddStoredValues()
    {
        // A file with both keys on Alt plus code 65535, a count of 7 and a CloseHide of 7.
        QVERIFY(writeFile(settingFile(),
                          "<setting><autoStart>0</autoStart><CloseHide>7</CloseHide>"
                          "<MaxActives>7</MaxActives>"
                          "<FullScreenKey Ctrl=\"0\" Alt=\"1\" Shift=\"0\">65535</FullScreenKey>"
                          "<BossKey Ctrl=\"0\" Alt=\"1\" Shift=\"0\">65535</BossKey></setting>"));
        // Loaded into the global record before the dialog opens, so the page shows these values.
        QVERIFY(LoadSettings(settingFile()));
        CDlgOptions dlg;
        dlg.show();
        CDlgSettingBase *basic = dlg.BasicPage();
        // A code with no name in the table is shown as # followed by its decimal number.
        QCOMPARE(basic->FullScreenKeyEdit()->text(), QStringLiteral("Alt+#65535"));
        QCOMPARE(basic->BossKeyEdit()->text(), QStringLiteral("Alt+#65535"));
        QCOMPARE(basic->MaxActivesBox()->currentText(), QStringLiteral("7"));
        // Only this box is changed, so the colliding stored keys are written back untouched and
        // produce no message.
        qobject_cast<QAbstractButton *>(basic->Control(CDlgSettingBase::IDC_NOCLOSEDLG))->click();
        dlg.OnApply();
        QVERIFY(m_messages.isEmpty());

        AppSettings read;
        QVERIFY(read.Load(settingFile()));
        QCOMPARE(read.MaxActives, 7);
        QCOMPARE(read.CloseHide, 7); // a flag left alone keeps its value
        QCOMPARE(read.ShowCloseDlg, 1);
        QCOMPARE(read.FullScreenKey, key(65535, false, true, false));
        QCOMPARE(read.BossKey, key(65535, false, true, false));

        // Typing a real key into the full-screen field is judged as usual.
        QTest::keyClick(basic->FullScreenKeyEdit(), Qt::Key_D, Qt::AltModifier);
        dlg.OnApply();
        QVERIFY(m_messages.isEmpty());
        // Alt+D is accepted as code 68, even though the boss key still holds the stored Alt+65535.
        QCOMPARE(GetSettings().FullScreenKey, key(68, false, true, false));
    }

    // A boss key moved to a free key for this run is the one shown and in
    // force, but the file keeps the key the player chose, whichever page
    // writes it.
    void movedBossKeyIsNotSaved()
    {
        // The in-memory record, changed directly as the running hall would leave it.
        AppSettings &settings = GetSettings();
        // As a second hall leaves it when Alt+X was taken: moved to Alt+C.
        settings.BossKey = key(67, false, true, false);
        // bossKeyAdjusted marks that BossKey differs from acceptedBossKey, which still holds the
        // default Alt+X (88).
        settings.bossKeyAdjusted = true;
        QCOMPARE(settings.acceptedBossKey, key(88, false, true, false));

        CDlgOptions dlg;
        dlg.show();
        // The field shows the key in force for this run, Alt+C, not the saved one.
        QCOMPARE(dlg.BasicPage()->BossKeyEdit()->text(), QStringLiteral("Alt+C"));
        qobject_cast<QAbstractButton *>(dlg.BasicPage()->Control(CDlgSettingBase::IDC_NOCLOSEDLG))->click();
        dlg.SelectPage(CDlgOptions::RowSkin);
        dlg.SkinPage()->HueSlider()->setValue(10);
        // Both pages have changes, so both write. The file gets Alt+X back and the hue of 10,
        // while the in-memory boss key stays Alt+C.
        dlg.accept();

        AppSettings read;
        QVERIFY(read.Load(settingFile()));
        QCOMPARE(read.BossKey, key(88, false, true, false));
        QCOMPARE(read.hue, 10);
        QCOMPARE(settings.BossKey, key(67, false, true, false));
        QVERIFY(m_messages.isEmpty());
    }

    // Columns: the key and modifiers pressed, then the code, the flags and the text the field must
    // end with.
    void keyField_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        const int shift = CHotKeyEdit::FlagShift, ctrl = CHotKeyEdit::FlagCtrl, alt = CHotKeyEdit::FlagAlt;
        // A letter keeps its code: X gives 88.
        QTest::newRow("Alt+X") << int(Qt::Key_X) << int(Qt::AltModifier) << 88 << alt << "Alt+X";
        QTest::newRow("Ctrl+Shift+F5") << int(Qt::Key_F5) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                       << 116 << (ctrl | shift) << "Ctrl+Shift+F5";
        // Shift+1 arrives as Key_Exclam. The field maps it back to the 1 key, code 49, and shows
        // Shift+1.
        QTest::newRow("Shift+1 comes as !")
            << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 49 << shift << "Shift+1";
        // KeypadModifier turns 5 into code 101 and the text NUM 5.
        QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::KeypadModifier) << 101
                                  << ctrl << "Ctrl+NUM 5";
        // The semicolon key gets code 186 and shows as ;.
        QTest::newRow("semicolon") << int(Qt::Key_Semicolon) << int(Qt::AltModifier) << 186 << alt << "Alt+;";
        // Backspace clears the field to code 0 with no flags and shows the no-key text.
        QTest::newRow("Backspace clears") << int(Qt::Key_Backspace) << 0 << 0 << 0 << "无";
        // A press held only with Meta is not taken, and the field keeps the Alt+F (70) set before
        // it.
        QTest::newRow("Meta is not stored")
            << int(Qt::Key_X) << int(Qt::MetaModifier) << 70 << alt << "Alt+F";
        // A key with no code is ignored, leaving Alt+F.
        QTest::newRow("a key without a code")
            << int(Qt::Key_LaunchMail) << int(Qt::AltModifier) << 70 << alt << "Alt+F";
    }

    void keyField()
    {
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(int, code);
        QFETCH(int, flags);
        QFETCH(QString, text);
        // The field starts on Alt+F, so the rows that expect 70 with Alt are the ones where
        // nothing changed.
        CHotKeyEdit edit;
        edit.SetHotKey(key(70, false, true, false));
        edit.show();
        QSignalSpy changed(&edit, &CHotKeyEdit::HotKeyChanged);
        QTest::keyClick(&edit, Qt::Key(qtKey), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(int(edit.KeyCode()), code);
        QCOMPARE(edit.Flags(), flags);
        QCOMPARE(edit.text(), text);
        // The change signal fires once, unless the field ends on the starting Alt+F, as in the
        // Meta and no-code rows.
        QCOMPARE(changed.size(), code == 70 && flags == CHotKeyEdit::FlagAlt ? 0 : 1);
    }

    void keyFieldShowsHeldModifiers()
    {
        CHotKeyEdit edit;
        edit.SetHotKey(key(88, false, true, false));
        edit.show();
        // The modifier's own bit left out of the state, as X11 reports presses.
        const auto send = [&edit](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods) {
            QKeyEvent event(type, key, mods);
            QApplication::sendEvent(&edit, &event);
        };
        // A Control press, then an Alt press with only Ctrl in the state. The field shows both
        // held modifiers with a trailing plus.
        send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
        send(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier);
        // While only modifiers are held, the text shows them and no key.
        QCOMPARE(edit.text(), QStringLiteral("Ctrl+Alt+"));
        send(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(edit.text(), QStringLiteral("Ctrl+"));
        // Releasing every modifier without a key brings back the stored Alt+X and leaves its code
        // at 88.
        send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(edit.text(), QStringLiteral("Alt+X"));
        QCOMPARE(int(edit.KeyCode()), 88);
    }

    void keyFieldTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        const int shift = CHotKeyEdit::FlagShift, ctrl = CHotKeyEdit::FlagCtrl, alt = CHotKeyEdit::FlagAlt;
        // Code 0 shows the no-key text, and the Alt flag is dropped.
        QTest::newRow("none") << 0 << alt << "无";
        QTest::newRow("letter") << 65 << (ctrl | shift) << "Ctrl+Shift+A";
        // Code 106 shows as * with no NUM prefix.
        QTest::newRow("keypad operator") << 106 << 0 << "*";
        QTest::newRow("F11") << 122 << alt << "Alt+F11";
        // Code 33 shows as PgUp rather than as the character with that number.
        QTest::newRow("Page Up, not '!'") << 33 << alt << "Alt+PgUp";
        // Code 8 shows as Backspace, not as a control character.
        QTest::newRow("Backspace, not a control character") << 8 << ctrl << "Ctrl+Backspace";
        // Codes with no name show as # and a decimal number. 500 gives #500, and 0xD800 gives
        // #55296.
        QTest::newRow("outside the table") << 500 << alt << "Alt+#500";
        QTest::newRow("a surrogate's number") << 0xD800 << 0 << "#55296";
    }

    void keyFieldTexts()
    {
        QFETCH(int, code);
        QFETCH(int, flags);
        QFETCH(QString, text);
        // DisplayText is static, so it needs no field widget.
        QCOMPARE(CHotKeyEdit::DisplayText(quint16(code), flags), text);
    }

    // The box shows the desktop's real state and switching it writes or
    // removes the autostart entries.
    void autoStartFollowsTheDesktop()
    {
        const QString userEntry = CAutoStart::UserEntryPath();
        // An entry written by hand rather than through the dialog, naming /usr/bin/true as the
        // program.
        QVERIFY(writeFile(userEntry, CAutoStart::DesktopEntry(QStringLiteral("/usr/bin/true"))));
        {
            CDlgOptions dlg;
            dlg.show();
            auto *box =
                qobject_cast<QAbstractButton *>(dlg.BasicPage()->Control(CDlgSettingBase::IDC_AUTOSTART));
            QVERIFY(box->isChecked()); // an entry made by hand counts
            // Unticking and pressing OK removes the user entry, and autoStart is stored as 0.
            box->click();
            dlg.accept();
        }
        QVERIFY(!QFile::exists(userEntry));
        QVERIFY(!CAutoStart::IsEnabled());
        QCOMPARE(GetSettings().autoStart, 0);
        {
            CDlgOptions dlg;
            dlg.show();
            auto *box =
                qobject_cast<QAbstractButton *>(dlg.BasicPage()->Control(CDlgSettingBase::IDC_AUTOSTART));
            QVERIFY(!box->isChecked());
            // Ticking and pressing OK writes the machine-wide entry, which init pointed into the
            // temporary folder, and autoStart is stored as 1.
            box->click();
            dlg.accept();
        }
        QVERIFY(QFile::exists(CAutoStart::MachineEntryPath()));
        QVERIFY(CAutoStart::IsEnabled());
        AppSettings read;
        QVERIFY(read.Load(settingFile()));
        QCOMPARE(read.autoStart, 1);
    }

    void autoLoginAccount_data()
    {
        // Columns: who is signed in, who is marked, whether the box starts ticked and enabled,
        // whether it is clicked, and the mark afterwards.
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("markedAfter");
        // The box starts ticked only when the signed-in account is the marked one. Unticking it
        // clears the mark to empty.
        QTest::newRow("signed in and marked, untick") << "alice"
                                                      << "alice" << true << true << true << "";
        // Ticking the box for another signed-in account moves the mark to that account.
        QTest::newRow("signed in, another marked, tick") << "bob"
                                                         << "alice" << false << true << true << "bob";
        // If the box is left alone, the mark stays on the other account, even though the page
        // applies.
        QTest::newRow("signed in, another marked, left alone")
            << "bob"
            << "alice" << false << true << false << "alice";
        // With nobody signed in the box is disabled and the mark stays where it was.
        QTest::newRow("nobody signed in") << ""
                                          << "alice" << false << false << false << "alice";
    }

    void autoLoginAccount()
    {
        QFETCH(QString, signedIn);
        QFETCH(QString, marked);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        QFETCH(bool, click);
        QFETCH(QString, markedAfter);
        CAccountManager &accounts = CAccountManager::Instance();
        // The marked account and auto-login are set before the dialog reads them.
        accounts.SetAutoLoginAccount(true, marked);
        if (!signedIn.isEmpty())
            accounts.SetCurrentUser(signedIn);

        CDlgOptions dlg;
        dlg.show();
        auto *box = qobject_cast<QCheckBox *>(dlg.BasicPage()->Control(CDlgSettingBase::IDC_AUTOLOGIN));
        QCOMPARE(box->isChecked(), shown);
        QCOMPARE(box->isEnabled(), enabled);
        if (click)
            box->click();
        // Something else changes, so the page applies either way.
        qobject_cast<QAbstractButton *>(dlg.BasicPage()->Control(CDlgSettingBase::IDC_NOCLOSEDLG))->click();
        dlg.accept();
        // AutoLoginName gives the marked account after OK, or empty once it is cleared.
        QCOMPARE(accounts.AutoLoginName(), markedAfter);
    }

    // The preview: the chosen skin's picture tinted with the sliders, under
    // the line; a skin without a preview picture shows its image's corner.
    void preview_data()
    {
        // One skin with a Preview element and one without.
        QTest::addColumn<QString>("skin");
        QTest::newRow("Midnight") << "Midnight";
        QTest::newRow("without a preview element") << "Bare";
    }

    void preview()
    {
        QFETCH(QString, skin);
        CDlgOptions dlg;
        dlg.show();
        dlg.SelectPage(CDlgOptions::RowSkin);
        CDlgSetSkin *page = dlg.SkinPage();
        // The list row comes from the hall's order, and SkinFolder must report the folder that was
        // chosen.
        page->SkinList()->setCurrentRow(GetSkinManager()->FindSkin(skin));
        QCOMPARE(page->SkinFolder(), skin);
        page->HueSlider()->setValue(120);
        page->BrightnessSlider()->setValue(-30);

        SkinManager reference;
        reference.SetSkinsFolder(m_skins.path());
        QVERIFY(reference.EnumerateSkins());
        QVERIFY(reference.LoadSkin(reference.FindSkin(skin)));
        // The skin's preview picture, else its image's corner, on black.
        const auto picture = [&](int hue, int saturation, int brightness) {
            // The expected picture is built independently. It uses the Preview bitmap when the
            // skin has one, and otherwise the top-left 100×100 of its main image.
            QImage source = reference.GetElement(SkinElementId::Preview)
                                ? reference.PreviewBitmap()->current
                                : reference.CurrentBitmap()->current.copy(0, 0, 100, 100);
            ApplyHsbToBitmap(source, hue, saturation, brightness);
            // Drawing onto a black 100×100 RGB888 canvas makes transparent parts black and pads a
            // smaller source.
            QImage shown(100, 100, QImage::Format_RGB888);
            shown.fill(Qt::black);
            QPainter(&shown).drawImage(0, 0, source);
            return shown;
        };
        // Saturation is 0 because only hue and brightness were moved.
        const QImage expected = picture(120, 0, -30);
        QCOMPARE(page->PreviewImage().convertToFormat(QImage::Format_RGB888), expected);

        const QRect line = page->Control(CDlgSetSkin::IDC_LINE)->geometry();
        const QRect area = page->PreviewRect();
        QCOMPARE(area.size(), QSize(100, 100));
        // The picture sits 10 pixels below the line's bottom edge.
        QCOMPARE(area.top(), line.bottom() + 10);
        // Compares the centres using left+right sums, which avoids halving; the slack of 1 covers
        // odd widths. For example, a line from 20 to 219 sums to 239, and so does an area from 70
        // to 169.
        QVERIFY(qAbs((area.left() + area.right()) - (line.left() + line.right())) <= 1);
        QVERIFY(page->rect().contains(area));
        // The page as drawn must show the same pixels inside the preview area as PreviewImage
        // holds.
        const QImage shot = page->grab().toImage().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(shot.copy(area), expected);

        // Reset: the sliders at 0, the untinted picture.
        QTest::mouseClick(page->ResetButton(), Qt::LeftButton);
        QCOMPARE(page->HueSlider()->value(), 0);
        QCOMPARE(page->BrightnessSlider()->value(), 0);
        // After Reset the shown picture equals the same source with no tint at all.
        QCOMPARE(page->PreviewImage().convertToFormat(QImage::Format_RGB888), picture(0, 0, 0));
        dlg.reject();
    }

    // Each skin, and one without the dialog elements: a picture of both
    // pages for looking at, and what can be measured.
    void look_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("Default") << "Default";
        QTest::newRow("Midnight") << "Midnight";
        QTest::newRow("Bare") << "Bare";
    }

    void look()
    {
        QFETCH(QString, skin);
        // The stored skin id matches the hall, as startHall expects the frame to leave it.
        GetSettings().skinId = skin;
        startHall(skin);
        CDlgOptions dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        for (int row : {int(CDlgOptions::RowBasic), int(CDlgOptions::RowSkin)}) {
            dlg.SelectPage(row);
            CSettingsPage *page = dlg.Page(row);
            // One picture per skin and page row, saved into the picture folder.
            const QString path = QStringLiteral(KELMO_SHOTS_DIR "/dlgsettings-%1-%2.png").arg(skin).arg(row);
            const QImage shot = dlg.grab().toImage();
            QVERIFY(shot.save(path));
            qInfo("picture: %s", qPrintable(path));

            // The page fills PageRect exactly and starts one pixel to the right of the page list.
            QCOMPARE(page->geometry(), dlg.PageRect());
            QCOMPARE(page->geometry().topLeft(), dlg.PageList()->geometry().topRight() + QPoint(1, 0));
            // The page's minimum size must fit inside the space it is given.
            QVERIFY(page->minimumSizeHint().width() <= page->width());
            QVERIFY(page->minimumSizeHint().height() <= page->height());
            // Every control of the page within it, texts whole and drawable.
            for (QWidget *w : page->findChildren<QWidget *>()) {
                // Only the page's own visible children are checked against its rect. Nested
                // controls are placed in their parent's coordinates, not the page's.
                if (!w->isVisibleTo(page) || w->parentWidget() != page)
                    continue;
                QVERIFY2(page->rect().contains(w->geometry()), w->metaObject()->className());
            }
            // This list also takes nested labels and buttons, such as those inside group boxes.
            QList<QWidget *> texts;
            for (QWidget *w : page->findChildren<QWidget *>())
                if (w->isVisibleTo(page) && (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)))
                    texts << w;
            for (QWidget *w : texts) {
                const QString text = qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text()
                                                               : qobject_cast<QAbstractButton *>(w)->text();
                const QFontMetrics fm(w->font());
                for (const QChar c : text)
                    QVERIFY2(c.isSpace() || fm.inFont(c), qPrintable(text + u':' + c));
                // Word-wrapped labels are exempt from the width check, since their text may span
                // lines.
                if (!qobject_cast<QLabel *>(w) || !qobject_cast<QLabel *>(w)->wordWrap())
                    QVERIFY2(fm.horizontalAdvance(text) <= w->width(), qPrintable(text));
            }
            // Group titles and check box texts read on the body.
            for (QGroupBox *group : page->findChildren<QGroupBox *>()) {
                // The group's rect is moved by the page's position to match coordinates in the
                // dialog picture.
                const QRect title = group->geometry().translated(page->pos());
                int contrast = 0;
                // The background is sampled 3 pixels left of the group and 6 pixels down. A band
                // 80 wide and 14 high at the title must hold a pixel at least 100 gray levels away
                // from it.
                const int background = qGray(shot.pixel(title.left() - 3, title.top() + 6));
                for (int y = title.top(); y < title.top() + 14; ++y)
                    for (int x = title.left(); x < title.left() + 80; ++x)
                        contrast = qMax(contrast, qAbs(qGray(shot.pixel(x, y)) - background));
                QVERIFY2(contrast >= 100, qPrintable(group->title()));
            }
        }
        // The push buttons and the close button inside the dialog, apart.
        QList<QWidget *> buttons{dlg.Control(CDlgOptions::IDOK), dlg.Control(CDlgOptions::IDCANCEL),
                                 dlg.ApplyButton(), dlg.CloseButton()};
        // Each button must lie inside the dialog, be at least 20 by 20, and overlap neither
        // another button nor the page area.
        for (QWidget *b : buttons) {
            QVERIFY(dlg.rect().contains(b->geometry()));
            QVERIFY(b->width() >= 20 && b->height() >= 20);
            for (QWidget *other : buttons)
                QVERIFY(b == other || !b->geometry().intersects(other->geometry()));
            QVERIFY(!b->geometry().intersects(dlg.PageRect()));
        }
        // Rejecting restores the hall, so the next row starts on its own skin.
        dlg.reject();
    }
};

QTEST_MAIN(TestDlgSettings)
#include "tst_dlgsettings.moc"
