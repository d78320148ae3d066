/*
 * Draws a text link whose colour follows the pressed and hover states of CSkinStateWidget, and
 * reports a click both as a Qt signal and as a message to its parent. The style bits do two jobs:
 * underline and italic go into the widget font, and centre and right pick the alignment when
 * painting.
 */
#include "controls/LinkStatic.h"

#include "base/Messages.h"

#include <QPainter>

const QColor CLinkStatic::NormalColour(0, 0, 255);
const QColor CLinkStatic::HoverColour(255, 51, 0);
const QColor CLinkStatic::PressedColour(153, 102, 51);

CLinkStatic::CLinkStatic(QWidget *parent) : CSkinStateWidget(parent)
{
    // With ReleaseAnywhere, which CSkinStateWidget applies, the click is counted wherever the
    // button is let go.
    SetClickRule(ClickRule::ReleaseAnywhere);
    setCursor(Qt::PointingHandCursor);
    // Until SetTabStop(true), the link only takes focus from a click, so Tab skips it and no focus
    // frame is drawn.
    setFocusPolicy(Qt::ClickFocus);
    UpdateLinkFont();
}

void CLinkStatic::SetText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void CLinkStatic::SetUrl(const QString &text)
{
    // The scheme is looked for anywhere in the text, not only at its start.
    const bool hasScheme = text.contains(QLatin1String("http:")) || text.contains(QLatin1String("https:"))
                        || text.contains(QLatin1String("mailto:"));
    m_url = hasScheme ? text : QStringLiteral("http://") + text;
}

void CLinkStatic::SetLinkStyle(int bits)
{
    m_style = bits;
    UpdateLinkFont();
    update();
}

void CLinkStatic::SetTabStop(bool on)
{
    setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void CLinkStatic::SetBackgroundBrush(const QBrush &brush)
{
    m_background = brush;
    update();
}

QColor CLinkStatic::CurrentColour() const
{
    // Pressed is checked first, so a pressed link that is also hovered shows PressedColour.
    if (IsPressed())
        return PressedColour;
    if (IsHover())
        return HoverColour;
    return NormalColour;
}

QSize CLinkStatic::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 2 extra pixels match the 1-pixel inset on each side that paintEvent gives the text.
    return QSize(fm.horizontalAdvance(m_text) + 2, fm.height() + 2);
}

void CLinkStatic::OnClicked()
{
    CSkinStateWidget::OnClicked();
    emit linkClicked(this);
    // The parent gets the link's own pointer as the first message value, so it can tell which link
    // was clicked.
    SendKelmoMessage(parentWidget(), WM_LINK_CLICKED, qintptr(this), 0);
}

void CLinkStatic::changeEvent(QEvent *event)
{
    // The link font follows the control's font with the style bits on top.
    if (event->type() == QEvent::FontChange)
        UpdateLinkFont();
    CSkinStateWidget::changeEvent(event);
}

void CLinkStatic::UpdateLinkFont()
{
    QFont f = font();
    const bool underline = (m_style & StyleUnderline) != 0;
    const bool italic = (m_style & StyleItalic) != 0;
    // The early return matters: setFont raises FontChange, which calls back in here, and without
    // it that would loop.
    if (f.underline() == underline && f.italic() == italic)
        return;
    f.setUnderline(underline);
    f.setItalic(italic);
    setFont(f);
}

void CLinkStatic::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_background.style() != Qt::NoBrush)
        p.fillRect(rect(), m_background);
    p.setFont(font());
    p.setPen(CurrentColour());
    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    // When both StyleCentre and StyleRight are set, centre wins.
    if (m_style & StyleCentre)
        align |= Qt::AlignHCenter;
    else if (m_style & StyleRight)
        align |= Qt::AlignRight;
    else
        align |= Qt::AlignLeft;
    p.drawText(rect().adjusted(1, 1, -1, -1), align, m_text);
    // The dotted frame is drawn only for a tab stop, so a link that got focus from a click shows
    // none.
    if (hasFocus() && focusPolicy() == Qt::StrongFocus) {
        QPen dotted(Qt::black, 1, Qt::CustomDashLine);
        dotted.setDashPattern({1, 1});
        p.setPen(dotted);
        p.drawRect(QRectF(rect().adjusted(0, 0, -1, -1)).translated(0.5, 0.5));
    }
}
