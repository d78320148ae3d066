/*
 * Turns skin.xml value text into rectangles, pairs and colours. ParseSkinRect and ParseSkinPair
 * share takeNumber, which reads one number per call from a position the caller owns, so the
 * numbers come out strictly in order.
 */
#include "skin/SkinParse.h"

#include <climits>

namespace {

// One number of a rectangle or pair, advancing `pos`.
int takeNumber(QStringView text, qsizetype &pos)
{
    // Only one comma is skipped. For "10,,30" the second call skips the comma at index 2, finds
    // another comma, reads no digits and returns 0 with pos still on it; the third call skips that
    // comma and reads 30.
    if (pos < text.size() && text[pos] == u',')
        ++pos;
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            break;
        // Once value reaches INT_MAX, further digits are still consumed but ignored, so
        // "99999999999" gives INT_MAX and pos ends after the last digit.
        if (value < INT_MAX)
            value = qMin<qint64>(value * 10 + (c - u'0'), INT_MAX);
    }
    return int(value);
}

} // namespace

SkinRect ParseSkinRect(QStringView text)
{
    qsizetype pos = 0;
    SkinRect r;
    r.left = takeNumber(text, pos);
    r.top = takeNumber(text, pos);
    r.right = takeNumber(text, pos);
    r.bottom = takeNumber(text, pos);
    return r;
}

QPoint ParseSkinPair(QStringView text)
{
    qsizetype pos = 0;
    const int x = takeNumber(text, pos);
    const int y = takeNumber(text, pos);
    return QPoint(x, y);
}

QColor ParseSkinColor(QStringView text)
{
    quint32 rgb = 0;
    // Index 0, whatever it holds, is skipped. A short value is right-aligned: "#1A2" gives
    // 0x0001A2, so red 0, green 0x01 and blue 0xA2.
    for (qsizetype i = 1; i < text.size() && i <= 6; ++i) {
        const char16_t c = text[i].unicode();
        const int digit = (c >= u'0' && c <= u'9')   ? c - u'0'
                          : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                          : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                     : -1;
        if (digit < 0)
            break;
        rgb = (rgb << 4) | quint32(digit);
    }
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}
