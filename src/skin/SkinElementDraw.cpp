/*
 * Each wrapper forwards to the SkinElement when there is one. A null element gives false, an empty
 * QSize, the default GUI font or the rectangle unchanged, so the caller can draw its own fallback.
 */
#include "skin/SkinElementDraw.h"

#include "skin/SkinElement.h"

bool DrawElement(const SkinElement *element, QPainter &p, const QRect &rect, int state)
{
    return element && element->Draw(p, rect, state);
}

bool DrawElementText(const SkinElement *element, QPainter &p, const QString &text, const QRect &rect, int flags,
                     int slot)
{
    return element && element->DrawText(p, text, rect, flags, slot);
}

QSize ElementSize(const SkinElement *element)
{
    return element ? element->GetSize() : QSize();
}

QFont ElementFont(const SkinElement *element)
{
    return element ? element->GetFont() : SkinDefaultGuiFont();
}

QRect ElementAdjustRect(const SkinElement *element, const QRect &rect)
{
    // The adjustment works on a copy, so the caller's rectangle is never changed, and only bg
    // layers move its edges.
    QRect r = rect;
    if (element)
        element->AdjustRect(SkinLayerBg, r);
    return r;
}
