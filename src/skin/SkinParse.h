// The number, rectangle and colour rules of skin.xml values.
#pragma once

#include "skin/SkinTypes.h"

#include <QColor>
#include <QPoint>
#include <QStringView>

// Four numbers left, top, right, bottom. Each number skips one leading comma
// and takes the decimal digits that follow; no sign, no spaces, a missing
// number is 0 ("10,,30" gives 10, 0, 30, 0). Digits beyond int saturate.
SkinRect ParseSkinRect(QStringView text);
// Two numbers by the same rule.
QPoint ParseSkinPair(QStringView text);
// "#RRGGBB": the first character is skipped, then up to six hexadecimal
// digits are read as 0xRRGGBB; no digits is black.
QColor ParseSkinColor(QStringView text);
