// The one owner of a skinned control's drawing state: hover, press and
// disabled tracking and the click rule live here; subclasses only paint.
#pragma once

#include "skin/SkinTypes.h"

#include <QWidget>

class CSkinStateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CSkinStateWidget(QWidget *parent = nullptr);

    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    // Disabled wins over everything; then pressed, then hover.
    int DrawState() const;

    // The identifier carried by commandTriggered (a dialog control id, a
    // command number).
    void SetControlId(int id) { m_controlId = id; }
    int ControlId() const { return m_controlId; }

    // Scripted states, for tools and tests that show a state without a
    // mouse. Each repaints.
    void SetHover(bool hover);
    void SetPressed(bool pressed);

signals:
    void clicked();
    void commandTriggered(int id);

protected:
    enum class ClickRule {
        ReleaseInside,   // a push button: released over the control
        ReleaseAnywhere, // a link: wherever the press ends
    };
    void SetClickRule(ClickRule rule) { m_clickRule = rule; }
    // The space bar presses and releases the control while it has focus.
    void SetSpaceActivates(bool on) { m_spaceActivates = on; }

    // Called once per click; the default emits clicked and commandTriggered
    // with the control id.
    virtual void OnClicked();
    // Called after any change of hover or press; the default repaints.
    virtual void OnStateChanged();

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Release(bool inside);

    bool m_hover = false;
    bool m_pressed = false;
    bool m_spacePressed = false;
    bool m_spaceActivates = true;
    ClickRule m_clickRule = ClickRule::ReleaseInside;
    int m_controlId = 0;
};
