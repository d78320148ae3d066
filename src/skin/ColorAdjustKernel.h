// The vector form of the tint pass, chosen at run time on processors that
// have AVX2. Internal to the colour adjustment.
#pragma once

#include <QtGlobal>

namespace skin_detail {

// Tint values already clamped and scaled: hue in degrees, saturation and
// brightness times 255 / 100.
struct HsbScaled
{
    int h = 0;
    int s = 0;
    int b = 0;
};

// True when this processor runs the vector pass (and a test has not turned
// it off).
bool HsbVectorPassAvailable();
// Tints `width` 32-bit pixels (blue, green, red, alpha in memory), skipping
// alpha 0; returns how many leading pixels it handled (a multiple of 8),
// the caller does the rest. Source and target may be the same row. Call
// only when HsbVectorPassAvailable().
int TintRow32Vector(const quint32 *src, quint32 *dst, int width, const HsbScaled &p);

// For tests: run the scalar pass even where the vector pass is available.
void ForceScalarHsbPass(bool force);
bool ScalarHsbPassForced();

} // namespace skin_detail
