// Eight pixels at a time with AVX2. Every division of the arithmetic is
// either by a constant (done by an exact multiply-and-shift) or has a
// numerator below 2^24; for those, a single-precision quotient truncated
// toward zero is the exact integer quotient (the rounding error stays below
// the distance 1/divisor to the next integer). The exhaustive test compares
// this pass with the plain arithmetic over every colour.
#include "skin/ColorAdjustKernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELMO_HAVE_X86 1
#endif

namespace skin_detail {

#ifdef KELMO_HAVE_X86

// Only these functions use AVX2 (the attribute works with GCC and clang);
// the caller checks the processor first.
#define KELMO_AVX2 __attribute__((target("avx2")))
#define KELMO_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {


KELMO_AVX2_INLINE __m256i divTrunc(__m256i n, __m256 d)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), d));
}

KELMO_AVX2_INLINE __m256i divTrunc(__m256i n, __m256i d)
{
    return divTrunc(n, _mm256_cvtepi32_ps(d));
}

// x / 255 truncated for |x| < 65536: (|x| * 32897) >> 23 with the sign put
// back.
KELMO_AVX2_INLINE __m256i div255Small(__m256i x)
{
    const __m256i mag = _mm256_abs_epi32(x);
    const __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(mag, _mm256_set1_epi32(32897)), 23);
    return _mm256_sign_epi32(q, x);
}

// a * b for 32-bit lanes holding values in -32768..32767, at least one of
// the two not negative: one multiply-add of 16-bit halves, cheaper than a
// full 32-bit multiply.
KELMO_AVX2_INLINE __m256i mul16(__m256i a, __m256i b)
{
    return _mm256_madd_epi16(a, b);
}

KELMO_AVX2_INLINE __m256i clamp255(__m256i v)
{
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

KELMO_AVX2_INLINE __m256i select(__m256i mask, __m256i ifTrue, __m256i ifFalse)
{
    return _mm256_blendv_epi8(ifFalse, ifTrue, mask);
}

// c + (c - L) * a / 255, clamped; |(c - L) * a| < 255 * 64770 < 2^24.
KELMO_AVX2_INLINE __m256i saturate(__m256i c, __m256i L, __m256i a, __m256 f255)
{
    return clamp255(_mm256_add_epi32(c, divTrunc(_mm256_mullo_epi32(_mm256_sub_epi32(c, L), a), f255)));
}

struct Brightness
{
    int b;
    __m256i bv; // b in every lane
    // c + (255 - c) * b / 255 brightens, c + b * c / 255 darkens; both
    // numerators stay within +-65025.
    KELMO_AVX2_INLINE __m256i operator()(__m256i c) const
    {
        const __m256i n = b > 0 ? mul16(_mm256_sub_epi32(_mm256_set1_epi32(255), c), bv) : mul16(bv, c);
        return clamp255(_mm256_add_epi32(c, div255Small(n)));
    }
};

// The tint's constants, set up once per row.
struct Kernel
{
    __m256i zero, one, c255, c128, hue, sat, alphaMask;
    __m256 f255;
    __m256i hueBase, hueNeg, shiftMax, shiftT, shiftMin;
    HsbScaled p;
    bool brightFirst, brightLast;
    Brightness bright;

    KELMO_AVX2 explicit Kernel(const HsbScaled &scaled)
        : zero(_mm256_setzero_si256()), one(_mm256_set1_epi32(1)), c255(_mm256_set1_epi32(255)),
          c128(_mm256_set1_epi32(128)), hue(_mm256_set1_epi32(scaled.h)), sat(_mm256_set1_epi32(scaled.s)),
          alphaMask(_mm256_set1_epi32(int(0xFF000000u))), f255(_mm256_set1_ps(255.0f)),
          // Base angle and sign of the hue formula by the comparison bits
          // red >= green (1), green >= blue (2), red >= blue (4).
          hueBase(_mm256_setr_epi32(240, 240, 120, 0, 0, 0, 120, 0)),
          hueNeg(_mm256_setr_epi32(-1, 0, 0, 0, 0, -1, -1, 0)),
          // Where max, t and min go in the pixel, by sector 0-6 (bit shifts
          // of red 16, green 8, blue 0).
          shiftMax(_mm256_setr_epi32(16, 8, 8, 0, 0, 16, 16, 0)),
          shiftT(_mm256_setr_epi32(8, 16, 0, 8, 16, 0, 8, 0)),
          shiftMin(_mm256_setr_epi32(0, 0, 16, 16, 8, 8, 0, 0)), p(scaled),
          brightFirst(scaled.s > 0 && scaled.b != 0), brightLast(scaled.s <= 0 && scaled.b != 0), bright{scaled.b, _mm256_set1_epi32(scaled.b)}
    {
    }
};

// Eight pixels; alpha 0 pixels come back as they were.
KELMO_AVX2_INLINE __m256i tintBlock(__m256i px, const Kernel &k)
{
    const __m256i zero = k.zero, one = k.one, c255 = k.c255, c128 = k.c128;
    const __m256i hue = k.hue, sat = k.sat, alphaMask = k.alphaMask;
    const __m256 f255 = k.f255;
    const __m256i hueBase = k.hueBase, hueNeg = k.hueNeg;
    const __m256i shiftMax = k.shiftMax, shiftT = k.shiftT, shiftMin = k.shiftMin;
    const HsbScaled &p = k.p;
    const bool brightFirst = k.brightFirst, brightLast = k.brightLast;
    const Brightness &bright = k.bright;
    const __m256i transparent = _mm256_cmpeq_epi32(_mm256_and_si256(px, alphaMask), zero);
    __m256i r = _mm256_and_si256(_mm256_srli_epi32(px, 16), c255);
    __m256i g = _mm256_and_si256(_mm256_srli_epi32(px, 8), c255);
    __m256i b = _mm256_and_si256(px, c255);
    if (brightFirst) {
        r = bright(r);
        g = bright(g);
        b = bright(b);
    }
    const __m256i mx = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
    const __m256i mn = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
    const __m256i d = _mm256_sub_epi32(mx, mn);
    const __m256i sum = _mm256_add_epi32(mx, mn);
    // Grey pixels (max = min) need no mask of their own: L equals every
    // channel, so the saturation step adds 0, and t is set to max.
    const __m256i L = _mm256_srli_epi32(sum, 1);
    const __m256i lightHalf = _mm256_cmpgt_epi32(L, _mm256_set1_epi32(127));
    __m256i D = select(lightHalf, _mm256_sub_epi32(_mm256_set1_epi32(510), sum), sum);
    D = _mm256_max_epi32(D, one);
    const __m256i S = divTrunc(mul16(d, c255), D);

    __m256i a = sat;
    if (p.s > 0) {
        const __m256i useS = _mm256_cmpgt_epi32(_mm256_add_epi32(S, sat), _mm256_set1_epi32(254));
        const __m256i divisor = _mm256_max_epi32(select(useS, S, _mm256_sub_epi32(c255, sat)), one);
        a = _mm256_sub_epi32(divTrunc(_mm256_set1_epi32(65025), divisor), c255);
    }

    __m256i out;
    if (p.h != 0) {
        const __m256i mid = _mm256_sub_epi32(_mm256_add_epi32(r, _mm256_add_epi32(g, b)), sum);
        const __m256i bit0 = _mm256_add_epi32(one, _mm256_cmpgt_epi32(g, r));
        const __m256i bit1 = _mm256_add_epi32(one, _mm256_cmpgt_epi32(b, g));
        const __m256i bit2 = _mm256_add_epi32(one, _mm256_cmpgt_epi32(b, r));
        const __m256i code =
            _mm256_or_si256(bit0, _mm256_or_si256(_mm256_slli_epi32(bit1, 1), _mm256_slli_epi32(bit2, 2)));
        const __m256i base = _mm256_permutevar8x32_epi32(hueBase, code);
        const __m256i neg = _mm256_permutevar8x32_epi32(hueNeg, code);
        const __m256i q = divTrunc(mul16(_mm256_sub_epi32(mid, mn), _mm256_set1_epi32(60)),
                                   _mm256_max_epi32(d, one));
        __m256i H = _mm256_add_epi32(_mm256_add_epi32(base, _mm256_sub_epi32(_mm256_xor_si256(q, neg), neg)),
                                     hue);
        H = _mm256_add_epi32(H, _mm256_and_si256(_mm256_cmpgt_epi32(zero, H), _mm256_set1_epi32(360)));
        H = _mm256_sub_epi32(H, _mm256_and_si256(_mm256_cmpgt_epi32(H, _mm256_set1_epi32(360)),
                                                 _mm256_set1_epi32(360)));
        // H is 0-360 here: H / 60 == (H * 1093) >> 16.
        const __m256i sector = _mm256_srli_epi32(mul16(H, _mm256_set1_epi32(1093)), 16);
        __m256i f = _mm256_sub_epi32(H, mul16(sector, _mm256_set1_epi32(60)));
        const __m256i odd = _mm256_sub_epi32(zero, _mm256_and_si256(sector, one));
        f = select(odd, _mm256_sub_epi32(_mm256_set1_epi32(60), f), f);
        // (f * 255 + 30) / 60 for numerators up to 15330.
        const __m256i t0 = _mm256_srli_epi32(
            mul16(_mm256_add_epi32(mul16(f, c255), _mm256_set1_epi32(30)),
                               _mm256_set1_epi32(17477)),
            20);
        __m256i t = _mm256_sub_epi32(
            t0, div255Small(mul16(_mm256_sub_epi32(c255, S), _mm256_sub_epi32(t0, c128))));
        const __m256i up = _mm256_add_epi32(
            t, _mm256_srai_epi32(
                   _mm256_add_epi32(mul16(_mm256_sub_epi32(c255, t), _mm256_sub_epi32(L, c128)),
                                    _mm256_set1_epi32(64)),
                   7));
        const __m256i down =
            _mm256_sub_epi32(t, _mm256_srai_epi32(mul16(_mm256_sub_epi32(c128, L), t), 7));
        t = select(_mm256_cmpgt_epi32(L, c128), up, select(_mm256_cmpgt_epi32(c128, L), down, t));
        t = select(_mm256_cmpeq_epi32(d, zero), mx, clamp255(t));
        // Saturation and the last brightness step act on each channel
        // alone, so they run before the channels are placed.
        __m256i vMax = mx, vT = t, vMin = mn;
        if (p.s != 0) {
            vMax = saturate(vMax, L, a, f255);
            vT = saturate(vT, L, a, f255);
            vMin = saturate(vMin, L, a, f255);
        }
        if (brightLast) {
            vMax = bright(vMax);
            vT = bright(vT);
            vMin = bright(vMin);
        }
        out = _mm256_or_si256(
            _mm256_sllv_epi32(vMax, _mm256_permutevar8x32_epi32(shiftMax, sector)),
            _mm256_or_si256(_mm256_sllv_epi32(vT, _mm256_permutevar8x32_epi32(shiftT, sector)),
                            _mm256_sllv_epi32(vMin, _mm256_permutevar8x32_epi32(shiftMin, sector))));
    } else {
        if (p.s != 0) {
            r = saturate(r, L, a, f255);
            g = saturate(g, L, a, f255);
            b = saturate(b, L, a, f255);
        }
        if (brightLast) {
            r = bright(r);
            g = bright(g);
            b = bright(b);
        }
        out = _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
    }
    out = _mm256_or_si256(out, _mm256_and_si256(px, alphaMask));
    return select(transparent, px, out);
}

KELMO_AVX2 int tintRow(const quint32 *src, quint32 *dst, int width, const HsbScaled &p)
{
    const Kernel k(p);
    // Skin art repeats: blocks equal to the previous one take its result,
    // and wholly transparent blocks stay as they are.
    __m256i lastIn = _mm256_setzero_si256();
    __m256i lastOut = lastIn; // alpha 0 in, the same out
    auto *out = reinterpret_cast<__m256i *>(dst);
    const auto *in = reinterpret_cast<const __m256i *>(src);
    int x = 0;
    // Two blocks per step, so that their long dependency chains overlap.
    for (; x + 16 <= width; x += 16, in += 2, out += 2) {
        const __m256i px0 = _mm256_loadu_si256(in), px1 = _mm256_loadu_si256(in + 1);
        const __m256i same0 = _mm256_cmpeq_epi32(px0, lastIn), same1 = _mm256_cmpeq_epi32(px1, lastIn);
        if (_mm256_movemask_epi8(_mm256_and_si256(same0, same1)) == -1) {
            _mm256_storeu_si256(out, lastOut);
            _mm256_storeu_si256(out + 1, lastOut);
            continue;
        }
        const __m256i both = _mm256_and_si256(_mm256_or_si256(px0, px1), k.alphaMask);
        if (_mm256_testz_si256(both, both)) {
            _mm256_storeu_si256(out, px0);
            _mm256_storeu_si256(out + 1, px1);
            continue;
        }
        const __m256i out0 = tintBlock(px0, k);
        const __m256i out1 = tintBlock(px1, k);
        _mm256_storeu_si256(out, out0);
        _mm256_storeu_si256(out + 1, out1);
        lastIn = px1;
        lastOut = out1;
    }
    for (; x + 8 <= width; x += 8, ++in, ++out)
        _mm256_storeu_si256(out, tintBlock(_mm256_loadu_si256(in), k));
    return x;
}

} // namespace

int TintRow32Vector(const quint32 *src, quint32 *dst, int width, const HsbScaled &p)
{
    return tintRow(src, dst, width, p);
}

#else

int TintRow32Vector(const quint32 *, quint32 *, int, const HsbScaled &)
{
    return 0;
}

#endif

} // namespace skin_detail
