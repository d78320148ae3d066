/*
 * Holds the game tree inside a skin-drawn frame. The tree covers the element's inner rectangle, or
 * the pane inset by 1 px when there is no element. The pane paints white, then the element, or
 * else a 1 px blue border.
 */
#include "catalogue/LeftPane.h"

#include "skin/SkinElementDraw.h"

#include <QPainter>

CLeftPane::CLeftPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLeftPane::SetElement(const SkinElement *element)
{
    m_element = element;
    // Runs the layout directly so the tree moves to the new element's inset.
    resizeEvent(nullptr);
    update();
}

void CLeftPane::SetTree(QWidget *tree)
{
    m_tree = tree;
    if (m_tree) {
        m_tree->setParent(this);
        m_tree->show();
    }
    resizeEvent(nullptr);
}

void CLeftPane::resizeEvent(QResizeEvent *)
{
    if (m_tree)
        m_tree->setGeometry(m_element ? ElementAdjustRect(m_element, rect()) : rect().adjusted(1, 1, -1, -1));
}

void CLeftPane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The tree covers the inside; until it is there the pane stays white.
    p.fillRect(rect(), Qt::white);
    if (DrawElement(m_element, p, rect(), 0))
        return;
    p.setPen(QColor(3, 176, 228));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
