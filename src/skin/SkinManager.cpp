/*
 * One process-wide SkinManager lists the skin folders, loads one skin's bitmap and skin.xml into
 * the current set, and hands out elements, images and fonts by id or name. LoadSkin reads the
 * bitmap first, then the elements, fonts and objects sections in that order. Objects find images
 * and fonts by name through m_imageNames and m_fontNames, which map each name to its entry's
 * number. Elements hold raw pointers into the images and fonts of their own set, so a set is
 * released as a whole, elements first. StashCurrentSkin moves the current set aside, where it
 * stays until ReleaseStashedSkin or the next stash.
 */
#include "skin/SkinManager.h"

#include "base/XmlCursor.h"
#include "skin/ColorAdjust.h"
#include "skin/SkinImageFile.h"
#include "skin/SkinParse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace {

// The manager is created on the first GetSkinManager call and destroyed only by
// DestroySkinManager.
std::unique_ptr<SkinManager> g_manager;

// skin.xml may name files with Windows separators.
QString skinFilePath(const QString &skinsFolder, const QString &folderName, const QString &fileName)
{
    QString name = fileName;
    // For example, "img\main.png" in folder Blue becomes <skins folder>/Blue/img/main.png.
    name.replace(u'\\', u'/');
    return skinsFolder + u'/' + folderName + u'/' + name;
}

QString xmlPathOf(const QString &skinsFolder, const QString &folderName)
{
    return skinsFolder + u'/' + folderName + QStringLiteral("/skin.xml");
}

// A pipe or folder named skin.xml must not block or mislead the reader.
bool openSkinXml(CXmlCursor &xml, const QString &path)
{
    return QFileInfo(path).isFile() && xml.Open(path);
}

int valueInt(const CXmlCursor &xml, QAnyStringView name, int fallback)
{
    int v = fallback;
    // On failure the fallback is returned directly, so nothing GetInt wrote into v is used.
    if (!xml.GetInt(name, v))
        return fallback;
    return v;
}

QString valueText(const CXmlCursor &xml, QAnyStringView name)
{
    QString v;
    // GetValue's success is not checked; the value starts out empty.
    xml.GetValue(name, v);
    return v;
}

} // namespace

SkinManager *GetSkinManager()
{
    // After DestroySkinManager, the next call makes a fresh manager with no skins listed or
    // loaded.
    if (!g_manager)
        g_manager = std::make_unique<SkinManager>();
    return g_manager.get();
}

void DestroySkinManager()
{
    g_manager.reset();
}

SkinManager::SkinManager() = default;

SkinManager::~SkinManager()
{
    // Elements point into the images and fonts of their own set; each set
    // goes as a whole.
    ReleaseStashedSkin();
}

QString SkinManager::SkinsFolder() const
{
    // A folder set through SetSkinsFolder is used even when it is empty. Otherwise the Skins
    // folder beside the executable is used.
    if (m_folderSet)
        return m_folder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Skins");
}

void SkinManager::SetSkinsFolder(const QString &folder)
{
    m_folder = folder;
    m_folderSet = true;
}

bool SkinManager::EnumerateSkins()
{
    // The list is cleared first, so a failed scan leaves no skins, and GetSkinInfo then answers
    // null for every position.
    m_skins.clear();
    const QString folder = SkinsFolder();
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    // Hidden folders are included. Sorting by name with case ignored fixes the positions that
    // LoadSkin, GetSkinInfo and FindSkin use.
    const QStringList entries =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString &entry : entries) {
        CXmlCursor xml;
        // A folder is listed only when its skin.xml opens with root node "skin" and gives name,
        // image and imageicon. Any other folder is skipped without notice.
        if (!openSkinXml(xml, xmlPathOf(folder, entry)) || xml.NodeName() != u"skin")
            continue;
        QString name, image, overlay;
        if (!xml.GetValue("name", name) || !xml.GetValue("image", image) || !xml.GetValue("imageicon", overlay))
            continue;
        m_skins.push_back(
            SkinInfo{entry, name, skinFilePath(folder, entry, image), skinFilePath(folder, entry, overlay)});
    }
    return true;
}

const SkinInfo *SkinManager::GetSkinInfo(int position) const
{
    if (position < 0 || position >= SkinCount())
        return nullptr;
    // The pointer points into m_skins, so the next EnumerateSkins makes it invalid.
    return &m_skins[size_t(position)];
}

int SkinManager::FindSkin(const QString &folderName) const
{
    // The search is linear and case-sensitive on the folder name, and gives -1 when the name is
    // absent.
    for (int i = 0; i < SkinCount(); ++i)
        if (m_skins[size_t(i)].folderName == folderName)
            return i;
    return -1;
}

void SkinManager::StashCurrentSkin()
{
    // A stash nobody released belongs to no window any more.
    ReleaseStashedSkin();
    // The current set moves whole into the stash, so element pointers handed out earlier still
    // refer to live objects while the stash holds them. The name maps are cleared because they
    // describe the current set only.
    m_stash = std::move(m_current);
    m_current = LoadedSkin();
    m_imageNames.clear();
    m_fontNames.clear();
}

void SkinManager::ReleaseStashedSkin()
{
    // Elements first: they point at the images and fonts.
    for (auto &e : m_stash.elements)
        e.reset();
    // The rest of the set, with its images, lists, fonts and bitmap, goes after the elements.
    m_stash = LoadedSkin();
}

SkinElement *SkinManager::GetElement(SkinElementId id) const
{
    const int i = int(id);
    // Ids outside 0 to SkinElementCount-1 give null, as does an id that the loaded skin.xml had no
    // object for.
    if (i < 0 || i >= SkinElementCount)
        return nullptr;
    return m_current.elements[size_t(i)].get();
}

const SkinImage *SkinManager::GetImage(const QString &name) const
{
    const auto number = m_imageNames.constFind(name);
    if (number == m_imageNames.cend())
        return nullptr;
    // Element numbers are unique, so at most one of the two maps holds this number. Grids and
    // statics sit in images, lists in imageLists.
    if (auto it = m_current.images.find(*number); it != m_current.images.end())
        return it->second.get();
    if (auto it = m_current.imageLists.find(*number); it != m_current.imageLists.end())
        return it->second.get();
    return nullptr;
}

const SkinFont *SkinManager::GetFont(const QString &name) const
{
    const auto number = m_fontNames.constFind(name);
    if (number == m_fontNames.cend())
        return nullptr;
    // A font's number is its position among the font entries.
    const auto it = m_current.fonts.find(*number);
    return it == m_current.fonts.end() ? nullptr : it->second.get();
}

bool SkinManager::LoadSkin(int position)
{
    const SkinInfo *info = GetSkinInfo(position);
    if (!info)
        return false;
    // These are set before anything is read, so a failed load still records this position and
    // overlay path.
    m_currentSkin = position;
    m_overlayPath = info->overlayPath;

    // Whatever an earlier load on this side left goes; a skin switch has
    // moved it into the stash already.
    m_current = LoadedSkin();
    m_imageNames.clear();
    m_fontNames.clear();

    CXmlCursor xml;
    // skin.xml must open before the bitmap is read, and either failure ends the load with an empty
    // set.
    if (!openSkinXml(xml, xmlPathOf(SkinsFolder(), info->folderName)))
        return false;
    QImage pixels = ReadSkinImageFile(info->imagePath);
    if (pixels.isNull())
        return false;
    m_current.bitmap = std::make_unique<SkinBitmap>();
    // Every image of this set points at this one bitmap, so it must exist before any element is
    // parsed.
    m_current.bitmap->current = std::move(pixels);

    // The three sections in their order. A missing section, or one without
    // a single entry, ends the load there with false; what was read before
    // it stays loaded. Each walk brings the cursor back to the root.
    if (!xml.Descend("elements"))
        return false;
    if (!xml.Descend("element")) {
        xml.Ascend();
        return false;
    }
    // The numbers count every element entry, skipped ones included, so the number a name maps to
    // is its entry's position.
    int elementNumber = 0;
    do {
        ParseElement(xml, elementNumber++);
    } while (xml.NextSibling());
    // Two Ascend calls are needed: one out of the last element entry, one out of elements, back to
    // the root for the next Descend.
    xml.Ascend();
    xml.Ascend();
    // Keying runs after all elements, so every keyed image is already in m_current.images.
    KeyOutColours();

    if (!xml.Descend("fonts"))
        return false;
    if (!xml.Descend("font")) {
        xml.Ascend();
        return false;
    }
    int fontNumber = 0;
    do {
        ParseFont(xml, fontNumber++);
    } while (xml.NextSibling());
    xml.Ascend();
    xml.Ascend();

    if (!xml.Descend("objects"))
        return false;
    if (!xml.Descend("object")) {
        xml.Ascend();
        return false;
    }
    do {
        ParseObject(xml);
    } while (xml.NextSibling());
    xml.Ascend();
    xml.Ascend();

    // The preview is built only after the objects, because it draws the Preview element. A load
    // that ended early builds no preview, and m_preview keeps the previous one.
    BuildPreview();
    return true;
}

void SkinManager::ParseElement(CXmlCursor &xml, int number)
{
    const QString type = valueText(xml, "type");
    // Entries of any other type register no name, yet they still use up a number.
    if (type != u"grid" && type != u"static" && type != u"imagelist")
        return;
    const QString name = valueText(xml, "name");
    // insert replaces, so when names repeat the later entry wins. The earlier image stays stored
    // under its number, but no name reaches it.
    m_imageNames.insert(name, number);
    const SkinBitmap *bitmap = m_current.bitmap.get();

    if (type == u"imagelist") {
        // A missing count reads as 0, which CreateImageList turns into an empty list.
        const int count = valueInt(xml, "count", 0);
        const SkinRect source = ParseSkinRect(valueText(xml, "rect"));
        m_current.imageLists[number] = std::make_unique<SkinImageListImage>(name, source, count, bitmap);
        return;
    }

    std::unique_ptr<SkinImage> image;
    if (type == u"grid") {
        // Two "rect" children: the source, then the inner rectangle. With
        // one, both are the same; with none, the "rect" value serves both.
        QString sourceText, innerText;
        if (xml.Descend("rect")) {
            xml.GetValue(sourceText);
            innerText = sourceText;
            if (xml.NextSibling())
                xml.GetValue(innerText);
            xml.Ascend();
        } else {
            sourceText = innerText = valueText(xml, "rect");
        }
        image = std::make_unique<SkinGridImage>(name, ParseSkinRect(sourceText), ParseSkinRect(innerText), bitmap);
    } else {
        image = std::make_unique<SkinStaticImage>(name, ParseSkinRect(valueText(xml, "rect")), bitmap);
    }

    // Without a transparent child the image uses plain alpha mode with full constant alpha, so
    // only the bitmap's own alpha applies.
    if (!xml.Descend("transparent")) {
        image->SetAlphaMode(255);
    } else {
        int alpha = 0;
        QString colour;
        // alpha is checked before color, and only its low byte counts, so 300 becomes 44.
        if (xml.GetInt("alpha", alpha)) {
            image->SetAlphaMode(quint8(alpha & 0xFF));
        } else if (xml.GetValue("color", colour)) {
            image->SetColourKeyMode(ParseSkinColor(colour));
        } else {
            image.reset(); // the name stays registered, the number empty
        }
        xml.Ascend();
    }
    if (image)
        m_current.images[number] = std::move(image);
}

void SkinManager::KeyOutColours()
{
    // Colour keying becomes alpha once, on the loaded pixels: key-coloured
    // pixels turn transparent, the tint skips them (it leaves alpha 0
    // alone), and a tint can therefore never turn a key colour visible.
    QImage &bmp = m_current.bitmap->current;
    for (const auto &[number, image] : m_current.images) {
        if (image->IsAlphaMode())
            continue;
        // Only the part of the source inside the bitmap is keyed; a source lying wholly outside is
        // skipped.
        const QRect area = image->GetSourceRect().toQRect().intersected(bmp.rect());
        if (area.isEmpty())
            continue;
        // Pixels are compared on RGB alone, ignoring alpha, and each match becomes 0, which is
        // fully transparent.
        const QRgb key = image->KeyColour().rgb() & 0xFFFFFF;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Reading a scanline as QRgb relies on ReadSkinImageFile having returned
            // Format_ARGB32.
            QRgb *line = reinterpret_cast<QRgb *>(bmp.scanLine(y));
            for (int x = area.left(); x <= area.right(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
}

void SkinManager::ParseFont(CXmlCursor &xml, int number)
{
    auto font = std::make_unique<SkinFont>();
    font->name = valueText(xml, "name");
    m_fontNames.insert(font->name, number);
    // Black is the starting text, and a color value read from the entry replaces it.
    QString colour = QStringLiteral("#000000");
    xml.GetValue("color", colour);
    font->colour = ParseSkinColor(colour);
    font->bold = valueText(xml, "bold") == u"true";
    font->italic = valueText(xml, "italic") == u"true";
    font->underline = valueText(xml, "underline") == u"true";
    // Only the low byte of size counts, so 300 becomes 44. A size of 0 keeps the default font's
    // size.
    font->size = quint8(valueInt(xml, "size", 0) & 0xFF);

    QFont f = SkinDefaultGuiFont();
    if (font->size != 0)
        f.setPixelSize(font->size);
    f.setWeight(font->bold ? QFont::Bold : QFont::Normal);
    f.setItalic(font->italic);
    f.setUnderline(font->underline);
    // Skins name one face; the font database substitutes where it lacks it
    // and falls back per glyph for Chinese text.
    f.setFamilies({QStringLiteral("Verdana"), f.family()});
    font->font = f;
    m_current.fonts[number] = std::move(font);
}

void SkinManager::ParseObject(CXmlCursor &xml)
{
    // Objects whose name matches no element id are skipped. A later object with the same id
    // replaces the earlier element.
    const int id = FindSkinElementId(valueText(xml, "name"));
    if (id < 0)
        return;
    const QPoint size = ParseSkinPair(valueText(xml, "size"));
    auto element = std::make_unique<SkinElement>(QSize(size.x(), size.y()));

    // Bg and icon layers take only grid or static images. A name that maps to an image list, a
    // dropped image or nothing adds no layer.
    auto gridOrStatic = [this](const QString &imageName) -> const SkinImage * {
        const auto number = m_imageNames.constFind(imageName);
        if (number == m_imageNames.cend())
            return nullptr;
        const auto it = m_current.images.find(*number);
        return it == m_current.images.end() ? nullptr : it->second.get();
    };

    if (xml.Descend("bg")) {
        do {
            QString imageName;
            xml.GetValue(imageName);
            const bool clip = valueText(xml, "clip") == u"true";
            // The state is cast to quint8 below, so 256 becomes state 0.
            const int state = valueInt(xml, "state", 0);
            if (const SkinImage *image = gridOrStatic(imageName))
                element->AddLayer(SkinLayer{quint8(state), 0, clip, QPoint(), image, SkinLayerBg});
        } while (xml.NextSibling());
        xml.Ascend();
    }
    if (xml.Descend("icon")) {
        do {
            QString imageName;
            xml.GetValue(imageName);
            const QPoint pos = ParseSkinPair(valueText(xml, "pos"));
            // The align value is cast to quint8 as well, so only its low byte counts.
            const int align = valueInt(xml, "align", 0);
            const int state = valueInt(xml, "state", 0);
            if (const SkinImage *image = gridOrStatic(imageName))
                element->AddLayer(SkinLayer{quint8(state), quint8(align), false, pos, image, SkinLayerIcon});
        } while (xml.NextSibling());
        xml.Ascend();
    }
    if (xml.Descend("item")) {
        do {
            QString listName;
            xml.GetValue(listName);
            const int state = valueInt(xml, "state", 0);
            // A state outside 0-3 has no slot; the entry is ignored.
            const auto number = m_imageNames.constFind(listName);
            if (state >= 0 && state <= 3 && number != m_imageNames.cend()) {
                const auto it = m_current.imageLists.find(*number);
                if (it != m_current.imageLists.end())
                    element->SetItemImage(state, it->second.get());
            }
        } while (xml.NextSibling());
        xml.Ascend();
    }
    if (xml.Descend("text")) {
        do {
            const QString fontName = valueText(xml, "font");
            const QPoint pos = ParseSkinPair(valueText(xml, "pos"));
            const auto number = m_fontNames.constFind(fontName);
            // Every text entry writes slot 0, so the last entry that names a known font wins, and
            // this loop fills no other slot.
            if (number != m_fontNames.cend()) {
                const auto it = m_current.fonts.find(*number);
                if (it != m_current.fonts.end())
                    element->SetTextSlot(0, SkinTextSlot{it->second.get(), pos});
            }
        } while (xml.NextSibling());
        xml.Ascend();
    }
    m_current.elements[size_t(id)] = std::move(element);
}

void SkinManager::BuildPreview()
{
    auto preview = std::make_unique<SkinBitmap>();
    // The preview is a fixed 100x100 black RGB image, and state 0 of the Preview element is drawn
    // over it when the skin has that element.
    preview->current = QImage(100, 100, QImage::Format_RGB888);
    preview->current.fill(Qt::black);
    if (const SkinElement *element = GetElement(SkinElementId::Preview)) {
        QPainter p(&preview->current);
        element->Draw(p, QRect(0, 0, 100, 100), 0);
    }
    m_preview = std::move(preview);
}

void SkinManager::ApplyTint(int hue, int saturation, int brightness)
{
    // Either bitmap may be missing before a load, and each is tinted only when present. The skin
    // bitmap is tinted with the skin's overlay path, the preview with none.
    if (m_current.bitmap)
        TintSkinBitmap(*m_current.bitmap, m_overlayPath, hue, saturation, brightness);
    if (m_preview)
        TintSkinBitmap(*m_preview, QString(), hue, saturation, brightness);
}
