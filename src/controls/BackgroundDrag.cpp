/*
 * Lets a window be dragged by its own background. The filter sits on the window and sees only
 * events sent to the window itself, so a click on a child control reaches that control and never
 * starts a drag. Left press either hands the move to the window system or records where the mouse
 * grabbed the frame; later moves place the frame from that offset until the left button is
 * released.
 */
#include "controls/BackgroundDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

CBackgroundDrag::CBackgroundDrag(QWidget *window)
    : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool CBackgroundDrag::eventFilter(QObject *watched, QEvent *event)
{
    // Filters could be installed on other objects too; only the window's own events count.
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The window manager moves it when it can; else the window follows
        // the mouse itself.
        if (m_window->windowHandle() && m_window->windowHandle()->startSystemMove())
            return true;
        m_dragging = true;
        // Mouse position minus the frame's top-left corner: grabbing 30 px right of the frame's
        // corner keeps the frame 30 px left of the cursor while it moves.
        m_offset = mouse->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragging || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // Stops following as soon as the left button is no longer held, even if no release
        // arrived.
        m_window->move(mouse->globalPosition().toPoint() - m_offset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Returns false so the window still gets its release event.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        return false;
    default:
        return false;
    }
}
