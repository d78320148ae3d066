// Colour adjustment: the pixel arithmetic, the table-driven pass against the
// plain arithmetic, tinting from the untinted copy, and grey copies.
#include "skin/ColorAdjust.h"
#include "skin/ColorAdjustKernel.h"
#include "skin/SkinBitmap.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

using Rgb = std::array<int, 3>;
// Registers the three-int array with the meta-type system, so QTest data columns can hold Rgb
// values and QFETCH and QCOMPARE can work with them.
Q_DECLARE_METATYPE(Rgb)

namespace {

// Fills a whole image of the given format with one colour. The default 4 x 3 size lets callers
// read pixel (3, 2), the last one, to check that a pass reached the end of the bitmap and not just
// the first pixel.
QImage solid(QImage::Format format, const QColor &c, QSize size = QSize(4, 3))
{
    QImage img(size, format);
    img.fill(c);
    return img;
}

// Reads one pixel through pixelColor, which converts from any format, and keeps only red, green
// and blue. Alpha is left out, so only colour is compared.
Rgb rgbAt(const QImage &img, int x = 0, int y = 0)
{
    const QColor c = img.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name, and QTest runs that slot once per row.
class TestColorAdjust : public QObject
{
    Q_OBJECT

private slots:
    void pixelArithmetic_data();
    void pixelArithmetic();
    void tablePassMatchesPlainArithmeticForEveryColour_data();
    void tablePassMatchesPlainArithmeticForEveryColour();
    void passHandlesEveryPixelLayout_data();
    void passHandlesEveryPixelLayout();
    void transparentPixelsAndAlphaStayUntouched();
    void outOfRangeSlidersAreClamped();
    void tintAlwaysStartsFromUntintedPixels();
    void tintDrawsOverlayUntinted();
    void tintWithUnreadableOverlayStillTints();
    void grayCopy_data();
    void grayCopy();
    void grayCopyRefusesNarrowImages();
};

void TestColorAdjust::pixelArithmetic_data()
{
    QTest::addColumn<Rgb>("in");
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<Rgb>("out");

    // Worked by hand from the arithmetic; every division truncates.
    QTest::newRow("nothing") << Rgb{200, 100, 50} << 0 << 0 << 0 << Rgb{200, 100, 50};
    // A half turn of hue on pure red expects cyan, but with green at 254, not 255. The row name
    // ties this to the truncated lightness of 127, which is (255 + 0) / 2.
    QTest::newRow("hue 180 on red: L 127 lowers t") << Rgb{255, 0, 0} << 180 << 0 << 0 << Rgb{0, 254, 255};
    QTest::newRow("hue -90 on blue") << Rgb{0, 0, 255} << -90 << 0 << 0 << Rgb{0, 255, 127};
    // A 120 degree turn only rotates the channels, so (3, 176, 228) becomes (228, 3, 176) with no
    // rounding loss.
    QTest::newRow("hue 120 on portal blue") << Rgb{3, 176, 228} << 120 << 0 << 0 << Rgb{228, 3, 176};
    QTest::newRow("brightness 100 is white") << Rgb{10, 120, 200} << 0 << 0 << 100 << Rgb{255, 255, 255};
    QTest::newRow("brightness -100 is black") << Rgb{10, 120, 200} << 0 << 0 << -100 << Rgb{0, 0, 0};
    // Full desaturation collapses the pixel to grey at its lightness: (max 200 + min 50) / 2 =
    // 125.
    QTest::newRow("saturation -100 gives lightness") << Rgb{200, 100, 50} << 0 << -100 << 0 << Rgb{125, 125, 125};
    QTest::newRow("saturation 100") << Rgb{200, 100, 50} << 0 << 100 << 0 << Rgb{250, 84, 0};
    // These two rows fix the order of the steps: brightness comes before a positive saturation and
    // after a negative one, so swapping that order would change these results.
    QTest::newRow("brightness before positive saturation")
        << Rgb{200, 100, 50} << 0 << 50 << 50 << Rgb{255, 168, 124};
    QTest::newRow("brightness after negative saturation")
        << Rgb{40, 200, 90} << 45 << -40 << 30 << Rgb{126, 191, 193};
    QTest::newRow("all three") << Rgb{3, 176, 228} << -60 << 30 << -20 << Rgb{0, 186, 45};
    QTest::newRow("grey ignores hue and saturation") << Rgb{128, 128, 128} << 90 << 50 << 0 << Rgb{128, 128, 128};
    // 191 matches 128 + (255 - 128) * 50 / 100 with truncation, which is 128 + 63.
    QTest::newRow("grey follows brightness") << Rgb{128, 128, 128} << 0 << 0 << 50 << Rgb{191, 191, 191};
}

// Checks the single-pixel function against the expected colour, then the in-place bitmap overload
// on a solid image in a 32-bit and a 24-bit layout.
void TestColorAdjust::pixelArithmetic()
{
    QFETCH(Rgb, in);
    QFETCH(int, hue);
    QFETCH(int, saturation);
    QFETCH(int, brightness);
    QFETCH(Rgb, out);

    // The channels are narrowed to quint8 because AdjustPixelHsb writes its result back into the
    // three variables it is given.
    quint8 r = quint8(in[0]), g = quint8(in[1]), b = quint8(in[2]);
    AdjustPixelHsb(r, g, b, hue, saturation, brightness);
    QCOMPARE((Rgb{r, g, b}), out);

    // The bitmap pass gives the same, in 32-bit and 24-bit bitmaps.
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888}) {
        QImage img = solid(format, QColor(in[0], in[1], in[2]));
        ApplyHsbToBitmap(img, hue, saturation, brightness);
        QCOMPARE(rgbAt(img, 3, 2), out);
    }
}

// Every slider set is added twice, once with the default pass and once with the scalar pass
// forced.
void TestColorAdjust::tablePassMatchesPlainArithmeticForEveryColour_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<bool>("scalar");
    // The vector pass runs where the processor has it; the scalar pass is
    // forced so both are checked on such machines.
    for (bool scalar : {false, true}) {
        const char *pass = scalar ? "scalar" : "default";
        QTest::addRow("%s: hue only", pass) << 37 << 0 << 0 << scalar;
        QTest::addRow("%s: negative hue, saturation up, darker", pass) << -123 << 61 << -17 << scalar;
        QTest::addRow("%s: saturation down, brighter", pass) << 0 << -45 << 72 << scalar;
        QTest::addRow("%s: extremes up", pass) << 180 << 100 << 100 << scalar;
        QTest::addRow("%s: extremes down", pass) << -180 << -100 << -100 << scalar;
        QTest::addRow("%s: small steps", pass) << 1 << 1 << 1 << scalar;
    }
}

// For each slider set, compares the bitmap pass with AdjustPixelHsb over every 24-bit colour. It
// stops at the first mismatch and reports both colours in hex.
void TestColorAdjust::tablePassMatchesPlainArithmeticForEveryColour()
{
    QFETCH(int, hue);
    QFETCH(int, saturation);
    QFETCH(int, brightness);
    QFETCH(bool, scalar);
    // Forcing the scalar pass is global state. The scope guard turns it off on every exit, QFAIL
    // included, so later tests do not run scalar-only.
    skin_detail::ForceScalarHsbPass(scalar);
    const auto restore = qScopeGuard([] { skin_detail::ForceScalarHsbPass(false); });

    // All 16.7 million colours, 256 reds at a time (one 256 x 256 image of
    // green and blue per red).
    QImage img(256, 256, QImage::Format_ARGB32);
    for (int red = 0; red < 256; ++red) {
        for (int y = 0; y < 256; ++y) {
            // Red is fixed for each outer step, green is the row and blue is the column. Alpha is
            // 255, so no pixel is skipped as transparent.
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < 256; ++x)
                line[x] = qRgba(red, y, x, 255);
        }
        QImage out;
        // Uses the overload that writes into a separate out image, so img keeps the input pattern
        // while the results are checked.
        ApplyHsbToBitmap(img, out, hue, saturation, brightness);
        for (int y = 0; y < 256; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(out.constScanLine(y));
            for (int x = 0; x < 256; ++x) {
                quint8 r = quint8(red), g = quint8(y), b = quint8(x);
                AdjustPixelHsb(r, g, b, hue, saturation, brightness);
                // Compares the whole QRgb, so an alpha other than 255 in the output also fails.
                if (line[x] != qRgba(r, g, b, 255))
                    QFAIL(qPrintable(QStringLiteral("(%1,%2,%3): table %4, plain %5")
                                         .arg(red)
                                         .arg(y)
                                         .arg(x)
                                         .arg(line[x] & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                         .arg(qRgb(r, g, b) & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
            }
        }
    }
}

// Covers 32-bit with and without alpha, premultiplied, byte-ordered RGBA, and 24-bit in both
// channel orders.
void TestColorAdjust::passHandlesEveryPixelLayout_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("ARGB32") << QImage::Format_ARGB32;
    QTest::newRow("RGB32") << QImage::Format_RGB32;
    QTest::newRow("RGB888") << QImage::Format_RGB888;
    QTest::newRow("BGR888") << QImage::Format_BGR888;
    QTest::newRow("premultiplied") << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGBA8888") << QImage::Format_RGBA8888;
}

void TestColorAdjust::passHandlesEveryPixelLayout()
{
    QFETCH(QImage::Format, format);
    // Different colours in one row, so channel order mistakes show.
    QImage img(3, 1, format);
    img.setPixelColor(0, 0, QColor(255, 0, 0));
    img.setPixelColor(1, 0, QColor(3, 176, 228));
    img.setPixelColor(2, 0, QColor(200, 100, 50));
    // Pixel 0 must give the same cyan as the table row and pixel 1 must match AdjustPixelHsb.
    // Before those checks, the image must still be in the format it started with.
    ApplyHsbToBitmap(img, 180, 0, 0);
    QCOMPARE(img.format(), format);
    QCOMPARE(rgbAt(img, 0), (Rgb{0, 254, 255}));
    quint8 r = 3, g = 176, b = 228;
    AdjustPixelHsb(r, g, b, 180, 0, 0);
    QCOMPARE(rgbAt(img, 1), (Rgb{r, g, b}));
}

void TestColorAdjust::transparentPixelsAndAlphaStayUntouched()
{
    // ARGB32 is not premultiplied, so the colour of the fully transparent pixel is stored as
    // given. The test expects that colour back untouched, while the alpha 77 pixel is turned white
    // and keeps its alpha.
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(200, 100, 50, 0));
    img.setPixel(1, 0, qRgba(200, 100, 50, 77));
    ApplyHsbToBitmap(img, 0, 0, 100);
    QCOMPARE(img.pixel(0, 0), qRgba(200, 100, 50, 0));
    QCOMPARE(img.pixel(1, 0), qRgba(255, 255, 255, 77));

    // Wider rows: blocks that repeat the previous one, transparent pixels in
    // the middle of a block, varied alpha and a ragged tail.
    QImage wide(45, 3, QImage::Format_ARGB32);
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x) {
            // Every column where x % 7 == 3 is transparent. The rest get alpha from 40 to 255,
            // since (x * 13 + y * 7) % 216 runs from 0 to 215. The width of 45 is five blocks of 8
            // plus 5.
            const int alpha = (x % 7 == 3) ? 0 : 40 + (x * 13 + y * 7) % 216;
            const int k = y == 1 ? x % 8 : x; // row 1 repeats every 8 pixels
            wide.setPixel(x, y, qRgba((k * 37) % 256, (k * 91 + y) % 256, (k * 53 + 100) % 256, alpha));
        }
    const QImage before = wide.copy();
    ApplyHsbToBitmap(wide, -77, 33, 21);
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x) {
            const QRgb in = before.pixel(x, y);
            quint8 r = quint8(qRed(in)), g = quint8(qGreen(in)), b = quint8(qBlue(in));
            // The reference leaves transparent pixels as they are, as the first check showed the
            // pass does.
            if (qAlpha(in) != 0)
                AdjustPixelHsb(r, g, b, -77, 33, 21);
            QCOMPARE(wide.pixel(x, y), qRgba(r, g, b, qAlpha(in)));
        }
}

void TestColorAdjust::outOfRangeSlidersAreClamped()
{
    // A hand-edited settings file may hold anything; the pass must neither
    // leave its sector table nor divide by zero.
    quint8 r = 200, g = 100, b = 50;
    // Hue 1000, saturation 5000 and brightness -700 must act exactly like 180, 100 and -100. This
    // means each slider is clamped to its range, not wrapped: wrapping 1000 would give 280, that
    // is -80.
    AdjustPixelHsb(r, g, b, 1000, 5000, -700);
    quint8 r2 = 200, g2 = 100, b2 = 50;
    AdjustPixelHsb(r2, g2, b2, 180, 100, -100);
    QCOMPARE((Rgb{r, g, b}), (Rgb{r2, g2, b2}));

    QImage img = solid(QImage::Format_ARGB32, QColor(200, 100, 50));
    // The bitmap pass clamps the same way, checked here in the opposite direction.
    ApplyHsbToBitmap(img, -1000, -5000, 700);
    quint8 r3 = 200, g3 = 100, b3 = 50;
    AdjustPixelHsb(r3, g3, b3, -180, -100, 100);
    QCOMPARE(rgbAt(img), (Rgb{r3, g3, b3}));
}

void TestColorAdjust::tintAlwaysStartsFromUntintedPixels()
{
    SkinBitmap bmp;
    bmp.current = solid(QImage::Format_ARGB32, QColor(3, 176, 228));
    const QImage original = bmp.current.copy();

    // A zero tint leaves current as it was and stores the same pixels in untinted.
    TintSkinBitmap(bmp, QString(), 0, 0, 0);
    QCOMPARE(bmp.current, original);
    QCOMPARE(bmp.untinted, original);

    TintSkinBitmap(bmp, QString(), 30, 0, 0);
    QVERIFY(bmp.current != original);
    // Tinting by 30 a second time must equal a single tint of the original, so each call starts
    // from untinted, not from current.
    TintSkinBitmap(bmp, QString(), 30, 0, 0);
    quint8 r = 3, g = 176, b = 228;
    AdjustPixelHsb(r, g, b, 30, 0, 0);
    QCOMPARE(rgbAt(bmp.current), (Rgb{r, g, b})); // not tinted twice

    // Going back to zero restores the original from untinted.
    TintSkinBitmap(bmp, QString(), 0, 0, 0);
    QCOMPARE(bmp.current, original);
    QCOMPARE(bmp.untinted, original);
}

void TestColorAdjust::tintDrawsOverlayUntinted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Overlay: an opaque green pixel at (1, 0), the rest transparent.
    QImage overlay(2, 1, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    overlay.setPixel(1, 0, qRgba(0, 200, 0, 255));
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    QVERIFY(overlay.save(path));

    SkinBitmap bmp;
    bmp.current = solid(QImage::Format_ARGB32, QColor(255, 0, 0), QSize(2, 1));
    // Pixel 0 shows the tint of red, since the overlay is transparent there. Pixel 1 shows the
    // overlay green unchanged, so the overlay is drawn after the tint.
    TintSkinBitmap(bmp, path, 180, 0, 0);
    QCOMPARE(rgbAt(bmp.current, 0), (Rgb{0, 254, 255}));
    QCOMPARE(rgbAt(bmp.current, 1), (Rgb{0, 200, 0}));
    // The untinted copy never sees the overlay.
    QCOMPARE(rgbAt(bmp.untinted, 1), (Rgb{255, 0, 0}));
}

void TestColorAdjust::tintWithUnreadableOverlayStillTints()
{
    SkinBitmap bmp;
    bmp.current = solid(QImage::Format_ARGB32, QColor(255, 0, 0));
    // A path that cannot be loaded must not stop the tint itself.
    TintSkinBitmap(bmp, QStringLiteral("/nonexistent/icon.png"), 180, 0, 0);
    QCOMPARE(rgbAt(bmp.current), (Rgb{0, 254, 255}));

    // A 24-bit preview tints every pixel.
    SkinBitmap preview;
    preview.current = solid(QImage::Format_RGB888, QColor(10, 120, 200));
    TintSkinBitmap(preview, QString(), 0, 0, -100);
    // Checks the last pixel, so the whole 24-bit image was darkened.
    QCOMPARE(rgbAt(preview.current, 3, 2), (Rgb{0, 0, 0}));
}

void TestColorAdjust::grayCopy_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QColor>("in");
    QTest::addColumn<QColor>("out");
    // gray = (Y / 255) ^ 1.2 (32-bit) or ^ 0.8 (24-bit), times 255, truncated.
    QTest::newRow("32-bit colour") << QImage::Format_ARGB32 << QColor(100, 150, 200, 90) << QColor(124, 124, 124, 90);
    QTest::newRow("24-bit colour") << QImage::Format_RGB888 << QColor(100, 150, 200) << QColor(158, 158, 158);
    QTest::newRow("white stays white") << QImage::Format_ARGB32 << QColor(255, 255, 255) << QColor(255, 255, 255);
    // The magenta rows use the same colour that grayCopy passes as the first argument to
    // MakeGrayBitmap, and expect it back unchanged in both layouts.
    QTest::newRow("magenta survives, 32-bit") << QImage::Format_ARGB32 << QColor(255, 0, 255) << QColor(255, 0, 255);
    QTest::newRow("magenta survives, 24-bit") << QImage::Format_RGB888 << QColor(255, 0, 255) << QColor(255, 0, 255);
}

void TestColorAdjust::grayCopy()
{
    QFETCH(QImage::Format, format);
    QFETCH(QColor, in);
    QFETCH(QColor, out);
    const QImage src = solid(format, in);
    // MakeGrayBitmap returns a new image. The test expects the same size and depth as the source,
    // checks pixel (1, 1), and then checks that the source is unchanged.
    const QImage grey = MakeGrayBitmap(QColor(255, 0, 255), src);
    QVERIFY(!grey.isNull());
    QCOMPARE(grey.size(), src.size());
    QCOMPARE(grey.depth(), src.depth());
    QCOMPARE(grey.pixelColor(1, 1), out);
    QCOMPARE(src.pixelColor(1, 1), in); // the source stays as it was
}

void TestColorAdjust::grayCopyRefusesNarrowImages()
{
    // A null image, an 8-bit grey image and a 16-bit image each give a null result.
    QVERIFY(MakeGrayBitmap(QColor(255, 0, 255), QImage()).isNull());
    QVERIFY(MakeGrayBitmap(QColor(255, 0, 255), solid(QImage::Format_Grayscale8, Qt::gray)).isNull());
    QVERIFY(MakeGrayBitmap(QColor(255, 0, 255), solid(QImage::Format_RGB16, Qt::red)).isNull());
}

// Generates main, which runs every test slot. The moc include after it supplies the meta-object
// code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TestColorAdjust)
#include "tst_skincoloradjust.moc"
