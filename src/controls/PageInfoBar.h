// A bar across the top of a page with a line of text and a few buttons: how
// the hall asks about one page without a dialog that stops every other one.
// It lies over the page, follows its width, and goes once a button is
// clicked (or the caller deletes it).
#pragma once

#include "controls/PageEdgeBar.h"

#include <map>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPainter;

class CPageInfoBar final : public CPageEdgeBar
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 34;

    // The bar belongs to the page widget it lies over.
    explicit CPageInfoBar(QWidget *page);
    Q_DISABLE_COPY_MOVE(CPageInfoBar)

    void SetText(const QString &text);
    QString Text() const;
    // Buttons line up at the right in the order added.
    QAbstractButton *AddButton(const QString &text, int id);
    QAbstractButton *Button(int id) const;
    // A tick box before the buttons, for a choice that goes with the answer;
    // ticking it does not close the bar.
    QCheckBox *AddCheckBox(const QString &text);

    // The look every in-page bar shares; the edge line lies on the side
    // that faces the page.
    static void PaintBackground(QPainter &p, const QRect &rect, Qt::Edge edge = Qt::BottomEdge);
    static QColor TextColour();

signals:
    // Sent before the bar closes itself.
    void ButtonClicked(int id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QHBoxLayout *m_layout;
    std::map<int, QAbstractButton *> m_buttons;
};
