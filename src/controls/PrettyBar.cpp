/*
 * A toolbar widget that draws a row of image buttons and separators, tracks hover, press, check
 * and disable bits for each item, and emits commandTriggered on a completed click or dropDown on
 * press. LoadToolBar builds the items from a resource's command list and the normal image list,
 * while SetStateList or BindSkinElement add the hover, pressed and disabled lists. ItemRect lays
 * items left to right from the left border, and HitTest, painting and tooltips all locate items
 * through it. The mouse handlers share m_hot and the per-item state bits: a press marks the item
 * hot and pressed, and the release decides whether its command fires.
 */
#include "controls/PrettyBar.h"

#include "skin/SkinElement.h"
#include "controls/SkinResources.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

// The darker colour, used for single border lines and the separator's shadow; LineColour2 is the
// lighter inner or lower line.
const QColor CPrettyBar::LineColour1(102, 153, 204);
const QColor CPrettyBar::LineColour2(221, 238, 255);

CPrettyBar::CPrettyBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PrettyBar"));
    // Mouse tracking lets mouseMoveEvent run with no button held, which is what drives hot
    // tracking.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void CPrettyBar::SetBarStyle(quint32 style)
{
    m_barStyle = style;
    update();
}

bool CPrettyBar::LoadToolBar(int resourceId)
{
    ToolbarResource resource;
    if (!LoadToolbarResource(resourceId, resource))
        return false;
    // Both this overload and LoadStateList take the bitmap strip stored under the same resource
    // id.
    return LoadToolBar(resource, LoadKelmoBitmap(resourceId));
}

bool CPrettyBar::LoadToolBar(const ToolbarResource &resource, const QImage &normalBitmap)
{
    // Rejected before m_items is cleared, so a resource without an image size leaves the current
    // buttons in place.
    if (resource.imageWidth <= 0 || resource.imageHeight <= 0)
        return false;
    m_items.clear();
    int image = 0;
    // A command of 0 becomes a separator, and every other command takes the next image index:
    // commands {10, 0, 11} give images 0 and 1 to commands 10 and 11.
    for (quint16 command : resource.commands) {
        ToolbarItem item;
        item.command = command;
        if (command == 0) {
            item.style = StyleSeparator;
        } else {
            item.image = image++;
            // The tooltip is the first line of the command's string.
            item.tooltip = ToolbarCommandPrompt(command).section(u'\n', 0, 0).left(12);
        }
        m_items.push_back(item);
    }
    m_imageSize = QSize(resource.imageWidth, resource.imageHeight);
    // Buttons are the image size plus 8 by 7, so 16x15 images give 24x22 buttons.
    m_buttonSize = m_imageSize + QSize(8, 7);
    SkinImageList normal(m_imageSize);
    normal.AddStrip(normalBitmap);
    m_lists[ListNormal] = normal;
    // The old hot index may not exist in the new item list.
    m_hot = -1;
    update();
    return true;
}

SkinImageList CPrettyBar::LoadStateList(int resourceId, int which)
{
    return SetStateList(LoadKelmoBitmap(resourceId), which);
}

SkinImageList CPrettyBar::SetStateList(const QImage &strip, int which)
{
    // Any other value returns an empty list and changes nothing.
    if (which != ListNormal && which != ListHover && which != ListPressed && which != ListDisabled)
        return {};
    // State strips are cut at the size of the normal list's first image, or at m_imageSize when
    // that list is empty.
    const QSize size = m_lists[ListNormal].Count() ? m_lists[ListNormal].Image(0).size() : m_imageSize;
    if (size.isEmpty() || strip.isNull())
        return {};
    SkinImageList list(size);
    list.AddStrip(strip);
    // The replaced list is returned so the caller can keep it or put it back.
    SkinImageList old = m_lists[size_t(which)];
    m_lists[size_t(which)] = list;
    update();
    return old;
}

void CPrettyBar::SetBackgroundBrush(const QBrush &brush)
{
    m_background = brush;
    update();
}

void CPrettyBar::SetEndBitmaps(const QImage &left, const QImage &right)
{
    m_leftEnd = left;
    m_rightEnd = right;
    // The end bitmaps' widths become the left and right borders, pushing the items inward; the top
    // and bottom borders are kept.
    m_borders.setLeft(left.width());
    m_borders.setRight(right.width());
    update();
}

void CPrettyBar::SetSeparatorBitmap(const QImage &bitmap)
{
    m_separator = bitmap;
    update();
}

void CPrettyBar::SetBorders(int left, int top, int right, int bottom)
{
    m_borders = QMargins(left, top, right, bottom);
    update();
}

void CPrettyBar::BindSkinElement(const SkinElement *element)
{
    m_element = element;
    if (element) {
        // The element's item lists 0 to 3 fill the normal, hover, pressed and disabled slots in
        // that order.
        m_lists[ListNormal] = element->CreateItemImageList(0);
        m_lists[ListHover] = element->CreateItemImageList(1);
        m_lists[ListPressed] = element->CreateItemImageList(2);
        m_lists[ListDisabled] = element->CreateItemImageList(3);
        const QSize size = element->GetSize();
        // A top or bottom bar takes only the element's height and a left or right bar only its
        // width; otherwise each positive dimension of the element size is applied and the other
        // kept.
        const bool horizontal = (m_barStyle & (AlignTop | AlignBottom)) != 0;
        const bool vertical = (m_barStyle & (AlignLeft | AlignRight)) != 0;
        if (size.height() > 0 && horizontal) {
            resize(width(), size.height());
        } else if (size.width() > 0 && vertical) {
            resize(size.width(), height());
        } else {
            resize(size.width() > 0 ? size.width() : width(), size.height() > 0 ? size.height() : height());
        }
        // These margins replace any borders set by SetBorders or SetEndBitmaps.
        m_borders = element->BgMargins();
    }
    update();
}

int CPrettyBar::ItemWidth(int index) const
{
    const ToolbarItem &item = m_items[size_t(index)];
    // StyleOwnWidth is checked first, so it overrides the separator width.
    if (item.style & StyleOwnWidth)
        return item.width;
    if (item.style & StyleSeparator)
        return SeparatorWidth;
    return m_buttonSize.width();
}

QRect CPrettyBar::ItemRect(int index) const
{
    if (index < 0 || index >= ItemCount())
        return {};
    // Positions are cumulative, so the cost grows with the index, and every item shares the button
    // height.
    int x = m_borders.left();
    for (int i = 0; i < index; ++i)
        x += ItemWidth(i);
    return QRect(x, m_borders.top(), ItemWidth(index), m_buttonSize.height());
}

int CPrettyBar::HitTest(const QPoint &point) const
{
    for (int i = 0; i < ItemCount(); ++i) {
        const QRect r = ItemRect(i);
        // The first item that does not fit ends the search, so it and every item after it cannot
        // be hit.
        if (r.right() + 1 > width())
            break;
        if (!r.contains(point))
            continue;
        const ToolbarItem &item = m_items[size_t(i)];
        // Separators and disabled items report -1, as empty space does.
        return (item.style & StyleSeparator) || (item.state & ItemDisabled) ? -1 : i;
    }
    return -1;
}

void CPrettyBar::SetCommandEnabled(quint16 command, bool enabled)
{
    for (int i = 0; i < ItemCount(); ++i) {
        ToolbarItem &item = m_items[size_t(i)];
        // Every item with this command is updated, not only the first.
        if (item.command != command || (item.style & StyleSeparator))
            continue;
        const quint8 before = item.state;
        // Disabling also clears the pressed bit, so the release of a press already under way
        // triggers no command.
        if (enabled)
            item.state &= quint8(~ItemDisabled);
        else
            item.state = quint8((item.state | ItemDisabled) & ~ItemPressed);
        if (item.state != before)
            RedrawItem(i);
    }
}

void CPrettyBar::SetCommandChecked(quint16 command, bool checked)
{
    for (int i = 0; i < ItemCount(); ++i) {
        ToolbarItem &item = m_items[size_t(i)];
        if (item.command != command || (item.style & StyleSeparator))
            continue;
        const quint8 before = item.state;
        item.state = checked ? quint8(item.state | ItemChecked) : quint8(item.state & ~ItemChecked);
        if (item.state != before)
            RedrawItem(i);
    }
}

void CPrettyBar::SetItemState(int index, quint8 state)
{
    if (index < 0 || index >= ItemCount())
        return;
    // This replaces all the state bits at once and leaves m_hot unchanged.
    m_items[size_t(index)].state = state;
    RedrawItem(index);
}

void CPrettyBar::SetHotItem(int index)
{
    const int old = m_hot;
    // This sets only m_hot and redraws; it does not set the ItemHot bit that paintEvent reads. An
    // out-of-range index clears m_hot.
    m_hot = (index >= 0 && index < ItemCount()) ? index : -1;
    RedrawItem(old);
    RedrawItem(m_hot);
}

void CPrettyBar::RedrawItem(int index)
{
    if (index >= 0 && index < ItemCount())
        update(ItemRect(index));
}

QSize CPrettyBar::CalcSize() const
{
    // The width counts every item, including those that would not fit the bar.
    int w = m_borders.left() + m_borders.right();
    for (int i = 0; i < ItemCount(); ++i)
        w += ItemWidth(i);
    const int elementHeight = m_element ? m_element->GetSize().height() : 0;
    // A positive skin element height wins; otherwise the height is the top and bottom borders plus
    // the button height.
    const int h = elementHeight > 0 ? elementHeight : m_borders.top() + m_buttonSize.height() + m_borders.bottom();
    return QSize(w, h);
}

void CPrettyBar::LayoutInParent(SkinRect &layout)
{
    QSize size = CalcSize();
    // A bar aligned both top and bottom spans the full layout width; any other bar is only capped
    // at that width.
    const bool topAndBottom = (m_barStyle & (AlignTop | AlignBottom)) == (AlignTop | AlignBottom);
    if (topAndBottom || size.width() > layout.width())
        size.setWidth(layout.width());
    setGeometry(layout.left, layout.top, qMax(0, size.width()), size.height());
    // The bar takes its size from the side it is aligned to, with AlignTop checked first; a bar
    // with none of these bits takes it from the right.
    if (m_barStyle & AlignTop)
        layout.top += size.height();
    else if (m_barStyle & AlignLeft)
        layout.left += size.width();
    else if (m_barStyle & AlignBottom)
        layout.bottom -= size.height();
    else
        layout.right -= size.width();
}

void CPrettyBar::PaintBackground(QPainter &p, QRect &client)
{
    if (m_element) {
        // With a skin element, the element draws the whole background and client shrinks to its
        // background layer; the built-in borders and end bitmaps are skipped.
        m_element->Draw(p, client, 0);
        m_element->AdjustRect(SkinLayerBg, client);
        return;
    }
    if (m_background.style() != Qt::NoBrush)
        p.fillRect(client, m_background);
    const QRect r = rect();
    // The 3D border draws dark lines on the top and left and light lines on the bottom and right.
    if (m_barStyle & Border3D) {
        p.setPen(LineColour1);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(LineColour2);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    const bool doubleLine = (m_barStyle & BorderDoubleLine) != 0;
    // Each set border bit draws a dark line on that edge; with BorderDoubleLine, a light line is
    // added one pixel inward.
    auto line = [&](quint32 bit, QPoint a, QPoint b, QPoint inward) {
        if (!(m_barStyle & bit))
            return;
        p.setPen(LineColour1);
        p.drawLine(a, b);
        if (doubleLine) {
            p.setPen(LineColour2);
            p.drawLine(a + inward, b + inward);
        }
    };
    line(BorderLeft, r.topLeft(), r.bottomLeft(), QPoint(1, 0));
    line(BorderTop, r.topLeft(), r.topRight(), QPoint(0, 1));
    line(BorderRight, r.topRight(), r.bottomRight(), QPoint(-1, 0));
    line(BorderBottom, r.bottomLeft(), r.bottomRight(), QPoint(0, -1));
    if (!m_leftEnd.isNull())
        p.drawImage(QPoint(0, 0), m_leftEnd);
    if (!m_rightEnd.isNull())
        p.drawImage(QPoint(r.width() - m_rightEnd.width(), 0), m_rightEnd);
}

void CPrettyBar::PaintSeparator(QPainter &p, const QRect &r)
{
    if (!m_separator.isNull()) {
        // The bitmap is centred horizontally, aligned to the top and drawn at its own size.
        p.drawImage(QPoint(r.left() + (r.width() - m_separator.width()) / 2, r.top()), m_separator);
        return;
    }
    const int x = r.left() + r.width() / 2;
    // Without a bitmap, a white line and a LineColour1 line one pixel to its right are drawn, each
    // shortened by SeparatorInset at both ends.
    const int top = r.top() + SeparatorInset, bottom = r.bottom() - SeparatorInset;
    p.setPen(Qt::white);
    p.drawLine(x, top, x, bottom);
    p.setPen(LineColour1);
    p.drawLine(x + 1, top, x + 1, bottom);
}

void CPrettyBar::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    QRect client = rect();
    PaintBackground(p, client);
    // This limit is tighter than HitTest's: an item reaching into the right border is not painted,
    // and neither is any item after it.
    const int limit = width() - m_borders.right();
    for (int i = 0; i < ItemCount(); ++i) {
        const QRect r = ItemRect(i);
        if (r.right() + 1 > limit)
            break;
        // RedrawItem invalidates only the item's rectangle, so items outside the dirty region are
        // skipped.
        if (!event->rect().intersects(r))
            continue;
        const ToolbarItem &item = m_items[size_t(i)];
        if (item.style & StyleSeparator) {
            PaintSeparator(p, r);
            continue;
        }
        // An item with a negative image index shows only the background.
        if (item.image < 0)
            continue;
        // Disabled wins, then pressed or checked, then hot, so an item that is both checked and
        // hot shows the pressed picture.
        int which = ListNormal;
        if (item.state & ItemDisabled)
            which = ListDisabled;
        else if (item.state & (ItemPressed | ItemChecked))
            which = ListPressed;
        else if (item.state & ItemHot)
            which = ListHover;
        // A state with no loaded images falls back to the normal list.
        const SkinImageList &chosen = m_lists[size_t(which)].Count() ? m_lists[size_t(which)] : m_lists[ListNormal];
        const QSize size = chosen.ImageSize();
        chosen.Draw(p, item.image,
                    QPoint(r.left() + (r.width() - size.width()) / 2, r.top() + (r.height() - size.height()) / 2));
    }
}

void CPrettyBar::mouseMoveEvent(QMouseEvent *event)
{
    // The hit is -1 over separators, disabled items and empty space.
    const int hit = HitTest(event->position().toPoint());
    if (hit == m_hot)
        return;
    if (m_hot >= 0) {
        ToolbarItem &old = m_items[size_t(m_hot)];
        // A pressed item keeps the hot place until the release.
        if (old.state & ItemPressed)
            return;
        old.state &= quint8(~ItemHot);
        RedrawItem(m_hot);
    }
    if (hit >= 0) {
        m_items[size_t(hit)].state |= ItemHot;
        RedrawItem(hit);
    }
    m_hot = hit;
}

void CPrettyBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Focus is taken even when the click misses every item.
    setFocus(Qt::MouseFocusReason);
    const int hit = HitTest(event->position().toPoint());
    if (hit < 0)
        return;
    const int old = m_hot;
    if (old >= 0 && old != hit)
        m_items[size_t(old)].state &= quint8(~ItemHot);
    m_hot = hit;
    ToolbarItem &item = m_items[size_t(hit)];
    item.state |= ItemHot | ItemPressed;
    RedrawItem(old);
    RedrawItem(hit);
    // Whole drop-down items, or items with a pending drop, fire dropDown on the press; clearing
    // the pressed bit means the later release triggers no command.
    if ((item.style & StyleWholeDropDown) || (item.state & ItemDropPending)) {
        item.state &= quint8(~(ItemPressed | ItemDropPending));
        RedrawItem(hit);
        emit dropDown(item.command, ItemRect(hit));
    }
}

void CPrettyBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int hit = HitTest(event->position().toPoint());
    // The hot item counts as pressed only while its pressed bit is still set.
    const int pressed = (m_hot >= 0 && (m_items[size_t(m_hot)].state & ItemPressed)) ? m_hot : -1;
    int command = -1;
    // The command fires only when the release lands on the item that was pressed; a release over
    // another item just makes that item hot.
    if (pressed >= 0 && hit == pressed) {
        command = m_items[size_t(hit)].command;
    } else if (hit >= 0) {
        if (m_hot >= 0 && m_hot != hit && !(m_items[size_t(m_hot)].state & ItemPressed))
            m_items[size_t(m_hot)].state &= quint8(~ItemHot);
        m_items[size_t(hit)].state |= ItemHot;
        m_hot = hit;
        RedrawItem(hit);
    } else {
        m_hot = -1;
    }
    // m_hot is cleared even when the release lands on the pressed item, which leaves that item's
    // ItemHot bit set until leaveEvent clears it.
    if (pressed >= 0) {
        ToolbarItem &item = m_items[size_t(pressed)];
        item.state &= quint8(~ItemPressed);
        // Released away from it: the pointer is no longer over it.
        if (hit != pressed)
            item.state &= quint8(~ItemHot);
        RedrawItem(pressed);
        m_hot = -1;
    }
    // A command of 0xFFFF is never reported.
    if (command >= 0 && command != 0xFFFF)
        emit commandTriggered(command);
}

void CPrettyBar::leaveEvent(QEvent *event)
{
    if (m_hot >= 0) {
        m_items[size_t(m_hot)].state &= quint8(~ItemHot);
        RedrawItem(m_hot);
        m_hot = -1;
    } else {
        // After a click the bar has no hot item but the clicked button may
        // still show its hover picture; leaving clears every one of them.
        for (int i = 0; i < ItemCount(); ++i) {
            if (m_items[size_t(i)].state & ItemHot) {
                m_items[size_t(i)].state &= quint8(~ItemHot);
                RedrawItem(i);
            }
        }
    }
    QWidget::leaveEvent(event);
}

void CPrettyBar::hideEvent(QHideEvent *event)
{
    // The press is lost with the mouse.
    if (m_hot >= 0)
        m_items[size_t(m_hot)].state &= quint8(~ItemPressed);
    QWidget::hideEvent(event);
}

bool CPrettyBar::event(QEvent *e)
{
    // Unlike HitTest, this search does not stop at the bar's width, and disabled items still show
    // their tooltips.
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        for (int i = 0; i < ItemCount(); ++i) {
            const QRect r = ItemRect(i);
            if (!r.contains(help->pos()) || (m_items[size_t(i)].style & StyleSeparator))
                continue;
            QToolTip::showText(help->globalPos(), m_items[size_t(i)].tooltip, this, r);
            return true;
        }
        // Over a separator or empty space, any shown tooltip is hidden and the event is still
        // consumed.
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}
