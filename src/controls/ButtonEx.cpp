#include "controls/ButtonEx.h"

#include "skin/ColorAdjust.h"
#include "skin/SkinElement.h"
#include "skin/SkinManager.h"
#include "controls/SkinResources.h"

#include <QPainter>

namespace {

// The embossed text of a disabled button: the 3-D highlight and shadow of
// a classic button face.
const QColor kEmbossHighlight(255, 255, 255);
const QColor kEmbossShadow(160, 160, 160);
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;

} // namespace

CButtonEx::CButtonEx(QWidget *parent) : CSkinStateWidget(parent)
{
    // The skin's "mainBg" is the erased background; without it the parent
    // shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

void CButtonEx::SetSkinElement(const SkinElement *element)
{
    m_element = element;
    if (element) {
        QSize size = element->GetSize();
        if (size.width() <= 0)
            size.setWidth(width());
        if (size.height() <= 0)
            size.setHeight(height());
        if (size != this->size())
            resize(size);
    }
    update();
}

bool CButtonEx::SetStateBitmap(int which, int resourceId)
{
    return SetStateBitmap(which, LoadKelmoBitmap(resourceId));
}

bool CButtonEx::SetStateBitmap(int which, const QImage &bitmap)
{
    if (bitmap.isNull())
        return false;
    switch (which) {
    case BitmapNormal:
        m_normal = bitmap;
        resize(bitmap.size());
        m_disabled = MakeGrayBitmap(QColor(255, 0, 255), bitmap);
        break;
    case BitmapDisabled: m_disabled = bitmap; break;
    case BitmapPressed: m_pressedBitmap = bitmap; break;
    case BitmapHover: m_hoverBitmap = bitmap; break;
    default: return false;
    }
    update();
    return true;
}

QImage CButtonEx::StateBitmap(int which) const
{
    switch (which) {
    case BitmapNormal: return m_normal;
    case BitmapDisabled: return m_disabled;
    case BitmapPressed: return m_pressedBitmap;
    case BitmapHover: return m_hoverBitmap;
    default: return {};
    }
}

void CButtonEx::SetText(const QString &text)
{
    m_text = text;
    update();
}

void CButtonEx::SetTextColour(const QColor &colour)
{
    m_textColour = colour;
    update();
}

QSize CButtonEx::sizeHint() const
{
    if (m_element && m_element->GetSize().width() > 0 && m_element->GetSize().height() > 0)
        return m_element->GetSize();
    if (!m_normal.isNull())
        return m_normal.size();
    return QSize(75, 23);
}

void CButtonEx::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (const SkinManager *manager = GetSkinManager())
        if (const SkinElement *bg = manager->GetElement(SkinElementId::MainBg))
            bg->Draw(p, rect(), SkinStateNormal);
    p.setFont(font());
    if (m_element)
        PaintSkinned(p);
    else
        PaintBitmaps(p);
}

void CButtonEx::PaintSkinned(QPainter &p)
{
    // The asked-for state, or the nearest lower one the element draws.
    int state = DrawState();
    while (state >= 0 && !m_element->Draw(p, rect(), state))
        --state;
    if (state < 0)
        state = 0; // nothing drew: slot 0 is the only one the loader fills
    m_lastDrawnState = state;
    // A slot without a font keeps the painter's colour. That colour is the
    // skin's button text colour (slot 0), so hovered and pressed buttons keep
    // readable text on the skin's own backgrounds; the palette's when the
    // skin names none, and the palette's grey text when disabled.
    const QColor skinColour = m_element->GetTextColour(0);
    if (!isEnabled())
        p.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
    else
        p.setPen(skinColour.isValid() ? skinColour : palette().color(QPalette::Active, QPalette::ButtonText));
    m_element->DrawText(p, m_text, rect(), kTextFlags, state);
}

void CButtonEx::PaintBitmaps(QPainter &p)
{
    const bool disabled = !isEnabled();
    const QImage *bitmap = &m_normal;
    if (disabled)
        bitmap = &m_disabled;
    else if (IsPressed())
        bitmap = &m_pressedBitmap;
    else if (IsHover() && !m_hoverBitmap.isNull())
        bitmap = &m_hoverBitmap;
    m_lastDrawnState = DrawState();
    if (!bitmap->isNull())
        p.drawImage(rect(), *bitmap);

    if (disabled) {
        p.setPen(kEmbossHighlight);
        p.drawText(rect(), kTextFlags, m_text);
        p.setPen(kEmbossShadow);
        p.drawText(rect().translated(-1, -1), kTextFlags, m_text);
    } else {
        p.setPen(m_textColour);
        p.drawText(rect(), kTextFlags, m_text);
    }
    if (hasFocus()) {
        QPen dotted(Qt::black, 1, Qt::CustomDashLine);
        dotted.setDashPattern({1, 1});
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect().adjusted(2, 2, -3, -3)).translated(0.5, 0.5), 1, 1);
    }
}
