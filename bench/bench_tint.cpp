// Tinting a 2048 x 2048 skin bitmap, next to a plain copy, a per-pixel
// max/min pass and the straightforward per-pixel arithmetic on the same
// pixels, so the figures can be read against each other on any machine.
// Three inputs: skin-like art (flat fills, gradients, transparent gaps),
// smooth colour gradients, and noise where every pixel differs.
#include "skin/ColorAdjust.h"
#include "skin/SkinBitmap.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace {

// 2048 x 2048 is 4,194,304 pixels, or 16 MiB in ARGB32.
constexpr int kSide = 2048;
// plainPass and TintSkinBitmap share these parameters, so they do the same adjustment.
constexpr int kHue = 40, kSaturation = 25, kBrightness = -15;

// kind 0 is skin-like, 1 is gradients and 2 is noise, matching the names in inputName.
QImage makeInput(int kind)
{
    QImage img(kSide, kSide, QImage::Format_ARGB32);
    if (kind == 2) {
        QRandomGenerator rng(7);
        for (int y = 0; y < kSide; ++y) {
            quint32 *line = reinterpret_cast<quint32 *>(img.scanLine(y));
            for (int x = 0; x < kSide; ++x)
                line[x] = rng.generate() | 0xFF000000u;
        }
        return img;
    }
    if (kind == 1) {
        for (int y = 0; y < kSide; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < kSide; ++x)
                line[x] = QColor::fromHsv((x * 360 / kSide) % 360, 40 + y * 215 / kSide, 255 - y / 16).rgb();
        }
        return img;
    }
    // Skin-like: cells of buttons, frames and bars with gradients, borders,
    // flat fills and fully transparent space between them.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(11);
    // Cells of 64 rows by 128 columns form a 32 x 16 grid of 512 rounded rectangles. Each
    // rectangle is 81 to 120 wide and 37 to 56 high, since bounded(n) returns 0 to n - 1.
    for (int cy = 0; cy < kSide; cy += 64) {
        for (int cx = 0; cx < kSide; cx += 128) {
            const QColor base = QColor::fromHsv(int(rng.bounded(360)), 60 + int(rng.bounded(190)),
                                                120 + int(rng.bounded(135)));
            const QRect r(cx + 4, cy + 4, 120 - int(rng.bounded(40)), 56 - int(rng.bounded(20)));
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, base.lighter(130));
            g.setColorAt(1, base.darker(120));
            p.setBrush(g);
            p.setPen(base.darker(160));
            p.drawRoundedRect(r, 4, 4);
        }
    }
    return img;
}

const QImage &input(int kind)
{
    // The static array is built on the first call, and all three images are built together. Image
    // generation therefore happens before any timed loop, and every later call returns the same
    // images.
    static const QImage inputs[3] = {makeInput(0), makeInput(1), makeInput(2)};
    return inputs[kind];
}

const char *inputName(int kind)
{
    static const char *names[3] = {"skin-like", "gradients", "noise"};
    return names[kind];
}

void copyPass(const QImage &src, QImage &dst)
{
    // Copies the whole pixel buffer in one call; callers create dst with src's size and format, so
    // the byte counts match.
    std::memcpy(dst.bits(), src.constBits(), size_t(src.sizeInBytes()));
}

// A per-pixel pass that reads every pixel, takes its max and min and writes
// them back: the floor any tint pass stands on.
void maxMinPass(const QImage &src, QImage &dst)
{
    for (int y = 0; y < src.height(); ++y) {
        const quint32 *s = reinterpret_cast<const quint32 *>(src.constScanLine(y));
        quint32 *d = reinterpret_cast<quint32 *>(dst.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const quint32 px = s[x];
            const quint32 r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            // Written without branches, so the compiler can vectorise it.
            quint32 mx = r > g ? r : g, mn = r < g ? r : g;
            mx = mx > b ? mx : b;
            mn = mn < b ? mn : b;
            // Max goes to red, min to green and their average to blue, and alpha is kept. For
            // 0xFF204080, mx = 0x80 and mn = 0x20, giving 0xFF805020.
            d[x] = (px & 0xFF000000u) | mx << 16 | mn << 8 | ((mx + mn) >> 1);
        }
    }
}

// The straightforward pass: the plain arithmetic on every pixel.
void plainPass(const QImage &src, QImage &dst)
{
    for (int y = 0; y < src.height(); ++y) {
        const quint32 *s = reinterpret_cast<const quint32 *>(src.constScanLine(y));
        quint32 *d = reinterpret_cast<quint32 *>(dst.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const quint32 px = s[x];
            // Fully transparent pixels skip the arithmetic, so the skin-like input's empty space
            // costs only a copy.
            if ((px >> 24) == 0) {
                d[x] = px;
                continue;
            }
            quint8 r = quint8(px >> 16), g = quint8(px >> 8), b = quint8(px);
            // Adjusts the three channels in place, and they are then repacked under the original
            // alpha.
            AdjustPixelHsb(r, g, b, kHue, kSaturation, kBrightness);
            d[x] = (px & 0xFF000000u) | quint32(r) << 16 | quint32(g) << 8 | b;
        }
    }
}

} // namespace

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

static void BM_Copy(benchmark::State &state)
{
    // The range value is the input kind, 0 to 2, registered by DenseRange below.
    const QImage &src = input(int(state.range(0)));
    // The destination is allocated once, outside the timed loop.
    QImage dst(src.size(), src.format());
    for (auto _ : state) {
        copyPass(src, dst);
        // Keeps the compiler from discarding the pass as having no observed result.
        benchmark::DoNotOptimize(dst.constBits());
    }
    state.SetLabel(inputName(int(state.range(0))));
}

static void BM_MaxMinPass(benchmark::State &state)
{
    const QImage &src = input(int(state.range(0)));
    QImage dst(src.size(), src.format());
    for (auto _ : state) {
        maxMinPass(src, dst);
        benchmark::DoNotOptimize(dst.constBits());
    }
    state.SetLabel(inputName(int(state.range(0))));
}

static void BM_PlainHuePass(benchmark::State &state)
{
    const QImage &src = input(int(state.range(0)));
    QImage dst(src.size(), src.format());
    for (auto _ : state) {
        plainPass(src, dst);
        benchmark::DoNotOptimize(dst.constBits());
    }
    state.SetLabel(inputName(int(state.range(0))));
}

static void BM_TintSkinBitmap(benchmark::State &state)
{
    SkinBitmap bmp;
    bmp.current = input(int(state.range(0)));
    // Called once before the loop, so the timed iterations measure only repeated tints of the same
    // bitmap.
    TintSkinBitmap(bmp, QString(), kHue, kSaturation, kBrightness); // sets the untinted copy aside
    for (auto _ : state) {
        TintSkinBitmap(bmp, QString(), kHue, kSaturation, kBrightness);
        benchmark::DoNotOptimize(bmp.current.constBits());
    }
    state.SetLabel(inputName(int(state.range(0))));
}

// DenseRange(0, 2) runs each benchmark once per input kind, and results are reported in
// milliseconds.
BENCHMARK(BM_Copy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaxMinPass)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHuePass)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TintSkinBitmap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // QGuiApplication takes argc by reference and removes the arguments Qt recognises before the
    // benchmark library parses the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#else
#include <QElapsedTimer>
#include <cstdio>

// This simpler timing loop is used when the benchmark library header is not available.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    for (int kind = 0; kind < 3; ++kind) {
        const QImage &src = input(kind);
        QImage dst(src.size(), src.format());
        auto time = [&](const char *what, auto &&pass) {
            QElapsedTimer t;
            // One untimed call first warms caches and, for TintSkinBitmap, makes its first call;
            // the next ten calls are averaged.
            pass();
            const int runs = 10;
            t.start();
            for (int i = 0; i < runs; ++i)
                pass();
            std::printf("%-20s %-10s %8.2f ms\n", what, inputName(kind), double(t.nsecsElapsed()) / 1e6 / runs);
        };
        time("copy", [&] { copyPass(src, dst); });
        time("max/min pass", [&] { maxMinPass(src, dst); });
        time("plain hue pass", [&] { plainPass(src, dst); });
        SkinBitmap bmp;
        bmp.current = src;
        time("TintSkinBitmap", [&] { TintSkinBitmap(bmp, QString(), kHue, kSaturation, kBrightness); });
    }
    return 0;
}
#endif
