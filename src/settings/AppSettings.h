// The player's preferences: one process-wide record kept in setting.xml in
// the data folder.
#pragma once

#include <QString>
#include <QtGlobal>

struct HotKeySetting
{
    quint16 key = 0; // Windows virtual-key code, kept so files stay portable; 0 is no key
    bool Ctrl = false;
    bool Alt = false;
    bool Shift = false;

    friend bool operator==(const HotKeySetting &, const HotKeySetting &) = default;
};

struct AppSettings
{
    // Flags are whole integers: the file may hold any value, non-zero is on,
    // and it is written back as read.
    qint32 autoStart = 1;
    qint32 autoLogoIn = 1;
    qint32 SilenceMode = 0;
    qint32 CloseHide = 1;
    qint32 ShowCloseDlg = 0;
    qint32 MaxActives = 5;
    // "后台游戏保持运行": games in background tabs and in a hidden hall keep
    // drawing at full rate; off, they sleep as in a browser.
    qint32 KeepGamesRunning = 1;
    HotKeySetting FullScreenKey{70, false, true, false}; // Alt+F
    HotKeySetting BossKey{88, false, true, false};       // Alt+X
    // A key inside the hall's window that saves a picture of the page shown.
    HotKeySetting ScreenshotKey{120, false, false, false}; // F9
    // "启动时恢复上次打开的游戏": the pages open at exit come back at the next start.
    qint32 RestoreTabs = 0;
    QString skinId;                                      // empty: "Default"
    qint32 hue = 0;
    qint32 saturation = 0;
    qint32 brightness = 0;

    // Bookkeeping of the hot-key rules; never written to the file.
    HotKeySetting acceptedFullScreenKey = FullScreenKey;
    HotKeySetting acceptedBossKey = BossKey;
    HotKeySetting acceptedScreenshotKey = ScreenshotKey;
    HotKeySetting registeredBossKey = BossKey;
    bool bossKeyAdjusted = false;

    // Reads the fields present in the file over the current values. False
    // when the file does not open as XML; the bookkeeping copies are reset
    // from the stored keys either way.
    bool Load(const QString &path);
    // Writes every stored field; the file is replaced whole or not at all.
    bool Save(const QString &path) const;
    QString SkinName() const;
};

// The one record, created with the defaults on first use.
AppSettings &GetSettings();
// Drops the record at shut-down; the next GetSettings starts from defaults.
void DestroySettings();

bool LoadSettings(const QString &path);
// Without a path, the data folder's setting.xml. A failed write is not the
// caller's concern, so this always answers true.
bool SaveSettings(const QString &path = {});
// The skin folder to load: the skin id, or "Default" when none is set.
QString GetSkinName();
