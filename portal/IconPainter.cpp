/*
 * Draws catalogue icons and writes them as PNG files without a compression library. paintIcon
 * looks up a motif, which is a background colour plus a function returning coloured shape layers.
 * Each pixel is blended with the rounded background tile and then with each layer in order, using
 * 4 x 4 supersampled coverage. encodePng wraps the pixel rows in IHDR, IDAT and IEND chunks, with
 * the data in stored deflate blocks.
 */
#include "IconPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace portal {

namespace {

// ---- PNG container: stored (uncompressed) deflate is enough for icons.

uint32_t crc32(const uint8_t *data, size_t size, uint32_t crc = 0)
{
    // This is the CRC-32 table PNG uses, built once on first call.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBigEndian(std::string &out, uint32_t value)
{
    out += char(value >> 24);
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

void putChunk(std::string &out, const char *type, const std::string &data)
{
    // The length counts only the data, while the CRC covers the four type bytes plus the data,
    // hence the combined buffer.
    putBigEndian(out, uint32_t(data.size()));
    std::string typed(type, 4);
    typed += data;
    out += typed;
    putBigEndian(out, crc32(reinterpret_cast<const uint8_t *>(typed.data()), typed.size()));
}

std::string zlibStored(const std::string &raw)
{
    // This is the zlib header for deflate with a 32K window; the two bytes read as one number are
    // a multiple of 31, as the format requires.
    std::string out("\x78\x01", 2);
    size_t pos = 0;
    // A do-while gives empty input one final block of length zero. Blocks hold at most 65535
    // bytes, so 70000 bytes become 65535 plus 4465.
    do {
        const size_t len = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + len == raw.size();
        // The first byte's bit 0 marks the last block and its zero type bits mean stored; LEN and
        // its complement NLEN follow, each little-endian.
        out += char(last ? 1 : 0);
        out += char(len & 0xFF);
        out += char(len >> 8);
        out += char(~len & 0xFF);
        out += char((~len >> 8) & 0xFF);
        out.append(raw, pos, len);
        pos += len;
    } while (pos < raw.size());
    // The Adler-32 of the uncompressed bytes is appended big-endian after the blocks.
    uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(out, (b << 16) | a);
    return out;
}

// ---- Drawing: shapes are inside-tests in a unit square; each pixel is
// sampled 4 x 4 times so edges come out smooth at 16 pixels.

struct Point
{
    double x, y;
};

using Shape = std::function<bool(Point)>;

struct Layer
{
    Shape shape;
    Rgba colour;
};

Shape circle(double cx, double cy, double r)
{
    return [=](Point p) { return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= r * r; };
}

Shape roundRect(double x0, double y0, double x1, double y1, double r)
{
    return [=](Point p) {
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1)
            return false;
        // dx and dy measure how far the point lies beyond the rectangle shrunk by r, and are zero
        // inside it, so only the corners can fail.
        const double dx = std::max({x0 + r - p.x, 0.0, p.x - (x1 - r)});
        const double dy = std::max({y0 + r - p.y, 0.0, p.y - (y1 - r)});
        return dx * dx + dy * dy <= r * r;
    };
}

Shape capsule(Point a, Point b, double r)
{
    return [=](Point p) {
        const double vx = b.x - a.x, vy = b.y - a.y;
        const double len2 = vx * vx + vy * vy;
        // Projects the point onto segment a-b and clamps it there, giving a round-ended stroke;
        // when a equals b, the shape is a circle.
        double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
        return dx * dx + dy * dy <= r * r;
    };
}

Shape polygon(std::vector<Point> corners)
{
    return [corners = std::move(corners)](Point p) {
        bool inside = false;
        for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const Point a = corners[i], b = corners[j];
            // This is an even-odd ray crossing test; the first comparison holding guarantees that
            // a.y differs from b.y, so the division never divides by zero.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    };
}

constexpr Rgba rgb(uint32_t hex, uint8_t alpha = 255)
{
    return {uint8_t(hex >> 16), uint8_t(hex >> 8), uint8_t(hex), alpha};
}

std::vector<Layer> snakeMotif()
{
    const Rgba body = rgb(0xF4F9A8);
    return {
        {capsule({0.22, 0.30}, {0.70, 0.30}, 0.09), body},
        {capsule({0.70, 0.30}, {0.70, 0.55}, 0.09), body},
        {capsule({0.70, 0.55}, {0.30, 0.55}, 0.09), body},
        {capsule({0.30, 0.55}, {0.30, 0.78}, 0.09), body},
        {circle(0.22, 0.30, 0.05), rgb(0x1B5E20)},
        {circle(0.72, 0.80, 0.10), rgb(0xE53935)},
    };
}

std::vector<Layer> tilesMotif()
{
    return {
        {roundRect(0.16, 0.16, 0.48, 0.48, 0.06), rgb(0xFFF3E0)},
        {roundRect(0.52, 0.16, 0.84, 0.48, 0.06), rgb(0xFFCC80)},
        {roundRect(0.16, 0.52, 0.48, 0.84, 0.06), rgb(0xFF7043)},
        {roundRect(0.52, 0.52, 0.84, 0.84, 0.06), rgb(0xFFD54F)},
    };
}

std::vector<Layer> breakoutMotif()
{
    std::vector<Layer> layers;
    const Rgba rows[3] = {rgb(0xEF5350), rgb(0xFFCA28), rgb(0x66BB6A)};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Three columns of bricks are 0.22 wide and start every 0.25, so column 2 spans 0.64
            // to 0.86.
            const double x = 0.14 + col * 0.25, y = 0.16 + row * 0.13;
            layers.push_back({roundRect(x, y, x + 0.22, y + 0.10, 0.02), rows[row]});
        }
    }
    layers.push_back({roundRect(0.30, 0.80, 0.70, 0.88, 0.04), rgb(0xE3F2FD)});
    layers.push_back({circle(0.56, 0.66, 0.07), rgb(0xFFFFFF)});
    return layers;
}

std::vector<Layer> casualMotif()
{
    return {
        {roundRect(0.12, 0.32, 0.88, 0.74, 0.18), rgb(0xFFFFFF)},
        {capsule({0.30, 0.53}, {0.42, 0.53}, 0.04), rgb(0x6A1B9A)},
        {capsule({0.36, 0.47}, {0.36, 0.59}, 0.04), rgb(0x6A1B9A)},
        {circle(0.64, 0.48, 0.05), rgb(0xE91E63)},
        {circle(0.73, 0.58, 0.05), rgb(0x29B6F6)},
    };
}

std::vector<Layer> puzzleMotif()
{
    std::vector<Layer> layers;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double x = 0.15 + col * 0.24, y = 0.15 + row * 0.24;
            // Cells where row plus col is odd get pale cyan, giving a checkerboard.
            const Rgba c = (row + col) % 2 ? rgb(0xB2EBF2) : rgb(0xFFFFFF);
            layers.push_back({roundRect(x, y, x + 0.21, y + 0.21, 0.04), c});
        }
    }
    return layers;
}

std::vector<Layer> actionMotif()
{
    return {{polygon({{0.58, 0.10}, {0.24, 0.56}, {0.46, 0.56}, {0.38, 0.90}, {0.76, 0.42}, {0.54, 0.42}}), rgb(0xFFEB3B)}};
}

struct Motif
{
    Rgba background;
    // The layers are built by a call each time an icon is painted, not stored in the table.
    std::vector<Layer> (*layers)();
};

const std::map<std::string, Motif> &motifs()
{
    static const std::map<std::string, Motif> table{
        {"snake", {rgb(0x2E7D32), snakeMotif}},
        {"2048", {rgb(0xBB7A3C), tilesMotif}},
        {"breakout", {rgb(0x1A237E), breakoutMotif}},
        {"casual", {rgb(0x8E24AA), casualMotif}},
        {"puzzle", {rgb(0x00838F), puzzleMotif}},
        {"action", {rgb(0xD84315), actionMotif}},
    };
    return table;
}

// Source-over of a colour with the given coverage onto a straight-alpha pixel.
void blend(Rgba &dst, Rgba src, double coverage)
{
    const double sa = src.a / 255.0 * coverage;
    const double da = dst.a / 255.0;
    // For example, an opaque colour at coverage 0.5 onto a transparent pixel gives outA 0.5, the
    // source colour and alpha 128; a zero result leaves the pixel untouched.
    const double outA = sa + da * (1 - sa);
    if (outA <= 0)
        return;
    auto mix = [&](uint8_t s, uint8_t d) { return uint8_t(std::lround((s * sa + d * da * (1 - sa)) / outA)); };
    dst = {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), uint8_t(std::lround(outA * 255))};
}

} // namespace

std::string encodePng(int width, int height, const std::vector<Rgba> &pixels)
{
    std::string header;
    putBigEndian(header, uint32_t(width));
    putBigEndian(header, uint32_t(height));
    header += char(8); // bits per channel
    header += char(6); // RGBA
    // These are the compression, filter and interlace methods, all zero.
    header += std::string(3, '\0');

    std::string raw;
    // This is the exact raw size, one filter byte plus four per pixel per row, so 16 x 16 gives
    // 1040 bytes.
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < width; ++x) {
            // Pixels are read row-major, so the vector must hold width * height entries.
            const Rgba p = pixels[size_t(y) * size_t(width) + size_t(x)];
            raw += char(p.r);
            raw += char(p.g);
            raw += char(p.b);
            raw += char(p.a);
        }
    }
    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlibStored(raw));
    putChunk(png, "IEND", {});
    return png;
}

std::optional<std::string> paintIcon(const std::string &motifName, int width, int height)
{
    const auto found = motifs().find(motifName);
    // An unknown motif or a side outside 1..256 gives no image.
    if (found == motifs().end() || width < 1 || height < 1 || width > 256 || height > 256)
        return std::nullopt;
    const Motif &motif = found->second;
    const std::vector<Layer> layers = motif.layers();

    // The background tile fills the whole picture; the motif sits in the
    // centred square, so wide and tall icons stay recognisable.
    const double side = std::min(width, height);
    // For example, 32 x 16 gives side 16 and offsetX 8, so the motif covers x 8..24 while the tile
    // spans all 32 pixels.
    const double offsetX = (width - side) / 2, offsetY = (height - side) / 2;
    const double radius = std::min(0.2 * side, 0.5 * side);
    const Shape tile = roundRect(0, 0, width, height, radius);

    constexpr int samples = 4;
    std::vector<Rgba> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba &pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
            auto coverage = [&](auto &&inside) {
                int hits = 0;
                for (int sy = 0; sy < samples; ++sy) {
                    for (int sx = 0; sx < samples; ++sx) {
                        // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in each
                        // direction.
                        const Point p{x + (sx + 0.5) / samples, y + (sy + 0.5) / samples};
                        hits += inside(p) ? 1 : 0;
                    }
                }
                return double(hits) / (samples * samples);
            };
            // Pixels start transparent, so corners outside the rounded tile stay transparent or
            // partly so.
            blend(pixel, motif.background, coverage(tile));
            for (const Layer &layer : layers) {
                const double c = coverage([&](Point p) {
                    // Maps pixel coordinates into the motif's unit square by removing the centring
                    // offset and dividing by the side.
                    return layer.shape({(p.x - offsetX) / side, (p.y - offsetY) / side});
                });
                // Later layers are blended over earlier ones, so list order decides what is on
                // top.
                if (c > 0)
                    blend(pixel, layer.colour, c);
            }
        }
    }
    return encodePng(width, height, pixels);
}

} // namespace portal
