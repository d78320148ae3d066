/*
 * Builds the top-of-page bar: a label that stretches, followed by buttons and tick boxes in a
 * horizontal layout, over a shared background. A button click hides the bar, emits ButtonClicked
 * with the button's id, then schedules the bar's deletion. PaintBackground and TextColour are
 * static, so other in-page bars can copy the look.
 */
#include "controls/PageInfoBar.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {
const QColor kBackground(255, 246, 214);
const QColor kEdge(226, 196, 110);
const QColor kText(70, 52, 10);
} // namespace

CPageInfoBar::CPageInfoBar(QWidget *page)
    : CPageEdgeBar(page, Qt::TopEdge, BarHeight), m_label(new QLabel(this)), m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("pageInfoBar"));
    m_layout->setContentsMargins(10, 3, 8, 4);
    m_layout->setSpacing(6);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, kText);
    m_label->setPalette(pal);
    m_layout->addWidget(m_label, 1);
    // It is shown and raised here, once the label and layout exist, as the base class requires.
    show();
    raise();
}

void CPageInfoBar::SetText(const QString &text)
{
    m_label->setText(text);
}

QString CPageInfoBar::Text() const
{
    return m_label->text();
}

QAbstractButton *CPageInfoBar::AddButton(const QString &text, int id)
{
    auto *button = new QPushButton(text, this);
    button->setCursor(Qt::PointingHandCursor);
    // With BarHeight 34, a button is 24 pixels tall, which leaves room inside the layout's 3 and 4
    // pixel margins.
    button->setFixedHeight(BarHeight - 10);
    m_layout->addWidget(button);
    // An id used twice points the map at the newer button; the older button stays in the layout.
    m_buttons[id] = button;
    connect(button, &QPushButton::clicked, this, [this, id] {
        // Hidden at once, deleted later: the click is still being handled.
        hide();
        emit ButtonClicked(id);
        deleteLater();
    });
    return button;
}

QCheckBox *CPageInfoBar::AddCheckBox(const QString &text)
{
    auto *box = new QCheckBox(text, this);
    // The tick box takes the label's palette, so its text has the same dark colour.
    box->setPalette(m_label->palette());
    m_layout->addWidget(box);
    return box;
}

QAbstractButton *CPageInfoBar::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CPageInfoBar::PaintBackground(QPainter &p, const QRect &rect, Qt::Edge edge)
{
    p.fillRect(rect, kBackground);
    p.setPen(kEdge);
    // For a top bar the line is on the rectangle's top row, and otherwise on its bottom row.
    const int y = edge == Qt::TopEdge ? rect.top() : rect.bottom();
    p.drawLine(rect.left(), y, rect.right(), y);
}

QColor CPageInfoBar::TextColour()
{
    return kText;
}

void CPageInfoBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The default edge, BottomEdge, puts this top bar's line along its lower side, next to the
    // page.
    PaintBackground(p, rect());
}
