// The navigator toolbar (back, forward, refresh, full screen): a row of
// buttons drawn from four image lists, with its own hot tracking, tooltips
// and command states, on a skin element or the built-in background.
#pragma once

#include "skin/SkinImageList.h"
#include "skin/SkinTypes.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>
#include <vector>

class SkinElement;
struct ToolbarResource;

struct ToolbarItem
{
    int image = -1;
    quint8 state = 0;
    quint16 command = 0;
    quint8 style = 0;
    quint16 width = 0; // with StyleOwnWidth
    QString tooltip;   // up to 12 characters
};

class CPrettyBar : public QWidget
{
    Q_OBJECT
public:
    // Item state bits.
    enum : quint8 { ItemDisabled = 0x01, ItemHot = 0x02, ItemChecked = 0x04, ItemPressed = 0x08, ItemDropPending = 0x10 };
    // Item style bits.
    enum : quint8 { StyleSeparator = 0x01, StyleOwnWidth = 0x10, StyleWholeDropDown = 0x80 };
    // Bar style bits: borders and alignment in the layout.
    enum : quint32 {
        BorderDoubleLine = 0x40,
        BorderLeft = 0x0100,
        BorderTop = 0x0200,
        BorderRight = 0x0400,
        BorderBottom = 0x0800,
        AlignLeft = 0x1000,
        AlignTop = 0x2000,
        AlignRight = 0x4000,
        AlignBottom = 0x8000,
        Border3D = 0x00800000,
    };
    enum : int { ListNormal = 0, ListHover = 1, ListPressed = 2, ListDisabled = 4 };
    static constexpr int SeparatorWidth = 10;
    static constexpr int SeparatorInset = 2;
    static const QColor LineColour1; // red 102, green 153, blue 204
    static const QColor LineColour2; // red 221, green 238, blue 255

    explicit CPrettyBar(QWidget *parent = nullptr);

    void SetBarStyle(quint32 style);
    quint32 BarStyle() const { return m_barStyle; }

    // Reads a toolbar resource and the bitmap of the same number as the
    // normal list; tooltips from the string of each command.
    bool LoadToolBar(int resourceId);
    bool LoadToolBar(const ToolbarResource &resource, const QImage &normalBitmap);
    // Replaces a state list from a bitmap resource (image size from the
    // normal list) and returns the old one.
    SkinImageList LoadStateList(int resourceId, int which);
    SkinImageList SetStateList(const QImage &strip, int which);

    // The built-in look: pattern brush, end bitmaps (their widths become
    // the left and right borders), optional separator bitmap.
    void SetBackgroundBrush(const QBrush &brush);
    void SetEndBitmaps(const QImage &left, const QImage &right);
    void SetSeparatorBitmap(const QImage &bitmap);
    void SetBorders(int left, int top, int right, int bottom);
    QMargins Borders() const { return m_borders; }

    // With an element: its item lists for states 0-3, its size where
    // positive, and its bg frame widths as borders.
    void BindSkinElement(const SkinElement *element);

    int ItemCount() const { return int(m_items.size()); }
    const ToolbarItem &Item(int index) const { return m_items[size_t(index)]; }
    QSize ButtonSize() const { return m_buttonSize; }
    QRect ItemRect(int index) const;
    // The enabled, non-separator item under a point, or -1.
    int HitTest(const QPoint &point) const;
    int HotItem() const { return m_hot; }

    // Command states from the owner's update routine; repaints what changed.
    void SetCommandEnabled(quint16 command, bool enabled);
    void SetCommandChecked(quint16 command, bool checked);
    // Scripted item state and hot item, for tools and tests.
    void SetItemState(int index, quint8 state);
    void SetHotItem(int index);

    // The size-parent layout: sizes and places the bar at the layout
    // rectangle's top-left and takes its strip from the rectangle.
    void LayoutInParent(SkinRect &layout);
    QSize CalcSize() const;

signals:
    void commandTriggered(int command);
    // A drop-down button was pressed: the owner shows its menu.
    void dropDown(int command, const QRect &buttonRect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    int ItemWidth(int index) const;
    void PaintBackground(QPainter &p, QRect &client);
    void PaintSeparator(QPainter &p, const QRect &r);
    void RedrawItem(int index);

    std::vector<ToolbarItem> m_items;
    QSize m_imageSize;
    QSize m_buttonSize;
    std::array<SkinImageList, 5> m_lists; // indexed by ListNormal... ListDisabled
    const SkinElement *m_element = nullptr;
    int m_hot = -1;
    quint32 m_barStyle = AlignLeft;
    QMargins m_borders;
    QBrush m_background;
    QImage m_leftEnd, m_rightEnd, m_separator;
};
