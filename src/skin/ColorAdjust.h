// Hue, saturation and brightness tinting of the skin bitmap, and the grey
// copies of button bitmaps for the disabled look.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

struct SkinBitmap;

// Slider ranges. Values outside are clamped: the arithmetic below has no
// meaning beyond them (a hue past 180 would leave the six sectors).
constexpr int HueMin = -180, HueMax = 180;
constexpr int SaturationMin = -100, SaturationMax = 100;
constexpr int BrightnessMin = -100, BrightnessMax = 100;

// Re-tints a skin bitmap: the first call sets the loaded pixels aside as the
// untinted copy; every call starts again from that copy, adjusts it and
// draws the overlay image (when the path names a readable image) unchanged
// on top.
void TintSkinBitmap(SkinBitmap &bitmap, const QString &overlayPath, int hue, int saturation, int brightness);

// Adjusts the pixels in place. 24-bit images adjust every pixel, 32-bit
// images only pixels whose alpha is not 0; alpha never changes.
void ApplyHsbToBitmap(QImage &image, int hue, int saturation, int brightness);
// The same, reading `source` and writing the result into `target` (which is
// made the same size and format as `source`); saves a copy when tinting.
void ApplyHsbToBitmap(const QImage &source, QImage &target, int hue, int saturation, int brightness);

// One pixel by the plain integer arithmetic, no tables: the reference the
// table-driven pass must match exactly. hue in degrees, saturation and
// brightness in percent (clamped like the passes).
void AdjustPixelHsb(quint8 &red, quint8 &green, quint8 &blue, int hue, int saturation, int brightness);

// A grey copy for a disabled button. Pixels equal to `key` keep the key
// colour so colour keying still sees them; others become the luminance
// raised to 1.2 (32-bit) or 0.8 (24-bit). 32-bit pixels keep their alpha.
// Null for a null image or one of fewer than 24 bits per pixel.
QImage MakeGrayBitmap(const QColor &key, const QImage &image);
