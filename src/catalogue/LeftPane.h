// The left column of the main frame: it holds the game tree and paints its
// border from the skin.
#pragma once

#include <QWidget>

class SkinElement;

class CLeftPane final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ControlId = 59398;
    static constexpr int TreeId = 59648;
    // The pane template's width; the pane takes 20 pixels less.
    static constexpr int TemplateWidth = 230;
    static constexpr int PaneWidth = TemplateWidth - 20;

    explicit CLeftPane(QWidget *parent);

    void SetElement(const SkinElement *element);
    // The pane's only child, the game tree; it fills the pane inside the border.
    void SetTree(QWidget *tree);
    QWidget *Tree() const { return m_tree; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    const SkinElement *m_element = nullptr;
    QWidget *m_tree = nullptr;
};
