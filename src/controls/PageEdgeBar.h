// The ground of the hall's in-page bars: a widget that lies over one edge of
// a page, as wide as the page, and stays on top of what the page adds later.
// The bars on it only fill and paint themselves.
#pragma once

#include <QWidget>

class CPageEdgeBar : public QWidget
{
    Q_OBJECT
public:
    // Along the top or the bottom edge of page, height pixels tall. The bar
    // shows itself once its children are made (children added to a shown
    // widget would stay hidden).
    CPageEdgeBar(QWidget *page, Qt::Edge edge, int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FollowPage();

    Qt::Edge m_edge;
    int m_height;
};
