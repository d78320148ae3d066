#include "controls/PageEdgeBar.h"

#include <QEvent>

CPageEdgeBar::CPageEdgeBar(QWidget *page, Qt::Edge edge, int height)
    : QWidget(page), m_edge(edge), m_height(height)
{
    page->installEventFilter(this);
    FollowPage();
}

void CPageEdgeBar::FollowPage()
{
    if (QWidget *page = parentWidget())
        setGeometry(0, m_edge == Qt::BottomEdge ? page->height() - m_height : 0, page->width(), m_height);
}

bool CPageEdgeBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            FollowPage();
        // The page may add its own children later (a web view makes its
        // drawing surface when it loads): the bar stays on top of them.
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}
