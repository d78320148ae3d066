// The one bitmap a loaded skin draws from.
#pragma once

#include <QImage>

// Every SkinImage of a skin keeps a pointer to its SkinBitmap and reads
// `current` when it draws, so replacing `current` (a re-tint) changes every
// element at once. Pixels are Format_ARGB32 (not premultiplied) so the colour
// arithmetic sees the values as read from the file; the preview is RGB888.
struct SkinBitmap
{
    QImage current;
    // The pixels as loaded, set aside by the first tint so that every tint
    // starts from them; null until then.
    QImage untinted;
};
