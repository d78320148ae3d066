// The caption buttons at the top right of the main frame: main menu,
// minimise, maximise or restore, close. Hot tracking per button; pictures
// from four image lists, from the skin element or the built-in bitmaps.
#pragma once

#include "skin/SkinImageList.h"

#include <QWidget>

#include <array>
#include <vector>

class SkinElement;

struct CaptionButton
{
    int image = 0;
    int state = 0;        // StateDisabled
    quint16 command = 0;  // 1 minimise, 2 maximise/restore, 3 close, above: a command for the parent
};

class CCloseBar : public QWidget
{
    Q_OBJECT
public:
    enum : int { StateDisabled = 4 };
    enum : int { FlagPressed = 0x01, FlagHot = 0x40 };
    enum : int { ListNormal = 0, ListHover = 1, ListPressed = 2, ListDisabled = 3 };
    enum : int { CommandMinimise = 1, CommandMaximise = 2, CommandClose = 3 };
    static constexpr int Gap = 2;
    static constexpr int Margin = 0;

    explicit CCloseBar(QWidget *parent = nullptr);

    // Inserts a button at `position`; later buttons and the restore picture
    // move one image up. The main frame inserts command 333 at 0.
    void InsertButton(int position, quint16 command);
    int ButtonCount() const { return int(m_buttons.size()); }
    const CaptionButton &Button(int index) const { return m_buttons[size_t(index)]; }
    void SetButtonState(int index, int state);
    int RestoreImage() const { return m_restoreImage; }

    // Cuts a bitmap resource into one picture per button plus the restore
    // picture (its width / (buttons + 1)); magenta is transparent.
    bool LoadImageList(int resourceId, int which);
    bool LoadImageList(const QImage &strip, int which);
    // With an element its item lists for states 0-3 replace all four lists;
    // without one the lists stay.
    void BindSkinElement(const SkinElement *element);

    // Maximised (2) shows the restore picture on the maximise button.
    void SetSizeType(int sizeType);
    int SizeType() const { return m_sizeType; }
    void SetNotFullScreen(bool notFullScreen);
    bool NotFullScreen() const { return m_notFullScreen; }

    QRect ButtonRect(int index) const;
    // The button under a point; -1 for none, or when the first button hit
    // is disabled.
    int HitTest(const QPoint &point) const;
    int HotButton() const { return m_hot; }
    int Flags() const { return m_flags; }
    // Scripted hot button and flags, for tools and tests.
    void SetHotButton(int index, int flags);
    // The picture list a button draws from now (ListNormal...).
    int ListFor(int index) const;

    // The size-parent layout: keeps its size, moves near the parent's top
    // right corner.
    void LayoutInParent(int parentClientWidth);
    QSize sizeHint() const override;

signals:
    // Buttons with a command above 3.
    void commandTriggered(int command);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void UpdateSize();
    void RedrawButton(int index);
    void Act(quint16 command);
    QSize ButtonSize() const;

    std::vector<CaptionButton> m_buttons;
    int m_restoreImage = 3;
    std::array<SkinImageList, 4> m_lists;
    const SkinElement *m_element = nullptr;
    int m_hot = -1;
    int m_flags = 0;
    int m_sizeType = 0;
    bool m_notFullScreen = true;
};
