#include "skin/SkinElementDraw.h"

#include <QApplication>

// Until the skin model lands every element is absent and callers draw
// their built-in look.
bool DrawElement(const SkinElement *, QPainter &, const QRect &, int)
{
    return false;
}

bool DrawElementText(const SkinElement *, QPainter &, const QString &, const QRect &, int, int)
{
    return false;
}

QSize ElementSize(const SkinElement *)
{
    return {};
}

QFont ElementFont(const SkinElement *)
{
    return QApplication::font();
}

QRect ElementAdjustRect(const SkinElement *, const QRect &rect)
{
    return rect;
}
