// The thin bar between the left column and the pages: its one button hides
// the game tree and the search bar, giving the pages the whole width, and
// shows them again.
#pragma once

#include <QWidget>

class CButtonEx;
class SkinElement;

class CResizeBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ButtonId = 9933;
    static constexpr int BarWidth = 10;
    static constexpr QSize BuiltInButtonSize{8, 48};

    explicit CResizeBar(QWidget *parent);

    // The button's pictures while the pane shows (it hides the pane) and
    // while it is hidden, and the background; none keeps the built-in look.
    void SetElements(const SkinElement *showElement, const SkinElement *hideElement, const SkinElement *background);
    // Places the bar at x with the available height; returns its width.
    int Layout(int x, int top, int height);

    bool PaneHidden() const { return m_hidden; }
    // Makes the button show the pictures for this state (full screen leaves
    // the bar's state alone; a skin change keeps it).
    void SetPaneHidden(bool hidden);
    CButtonEx *Button() const { return m_button; }

signals:
    // Command 9933: the pane should be shown (true) or hidden (false).
    void Toggled(bool paneShown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ApplyButtonLook();

    CButtonEx *m_button;
    const SkinElement *m_show = nullptr;
    const SkinElement *m_hide = nullptr;
    const SkinElement *m_background = nullptr;
    bool m_hidden = false;
};
