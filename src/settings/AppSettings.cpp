/*
 * Loads and saves the one process-wide settings record as XML through a cursor that descends into
 * an element and ascends back out. Load reads only the elements present, over the current values,
 * then resets the hot-key bookkeeping from what it read. Save writes a fresh "setting" document
 * that always holds every stored field. Each hot key is one element: its text is the key code and
 * its attributes hold the modifiers. The free functions create the record on first use and hand it
 * out.
 */
#include "settings/AppSettings.h"

#include "base/DataFolder.h"
#include "base/XmlCursor.h"

#include <memory>

namespace {

std::unique_ptr<AppSettings> &instance()
{
    static std::unique_ptr<AppSettings> settings;
    return settings;
}

void readFlag(const CXmlCursor &xml, const char *name, bool &flag)
{
    // Seeded from the current flag, so an absent entry leaves the flag as it was.
    int value = flag ? 1 : 0;
    if (xml.GetInt(name, value))
        flag = value != 0;
}

// The cursor stands on the key's element: its text is the key code (the low
// 16 bits), its attributes or children the modifiers.
void readHotKey(CXmlCursor &xml, const char *name, HotKeySetting &key)
{
    // A missing element leaves the key unchanged and skips the Ascend, so the cursor stays where
    // it was.
    if (!xml.Descend(name))
        return;
    int code = key.key;
    // Only the low 16 bits are kept: a stored 65601 (0x10041) reads as 65.
    if (xml.GetInt(code))
        key.key = quint16(code & 0xFFFF);
    readFlag(xml, "Ctrl", key.Ctrl);
    readFlag(xml, "Alt", key.Alt);
    readFlag(xml, "Shift", key.Shift);
    // Returns the cursor to the parent so the remaining top-level reads still find their elements.
    xml.Ascend();
}

void writeHotKey(CXmlCursor &xml, const char *name, const HotKeySetting &key)
{
    xml.AddChildInt(name, key.key, true);
    xml.SetAttrInt("Ctrl", key.Ctrl ? 1 : 0);
    xml.SetAttrInt("Alt", key.Alt ? 1 : 0);
    xml.SetAttrInt("Shift", key.Shift ? 1 : 0);
    xml.Ascend();
}

} // namespace

bool AppSettings::Load(const QString &path)
{
    CXmlCursor xml;
    const bool opened = xml.Open(path);
    if (opened) {
        xml.GetInt("autoStart", autoStart);
        xml.GetInt("autoLogoIn", autoLogoIn);
        xml.GetInt("SilenceMode", SilenceMode);
        xml.GetInt("CloseHide", CloseHide);
        xml.GetInt("MaxActives", MaxActives);
        xml.GetInt("ShowCloseDlg", ShowCloseDlg);
        xml.GetInt("KeepGamesRunning", KeepGamesRunning);
        readHotKey(xml, "FullScreenKey", FullScreenKey);
        readHotKey(xml, "BossKey", BossKey);
        readHotKey(xml, "ScreenshotKey", ScreenshotKey);
        xml.GetInt("RestoreTabs", RestoreTabs);
        if (xml.Descend("skin")) {
            xml.GetValue("id", skinId);
            xml.GetInt("hue", hue);
            xml.GetInt("saturation", saturation);
            xml.GetInt("brightness", brightness);
            xml.Ascend();
        }
    }
    // The rules compare against these copies, so they must match the keys just read, or the
    // defaults when the file did not open; any earlier move of the boss key is forgotten.
    acceptedFullScreenKey = FullScreenKey;
    acceptedBossKey = BossKey;
    acceptedScreenshotKey = ScreenshotKey;
    registeredBossKey = BossKey;
    bossKeyAdjusted = false;
    return opened;
}

bool AppSettings::Save(const QString &path) const
{
    CXmlCursor xml;
    // If the document cannot be created, nothing is written and the file keeps its old contents.
    if (!xml.Create("setting"))
        return false;
    xml.AddChildInt("autoStart", autoStart);
    xml.AddChildInt("autoLogoIn", autoLogoIn);
    xml.AddChildInt("SilenceMode", SilenceMode);
    xml.AddChildInt("CloseHide", CloseHide);
    xml.AddChildInt("MaxActives", MaxActives);
    xml.AddChildInt("ShowCloseDlg", ShowCloseDlg);
    writeHotKey(xml, "FullScreenKey", FullScreenKey);
    // A key moved along its group because another program held it is for
    // this run only: the file keeps the one the player chose.
    writeHotKey(xml, "BossKey", bossKeyAdjusted ? acceptedBossKey : BossKey);
    // The skin values are children of this element until the Ascend below.
    xml.AddChild("skin", QString(), true);
    xml.AddChild("id", skinId);
    xml.AddChildInt("hue", hue);
    xml.AddChildInt("saturation", saturation);
    xml.AddChildInt("brightness", brightness);
    xml.Ascend();
    // Ours alone: after the elements other readers of the file know.
    xml.AddChildInt("KeepGamesRunning", KeepGamesRunning);
    writeHotKey(xml, "ScreenshotKey", ScreenshotKey);
    xml.AddChildInt("RestoreTabs", RestoreTabs);
    return xml.Save(path);
}

QString AppSettings::SkinName() const
{
    return skinId.isEmpty() ? QStringLiteral("Default") : skinId;
}

AppSettings &GetSettings()
{
    auto &settings = instance();
    // Also rebuilds the record with its defaults after DestroySettings.
    if (!settings)
        settings = std::make_unique<AppSettings>();
    return *settings;
}

void DestroySettings()
{
    instance().reset();
}

bool LoadSettings(const QString &path)
{
    return GetSettings().Load(path);
}

bool SaveSettings(const QString &path)
{
    // The result of Save is dropped.
    GetSettings().Save(path.isEmpty() ? DataFolderPath(QStringLiteral("setting.xml")) : path);
    return true;
}

QString GetSkinName()
{
    return GetSettings().SkinName();
}
