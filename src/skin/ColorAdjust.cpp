// The tint runs over the whole skin bitmap after every skin load and every
// slider move, so the pass is table-driven: the divisions of the pixel
// arithmetic depend on few values (max and min of a pixel, the spread and
// the middle channel, the lightness) and are looked up instead. The tables
// hold exactly the integer results, so the pass matches AdjustPixelHsb bit
// for bit (a test compares them over every colour).
#include "skin/ColorAdjust.h"

#include "skin/ColorAdjustKernel.h"
#include "skin/SkinBitmap.h"
#include "skin/SkinImageFile.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

inline int clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

inline int brightness(int c, int b)
{
    if (b > 0)
        c = c + (255 - c) * b / 255;
    else if (b < 0)
        c = c + b * c / 255;
    return clamp255(c);
}

// The plain arithmetic, step by step, on scaled saturation s and brightness
// b (both -255..255) and hue h in degrees.
void hueSaturationPlain(int &r, int &g, int &bl, int h, int s)
{
    const int mx = std::max({r, g, bl});
    const int mn = std::min({r, g, bl});
    if (mx == mn)
        return;
    const int sum = mx + mn;
    const int L = sum / 2;
    const int D = L >= 128 ? 510 - sum : sum;
    const int S = (mx - mn) * 255 / D;
    if (h != 0) {
        int H;
        if (r == mx)
            H = (g - bl) * 60 / (mx - mn);
        else if (g == mx)
            H = (bl - r) * 60 / (mx - mn) + 120;
        else
            H = (r - g) * 60 / (mx - mn) + 240;
        H += h;
        if (H < 0)
            H += 360;
        else if (H > 360)
            H -= 360;
        const int sector = H / 60;
        int f = H % 60;
        if (sector & 1)
            f = 60 - f;
        int t = (f * 255 + 30) / 60;
        t = t - (255 - S) * (t - 128) / 255;
        if (L > 128)
            t = t + ((255 - t) * (L - 128) + 64) / 128;
        else if (L < 128)
            t = t + (L - 128) * t / 128;
        t = clamp255(t);
        switch (sector) {
        case 0:
        case 6: r = mx, g = t, bl = mn; break;
        case 1: r = t, g = mx, bl = mn; break;
        case 2: r = mn, g = mx, bl = t; break;
        case 3: r = mn, g = t, bl = mx; break;
        case 4: r = t, g = mn, bl = mx; break;
        case 5: r = mx, g = mn, bl = t; break;
        default: break;
        }
    }
    if (s != 0) {
        int a;
        if (s > 0) {
            const int divisor = S + s >= 255 ? S : 255 - s;
            a = 65025 / divisor - 255;
        } else {
            a = s;
        }
        r = clamp255(r + (r - L) * a / 255);
        g = clamp255(g + (g - L) * a / 255);
        bl = clamp255(bl + (bl - L) * a / 255);
    }
}

struct Scaled
{
    int h, s, b;
};

Scaled scale(int hue, int saturation, int bright)
{
    hue = std::clamp(hue, HueMin, HueMax);
    saturation = std::clamp(saturation, SaturationMin, SaturationMax);
    bright = std::clamp(bright, BrightnessMin, BrightnessMax);
    return {hue, saturation * 255 / 100, bright * 255 / 100};
}

// Tables that do not depend on the tint: built once per process.
struct FixedTables
{
    // S by max and min: (max - min) * 255 / D.
    std::array<quint8, 256 * 256> S{};
    // (mid - min) * 60 / (max - min) by spread and (mid - min).
    std::array<quint8, 256 * 256> q{};
    // Step 5 of the hue step: t by S and f (0-60).
    std::array<quint8, 256 * 61> t1{};
    // Step 6: t by lightness and the step-5 value, clamped.
    std::array<quint8, 256 * 256> t2{};

    FixedTables()
    {
        for (int mx = 0; mx < 256; ++mx)
            for (int mn = 0; mn < mx; ++mn) {
                const int sum = mx + mn;
                const int L = sum / 2;
                const int D = L >= 128 ? 510 - sum : sum;
                S[size_t(mx * 256 + mn)] = quint8((mx - mn) * 255 / D);
            }
        for (int d = 1; d < 256; ++d)
            for (int e = 0; e <= d; ++e)
                q[size_t(d * 256 + e)] = quint8(e * 60 / d);
        for (int s = 0; s < 256; ++s)
            for (int f = 0; f <= 60; ++f) {
                int t = (f * 255 + 30) / 60;
                t = t - (255 - s) * (t - 128) / 255;
                t1[size_t(s * 61 + f)] = quint8(clamp255(t));
            }
        for (int L = 0; L < 256; ++L)
            for (int t0 = 0; t0 < 256; ++t0) {
                int t = t0;
                if (L > 128)
                    t = t + ((255 - t) * (L - 128) + 64) / 128;
                else if (L < 128)
                    t = t + (L - 128) * t / 128;
                t2[size_t(L * 256 + t0)] = quint8(clamp255(t));
            }
    }
};

const FixedTables &fixedTables()
{
    static const FixedTables tables;
    return tables;
}

// Which of (max, t, min) goes to red, green and blue, by sector.
constexpr quint8 kSectorOrder[7][3] = {
    {0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {0, 1, 2},
};

// Tables for one tint.
struct TintTables
{
    Scaled p;
    bool brightFirst = false;
    bool brightLast = false;
    std::array<quint8, 256> bright{};
    // Sector and f by the pixel's own hue H (-60..300, offset by 60).
    std::array<quint8, 361> sector{};
    std::array<quint8, 361> f{};
    // Saturation factor a by S.
    std::array<int, 256> a{};

    explicit TintTables(Scaled scaled) : p(scaled)
    {
        brightFirst = p.s > 0 && p.b != 0;
        brightLast = p.s <= 0 && p.b != 0;
        for (int c = 0; c < 256; ++c)
            bright[size_t(c)] = quint8(brightness(c, p.b));
        for (int raw = -60; raw <= 300; ++raw) {
            int H = raw + p.h;
            if (H < 0)
                H += 360;
            else if (H > 360)
                H -= 360;
            const int sec = H / 60;
            int ff = H % 60;
            if (sec & 1)
                ff = 60 - ff;
            sector[size_t(raw + 60)] = quint8(sec);
            f[size_t(raw + 60)] = quint8(ff);
        }
        for (int S = 0; S < 256; ++S) {
            if (p.s > 0) {
                const int divisor = S + p.s >= 255 ? S : 255 - p.s;
                a[size_t(S)] = divisor > 0 ? 65025 / divisor - 255 : 0;
            } else {
                a[size_t(S)] = p.s;
            }
        }
    }

    bool identity() const { return p.h == 0 && p.s == 0 && p.b == 0; }

    // One pixel through the tables; same result as the plain arithmetic.
    inline void apply(int &r, int &g, int &bl, const FixedTables &ft) const
    {
        if (brightFirst) {
            r = bright[size_t(r)];
            g = bright[size_t(g)];
            bl = bright[size_t(bl)];
        }
        int mx, mn, mid, base;
        bool neg;
        // The max test order is red, then green, then blue, as in the hue
        // formula; the sign of the hue offset follows the formula's operands.
        if (r >= g && r >= bl) {
            mx = r;
            base = 0;
            if (g >= bl) {
                mid = g, mn = bl, neg = false;
            } else {
                mid = bl, mn = g, neg = true;
            }
        } else if (g >= bl) {
            mx = g;
            base = 120;
            if (bl >= r) {
                mid = bl, mn = r, neg = false;
            } else {
                mid = r, mn = bl, neg = true;
            }
        } else {
            mx = bl;
            base = 240;
            if (r >= g) {
                mid = r, mn = g, neg = false;
            } else {
                mid = g, mn = r, neg = true;
            }
        }
        if (mx != mn) {
            const int d = mx - mn;
            const int L = (mx + mn) >> 1;
            const int S = ft.S[size_t(mx * 256 + mn)];
            if (p.h != 0) {
                const int qv = ft.q[size_t(d * 256 + (mid - mn))];
                const int raw = base + (neg ? -qv : qv) + 60;
                const int sec = sector[size_t(raw)];
                const int t = ft.t2[size_t(L * 256 + ft.t1[size_t(S * 61 + f[size_t(raw)])])];
                const int vals[3] = {mx, t, mn};
                r = vals[kSectorOrder[sec][0]];
                g = vals[kSectorOrder[sec][1]];
                bl = vals[kSectorOrder[sec][2]];
            }
            if (p.s != 0) {
                const int av = a[size_t(S)];
                r = clamp255(r + (r - L) * av / 255);
                g = clamp255(g + (g - L) * av / 255);
                bl = clamp255(bl + (bl - L) * av / 255);
            }
        }
        if (brightLast) {
            r = bright[size_t(r)];
            g = bright[size_t(g)];
            bl = bright[size_t(bl)];
        }
    }
};

// 32-bit rows (ARGB32 / RGB32 in memory: blue, green, red, alpha). Runs of
// equal pixels are common in skin art, so the previous result is reused.
void tintRow32(const quint32 *src, quint32 *dst, int width, const TintTables &tt, const FixedTables &ft)
{
    quint32 lastIn = 0, lastOut = 0;
    bool haveLast = false;
    for (int x = 0; x < width; ++x) {
        const quint32 px = src[x];
        if ((px >> 24) == 0) {
            dst[x] = px;
            continue;
        }
        if (haveLast && px == lastIn) {
            dst[x] = lastOut;
            continue;
        }
        int r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF), bl = int(px & 0xFF);
        tt.apply(r, g, bl, ft);
        const quint32 out = (px & 0xFF000000u) | quint32(r) << 16 | quint32(g) << 8 | quint32(bl);
        dst[x] = out;
        lastIn = px;
        lastOut = out;
        haveLast = true;
    }
}

// 24-bit rows; `ro`, `go`, `bo` are the byte offsets of the channels.
void tintRow24(const uchar *src, uchar *dst, int width, int ro, int go, int bo, const TintTables &tt,
               const FixedTables &ft)
{
    for (int x = 0; x < width; ++x, src += 3, dst += 3) {
        int r = src[ro], g = src[go], bl = src[bo];
        tt.apply(r, g, bl, ft);
        dst[ro] = uchar(r);
        dst[go] = uchar(g);
        dst[bo] = uchar(bl);
    }
}

bool isDirect32(QImage::Format f)
{
    return f == QImage::Format_ARGB32 || f == QImage::Format_RGB32;
}

bool isDirect24(QImage::Format f)
{
    return f == QImage::Format_RGB888 || f == QImage::Format_BGR888;
}

void tintDirect(const QImage &source, QImage &target, const TintTables &tt)
{
    const FixedTables &ft = fixedTables();
    const int w = source.width(), h = source.height();
    const QImage::Format fmt = source.format();
    const bool vector = skin_detail::HsbVectorPassAvailable();
    for (int y = 0; y < h; ++y) {
        const uchar *s = source.constScanLine(y);
        uchar *d = target.scanLine(y);
        if (isDirect32(fmt)) {
            const auto *s32 = reinterpret_cast<const quint32 *>(s);
            auto *d32 = reinterpret_cast<quint32 *>(d);
            const int done = vector ? skin_detail::TintRow32Vector(s32, d32, w, {tt.p.h, tt.p.s, tt.p.b}) : 0;
            tintRow32(s32 + done, d32 + done, w - done, tt, ft);
        } else if (fmt == QImage::Format_RGB888) {
            tintRow24(s, d, w, 0, 1, 2, tt, ft);
        } else {
            tintRow24(s, d, w, 2, 1, 0, tt, ft);
        }
    }
}

// Makes `target` a writable image of the source's size and format without
// copying pixels when it already is one.
void prepareTarget(const QImage &source, QImage &target)
{
    if (target.size() != source.size() || target.format() != source.format() || target.isDetached() == false)
        target = QImage(source.size(), source.format());
}

} // namespace

namespace skin_detail {

namespace {
std::atomic<bool> g_forceScalar{false};
}

void ForceScalarHsbPass(bool force)
{
    g_forceScalar = force;
}

bool ScalarHsbPassForced()
{
    return g_forceScalar;
}

bool HsbVectorPassAvailable()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = __builtin_cpu_supports("avx2");
    return available && !g_forceScalar;
#else
    return false;
#endif
}

} // namespace skin_detail

void AdjustPixelHsb(quint8 &red, quint8 &green, quint8 &blue, int hue, int saturation, int bright)
{
    const Scaled p = scale(hue, saturation, bright);
    int r = red, g = green, bl = blue;
    if (p.s > 0 && p.b != 0) {
        r = brightness(r, p.b);
        g = brightness(g, p.b);
        bl = brightness(bl, p.b);
    }
    hueSaturationPlain(r, g, bl, p.h, p.s);
    if (p.s <= 0 && p.b != 0) {
        r = brightness(r, p.b);
        g = brightness(g, p.b);
        bl = brightness(bl, p.b);
    }
    red = quint8(r);
    green = quint8(g);
    blue = quint8(bl);
}

void ApplyHsbToBitmap(const QImage &source, QImage &target, int hue, int saturation, int bright)
{
    if (source.isNull()) {
        target = QImage();
        return;
    }
    const TintTables tt(scale(hue, saturation, bright));
    const QImage::Format fmt = source.format();
    if (isDirect32(fmt) || isDirect24(fmt)) {
        if (tt.identity()) {
            target = source.copy();
            return;
        }
        prepareTarget(source, target);
        tintDirect(source, target, tt);
        return;
    }
    // Any other layout goes through the 32-bit form the arithmetic knows
    // and back, so premultiplied pixels are adjusted as their real colours.
    const QImage::Format work = source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage in = source.convertToFormat(work);
    QImage out(in.size(), work);
    if (tt.identity())
        out = in;
    else
        tintDirect(in, out, tt);
    target = out.convertToFormat(fmt);
}

void ApplyHsbToBitmap(QImage &image, int hue, int saturation, int bright)
{
    if (image.isNull())
        return;
    const QImage::Format fmt = image.format();
    if (isDirect32(fmt) || isDirect24(fmt)) {
        const TintTables tt(scale(hue, saturation, bright));
        if (tt.identity())
            return;
        // In place: each row is read before it is written.
        image.detach();
        tintDirect(image, image, tt);
        return;
    }
    QImage out;
    ApplyHsbToBitmap(image, out, hue, saturation, bright);
    image = out;
}

void TintSkinBitmap(SkinBitmap &bitmap, const QString &overlayPath, int hue, int saturation, int bright)
{
    if (bitmap.current.isNull())
        return;
    if (bitmap.untinted.isNull()) {
        bitmap.untinted = bitmap.current;
        // The current bitmap gets pixels of its own; the untinted copy keeps
        // the loaded ones.
        bitmap.current = QImage();
    }
    ApplyHsbToBitmap(bitmap.untinted, bitmap.current, hue, saturation, bright);

    if (overlayPath.isEmpty())
        return;
    const QImage overlay = ReadSkinImageFile(overlayPath);
    if (overlay.isNull())
        return;
    QPainter p(&bitmap.current);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, overlay);
}

QImage MakeGrayBitmap(const QColor &key, const QImage &image)
{
    if (image.isNull() || image.depth() < 24)
        return {};
    const bool wide = image.depth() == 32;
    // 32-bit pixels are read as their real colours, alpha kept beside them.
    const QImage src = wide ? image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32)
                            : image.convertToFormat(QImage::Format_RGB888);
    QImage out(src.size(), src.format());
    if (out.isNull())
        return {};
    const double exponent = wide ? 1.2 : 0.8;
    const int kr = key.red(), kg = key.green(), kb = key.blue();
    // The grey level depends only on the colour; a skin button has few.
    std::array<int, 256> cacheKey;
    std::array<int, 256> cacheVal;
    cacheKey.fill(-1);
    auto grey = [&](int r, int g, int b) {
        const int rgb = r << 16 | g << 8 | b;
        const size_t slot = size_t((rgb ^ (rgb >> 8) ^ (rgb >> 16)) & 0xFF);
        if (cacheKey[slot] == rgb)
            return cacheVal[slot];
        const double Y = 0.299 * r + 0.587 * g + 0.114 * b;
        const int v = int(std::pow(Y / 255.0, exponent) * 255.0);
        cacheKey[slot] = rgb;
        cacheVal[slot] = v;
        return v;
    };
    for (int y = 0; y < src.height(); ++y) {
        if (wide) {
            const quint32 *s = reinterpret_cast<const quint32 *>(src.constScanLine(y));
            quint32 *d = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < src.width(); ++x) {
                const int r = int((s[x] >> 16) & 0xFF), g = int((s[x] >> 8) & 0xFF), b = int(s[x] & 0xFF);
                const quint32 alpha = s[x] & 0xFF000000u;
                if (r == kr && g == kg && b == kb) {
                    d[x] = s[x];
                    continue;
                }
                const quint32 v = quint32(grey(r, g, b));
                d[x] = alpha | v << 16 | v << 8 | v;
            }
        } else {
            const uchar *s = src.constScanLine(y);
            uchar *d = out.scanLine(y);
            for (int x = 0; x < src.width(); ++x, s += 3, d += 3) {
                if (s[0] == kr && s[1] == kg && s[2] == kb) {
                    std::memcpy(d, s, 3);
                    continue;
                }
                const uchar v = uchar(grey(s[0], s[1], s[2]));
                d[0] = d[1] = d[2] = v;
            }
        }
    }
    return out;
}
