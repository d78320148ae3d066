// Skin listing and loading, the value reading rules, drawing of elements and
// images, stashing, hostile skin folders, and the skins shipped with the
// hall.
#include "skin/ColorAdjust.h"
#include "skin/SkinManager.h"
#include "skin/SkinParse.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

namespace {

// Pure primary colours make the drawn-pixel comparisons exact, and kBlack is also the default
// canvas fill, so a pixel that still reads kBlack after drawing means nothing landed there.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);
const QColor kMagenta(255, 0, 255), kWhite(255, 255, 255), kBlack(0, 0, 0);

// The fixture bitmap (64 x 32):
//   grid "frame" (0,0)-(12,12), inner (4,4)-(8,8): corners red, edges
//   green, centre blue;
//   static "icon" (16,0)-(20,4) yellow;
//   static "keyed" (24,0)-(28,4) magenta with a white 2 x 2 middle;
//   static "half" (32,0)-(36,4) white, blended with alpha 128;
//   imagelist "list" (0,16)-(32,24): four 8 x 8 images, red, green, blue,
//   yellow.
QImage fixtureBitmap()
{
    // Starting from transparent means every region outside the listed rectangles carries no
    // colour, so only the named areas below can show up when an element is drawn.
    QImage img(64, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // A pixel lies in the middle band of a row or column when that coordinate is in [4,
            // 8). It is blue when it is in both bands, green in one and red in neither. For
            // example, (2, 5) is only in the vertical middle band, so it is green (a left edge
            // pixel).
            const bool midX = x >= 4 && x < 8, midY = y >= 4 && y < 8;
            img.setPixelColor(x, y, midX && midY ? kBlue : (midX || midY) ? kGreen : kRed);
        }
    // The three 4 x 4 statics share one loop and differ only by their x offset of 16, 24 or 32,
    // which matches the rect attributes in kElements.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            img.setPixelColor(16 + x, y, kYellow);
            // This is true only for x and y in {1, 2}, which gives the white 2 x 2 middle inside
            // the magenta key colour of "keyed".
            const bool middle = x >= 1 && x < 3 && y >= 1 && y < 3;
            img.setPixelColor(24 + x, y, middle ? kWhite : kMagenta);
            img.setPixelColor(32 + x, y, kWhite);
        }
    // Image i of the list covers columns i*8 to i*8+7 on rows 16 to 23, so a count of 4 over the
    // 32-pixel-wide rect splits it into four 8 x 8 images.
    const QColor listColours[4] = {kRed, kGreen, kBlue, kYellow};
    for (int i = 0; i < 4; ++i)
        for (int y = 16; y < 24; ++y)
            for (int x = 0; x < 8; ++x)
                img.setPixelColor(i * 8 + x, y, listColours[i]);
    return img;
}

// The entries are chosen so that each one exercises a rule. "ghost" has an empty transparent tag,
// and "round" has a type the loader does not know. The other tests expect neither of them to
// produce an image.
const char *kElements = R"(<elements>
  <element type="grid" name="frame"><rect>0,0,12,12</rect><rect>4,4,8,8</rect></element>
  <element type="static" name="icon" rect="16,0,20,4"/>
  <element type="static" name="keyed" rect="24,0,28,4"><transparent color="#FF00FF"/></element>
  <element type="static" name="half" rect="32,0,36,4"><transparent alpha="128"/></element>
  <element type="static" name="ghost" rect="16,0,20,4"><transparent/></element>
  <element type="imagelist" name="list" count="4" rect="0,16,32,24"/>
  <element type="circle" name="round" rect="0,0,4,4"/>
</elements>)";

// "title" sets bold with the exact word "true". "plain" spells its flags "True" and "yes", which
// fontStylesNeedExactTrue expects to be rejected, while its italic="true" is accepted.
const char *kFonts = R"(<fonts>
  <font name="title" color="#336699" bold="true" size="15"/>
  <font name="plain" bold="True" italic="true" underline="yes"/>
</fonts>)";

// The sections go in the order elements, fonts, objects, which is the order the load reads them
// according to missingOrEmptySectionsEndTheLoad. extraRoot is pasted straight after the imageicon
// attribute, so it must begin with a space to form a separate attribute.
QByteArray skinXml(const QByteArray &objects, const QByteArray &extraRoot = {})
{
    return "<skin name=\"Fixture\" image=\"skin.png\" imageicon=\"icon.png\"" + extraRoot + ">" + kElements
         + kFonts + objects + "</skin>";
}

// This reports failure both when the file cannot be opened and on a short write. Callers wrap it
// in QVERIFY so either case fails the test.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A skins folder with skin folders written on demand.
class SkinsFolder
{
public:
    // QVERIFY records a failure and returns from the function it sits in, so here it only leaves
    // the constructor early.
    SkinsFolder() { QVERIFY(m_dir.isValid()); }
    QString path() const { return m_dir.path(); }

    // Passing a null QImage writes skin.xml without any skin.png. Tests use this to make a skin
    // that has no bitmap, or to write their own bytes in place of the picture.
    void add(const QString &folder, const QByteArray &xml, const QImage &bitmap = fixtureBitmap())
    {
        QVERIFY(QDir(path()).mkpath(folder));
        QVERIFY(writeFile(path() + '/' + folder + "/skin.xml", xml));
        if (!bitmap.isNull())
            QVERIFY(bitmap.save(path() + '/' + folder + "/skin.png"));
    }

    // A manager over this folder with one skin loaded.
    std::unique_ptr<SkinManager> load(const QString &folder, bool *loaded = nullptr)
    {
        // Every call builds a new manager that lists the folder again, so it sees all skins added
        // so far. FindSkin gives -1 for an unknown folder, and LoadSkin(-1) fails, so *loaded then
        // reads false.
        auto m = std::make_unique<SkinManager>();
        m->SetSkinsFolder(path());
        m->EnumerateSkins();
        const bool ok = m->LoadSkin(m->FindSkin(folder));
        if (loaded)
            *loaded = ok;
        // The manager is returned even when the load failed, so callers can inspect the partial
        // state that was left behind.
        return m;
    }

private:
    // QTemporaryDir deletes the folder and every skin written into it when the SkinsFolder is
    // destroyed.
    QTemporaryDir m_dir;
};

QImage canvas(int w, int h, const QColor &fill = kBlack)
{
    // QCOMPARE of two QImages compares format, size and every pixel. A canvas drawn on can
    // therefore be compared with a fresh canvas(w, h) to prove that nothing was painted.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

QImage drawn(const SkinElement *e, QSize size, int state, QRect rect = {})
{
    QImage img = canvas(size.width(), size.height());
    QPainter p(&img);
    // A null rect means the whole image, which is why callers can pass only a size. The bool
    // returned by Draw is ignored here; drawWithoutLayerOfStateFails checks it directly.
    e->Draw(p, rect.isNull() ? img.rect() : rect, state);
    return img;
}

} // namespace

// QTest runs the private slots in declaration order. Each slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class TestSkinManager : public QObject
{
    Q_OBJECT

private slots:
    void readsRectangles_data();
    void readsRectangles();
    void readsColours_data();
    void readsColours();
    void listsOnlyCompleteSkins();
    void missingSkinsFolderCannotBeSearched();
    void findSkinIsExact();
    void loadsImagesFontsAndElements();
    void fontStylesNeedExactTrue();
    void objectsResolveNamesOrAddNothing();
    void gridDrawsNineSlices();
    void gridWithOneRectDrawsOnlyItsCentre();
    void clipLeavesGridCentreUntouched();
    void staticStretchesAndIconsAlign();
    void drawWithoutLayerOfStateFails();
    void transparencyModes();
    void adjustRectGivesContentAndMargins();
    void itemImageListsAndBrushes();
    void drawTextUsesSlotFontOrDefault();
    void oneTintReachesEveryElement();
    void previewShowsThePreviewElement();
    void stashKeepsOldElementsUntilReleased();
    void failedLoadsLeaveNothingLoaded();
    void missingOrEmptySectionsEndTheLoad_data();
    void missingOrEmptySectionsEndTheLoad();
    void hostileSkinsNeverCrash_data();
    void hostileSkinsNeverCrash();
    void hugeBitmapIsRefused();
    void thousandsOfEntriesLoad();
    void shippedSkinsHaveEveryElementTheHallUses_data();
    void shippedSkinsHaveEveryElementTheHallUses();
};

// The rows spell out the rectangle rule. Numbers are unsigned decimal digits separated by commas,
// an empty field reads as 0, text after the last number is ignored, and a value too large for int
// is clamped to INT_MAX.
void TestSkinManager::readsRectangles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected"); // left, top, right, bottom
    QTest::newRow("plain") << "10,20,30,40" << QList<int>{10, 20, 30, 40};
    // A space after a comma ends the reading, so the later fields stay 0 even though digits follow
    // them.
    QTest::newRow("spaces zero the rest") << "10, 20, 30, 40" << QList<int>{10, 0, 0, 0};
    QTest::newRow("missing number") << "10,,30" << QList<int>{10, 0, 30, 0};
    QTest::newRow("empty") << "" << QList<int>{0, 0, 0, 0};
    // A leading minus sign is not a digit, so reading stops before the first number and every
    // field is 0.
    QTest::newRow("no sign") << "-5,3,7,9" << QList<int>{0, 0, 0, 0};
    QTest::newRow("trailing text") << "1,2,3,4px" << QList<int>{1, 2, 3, 4};
    // 99999999999999 is larger than INT_MAX, so it clamps instead of wrapping, and the three
    // numbers after it are still read normally.
    QTest::newRow("overlong saturates") << "99999999999999,1,2,3" << QList<int>{INT_MAX, 1, 2, 3};
}

void TestSkinManager::readsRectangles()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);
    const SkinRect r = ParseSkinRect(text);
    // Comparing as a list makes a failing row print all four fields at once.
    QCOMPARE((QList<int>{r.left, r.top, r.right, r.bottom}), expected);
    // Pairs read the first two numbers by the same rule.
    QCOMPARE(ParseSkinPair(text), QPoint(expected[0], expected[1]));
}

// The colour rule skips the first character, whatever it is, and then reads at most six hex digits
// as one number whose low three bytes are red, green and blue. For "FF0000", the skip leaves
// "F0000", which is 0x0F0000, so red is 0x0F.
void TestSkinManager::readsColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("red") << "#FF0000" << kRed;
    QTest::newRow("lower case") << "#03b0e4" << QColor(3, 176, 228);
    // Only two digits give 0x12, and that value lands in the lowest byte, which is blue.
    QTest::newRow("short reads as low digits") << "#12" << QColor(0, 0, 0x12);
    QTest::newRow("only six digits") << "#0000FF80" << kBlue;
    QTest::newRow("first character always skipped") << "FF0000" << QColor(0x0F, 0, 0);
    // With no hex digit after the first character the value is 0, which is black, the same result
    // as for an empty string.
    QTest::newRow("no digits") << "#zz" << kBlack;
    QTest::newRow("empty") << "" << kBlack;
}

void TestSkinManager::readsColours()
{
    QFETCH(QString, text);
    QFETCH(QColor, expected);
    QCOMPARE(ParseSkinColor(text), expected);
}

void TestSkinManager::listsOnlyCompleteSkins()
{
    SkinsFolder skins;
    skins.add("Alpha", skinXml("<objects/>"));
    skins.add("beta", "<skin name=\"B\" image=\"skin.png\"><imageicon>icon.png</imageicon></skin>");
    skins.add("NoOverlay", "<skin name=\"N\" image=\"skin.png\"/>");
    skins.add("NoName", "<skin image=\"skin.png\" imageicon=\"i.png\"/>");
    skins.add("WrongRoot", "<theme name=\"W\" image=\"skin.png\" imageicon=\"i.png\"/>");
    skins.add("Broken", "<skin name=\"X\" image=");
    QVERIFY(QDir(skins.path()).mkpath("Empty"));
    // This creates a directory at the path where skin.xml is expected, so the entry exists but
    // cannot be read as a file.
    QVERIFY(QDir(skins.path()).mkpath("Folder/skin.xml")); // a folder named like the file
    QVERIFY(writeFile(skins.path() + "/loose.xml", skinXml("<objects/>")));

    SkinManager m;
    m.SetSkinsFolder(skins.path());
    QVERIFY(m.EnumerateSkins());
    QCOMPARE(m.SkinCount(), 2);
    QCOMPARE(m.GetSkinInfo(0)->folderName, QStringLiteral("Alpha"));
    QCOMPARE(m.GetSkinInfo(0)->displayName, QStringLiteral("Fixture"));
    // Both paths are formed as the skins folder, the skin's folder name and the attribute value,
    // joined with '/'.
    QCOMPARE(m.GetSkinInfo(0)->imagePath, skins.path() + "/Alpha/skin.png");
    QCOMPARE(m.GetSkinInfo(0)->overlayPath, skins.path() + "/Alpha/icon.png");
    QCOMPARE(m.GetSkinInfo(1)->folderName, QStringLiteral("beta"));
    // An index past the end gives nullptr rather than a stale or invalid entry.
    QCOMPARE(m.GetSkinInfo(2), nullptr);

    // Listing again rebuilds rather than appends.
    QVERIFY(m.EnumerateSkins());
    QCOMPARE(m.SkinCount(), 2);
}

// If the folder cannot be listed, the manager holds no skins. Loading index 0 then fails, and
// element lookups give nullptr instead of reading past the empty list.
void TestSkinManager::missingSkinsFolderCannotBeSearched()
{
    SkinManager m;
    m.SetSkinsFolder(QStringLiteral("/nonexistent/Skins"));
    QVERIFY(!m.EnumerateSkins());
    QCOMPARE(m.SkinCount(), 0);
    QVERIFY(!m.LoadSkin(0));
    QCOMPARE(m.GetElement(SkinElementId::MainFrame), nullptr);

    // Without an override the folder is "Skins" beside the program.
    SkinManager beside;
    QCOMPARE(beside.SkinsFolder(), QCoreApplication::applicationDirPath() + "/Skins");
}

// The name must match exactly, including case, and an empty name matches no folder.
void TestSkinManager::findSkinIsExact()
{
    SkinsFolder skins;
    skins.add("Default", skinXml("<objects/>"));
    SkinManager m;
    m.SetSkinsFolder(skins.path());
    QVERIFY(m.EnumerateSkins());
    QCOMPARE(m.FindSkin("Default"), 0);
    QCOMPARE(m.FindSkin("default"), -1);
    QCOMPARE(m.FindSkin(""), -1);
}

// mainframe has a size, a background and one text slot. button draws only in state 1 and has no
// size attribute.
void TestSkinManager::loadsImagesFontsAndElements()
{
    SkinsFolder skins;
    skins.add("S", skinXml(R"(<objects>
      <object name="mainframe" size="300,200"><bg>frame</bg><text font="title" pos="4,2"/></object>
      <object name="button"><bg state="1">frame</bg></object>
    </objects>)"));
    bool loaded = false;
    auto m = skins.load("S", &loaded);
    QVERIFY(loaded);
    QCOMPARE(m->CurrentSkin(), 0);
    // The overlay path comes from the imageicon attribute, resolved inside the skin's own folder.
    QCOMPARE(m->CurrentOverlayPath(), skins.path() + "/S/icon.png");
    // grid, three statics (the "ghost" entry makes none), one imagelist.
    QCOMPARE(m->ImageCount(), 4);
    QCOMPARE(m->ImageListCount(), 1);
    QCOMPARE(m->FontCount(), 2);
    QVERIFY(m->GetImage("ghost") == nullptr);
    QCOMPARE(m->GetImage("frame")->GetKind(), SkinImage::Kind::Grid);
    // The type "circle" is not a known element type, so "round" never becomes an image, even
    // though its rect is valid.
    QCOMPARE(m->GetImage("round"), nullptr);

    const SkinElement *frame = m->GetElement(SkinElementId::MainFrame);
    QVERIFY(frame);
    QCOMPARE(frame->GetSize(), QSize(300, 200));
    QCOMPARE(frame->TextSlot(0).offset, QPoint(4, 2));
    // The text colour of slot 0 comes from the slot's font, here "title" with #336699.
    QCOMPARE(frame->GetTextColour(0), QColor(0x33, 0x66, 0x99));
    // An object without a size attribute reports 0 x 0, and an object the XML never mentions has
    // no element at all.
    QCOMPARE(m->GetElement(SkinElementId::Button)->GetSize(), QSize(0, 0));
    QCOMPARE(m->GetElement(SkinElementId::TabCtrl), nullptr);
}

// This checks that each style flag is set only by the exact lowercase word "true", and what a font
// falls back to when an attribute is missing.
void TestSkinManager::fontStylesNeedExactTrue()
{
    SkinsFolder skins;
    skins.add("S", skinXml("<objects><object name=\"button\"/></objects>"));
    auto m = skins.load("S");
    const SkinFont *title = m->GetFont("title");
    const SkinFont *plain = m->GetFont("plain");
    QVERIFY(title && plain);
    QVERIFY(title->bold);
    QCOMPARE(title->font.weight(), QFont::Bold);
    QCOMPARE(title->font.pixelSize(), 15);
    // "title" names no family, so Verdana is the default family for skin fonts. value(0) returns
    // an empty string for an empty list, so a font without families fails the comparison instead
    // of crashing.
    QCOMPARE(title->font.families().value(0), QStringLiteral("Verdana"));
    QVERIFY(!plain->bold); // "True" is not "true"
    QVERIFY(plain->italic);
    QVERIFY(!plain->underline);
    // With no color attribute, the font colour defaults to black.
    QCOMPARE(plain->colour, kBlack);
    // Size 0 keeps the default GUI font's height.
    QCOMPARE(plain->font.pixelSize(), SkinDefaultGuiFont().pixelSize());
    QCOMPARE(plain->font.pointSizeF(), SkinDefaultGuiFont().pointSizeF());
}

// This shows that references which do not resolve add nothing. tabCtrl appears twice, several of
// its bg and icon names point at missing or unsuitable images, and the first text entry names a
// font that does not exist.
void TestSkinManager::objectsResolveNamesOrAddNothing()
{
    SkinsFolder skins;
    skins.add("S", skinXml(R"(<objects>
      <object name="about"><bg>frame</bg></object>
      <object name="tabCtrl" size="1,1"><bg>frame</bg></object>
      <object name="tabCtrl" size="90,24">
        <bg>frame</bg><bg>nothing</bg><bg>list</bg><bg>ghost</bg>
        <icon>icon</icon><icon>list</icon>
        <item state="2">list</item><item state="7">list</item><item>frame</item>
        <text font="missing" pos="9,9"/><text font="plain" pos="1,2"/>
      </object>
    </objects>)"));
    auto m = skins.load("S");
    const SkinElement *tab = m->GetElement(SkinElementId::TabCtrl);
    QVERIFY(tab);
    // The second tabCtrl entry replaces the first instead of merging with it, so its layers are
    // not added to those of the 1 x 1 entry.
    QCOMPARE(tab->GetSize(), QSize(90, 24)); // the second entry replaced the first
    // Only the grid bg and the static icon resolve.
    QCOMPARE(tab->Layers().size(), size_t(2));
    QCOMPARE(tab->Layers()[0].kind, quint8(SkinLayerBg));
    QCOMPARE(tab->Layers()[1].kind, quint8(SkinLayerIcon));
    // Item lists are keyed by state: the entry for state 2 names the imagelist and resolves. The
    // state-0 entry names the grid "frame", which is not an imagelist, so it resolves to nothing.
    QVERIFY(tab->HasItemImageList(2));
    QVERIFY(!tab->HasItemImageList(0)); // "frame" is no imagelist
    // The text entry with the unknown font "missing" takes no slot, so the next valid text entry
    // fills slot 0. The loop below then shows that slots 1 to 3 stay empty.
    QCOMPARE(tab->TextSlot(0).offset, QPoint(1, 2));
    QVERIFY(tab->TextSlot(0).font == m->GetFont("plain"));
    for (int slot = 1; slot < 4; ++slot)
        QVERIFY(tab->TextSlot(slot).font == nullptr);
}

// The source grid is 12 x 12 with an inner rect from 4 to 8, which leaves 4-pixel borders on every
// side. Drawn at 40 x 30, the corners cover x 0-3 and 36-39 and y 0-3 and 26-29, and the blue
// centre spans x 4-35 and y 4-25.
void TestSkinManager::gridDrawsNineSlices()
{
    SkinsFolder skins;
    skins.add("S", skinXml("<objects><object name=\"mainframe\"><bg>frame</bg></object></objects>"));
    auto m = skins.load("S");
    const QImage img = drawn(m->GetElement(SkinElementId::MainFrame), QSize(40, 30), 0);
    // Corners keep 4 x 4, edges stretch along, the centre fills the rest.
    QCOMPARE(img.pixelColor(0, 0), kRed);
    QCOMPARE(img.pixelColor(3, 3), kRed);
    QCOMPARE(img.pixelColor(39, 29), kRed);
    QCOMPARE(img.pixelColor(36, 0), kRed);
    // (35, 0) is the last column before the top-right corner, so it belongs to the stretched top
    // edge, which is green.
    QCOMPARE(img.pixelColor(35, 0), kGreen);
    QCOMPARE(img.pixelColor(4, 0), kGreen);
    QCOMPARE(img.pixelColor(0, 15), kGreen);
    QCOMPARE(img.pixelColor(39, 15), kGreen);
    QCOMPARE(img.pixelColor(4, 4), kBlue);
    QCOMPARE(img.pixelColor(35, 25), kBlue);
    // (20, 26) lies in the bottom border band but between the corners, so it is the stretched
    // bottom edge, which is green.
    QCOMPARE(img.pixelColor(20, 26), kGreen);
}

void TestSkinManager::gridWithOneRectDrawsOnlyItsCentre()
{
    SkinsFolder skins;
    QByteArray xml = skinXml("<objects><object name=\"mainframe\"><bg>single</bg></object></objects>");
    // The extra grid is put at the front of the elements section. It reuses the yellow area of
    // "icon" as its only rect.
    xml.replace("<elements>", "<elements><element type=\"grid\" name=\"single\"><rect>16,0,20,4</rect></element>");
    skins.add("S", xml);
    auto m = skins.load("S");
    const QImage img = drawn(m->GetElement(SkinElementId::MainFrame), QSize(20, 10), 0);
    // Every outer cell has zero size; the centre (the whole yellow source)
    // is stretched over the destination.
    QCOMPARE(img.pixelColor(0, 0), kYellow);
    QCOMPARE(img.pixelColor(19, 9), kYellow);
}

// With clip="true", the grid draws only its borders. The canvas black stays visible in the centre,
// as at (20, 15), while corners and edges still draw.
void TestSkinManager::clipLeavesGridCentreUntouched()
{
    SkinsFolder skins;
    skins.add("S", skinXml("<objects><object name=\"listframe\"><bg clip=\"true\">frame</bg></object></objects>"));
    auto m = skins.load("S");
    const QImage img = drawn(m->GetElement(SkinElementId::ListFrame), QSize(40, 30), 0);
    QCOMPARE(img.pixelColor(0, 0), kRed);
    QCOMPARE(img.pixelColor(20, 0), kGreen);
    QCOMPARE(img.pixelColor(20, 15), kBlack);
}

void TestSkinManager::staticStretchesAndIconsAlign()
{
    SkinsFolder skins;
    skins.add("S", skinXml(R"(<objects>
      <object name="button"><bg>icon</bg></object>
      <object name="dlgclose"><icon align="10" pos="2,3">icon</icon></object>
      <object name="btnLogin"><icon align="5">icon</icon></object>
      <object name="btnUser"><icon align="3">icon</icon></object>
    </objects>)"));
    auto m = skins.load("S");

    // A static used as a bg stretches its 4 x 4 source over the whole rectangle, so the opposite
    // corners (0, 0) and (29, 19) are both yellow.
    QImage img = drawn(m->GetElement(SkinElementId::Button), QSize(30, 20), 0);
    QCOMPARE(img.pixelColor(0, 0), kYellow);
    QCOMPARE(img.pixelColor(29, 19), kYellow);

    // Centre and middle in a 30 x 20 rectangle at (0, 0): left 15 - 2 = 13,
    // top 10 - 2 = 8, then moved by (2, 3): (15, 11) to (19, 15).
    img = drawn(m->GetElement(SkinElementId::DlgClose), QSize(30, 20), 0);
    // These checks fix the icon's span at x 15 to 18 and y 11 to 14. The black probes just left of
    // it, right of it and above it show the icon was drawn once, unstretched, at its 4 x 4 size.
    QCOMPARE(img.pixelColor(15, 11), kYellow);
    QCOMPARE(img.pixelColor(18, 14), kYellow);
    QCOMPARE(img.pixelColor(14, 11), kBlack);
    QCOMPARE(img.pixelColor(19, 14), kBlack);
    QCOMPARE(img.pixelColor(15, 10), kBlack);

    // Right and bottom: the last 4 x 4 pixels.
    img = drawn(m->GetElement(SkinElementId::BtnLogin), QSize(30, 20), 0);
    // 30 - 4 = 26 and 20 - 4 = 16 give the icon's top-left corner. Column 25 is already outside
    // it.
    QCOMPARE(img.pixelColor(26, 16), kYellow);
    QCOMPARE(img.pixelColor(25, 16), kBlack);

    // Alignment value 3 leaves the extent empty: nothing shows.
    img = drawn(m->GetElement(SkinElementId::BtnUser), QSize(30, 20), 0);
    QCOMPARE(img, canvas(30, 20));
}

void TestSkinManager::drawWithoutLayerOfStateFails()
{
    SkinsFolder skins;
    // The element has a layer only for state 1, so states 0 and 2 have nothing to draw.
    skins.add("S", skinXml("<objects><object name=\"button\"><bg state=\"1\">icon</bg></object></objects>"));
    auto m = skins.load("S");
    const SkinElement *e = m->GetElement(SkinElementId::Button);
    QImage img = canvas(10, 10);
    QPainter p(&img);
    QVERIFY(!e->Draw(p, img.rect(), 0));
    QVERIFY(!e->Draw(p, img.rect(), 2));
    // The painter is ended before the comparison so that anything painted has reached img. A
    // second painter is then opened to show that the state that does exist draws and returns true.
    p.end();
    QCOMPARE(img, canvas(10, 10));
    QPainter p2(&img);
    QVERIFY(e->Draw(p2, img.rect(), 1));
}

void TestSkinManager::transparencyModes()
{
    SkinsFolder skins;
    skins.add("S", skinXml(R"(<objects>
      <object name="button"><bg>keyed</bg></object>
      <object name="dlgclose"><bg>half</bg></object>
    </objects>)"));
    auto m = skins.load("S");
    // A transparent tag with a color attribute selects key-colour mode. A tag with an alpha
    // attribute gives a constant alpha instead.
    QVERIFY(!m->GetImage("keyed")->IsAlphaMode());
    QCOMPARE(m->GetImage("keyed")->KeyColour(), kMagenta);
    QCOMPARE(m->GetImage("half")->ConstantAlpha(), quint8(128));

    // Key-coloured pixels let the background through, before and after a
    // tint (the tint would move magenta to another colour).
    for (int hue : {0, 90}) {
        m->ApplyTint(hue, 0, 0);
        const QImage img = drawn(m->GetElement(SkinElementId::Button), QSize(4, 4), 0);
        QCOMPARE(img.pixelColor(0, 0), kBlack);
        QCOMPARE(img.pixelColor(3, 3), kBlack);
        QCOMPARE(img.pixelColor(1, 1), kWhite);
    }
    // This resets the tint so that the constant-alpha check below sees untinted white.
    m->ApplyTint(0, 0, 0);

    // Constant alpha 128 over black: about half white.
    const QImage img = drawn(m->GetElement(SkinElementId::DlgClose), QSize(4, 4), 0);
    // 255 blended at 128/255 over black comes to about 128. The tolerance of 2 allows for rounding
    // in the blend.
    QVERIFY(qAbs(img.pixelColor(2, 2).red() - 128) <= 2);
}

void TestSkinManager::adjustRectGivesContentAndMargins()
{
    SkinsFolder skins;
    skins.add("S", skinXml(R"(<objects>
      <object name="mainframe"><bg>frame</bg><icon>icon</icon></object>
      <object name="navigator"><bg>icon</bg></object>
    </objects>)"));
    auto m = skins.load("S");
    const SkinElement *frame = m->GetElement(SkinElementId::MainFrame);
    // The grid's 4-pixel borders come off each side: 100 - 8 = 92 and 50 - 8 = 42, with the
    // top-left corner moved to (4, 4).
    QRect r(0, 0, 100, 50);
    frame->AdjustRect(SkinLayerBg, r);
    QCOMPARE(r, QRect(4, 4, 92, 42));
    QCOMPARE(frame->BgMargins(), QMargins(4, 4, 4, 4));
    // Icon layers are adjusted only when asked for.
    QRect icon(0, 0, 100, 50);
    frame->AdjustRect(SkinLayerIcon, icon);
    // The 4-pixel-wide static icon takes 4 off the width, from 100 to 96. The left, top and height
    // stay as they were.
    QCOMPARE(icon, QRect(0, 0, 96, 50));
    // A static image moves the right edge left by its width.
    QRect nav(10, 0, 100, 30);
    m->GetElement(SkinElementId::Navigator)->AdjustRect(SkinLayerBg, nav);
    QCOMPARE(nav, QRect(10, 0, 96, 30));
}

void TestSkinManager::itemImageListsAndBrushes()
{
    SkinsFolder skins;
    skins.add("S", skinXml(R"(<objects>
      <object name="maintoolbar"><bg>frame</bg><item>list</item><item state="3">list</item></object>
    </objects>)"));
    // maintoolbar has item lists for states 0 and 3 only, and a single layer, its grid bg.
    auto m = skins.load("S");
    const SkinElement *bar = m->GetElement(SkinElementId::MainToolbar);
    const SkinImageList list = bar->CreateItemImageList(0);
    // The 32 x 8 list rect divided by a count of 4 gives four 8 x 8 images. Image 2 is the blue
    // one in the fixture.
    QCOMPARE(list.ImageSize(), QSize(8, 8));
    QCOMPARE(list.Count(), 4);
    QCOMPARE(list.Image(2).pixelColor(3, 3), kBlue);
    // Both a state without an item entry (1) and a state far out of range (9) give a null list
    // instead of failing.
    QVERIFY(bar->CreateItemImageList(1).isNull());
    QVERIFY(bar->CreateItemImageList(9).isNull());

    const QBrush brush = bar->CreateBackgroundBrush();
    // The brush texture is the grid's 4 x 4 centre, which is the blue cell of "frame", not the
    // whole 12 x 12 image.
    QCOMPARE(brush.textureImage().size(), QSize(4, 4));
    QCOMPARE(brush.textureImage().pixelColor(0, 0), kBlue);
    // Layer 0 is the whole grid source at 12 x 12. Item lists are not layers, so index 1 is out of
    // range, just like -1, and both give a null image.
    QCOMPARE(bar->CreateLayerBitmap(0).size(), QSize(12, 12));
    QVERIFY(bar->CreateLayerBitmap(1).isNull());
    QVERIFY(bar->CreateLayerBitmap(-1).isNull());
}

void TestSkinManager::drawTextUsesSlotFontOrDefault()
{
    SkinsFolder skins;
    // Slot 0 uses the "title" font, with its #336699 colour, at x offset 50. Slot 1 has no text
    // entry.
    skins.add("S", skinXml(R"(<objects><object name="button"><text font="title" pos="50,0"/></object></objects>)"));
    auto m = skins.load("S");
    const SkinElement *e = m->GetElement(SkinElementId::Button);
    QImage img = canvas(100, 30, kWhite);
    QPainter p(&img);
    p.setPen(kGreen);
    QVERIFY(e->DrawText(p, QStringLiteral("游戏WWW"), img.rect(), Qt::AlignLeft | Qt::AlignVCenter, 0));
    QVERIFY(e->DrawText(p, QStringLiteral("WWW"), img.rect(), Qt::AlignLeft | Qt::AlignVCenter, 1));
    // A slot index of 4 is outside the four text slots, so DrawText refuses and draws nothing.
    QVERIFY(!e->DrawText(p, QStringLiteral("x"), img.rect(), Qt::AlignLeft, 4));
    QCOMPARE(p.pen().color(), kGreen); // restored
    p.end();
    // Slot 0 drew in its colour from x = 50 on; slot 1 (empty) in the
    // painter's pen from x = 0.
    bool slotColour = false, penColourLeft = false, anythingLeftOfOffsetInSlotColour = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            const QColor c = img.pixelColor(x, y);
            // The white background, (255, 255, 255), matches neither test. #336699 blended toward
            // white keeps blue more than 40 above red and green above 60. The green pen, (0, 255,
            // 0), keeps green above 150 with red and blue below 120.
            const bool isSlot = c.blue() > c.red() + 40 && c.green() > 60;
            const bool isPen = c.green() > 150 && c.red() < 120 && c.blue() < 120;
            slotColour |= isSlot && x >= 50;
            anythingLeftOfOffsetInSlotColour |= isSlot && x < 50;
            penColourLeft |= isPen && x < 50;
        }
    QVERIFY(slotColour);
    QVERIFY(penColourLeft);
    QVERIFY(!anythingLeftOfOffsetInSlotColour);
}

// Instead of fixing the tint formula, this applies AdjustPixelHsb to each source colour and
// expects the drawn pixel to match. So every element, the grid corner and the static alike, goes
// through the same per-pixel tint.
void TestSkinManager::oneTintReachesEveryElement()
{
    SkinsFolder skins;
    skins.add("S", skinXml(R"(<objects>
      <object name="mainframe"><bg>frame</bg></object>
      <object name="button"><bg>icon</bg></object>
    </objects>)"));
    auto m = skins.load("S");
    m->ApplyTint(180, 0, 0);
    // AdjustPixelHsb changes r, g and b in place, so they must be reset to the next source colour
    // before the second call.
    quint8 r = 255, g = 0, b = 0;
    AdjustPixelHsb(r, g, b, 180, 0, 0);
    QCOMPARE(drawn(m->GetElement(SkinElementId::MainFrame), QSize(20, 20), 0).pixelColor(0, 0), QColor(r, g, b));
    r = 255, g = 255, b = 0;
    AdjustPixelHsb(r, g, b, 180, 0, 0);
    QCOMPARE(drawn(m->GetElement(SkinElementId::Button), QSize(8, 8), 0).pixelColor(4, 4), QColor(r, g, b));
    m->ApplyTint(0, 0, 0);
    // A zero tint brings back the original red. The tinted pixels are therefore not kept as the
    // new source.
    QCOMPARE(drawn(m->GetElement(SkinElementId::MainFrame), QSize(20, 20), 0).pixelColor(0, 0), kRed);
}

void TestSkinManager::previewShowsThePreviewElement()
{
    SkinsFolder skins;
    skins.add("S", skinXml("<objects><object name=\"preview\"><bg>icon</bg></object></objects>"));
    auto m = skins.load("S");
    const SkinBitmap *preview = m->PreviewBitmap();
    QVERIFY(preview);
    // The preview is a fixed 100 x 100 image with 24-bit depth, so it has no alpha. Its centre
    // shows the yellow static stretched over it.
    QCOMPARE(preview->current.size(), QSize(100, 100));
    QCOMPARE(preview->current.depth(), 24);
    QCOMPARE(preview->current.pixelColor(50, 50), kYellow);
    // After this tint the preview centre reads black, so the preview is rebuilt on each tint
    // rather than kept from load time.
    m->ApplyTint(0, 0, -100);
    QCOMPARE(m->PreviewBitmap()->current.pixelColor(50, 50), kBlack);

    // A skin without the element gets a black preview.
    SkinsFolder other;
    other.add("T", skinXml("<objects><object name=\"button\"/></objects>"));
    auto m2 = other.load("T");
    QCOMPARE(m2->PreviewBitmap()->current.pixelColor(50, 50), kBlack);
}

void TestSkinManager::stashKeepsOldElementsUntilReleased()
{
    SkinsFolder skins;
    skins.add("A", skinXml("<objects><object name=\"mainframe\"><bg>frame</bg></object></objects>"));
    QImage blue(64, 32, QImage::Format_ARGB32);
    blue.fill(kBlue);
    // Skin B's bitmap is all blue, so whatever region its mainframe uses draws blue, which tells
    // it apart from A's red grid corner.
    skins.add("B", skinXml("<objects><object name=\"mainframe\"><bg>icon</bg></object></objects>"), blue);
    auto m = skins.load("A");
    const SkinElement *old = m->GetElement(SkinElementId::MainFrame);
    m->StashCurrentSkin();
    // After stashing, lookups give nullptr, but the old pointer stays valid until the stash is
    // released.
    QCOMPARE(m->GetElement(SkinElementId::MainFrame), nullptr);
    QVERIFY(m->LoadSkin(m->FindSkin("B")));
    // A window that has not re-bound yet still paints with the old element.
    QCOMPARE(drawn(old, QSize(20, 20), 0).pixelColor(0, 0), kRed);
    QCOMPARE(drawn(m->GetElement(SkinElementId::MainFrame), QSize(20, 20), 0).pixelColor(0, 0), kBlue);
    m->ReleaseStashedSkin();
    m->ReleaseStashedSkin(); // twice is harmless
    // Stashing twice without a release drops the older stash, not the skin.
    m->StashCurrentSkin();
    m->StashCurrentSkin();
    QVERIFY(m->LoadSkin(m->FindSkin("A")));
    QVERIFY(m->GetElement(SkinElementId::MainFrame));
}

// Each load first discards what an earlier load read. A failed load keeps what it managed to read
// before failing.
void TestSkinManager::failedLoadsLeaveNothingLoaded()
{
    SkinsFolder skins;
    skins.add("NoBitmap", skinXml("<objects><object name=\"button\"/></objects>"), QImage());
    skins.add("NoObjects", skinXml(""));
    skins.add("EmptyObjects", skinXml("<objects/>"));
    SkinManager m;
    m.SetSkinsFolder(skins.path());
    QVERIFY(m.EnumerateSkins());
    QCOMPARE(m.SkinCount(), 3);

    QVERIFY(!m.LoadSkin(m.FindSkin("NoBitmap")));
    // CurrentSkin records the index that was tried even when the load failed.
    QCOMPARE(m.CurrentSkin(), m.FindSkin("NoBitmap"));
    QCOMPARE(m.GetElement(SkinElementId::Button), nullptr);
    QCOMPARE(m.ImageCount(), 0);

    // Without objects the load fails, but what was read stays.
    QVERIFY(!m.LoadSkin(m.FindSkin("NoObjects")));
    // The elements and fonts of NoObjects were read before the missing objects section ended the
    // load, so their counts remain.
    QCOMPARE(m.ImageCount(), 4);
    QCOMPARE(m.FontCount(), 2);
    QVERIFY(!m.LoadSkin(m.FindSkin("EmptyObjects")));

    QVERIFY(!m.LoadSkin(-1));
    // Only indices 0 to 2 exist for the three skins, so 3 is out of range, just like -1.
    QVERIFY(!m.LoadSkin(3));

    // skin.xml gone between listing and loading.
    QVERIFY(QFile::remove(skins.path() + "/NoObjects/skin.xml"));
    QVERIFY(!m.LoadSkin(m.FindSkin("NoObjects")));
    // The load finds no file and reads nothing, yet the images from the previous load are gone.
    // The earlier state is discarded before the read.
    QCOMPARE(m.ImageCount(), 0);
}

// The rows show that elements are read before fonts. A section that is missing, empty or filled
// with foreign tags stops the load, and anything from a later section stays unread.
void TestSkinManager::missingOrEmptySectionsEndTheLoad_data()
{
    // Each section missing, empty, or holding only entries of another name;
    // the counts are what was read before the load ended.
    const QByteArray objects = "<objects><object name=\"button\"><bg>frame</bg></object></objects>";
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("fonts");
    const auto skin = [](const QByteArray &sections) {
        return "<skin name=\"Fixture\" image=\"skin.png\" imageicon=\"icon.png\">" + sections + "</skin>";
    };
    QTest::newRow("complete") << skin(kElements + QByteArray(kFonts) + objects) << true << 4 << 2;
    QTest::newRow("no elements") << skin(kFonts + objects) << false << 0 << 0;
    QTest::newRow("empty elements") << skin("<elements/>" + QByteArray(kFonts) + objects) << false << 0 << 0;
    QTest::newRow("elements without element")
        << skin("<elements><font name=\"x\"/></elements>" + QByteArray(kFonts) + objects) << false << 0 << 0;
    QTest::newRow("no fonts") << skin(kElements + objects) << false << 4 << 0;
    QTest::newRow("empty fonts") << skin(kElements + QByteArray("<fonts></fonts>") + objects) << false << 4 << 0;
    QTest::newRow("fonts without font")
        << skin(kElements + QByteArray("<fonts><element type=\"static\" name=\"x\"/></fonts>") + objects) << false
        << 4 << 0;
}

void TestSkinManager::missingOrEmptySectionsEndTheLoad()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, loaded);
    QFETCH(int, images);
    QFETCH(int, fonts);
    SkinsFolder skins;
    skins.add("S", xml);
    // Starting from the opposite of the expected value ensures that a passing comparison reflects
    // what the load wrote, not the initial value.
    bool ok = !loaded;
    auto m = skins.load("S", &ok);
    QCOMPARE(ok, loaded);
    QCOMPARE(m->CurrentSkin(), m->FindSkin("S"));
    QCOMPARE(m->ImageCount(), images);
    QCOMPARE(m->FontCount(), fonts);
    // The objects come after both: without them no element exists.
    QCOMPARE(m->GetElement(SkinElementId::Button) != nullptr, loaded);
}

// Each row gives the loader values meant to overflow, go out of range or be missing. The test slot
// then checks that loading and every use of the result run to completion.
void TestSkinManager::hostileSkinsNeverCrash_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("rectangles outside the bitmap") << skinXml(R"(<elements>
        <element type="grid" name="g"><rect>60,30,9000,9000</rect><rect>2000000000,5,1,0</rect></element>
        <element type="static" name="s" rect="4000000000,4000000000,4000000001,4000000002"/>
        <element type="imagelist" name="l" count="3" rect="0,0,100000,100000"/>
      </elements><objects><object name="mainframe" size="2147483647,2147483647">
        <bg>g</bg><bg clip="true">s</bg><icon align="10" pos="2147483647,2147483647">s</icon>
        <icon align="255" pos="99999999999,1">g</icon><item>l</item>
      </object></objects>)");
    QTest::newRow("counts and states out of range") << skinXml(R"(<elements>
        <element type="imagelist" name="zero" count="0" rect="0,16,32,24"/>
        <element type="imagelist" name="neg" count="-4" rect="0,16,32,24"/>
        <element type="imagelist" name="many" count="2147483647" rect="0,16,32,24"/>
      </elements><objects><object name="maintoolbar">
        <item>zero</item><item state="1">neg</item><item state="2">many</item><item state="-1">zero</item>
        <bg state="-300">frame</bg><text font="title" pos=",,"/>
      </object></objects>)");
    QTest::newRow("unknown types and missing parts") << skinXml(R"(<elements>
        <element/><element type="grid"/><element type="static"><transparent alpha="-1"/></element>
        <element type="GRID" name="x" rect="1,1,2,2"/>
      </elements><fonts><font/><font size="-5000" color="#"/></fonts>
      <objects><object/><object name=""/><object name="tabCtrl"><bg/><icon/><item/><text/></object></objects>)");
    // A run of 2000 letters is followed by 300 nested <a> openings and 300 closings. Each '<' of
    // the runs is replaced with a whole tag, which gives a nesting depth of 300 inside the button
    // object.
    QTest::newRow("deep nesting and junk text") << skinXml(QByteArray("<objects><object name=\"button\">")
                                                           + QByteArray(2000, 'x') + QByteArray(300, '<').replace("<", "<a>")
                                                           + QByteArray(300, '<').replace("<", "</a>")
                                                           + "</object></objects>");
}

void TestSkinManager::hostileSkinsNeverCrash()
{
    QFETCH(QByteArray, xml);
    SkinsFolder skins;
    skins.add("S", xml);
    auto m = skins.load("S");
    // Everything a window may do with whatever loaded.
    QImage img = canvas(64, 64);
    QPainter p(&img);
    // Every element id is tried. Ids the skin did not define are skipped, because only loaded
    // elements can be used.
    for (int id = 0; id < SkinElementCount; ++id) {
        const SkinElement *e = m->GetElement(SkinElementId(id));
        if (!e)
            continue;
        for (int state = 0; state < 4; ++state) {
            e->Draw(p, img.rect(), state);
            // The rectangle ends at INT_MAX - 1, so any arithmetic on its right or bottom edge
            // comes close to int overflow.
            e->Draw(p, QRect(INT_MAX - 10, INT_MAX - 10, 10, 10), state);
            e->DrawText(p, QStringLiteral("文字"), img.rect(), Qt::AlignCenter, state);
            // The "many" imagelist asks for INT_MAX images. This bound requires that an item list
            // never holds more than 4096 images, whatever count the XML gives.
            QVERIFY(e->CreateItemImageList(state).Count() <= 4096);
        }
        QRect r(0, 0, 100, 100);
        e->AdjustRect(SkinLayerBg, r);
        e->BgMargins();
        e->CreateBackgroundBrush();
        // The loop runs from -1 to the layer count, so both out-of-range ends are requested along
        // with every valid layer.
        for (int i = -1; i <= int(e->Layers().size()); ++i)
            e->CreateLayerBitmap(i);
    }
    p.end();
    // The tint comes after the painter has ended, and it must still cover whatever images the
    // hostile skin produced.
    m->ApplyTint(45, 20, 10);
}

void TestSkinManager::hugeBitmapIsRefused()
{
    // A bitmap header that announces 30000 x 30000 pixels: refused before
    // any pixel is allocated.
    SkinsFolder skins;
    // A null image means no picture is written, so the header below can be placed at the skin.png
    // path by hand.
    skins.add("S", skinXml("<objects><object name=\"button\"/></objects>"), QImage());
    QByteArray bmp("BM");
    // Values are appended lowest byte first, and put16 below does the same, so the header is
    // little-endian.
    auto put32 = [&bmp](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp.append(char((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&bmp](quint16 v) {
        bmp.append(char(v & 0xFF));
        bmp.append(char(v >> 8));
    };
    put32(54 + 64);
    put32(0);
    put32(54);
    put32(40);
    put32(30000);
    put32(30000);
    put16(1);
    put16(32);
    put32(0);
    put32(0);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // A short run of zero bytes stands in for pixel data, far less than the size the header
    // announces.
    bmp.append(64, '\0');
    QVERIFY(writeFile(skins.path() + "/S/skin.png", bmp));
    bool loaded = true;
    auto m = skins.load("S", &loaded);
    // loaded starts as true, so this check proves the load reported failure. No current bitmap is
    // kept afterwards.
    QVERIFY(!loaded);
    QCOMPARE(m->CurrentBitmap(), nullptr);
}

void TestSkinManager::thousandsOfEntriesLoad()
{
    QByteArray elements = "<elements>", objects = "<objects>";
    for (int i = 0; i < 5000; ++i) {
        // Entry i takes a 4 x 4 rect at x = i % 60, so every rect stays within the 64-pixel-wide
        // fixture. The object name cycles through all element names.
        elements += "<element type=\"static\" name=\"s" + QByteArray::number(i) + "\" rect=\"" + QByteArray::number(i % 60)
                  + ",0," + QByteArray::number(i % 60 + 4) + ",4\"/>";
        objects += "<object name=\"" + SkinElementName(SkinElementId(i % SkinElementCount)).toUtf8() + "\"><bg>s"
                 + QByteArray::number(i) + "</bg></object>";
    }
    SkinsFolder skins;
    QByteArray xml = skinXml(objects + "</objects>");
    // The generated text begins with its own "<elements>" tag and replaces the fixture's opening
    // tag. The 5000 entries therefore come before the fixture's four, in the same section.
    xml.replace("<elements>", elements);
    skins.add("S", xml);
    bool loaded = false;
    auto m = skins.load("S", &loaded);
    QVERIFY(loaded);
    // All 5000 generated statics load, plus the four images of the fixture's own entries.
    QCOMPARE(m->ImageCount(), 5000 + 4);
    // The last entry of each name wins its slot.
    const SkinElement *e = m->GetElement(SkinElementId(4999 % SkinElementCount));
    QVERIFY(e);
    // The object for this id appears many times, but only its last entry survives, with one layer.
    // Earlier entries do not add layers to it.
    QCOMPARE(e->Layers().size(), size_t(1));
    QCOMPARE(e->Layers()[0].image->Name(), QStringLiteral("s4999"));
}

void TestSkinManager::shippedSkinsHaveEveryElementTheHallUses_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("Default") << "Default";
    QTest::newRow("Midnight") << "Midnight";
}

void TestSkinManager::shippedSkinsHaveEveryElementTheHallUses()
{
    QFETCH(QString, folder);
    SkinManager m;
    // The shipped skins are read from the source tree under the KELMO_SOURCE_DIR prefix, not from
    // a temporary folder.
    m.SetSkinsFolder(QStringLiteral(KELMO_SOURCE_DIR "/skins"));
    QVERIFY(m.EnumerateSkins());
    const int position = m.FindSkin(folder);
    QVERIFY(position >= 0);
    QVERIFY(m.LoadSkin(position));
    // Elements some window of the hall draws with.
    const SkinElementId used[] = {
        SkinElementId::MainFrame,    SkinElementId::DlgFrame,     SkinElementId::UserLogin,
        SkinElementId::ListFrame,    SkinElementId::DisplayFrame, SkinElementId::MainToolbar,
        SkinElementId::Navigator,    SkinElementId::ClosePage,    SkinElementId::TabCtrl,
        SkinElementId::ScrollLeft,   SkinElementId::ScrollRight,  SkinElementId::TabLine,
        SkinElementId::BtnSplitShow, SkinElementId::BtnSplitHide, SkinElementId::MainBg,
        SkinElementId::Button,       SkinElementId::DlgClose,     SkinElementId::BtnLogin,
        SkinElementId::Preview,      SkinElementId::UrlEditBorder, SkinElementId::MaxTabLine,
        SkinElementId::CbbNormal,    SkinElementId::CbbMax,       SkinElementId::BossKeyBtn,
        SkinElementId::BossKeyBG,    SkinElementId::BossKeyBGMax, SkinElementId::QbResert,
        SkinElementId::QbEdit,       SkinElementId::QbBg,         SkinElementId::QbFrame,
        SkinElementId::QbHighLight,  SkinElementId::QbTextNormal, SkinElementId::QbLockLight,
    };
    for (SkinElementId id : used) {
        const SkinElement *e = m.GetElement(id);
        QVERIFY2(e, qPrintable(SkinElementName(id)));
        // An element must have something to draw in state 0, either a layer or an item image list.
        QVERIFY2(e->HasState(0) || e->HasItemImageList(0), qPrintable(SkinElementName(id)));
        // Every layer's image lies inside the bitmap.
        const QRect bitmap = m.CurrentBitmap()->current.rect();
        for (const SkinLayer &layer : e->Layers())
            QVERIFY2(bitmap.contains(layer.image->GetSourceRect().toQRect()), qPrintable(layer.image->Name()));
    }
    // Caption buttons: five pictures (menu, minimise, maximise, close,
    // restore) in each of the four states; the navigator four.
    for (int state = 0; state < 4; ++state) {
        QCOMPARE(m.GetElement(SkinElementId::MainToolbar)->CreateItemImageList(state).Count(), 5);
        QCOMPARE(m.GetElement(SkinElementId::Navigator)->CreateItemImageList(state).Count(), 4);
    }
    QVERIFY(QFileInfo(m.CurrentOverlayPath()).isFile());
    // The preview is a picture, not the black of an empty one.
    const QImage preview = m.PreviewBitmap()->current;
    // Both the centre and a point near the corner must differ from black, so the preview element
    // has to cover more than a small middle area.
    QVERIFY(preview.pixelColor(50, 50) != kBlack);
    QVERIFY(preview.pixelColor(5, 5) != kBlack);
}

QTEST_MAIN(TestSkinManager)
#include "tst_skinmanager.moc"
