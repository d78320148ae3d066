// Null-safe drawing with an optional skin element: every call answers false
// (or an empty size) without an element, so callers fall back to their own
// drawing.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class SkinElement;

bool DrawElement(const SkinElement *element, QPainter &p, const QRect &rect, int state);
bool DrawElementText(const SkinElement *element, QPainter &p, const QString &text, const QRect &rect, int flags,
                     int slot);
QSize ElementSize(const SkinElement *element);
QFont ElementFont(const SkinElement *element);
// The element's content rectangle inside rect (unchanged without an element).
QRect ElementAdjustRect(const SkinElement *element, const QRect &rect);
