// Drags a window without a caption by any point of its background: the
// skinned dialogs have no title bar to hold.
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

class CBackgroundDrag final : public QObject
{
    Q_OBJECT
public:
    // Watches the window's own mouse events (its controls keep theirs);
    // lives as the window's child.
    explicit CBackgroundDrag(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_dragging = false;
    QPoint m_offset;
};
