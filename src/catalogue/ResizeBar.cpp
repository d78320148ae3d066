#include "catalogue/ResizeBar.h"

#include "controls/ButtonEx.h"
#include "skin/SkinElementDraw.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// The built-in pictures: a narrow tab with an arrow pointing where the pane
// goes (left to hide it, right to show it), in the three mouse states.
QImage ArrowTab(bool pointsLeft, int state)
{
    const QSize size = CResizeBar::BuiltInButtonSize;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = state == 2 ? QColor(0, 120, 170) : state == 1 ? QColor(40, 190, 240) : QColor(3, 176, 228);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 2, 2);
    QPainterPath arrow;
    const qreal cx = size.width() / 2.0, cy = size.height() / 2.0;
    if (pointsLeft) {
        arrow.moveTo(cx + 2, cy - 4);
        arrow.lineTo(cx - 2, cy);
        arrow.lineTo(cx + 2, cy + 4);
    } else {
        arrow.moveTo(cx - 2, cy - 4);
        arrow.lineTo(cx + 2, cy);
        arrow.lineTo(cx - 2, cy + 4);
    }
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    return image;
}
} // namespace

CResizeBar::CResizeBar(QWidget *parent)
    : QWidget(parent), m_button(new CButtonEx(this))
{
    setObjectName(QStringLiteral("paneToggle"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_button->setObjectName(QStringLiteral("paneToggleButton"));
    m_button->SetControlId(ButtonId);
    m_button->setFocusPolicy(Qt::TabFocus);
    m_button->setToolTip(QStringLiteral("隐藏/显示游戏列表"));
    connect(m_button, &CButtonEx::clicked, this, [this] {
        // The pane shows when it was hidden, and the other way round.
        emit Toggled(m_hidden);
        SetPaneHidden(!m_hidden);
    });
    ApplyButtonLook();
}

void CResizeBar::SetElements(const SkinElement *showElement, const SkinElement *hideElement,
                             const SkinElement *background)
{
    m_show = showElement;
    m_hide = hideElement;
    m_background = background;
    ApplyButtonLook();
    update();
}

void CResizeBar::SetPaneHidden(bool hidden)
{
    m_hidden = hidden;
    ApplyButtonLook();
}

void CResizeBar::ApplyButtonLook()
{
    // While the pane shows, the button offers to hide it.
    const SkinElement *element = m_hidden ? m_show : m_hide;
    m_button->SetSkinElement(element);
    if (!element) {
        m_button->SetStateBitmap(CButtonEx::BitmapNormal, ArrowTab(!m_hidden, 0));
        m_button->SetStateBitmap(CButtonEx::BitmapHover, ArrowTab(!m_hidden, 1));
        m_button->SetStateBitmap(CButtonEx::BitmapPressed, ArrowTab(!m_hidden, 2));
        m_button->resize(BuiltInButtonSize);
    }
    resizeEvent(nullptr);
    m_button->update();
}

int CResizeBar::Layout(int x, int top, int height)
{
    setGeometry(x, top, BarWidth, height);
    return BarWidth;
}

void CResizeBar::resizeEvent(QResizeEvent *)
{
    const QSize size = m_button->size();
    m_button->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

void CResizeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The fixed colour first: a skin picture with transparent parts lies
    // over it instead of over whatever was there before.
    p.fillRect(rect(), QColor(188, 235, 249));
    DrawElement(m_background, p, rect(), 0);
}
