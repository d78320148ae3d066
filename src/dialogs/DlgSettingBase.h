// The settings dialog's "基本设置" page: auto-start, auto-login, the close
// behaviour, how many played games the tree keeps, whether the last run's
// games open again, and the hot keys (full screen, boss key, screenshot).
#pragma once

#include "dialogs/SettingsPage.h"

#include <QString>

class CGlobalHotKey;
class CHotKeyEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

class CDlgSettingBase final : public CSettingsPage
{
    Q_OBJECT
public:
    // Control identifiers of the page template.
    enum ControlId : int {
        IDC_AUTOSTART = 1000,
        IDC_AUTOLOGIN = 1001,
        IDC_NOCLOSEDLG = 1002,
        IDC_CLOSEEXIT = 1003,
        IDC_CLOSEHIDE = 1004,
        IDC_FULLSCREENKEY = 1006,
        IDC_BOSSKEY = 1007,
        IDC_MAXACTIVES = 1015,
        IDC_NOTE = 1029,
        IDC_SCREENSHOTKEY = 1040,
        IDC_RESTORETABS = 1041,
    };

    // hotKeys grabs the boss key for the whole desktop; without it the key
    // is only stored and BossKeyChanged asks the owner to register it.
    // notify (the main frame) receives WM_HOTKEYS_CHANGED from the grab.
    CDlgSettingBase(CGlobalHotKey *hotKeys, QObject *notify, QWidget *parent = nullptr);
    ~CDlgSettingBase() override;
    Q_DISABLE_COPY_MOVE(CDlgSettingBase)

    void Apply() override;

    // The control with a template identifier, or null.
    QWidget *Control(int id) const;
    CHotKeyEdit *FullScreenKeyEdit() const { return m_fullScreenKey; }
    CHotKeyEdit *BossKeyEdit() const { return m_bossKey; }
    CHotKeyEdit *ScreenshotKeyEdit() const { return m_screenshotKey; }
    QComboBox *MaxActivesBox() const { return m_maxActives; }
    // The line under the boss key saying why it does not work system-wide;
    // empty when it does.
    QString BossKeyStatusText() const;

signals:
    // The full-screen key was accepted or put back: the accelerator is to
    // be rebuilt from the settings.
    void FullScreenKeyChanged();
    // The stored boss key changed or was emptied. With a hot-key object it
    // is already grabbed; without one the receiver registers it.
    void BossKeyChanged();

private:
    void CreateControls();
    void FillFromSettings();
    void UpdateBossKeyStatus();
    void OnMaxActivesChosen(int index);

    CGlobalHotKey *m_hotKeys = nullptr;
    QObject *m_notify = nullptr;

    QCheckBox *m_autoStart = nullptr;
    QCheckBox *m_autoLogin = nullptr;
    QCheckBox *m_noCloseDlg = nullptr;
    QCheckBox *m_keepGamesRunning = nullptr;
    QCheckBox *m_restoreTabs = nullptr;
    QComboBox *m_maxActives = nullptr;
    CHotKeyEdit *m_fullScreenKey = nullptr;
    CHotKeyEdit *m_bossKey = nullptr;
    CHotKeyEdit *m_screenshotKey = nullptr;
    QLabel *m_bossKeyStatus = nullptr;
    QLabel *m_note = nullptr;
    QRadioButton *m_closeExit = nullptr;
    QRadioButton *m_closeHide = nullptr;

    // What the page showed when it opened or last applied: a choice equal
    // to it is no change, and the auto-login account is only touched when
    // the player changed its box.
    QString m_shownMaxActives;
    bool m_shownAutoLogin = false;
};
