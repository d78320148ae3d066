/*
 * Tracks hover, press and focus for a skinned control and turns a finished press into one click.
 * Mouse and space-bar input both go through SetPressed and Release, and OnStateChanged, which
 * repaints by default, follows every change made through the setters. Hiding drops any press, and
 * losing focus drops a space-bar press; neither produces a click.
 */
#include "controls/SkinStateWidget.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

CSkinStateWidget::CSkinStateWidget(QWidget *parent) : QWidget(parent)
{
    // Mouse tracking sends moves without a held button, so hover follows the pointer; StrongFocus
    // lets the space bar reach the control.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

int CSkinStateWidget::DrawState() const
{
    if (!isEnabled())
        return SkinStateDisabled;
    if (m_pressed)
        return SkinStatePressed;
    if (m_hover)
        return SkinStateHover;
    return SkinStateNormal;
}

void CSkinStateWidget::SetHover(bool hover)
{
    // Equal values return early, so repeated enter or move events cause no extra OnStateChanged.
    if (m_hover == hover)
        return;
    m_hover = hover;
    OnStateChanged();
}

void CSkinStateWidget::SetPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    OnStateChanged();
}

void CSkinStateWidget::OnClicked()
{
    emit clicked();
    emit commandTriggered(m_controlId);
}

void CSkinStateWidget::OnStateChanged()
{
    update();
}

void CSkinStateWidget::enterEvent(QEnterEvent *event)
{
    SetHover(true);
    QWidget::enterEvent(event);
}

void CSkinStateWidget::leaveEvent(QEvent *event)
{
    SetHover(false);
    QWidget::leaveEvent(event);
}

void CSkinStateWidget::mouseMoveEvent(QMouseEvent *event)
{
    // While the button is held the control keeps the mouse, and enter and
    // leave wait for the release; follow the pointer here instead.
    SetHover(rect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void CSkinStateWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A NoFocus control still presses but leaves the focus where it was.
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    SetPressed(true);
    event->accept();
}

void CSkinStateWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    Release(rect().contains(event->position().toPoint()));
    event->accept();
}

void CSkinStateWidget::Release(bool inside)
{
    // A release with no recorded press, for example after hideEvent cleared it, produces nothing.
    if (!m_pressed)
        return;
    SetPressed(false);
    // ReleaseAnywhere clicks even when the pointer left the control before the release;
    // ReleaseInside needs the release point inside rect().
    if (inside || m_clickRule == ClickRule::ReleaseAnywhere)
        OnClicked();
}

void CSkinStateWidget::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeats are ignored, so holding the key presses once; m_spacePressed marks the press so
    // the key release clicks only for a press the key began.
    if (m_spaceActivates && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        if (!m_pressed) {
            m_spacePressed = true;
            SetPressed(true);
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CSkinStateWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (m_spaceActivates && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        if (m_pressed && m_spacePressed) {
            m_spacePressed = false;
            Release(true);
        }
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void CSkinStateWidget::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void CSkinStateWidget::focusOutEvent(QFocusEvent *event)
{
    // Losing the focus in the middle of a space-bar press cancels it.
    if (m_spacePressed) {
        m_spacePressed = false;
        SetPressed(false);
    }
    update();
    QWidget::focusOutEvent(event);
}

void CSkinStateWidget::hideEvent(QHideEvent *event)
{
    // A hidden control has lost the mouse: no click may follow.
    m_spacePressed = false;
    // The fields are cleared directly rather than through the setters, so no OnStateChanged runs
    // for the hidden control.
    m_pressed = false;
    m_hover = false;
    QWidget::hideEvent(event);
}

void CSkinStateWidget::changeEvent(QEvent *event)
{
    // DrawState returns SkinStateDisabled for a disabled control, so an enabled change must
    // repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
