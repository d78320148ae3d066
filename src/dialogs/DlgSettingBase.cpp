/*
 * Builds the basic settings page, fills it from the stored settings and the desktop, and writes
 * the player's choices back when Apply runs. The constructor creates the widgets and fills them.
 * Only after that does it connect the player-driven signals (clicked, HotKeyChanged, activated),
 * so filling never marks the page changed. Apply decides the three hot keys in a fixed order
 * through HotKeyRules, rewriting each field with what ended up stored. It then writes the flags,
 * the count and auto-start, saves once, and records what the page now shows. m_shownMaxActives and
 * m_shownAutoLogin are shared by filling, OnMaxActivesChosen and Apply to tell a real change from
 * a repeat.
 */
#include "dialogs/DlgSettingBase.h"

#include "account/AccountManager.h"
#include "controls/MessageBox.h"
#include "desktop/AutoStart.h"
#include "desktop/BossKey.h"
#include "desktop/GlobalHotKey.h"
#include "dialogs/HotKeyEdit.h"
#include "settings/AppSettings.h"
#include "settings/HotKeyRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Kept in ascending numeric order: FillFromSettings puts an unlisted stored count before the first
// larger entry, which keeps the list sorted only if it already is.
const QStringList kMaxActivesChoices{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                     QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10")};

// Flags are whole integers in the file; an unchanged flag keeps the value
// it was read with.
void setFlag(qint32 &field, bool on)
{
    // Example: a field read as 2 with on true stays 2, since 2 already counts as set; with on
    // false it becomes 0, and a field of 0 with on true becomes 1.
    if ((field != 0) != on)
        field = on ? 1 : 0;
}

} // namespace

CDlgSettingBase::CDlgSettingBase(CGlobalHotKey *hotKeys, QObject *notify, QWidget *parent)
    : CSettingsPage(parent), m_hotKeys(hotKeys), m_notify(notify)
{
    // The widgets must exist before FillFromSettings writes into them, and the connections below
    // come after filling so the values set there raise no Changed.
    CreateControls();
    FillFromSettings();

    for (QAbstractButton *box :
         {static_cast<QAbstractButton *>(m_autoStart), static_cast<QAbstractButton *>(m_autoLogin),
          static_cast<QAbstractButton *>(m_noCloseDlg), static_cast<QAbstractButton *>(m_keepGamesRunning),
          static_cast<QAbstractButton *>(m_restoreTabs),
          static_cast<QAbstractButton *>(m_closeExit),
          static_cast<QAbstractButton *>(m_closeHide)})
        connect(box, &QAbstractButton::clicked, this, &CSettingsPage::Changed);
    connect(m_fullScreenKey, &CHotKeyEdit::HotKeyChanged, this, &CSettingsPage::Changed);
    connect(m_bossKey, &CHotKeyEdit::HotKeyChanged, this, &CSettingsPage::Changed);
    connect(m_screenshotKey, &CHotKeyEdit::HotKeyChanged, this, &CSettingsPage::Changed);
    // The count box reports through OnMaxActivesChosen rather than straight to Changed, so picking
    // the entry already shown is not a change.
    connect(m_maxActives, &QComboBox::activated, this, &CDlgSettingBase::OnMaxActivesChosen);
}

CDlgSettingBase::~CDlgSettingBase() = default;

void CDlgSettingBase::CreateControls()
{
    m_autoStart = new QCheckBox(QStringLiteral("开机启动游戏大厅"), this);
    m_autoLogin = new QCheckBox(QStringLiteral("自动登陆"), this);
    m_noCloseDlg = new QCheckBox(QStringLiteral("关闭时不提示确认框"), this);
    m_keepGamesRunning = new QCheckBox(QStringLiteral("后台游戏保持运行"), this);
    // Control has no case for this box; it carries an object name instead.
    m_keepGamesRunning->setObjectName(QStringLiteral("keepGamesRunning"));
    m_keepGamesRunning->setToolTip(QStringLiteral("关闭后，后台标签页和隐藏大厅中的游戏像在浏览器中一样暂停（对新打开的页面生效）"));
    m_restoreTabs = new QCheckBox(QStringLiteral("启动时恢复上次打开的游戏"), this);
    m_maxActives = new QComboBox(this);
    m_maxActives->setEditable(false);
    m_fullScreenKey = new CHotKeyEdit(this);
    m_bossKey = new CHotKeyEdit(this);
    m_screenshotKey = new CHotKeyEdit(this);
    m_bossKeyStatus = new QLabel(this);
    m_bossKeyStatus->setWordWrap(true);
    m_note = new QLabel(
        QStringLiteral("多开游戏大厅时,老板热键将会自动调整.   自动调整后的老板键设置不会被保存."), this);
    m_note->setWordWrap(true);
    m_closeExit = new QRadioButton(QStringLiteral("退出游戏大厅"), this);
    m_closeHide = new QRadioButton(QStringLiteral("最小化到系统托盘，不退出游戏"), this);

    auto *general = new QGroupBox(QStringLiteral("常规设置"), this);
    auto *generalGrid = new QGridLayout(general);
    generalGrid->addWidget(m_autoStart, 0, 0);
    generalGrid->addWidget(m_autoLogin, 0, 1);
    generalGrid->addWidget(m_noCloseDlg, 1, 0);
    generalGrid->addWidget(m_keepGamesRunning, 1, 1);
    auto *maxRow = new QHBoxLayout;
    auto *maxLabel = new QLabel(QStringLiteral("保留最近玩过的游戏个数"), this);
    maxLabel->setBuddy(m_maxActives);
    maxRow->addWidget(maxLabel);
    maxRow->addWidget(m_maxActives);
    maxRow->addStretch(1);
    generalGrid->addLayout(maxRow, 2, 0);
    generalGrid->addWidget(m_restoreTabs, 2, 1);

    auto *keys = new QGroupBox(QStringLiteral("快捷键/热键设置"), this);
    auto *keyGrid = new QGridLayout(keys);
    auto *fullScreenLabel = new QLabel(QStringLiteral("全屏快捷键"), this);
    fullScreenLabel->setBuddy(m_fullScreenKey);
    auto *bossLabel = new QLabel(QStringLiteral("老板键/一键隐藏"), this);
    bossLabel->setBuddy(m_bossKey);
    auto *screenshotLabel = new QLabel(QStringLiteral("截图快捷键"), this);
    screenshotLabel->setBuddy(m_screenshotKey);
    // The two keys of the hall's window side by side, the boss key below.
    keyGrid->addWidget(fullScreenLabel, 0, 0);
    keyGrid->addWidget(m_fullScreenKey, 0, 1);
    keyGrid->addWidget(screenshotLabel, 0, 2);
    keyGrid->addWidget(m_screenshotKey, 0, 3);
    keyGrid->addWidget(bossLabel, 1, 0);
    // The boss key spans columns 1 to 3 and the status and note lines span all four, so they line
    // up under both key pairs.
    keyGrid->addWidget(m_bossKey, 1, 1, 1, 3);
    keyGrid->addWidget(m_bossKeyStatus, 2, 0, 1, 4);
    keyGrid->addWidget(m_note, 3, 0, 1, 4);
    // Only the editor columns stretch; the label columns keep their natural width.
    keyGrid->setColumnStretch(1, 1);
    keyGrid->setColumnStretch(3, 1);

    auto *closing = new QGroupBox(QStringLiteral("按关闭操作"), this);
    auto *closeBox = new QVBoxLayout(closing);
    closeBox->addWidget(m_closeExit);
    closeBox->addWidget(m_closeHide);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(10, 0, 10, 0);
    page->addWidget(general);
    page->addWidget(keys);
    page->addWidget(closing);
    page->addStretch(1);

    // Focus runs through the check boxes first, then the count box, then the keys as full screen,
    // screenshot, boss (their grid order, not their creation order), then the two close choices.
    setTabOrder(m_autoStart, m_autoLogin);
    setTabOrder(m_autoLogin, m_noCloseDlg);
    setTabOrder(m_noCloseDlg, m_keepGamesRunning);
    setTabOrder(m_keepGamesRunning, m_restoreTabs);
    setTabOrder(m_restoreTabs, m_maxActives);
    setTabOrder(m_maxActives, m_fullScreenKey);
    setTabOrder(m_fullScreenKey, m_screenshotKey);
    setTabOrder(m_screenshotKey, m_bossKey);
    setTabOrder(m_bossKey, m_closeExit);
    setTabOrder(m_closeExit, m_closeHide);
}

void CDlgSettingBase::FillFromSettings()
{
    const AppSettings &settings = GetSettings();
    // The desktop's real state, not the flag: entries may have been added
    // or removed by hand since.
    m_autoStart->setChecked(ReadAutoStart());

    // Ticked when the account that signs in by itself is the one signed in.
    const QString user = CAccountManager::Instance().Session().userName;
    // An empty user name settles this as false before any comparison, so an empty auto-login name
    // can never count as a match.
    m_shownAutoLogin = !user.isEmpty() && CAccountManager::Instance().AutoLoginName() == user;
    m_autoLogin->setChecked(m_shownAutoLogin);
    // With nobody signed in the box could only clear the account that signs
    // in by itself, never mark one.
    m_autoLogin->setEnabled(!user.isEmpty());

    m_noCloseDlg->setChecked(settings.ShowCloseDlg != 0);
    m_keepGamesRunning->setChecked(settings.KeepGamesRunning != 0);
    m_restoreTabs->setChecked(settings.RestoreTabs != 0);
    (settings.CloseHide ? m_closeHide : m_closeExit)->setChecked(true);

    // A stored count outside the offered ones is shown and kept as it is,
    // never read back as an empty text, that is 0.
    QStringList choices = kMaxActivesChoices;
    const QString stored = QString::number(settings.MaxActives);
    // Example: a stored 7 is not offered, so find_if stops at "8" and the list becomes 3, 4, 5, 6,
    // 7, 8, 10 with 7 selected; a stored 12 finds no larger entry and is appended at the end.
    if (!choices.contains(stored)) {
        auto at = std::find_if(choices.begin(), choices.end(),
                               [&](const QString &c) { return c.toInt() > settings.MaxActives; });
        choices.insert(at, stored);
    }
    m_maxActives->addItems(choices);
    // indexOf cannot miss here: the stored text is either offered or was just inserted.
    m_maxActives->setCurrentIndex(int(choices.indexOf(stored)));
    m_shownMaxActives = stored;

    m_fullScreenKey->SetHotKey(settings.FullScreenKey);
    m_bossKey->SetHotKey(settings.BossKey);
    m_screenshotKey->SetHotKey(settings.ScreenshotKey);
    UpdateBossKeyStatus();
}

void CDlgSettingBase::OnMaxActivesChosen(int index)
{
    // Example: with "5" shown, choosing "5" again raises nothing and choosing "6" raises Changed;
    // the shown value only moves on in Apply.
    if (m_maxActives->itemText(index) != m_shownMaxActives)
        emit Changed();
}

QString CDlgSettingBase::BossKeyStatusText() const
{
    return m_bossKeyStatus->text();
}

void CDlgSettingBase::UpdateBossKeyStatus()
{
    const AppSettings &settings = GetSettings();
    QString text;
    // Three outcomes. When the desktop has no global hot keys, one text is shown. When there is a
    // hot-key object, a non-zero stored boss key and no registration under BOSS_HOTKEY_ID, one of
    // two texts is shown, depending on whether HotKeyRules finds a boss key for that code.
    // Anything else, including no hot-key object, leaves the text empty.
    if (!CGlobalHotKey::IsAvailable()) {
        text = QStringLiteral("当前桌面不支持全局热键,老板键只在游戏大厅窗口内有效.");
    } else if (m_hotKeys && settings.BossKey.key != 0 && !m_hotKeys->IsRegistered(BOSS_HOTKEY_ID)) {
        text = HotKeyRules::FindBossKey(settings.BossKey.key).IsValid()
                   ? QStringLiteral("老板键及其备用键都已被其他程序占用,暂时无法使用.")
                   : HotKeyRules::BossKeyUnusableText;
    }
    m_bossKeyStatus->setText(text);
    // An empty text hides the line, so it takes no room when there is nothing to report.
    m_bossKeyStatus->setVisible(!text.isEmpty());
}

void CDlgSettingBase::Apply()
{
    AppSettings &settings = GetSettings();

    // Every widget value is read before any key is decided: the fields are rewritten below as each
    // key is settled, and the later steps must still use what the player entered.
    const HotKeySetting fullScreen =
        HotKeyRules::FromEditorFlags(m_fullScreenKey->KeyCode(), m_fullScreenKey->Flags());
    const HotKeySetting boss = HotKeyRules::FromEditorFlags(m_bossKey->KeyCode(), m_bossKey->Flags());
    const HotKeySetting screenshot =
        HotKeyRules::FromEditorFlags(m_screenshotKey->KeyCode(), m_screenshotKey->Flags());
    const bool autoStart = m_autoStart->isChecked();
    const bool autoLogin = m_autoLogin->isChecked();
    const bool closeHide = m_closeHide->isChecked();
    const QString maxActives = m_maxActives->currentText();
    const bool noCloseDlg = m_noCloseDlg->isChecked();
    const bool keepGamesRunning = m_keepGamesRunning->isChecked();
    const bool restoreTabs = m_restoreTabs->isChecked();

    // The full-screen key first: a refused key springs back in the field.
    const HotKeyRules::Decision fullScreenDecision = HotKeyRules::SetFullScreenKey(settings, fullScreen);
    m_fullScreenKey->SetHotKey(settings.FullScreenKey);
    if (fullScreenDecision.verdict != HotKeyRules::Verdict::Unchanged)
        emit FullScreenKeyChanged();
    if (fullScreenDecision.verdict == HotKeyRules::Verdict::Refused)
        KelmoMessageBox(this, fullScreenDecision.message);

    const HotKeySetting bossBefore = settings.BossKey;
    QString bossMessage;
    // With a hot-key object, the key goes through SetBossKey, which is handed bossMessage to fill.
    // Without one, only the rules store it, and BossKeyChanged leaves the grab to the receiver.
    if (m_hotKeys) {
        SetBossKey(*m_hotKeys, m_notify, boss, &bossMessage);
    } else {
        const HotKeyRules::Decision decision = HotKeyRules::SetBossKey(settings, boss);
        bossMessage = decision.message;
    }
    if (boss != bossBefore)
        emit BossKeyChanged();
    // A refused or unusable key leaves the field empty. A key that is only
    // unavailable system-wide, or taken everywhere, stays: it is stored and
    // the hall still answers it.
    if (!bossMessage.isEmpty()) {
        m_bossKey->Clear();
        KelmoMessageBox(this, bossMessage);
    } else {
        m_bossKey->SetHotKey(settings.BossKey);
    }
    // Refreshed only after the boss key is decided, since the status depends on its stored value
    // and on whether it is registered.
    UpdateBossKeyStatus();

    // Last of the keys: it is checked against the two now in force, and a
    // refused one springs back.
    const HotKeyRules::Decision screenshotDecision = HotKeyRules::SetScreenshotKey(settings, screenshot);
    m_screenshotKey->SetHotKey(settings.ScreenshotKey);
    if (screenshotDecision.verdict == HotKeyRules::Verdict::Refused)
        KelmoMessageBox(this, screenshotDecision.message);

    // Auto-start goes to the desktop; FillFromSettings reads it back from there next time.
    SetAutoStart(autoStart);

    setFlag(settings.CloseHide, closeHide);
    // A text that is not a number leaves the stored count as it was.
    bool isNumber = false;
    const int count = maxActives.toInt(&isNumber);
    if (isNumber)
        settings.MaxActives = count;
    setFlag(settings.ShowCloseDlg, noCloseDlg);
    setFlag(settings.KeepGamesRunning, keepGamesRunning);
    setFlag(settings.RestoreTabs, restoreTabs);

    // Only a change of the box: an unticked box that stays so must not clear
    // the account another sign-in marked.
    if (m_autoLogin->isEnabled() && autoLogin != m_shownAutoLogin)
        CAccountManager::Instance().SetAutoLoginAccount(autoLogin, QString());

    // One save after every field above is written.
    SaveToDataFolder();

    // The page's baseline moves to what was just applied, so the next pick and the next Apply
    // compare against it.
    m_shownMaxActives = maxActives;
    m_shownAutoLogin = autoLogin;
}

QWidget *CDlgSettingBase::Control(int id) const
{
    // Identifiers with no case here, and the keep-running box which has none, give null.
    switch (id) {
    case IDC_AUTOSTART:
        return m_autoStart;
    case IDC_AUTOLOGIN:
        return m_autoLogin;
    case IDC_NOCLOSEDLG:
        return m_noCloseDlg;
    case IDC_CLOSEEXIT:
        return m_closeExit;
    case IDC_CLOSEHIDE:
        return m_closeHide;
    case IDC_FULLSCREENKEY:
        return m_fullScreenKey;
    case IDC_BOSSKEY:
        return m_bossKey;
    case IDC_MAXACTIVES:
        return m_maxActives;
    case IDC_NOTE:
        return m_note;
    case IDC_SCREENSHOTKEY:
        return m_screenshotKey;
    case IDC_RESTORETABS:
        return m_restoreTabs;
    default:
        return nullptr;
    }
}
