// The installed skins and the loaded one: lists the skin folders, reads a
// skin.xml, cuts the skin bitmap into images, makes the fonts and assembles
// the elements windows draw with.
#pragma once

#include "skin/SkinBitmap.h"
#include "skin/SkinElement.h"
#include "skin/SkinImage.h"
#include "skin/SkinTypes.h"

#include <QHash>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

class CXmlCursor;

struct SkinInfo
{
    QString folderName;  // the value the settings keep
    QString displayName; // shown in the skin chooser
    QString imagePath;   // the skin bitmap
    QString overlayPath; // drawn untinted over the bitmap after a tint
};

class SkinManager final
{
public:
    SkinManager();
    ~SkinManager();
    Q_DISABLE_COPY_MOVE(SkinManager)

    // The folder searched by EnumerateSkins: "Skins" beside the program
    // unless set otherwise (tests, tools).
    QString SkinsFolder() const;
    void SetSkinsFolder(const QString &folder);

    // Rebuilds the list from the skins folder, one entry per subfolder whose
    // skin.xml has a root "skin" with "name", "image" and "imageicon"; false
    // only when the folder cannot be searched.
    bool EnumerateSkins();
    int SkinCount() const { return int(m_skins.size()); }
    const SkinInfo *GetSkinInfo(int position) const;
    // Position of the skin with exactly this folder name, or -1.
    int FindSkin(const QString &folderName) const;

    // Switching skins: StashCurrentSkin, LoadSkin, re-bind every window to
    // the new elements, then ReleaseStashedSkin. Windows painting between
    // the steps still hold valid elements.
    void StashCurrentSkin();
    bool LoadSkin(int position);
    void ReleaseStashedSkin();

    // The element of the loaded skin, or none when the skin lacks it.
    SkinElement *GetElement(SkinElementId id) const;

    int CurrentSkin() const { return m_currentSkin; }
    QString CurrentOverlayPath() const { return m_overlayPath; }
    SkinBitmap *CurrentBitmap() const { return m_current.bitmap.get(); }
    // A 100 x 100 picture of the "preview" element, built at load.
    SkinBitmap *PreviewBitmap() const { return m_preview.get(); }

    // Tints the loaded skin's bitmap (with its overlay) and the preview.
    void ApplyTint(int hue, int saturation, int brightness);

    // What the loaded skin holds, for tests and the gallery.
    int ImageCount() const { return int(m_current.images.size()); }
    int ImageListCount() const { return int(m_current.imageLists.size()); }
    int FontCount() const { return int(m_current.fonts.size()); }
    const SkinImage *GetImage(const QString &name) const;
    const SkinFont *GetFont(const QString &name) const;

private:
    struct LoadedSkin
    {
        std::map<int, std::unique_ptr<SkinImage>> images;
        std::map<int, std::unique_ptr<SkinImageListImage>> imageLists;
        std::map<int, std::unique_ptr<SkinFont>> fonts;
        std::array<std::unique_ptr<SkinElement>, SkinElementCount> elements;
        std::unique_ptr<SkinBitmap> bitmap;
    };

    void ParseElement(CXmlCursor &xml, int number);
    void ParseFont(CXmlCursor &xml, int number);
    void ParseObject(CXmlCursor &xml);
    void KeyOutColours();
    void BuildPreview();

    QString m_folder;
    bool m_folderSet = false;
    std::vector<SkinInfo> m_skins;
    int m_currentSkin = -1;
    QString m_overlayPath;
    LoadedSkin m_current;
    LoadedSkin m_stash;
    QHash<QString, int> m_imageNames;
    QHash<QString, int> m_fontNames;
    std::unique_ptr<SkinBitmap> m_preview;
};

// The process-wide manager, created empty on first use.
SkinManager *GetSkinManager();
// Destroys it (the main frame, at exit); the next call creates a new one.
void DestroySkinManager();
