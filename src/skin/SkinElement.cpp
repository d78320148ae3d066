/*
 * Draws a skin element's layered images and text, and answers queries about its layers, its four
 * text slots and its four item image lists. Draw, AdjustRect, HasState and CreateBackgroundBrush
 * each walk the layers in order and skip layers without an image. Slot and state indexes outside
 * 0-3 are ignored by setters and give false, empty or null results from getters.
 */
#include "skin/SkinElement.h"

#include "skin/SkinImage.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

// Used for any text slot with no font of its own.
QFont SkinDefaultGuiFont()
{
    return QGuiApplication::font();
}

namespace {

// Where an icon layer lands inside `rect`: aligned by its source size, then
// moved by its offset. 64-bit sums: skin numbers may be anything.
QRect iconRect(const SkinLayer &layer, const QRect &rect)
{
    const SkinRect src = layer.image->GetSourceRect();
    const qint64 w = qint64(src.right) - src.left;
    const qint64 h = qint64(src.bottom) - src.top;
    const SkinRect r = SkinRect::fromQRect(rect);
    qint64 left = 0, right = 0, top = 0, bottom = 0;
    // The low two align bits place the icon across and bits 4 and 8 place it down; both bits set
    // gives zero width (or height). Centred example: rect left 0, right 100, source width 20 gives
    // left 0 + 50 - 10 = 40 and right 60.
    switch (layer.align & 3) {
    case SkinAlignLeft: left = r.left; break;
    case SkinAlignCentre: left = r.left + (qint64(r.right) - r.left) / 2 - w / 2; break;
    case SkinAlignRight: left = r.right - w; break;
    default: left = r.left; break;
    }
    right = (layer.align & 3) == 3 ? left : left + w;
    switch (layer.align & 12) {
    case SkinAlignTop: top = r.top; break;
    case SkinAlignMiddle: top = r.top + (qint64(r.bottom) - r.top) / 2 - h / 2; break;
    case SkinAlignBottom: top = r.bottom - h; break;
    default: top = r.top; break;
    }
    bottom = (layer.align & 12) == 12 ? top : top + h;
    left += layer.offset.x();
    right += layer.offset.x();
    top += layer.offset.y();
    bottom += layer.offset.y();
    const SkinRect out{SkinAddClamped(left, 0), SkinAddClamped(top, 0), SkinAddClamped(right, 0),
                       SkinAddClamped(bottom, 0)};
    // Returning a null rectangle makes Draw skip the layer.
    if (out.isEmpty())
        return QRect();
    return out.toQRect();
}

} // namespace

bool SkinElement::Draw(QPainter &painter, const QRect &rect, int state) const
{
    // Counts as matched even when an icon's rectangle is empty and nothing is painted.
    bool matched = false;
    for (const SkinLayer &layer : m_layers) {
        if (layer.state != state || !layer.image)
            continue;
        matched = true;
        if (layer.kind == SkinLayerIcon) {
            const QRect dest = iconRect(layer, rect);
            if (!dest.isEmpty())
                layer.image->Draw(painter, dest, false);
        } else {
            layer.image->Draw(painter, rect, layer.clip);
        }
    }
    return matched;
}

bool SkinElement::DrawText(QPainter &painter, const QString &text, const QRect &rect, int flags, int slot) const
{
    if (slot < 0 || slot > 3)
        return false;
    const SkinTextSlot &ts = m_text[size_t(slot)];
    QRect r = rect;
    // Only the left and top edges move, so a positive offset shrinks the text area.
    r.setLeft(SkinAddClamped(r.left(), ts.offset.x()));
    r.setTop(SkinAddClamped(r.top(), ts.offset.y()));
    // Saved and restored so the font, pen and background mode do not leak into the caller's
    // painter.
    painter.save();
    if (ts.font) {
        painter.setFont(ts.font->font);
        painter.setPen(ts.font->colour);
    } else {
        // No pen is set here, so the text keeps the painter's current pen.
        painter.setFont(SkinDefaultGuiFont());
    }
    painter.setBackgroundMode(Qt::TransparentMode);
    QString shown = text;
    if (flags & TextEndEllipsis) {
        // Elided to the shifted rectangle's width, never below 0; the flag is then cleared so it
        // does not reach drawText.
        shown = QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, qMax(0, r.width()));
        flags &= ~TextEndEllipsis;
    }
    painter.drawText(r, flags, shown);
    painter.restore();
    return true;
}

void SkinElement::AdjustRect(int kind, QRect &rect) const
{
    for (const SkinLayer &layer : m_layers)
        if (layer.kind == kind && layer.image)
            layer.image->AdjustRect(rect, layer.align);
}

QMargins SkinElement::BgMargins() const
{
    // An empty rectangle at the origin: left 0, top 0, right 0, bottom 0.
    QRect r(0, 0, 0, 0);
    // Background layers move the edges of a zero rectangle at the origin; each edge's distance
    // from 0 becomes that margin.
    AdjustRect(SkinLayerBg, r);
    const SkinRect m = SkinRect::fromQRect(r);
    return QMargins(qAbs(m.left), qAbs(m.top), qAbs(m.right), qAbs(m.bottom));
}

SkinImageList SkinElement::CreateItemImageList(int state) const
{
    if (state < 0 || state > 3 || !m_items[size_t(state)])
        return {};
    return m_items[size_t(state)]->CreateImageList();
}

bool SkinElement::HasItemImageList(int state) const
{
    return state >= 0 && state <= 3 && m_items[size_t(state)] != nullptr;
}

QBrush SkinElement::CreateBackgroundBrush() const
{
    for (const SkinLayer &layer : m_layers)
        if (layer.kind == SkinLayerBg && layer.image)
            return layer.image->CreatePatternBrush();
    return {};
}

QFont SkinElement::GetFont() const
{
    // Only slot 0 decides the element's font.
    return m_text[0].font ? m_text[0].font->font : SkinDefaultGuiFont();
}

QColor SkinElement::GetTextColour(int slot) const
{
    // An invalid colour when the slot is out of range or has no font.
    if (slot < 0 || slot > 3 || !m_text[size_t(slot)].font)
        return QColor();
    return m_text[size_t(slot)].font->colour;
}

QImage SkinElement::CreateLayerBitmap(int position) const
{
    if (position < 0 || position >= int(m_layers.size()) || !m_layers[size_t(position)].image)
        return {};
    return m_layers[size_t(position)].image->CreateBitmap();
}

bool SkinElement::HasState(int state) const
{
    for (const SkinLayer &layer : m_layers)
        if (layer.state == state && layer.image)
            return true;
    return false;
}

const SkinTextSlot &SkinElement::TextSlot(int slot) const
{
    // A static empty slot, so the returned reference stays valid for out-of-range slots.
    static const SkinTextSlot empty;
    if (slot < 0 || slot > 3)
        return empty;
    return m_text[size_t(slot)];
}

void SkinElement::SetItemImage(int state, const SkinImageListImage *image)
{
    if (state >= 0 && state <= 3)
        m_items[size_t(state)] = image;
}

void SkinElement::SetTextSlot(int slot, const SkinTextSlot &textSlot)
{
    if (slot >= 0 && slot <= 3)
        m_text[size_t(slot)] = textSlot;
}
