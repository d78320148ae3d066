#include "controls/FrameNotice.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimerEvent>

namespace {
constexpr int kPadX = 14;
constexpr int kPadY = 7;
constexpr int kTop = 8;
} // namespace

CFrameNotice::CFrameNotice(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    hide();
    parent->installEventFilter(this);
}

void CFrameNotice::ShowNotice(const QString &text, bool warning)
{
    m_text = text;
    m_warning = warning;
    setToolTip(text);
    Place();
    show();
    // Over the pages, which are siblings made later.
    raise();
    update();
    m_timer.start(ShowMs, this);
}

void CFrameNotice::Place()
{
    const QWidget *area = parentWidget();
    const QFontMetrics metrics(font());
    const int maxWidth = std::max(100, area->width() - 40);
    const int textWidth = std::min(metrics.horizontalAdvance(m_text), maxWidth - 2 * kPadX);
    const int w = textWidth + 2 * kPadX;
    const int h = metrics.height() + 2 * kPadY;
    setGeometry((area->width() - w) / 2, kTop, w, h);
}

bool CFrameNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        Place();
    return QWidget::eventFilter(watched, event);
}

void CFrameNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Light, like an information bar: it stands out on dark games and on
    // light pages alike.
    p.setPen(m_warning ? QColor(220, 110, 80) : QColor(225, 185, 90));
    p.setBrush(m_warning ? QColor(255, 230, 222) : QColor(255, 248, 222));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(m_warning ? QColor(130, 30, 10) : QColor(60, 45, 10));
    const QRect textRect = rect().adjusted(kPadX, 0, -kPadX, 0);
    // A long path keeps both ends: the folder and the file name.
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(m_text, Qt::ElideMiddle, textRect.width()));
}

void CFrameNotice::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    m_timer.stop();
    hide();
}

void CFrameNotice::mousePressEvent(QMouseEvent *)
{
    // A click puts it away at once.
    m_timer.stop();
    hide();
}
