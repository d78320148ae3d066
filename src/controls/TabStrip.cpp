/*
 * Keeps the tabs, the current tab and the first tab scrolled into view, and derives every
 * rectangle from them: TabRect starts at LeftMargin minus the widths of the hidden tabs and adds
 * widths from there. UpdateLimits sets the right limit, which shrinks to leave room for the two
 * scroll buttons once the tabs overflow; Resize, Show, SetText and removal then move
 * m_firstVisible one tab per step through ScrollLeft and ScrollRight until the wanted tab fits.
 */
#include "controls/TabStrip.h"

#include <algorithm>

int TabStrip::textPart(const QString &text) const
{
    // Empty text or no measuring callback gives the minimum; otherwise a measured 150 becomes 110
    // and 12 becomes 30.
    if (text.isEmpty() || !measureText)
        return MinTextWidth;
    return std::clamp(measureText(text), MinTextWidth, MaxTextWidth);
}

int TabStrip::Insert(int position, const QString &text, int image, bool noCloseButton)
{
    if (position < 0 || position > count())
        position = count();
    TabItem item;
    item.text = text;
    item.image = image;
    item.noCloseButton = noCloseButton;
    // With the built-in sizes, a 50-pixel text and a 16-pixel image: 14 + 4 + 50 + 16 + 16 = 100
    // pixels.
    const int imageW = (image >= 0 && imageWidth) ? imageWidth(image) : 0;
    // Room for the close button is always made on insertion.
    item.width = closeWidth + 2 * spacing + textPart(text) + imageW + 16;
    m_tabs.insert(m_tabs.begin() + position, item);
    m_current = position;
    return position;
}

bool TabStrip::SetText(int position, const QString *text, int image)
{
    if (position < 0 || position >= count())
        return false;
    TabItem &t = tab(position);
    int part = MinTextWidth;
    if (text) {
        t.text = *text;
        part = textPart(*text);
    }
    if (image >= 0)
        t.image = image;
    // With a null text, no callbacks and no close button: 30 + 16 + 16 + 2 = 64 pixels; with a
    // close button 30 + 16 + 16 + 14 + 4 = 80.
    const int imageW = imageWidth ? imageWidth(0) : 16;
    t.width = part + imageW + 16 + (t.noCloseButton ? spacing : closeWidth + 2 * spacing);
    if (position == m_current) {
        // Scrolls right one step at a time while the current tab ends past the limit, stopping
        // once it fits or ScrollRight can move no further.
        for (;;) {
            const QRect r = TabRect(position);
            if (!(r.right() + 1 > m_rightLimit || r.left() > m_rightLimit) || !ScrollRight())
                break;
        }
    }
    return true;
}

void TabStrip::Remove(int position)
{
    if (position < 0 || position >= count())
        return;
    m_tabs.erase(m_tabs.begin() + position);
    // An index past the end moves to the new last tab, which is -1 once the strip is empty.
    if (m_current >= count())
        m_current = count() - 1;
    if (m_firstVisible >= count())
        m_firstVisible = std::max(0, count() - 1);
    relimitAfterRemoval();
}

void TabStrip::relimitAfterRemoval()
{
    if (count() == 0) {
        m_firstVisible = 0;
        return;
    }
    // Pull hidden tabs back in while the last one still ends inside the limit.
    while (m_firstVisible > 0) {
        const int lastRight = TabRect(count() - 1).right() + 1;
        // A hidden tab returns only if all of it fits after the last tab: limit 500, last tab
        // ending at 420 and an 80-pixel tab before it gives 500, not greater, so it is restored.
        if (lastRight + tab(m_firstVisible - 1).width > m_rightLimit)
            break;
        --m_firstVisible;
    }
}

bool TabStrip::UpdateLimits(int clientWidth)
{
    m_clientWidth = clientWidth;
    int sum = 0;
    bool over = false;
    for (const TabItem &t : m_tabs) {
        sum += t.width;
        if (sum > clientWidth - LeftMargin) {
            over = true;
            break;
        }
    }
    // For a 600-pixel client that overflows: 600 - 32 - 2 - 10 - 1 = 555; without overflow the
    // limit is 590.
    const int limit = over ? clientWidth - 2 * scrollWidth - ScrollGap - LeftMargin - 1 : clientWidth - LeftMargin;
    // Without overflow the strip snaps back to the first tab, and that reset also counts as a
    // change.
    const bool changed = over != m_overflow || limit != m_rightLimit || (!over && m_firstVisible != 0);
    m_overflow = over;
    m_rightLimit = limit;
    if (!over)
        m_firstVisible = 0;
    return changed;
}

void TabStrip::Resize(int clientWidth)
{
    const int oldLimit = m_rightLimit;
    UpdateLimits(clientWidth);
    // Shrinking scrolls right until the current tab's end fits; if a step pushes its left edge
    // before LeftMargin, one step back is taken and the loop ends.
    if (m_rightLimit < oldLimit) {
        while (m_current >= 0) {
            const QRect r = TabRect(m_current);
            if (r.right() + 1 <= m_rightLimit || !ScrollRight())
                break;
            if (TabRect(m_current).left() < LeftMargin) {
                ScrollLeft();
                break;
            }
        }
    } else if (m_rightLimit > oldLimit) {
        while (m_firstVisible > 0) {
            ScrollLeft();
            if (TabRect(count() - 1).right() + 1 > m_rightLimit) {
                ScrollRight();
                break;
            }
        }
    }
}

int TabStrip::firstX() const
{
    int x = LeftMargin;
    for (int i = 0; i < m_firstVisible && i < count(); ++i)
        x -= tab(i).width;
    return x;
}

bool TabStrip::ScrollLeft()
{
    if (m_firstVisible <= 0)
        return false;
    --m_firstVisible;
    return true;
}

bool TabStrip::ScrollRight()
{
    if (count() == 0)
        return false;
    // The furthest first tab: just after the point where the tabs from the
    // end fill the area up to the limit.
    int maxFirst = count() - 1;
    int sum = 0;
    for (int i = count() - 1; i >= 0; --i) {
        sum += tab(i).width;
        // Widths of 100 each, four tabs and limit 250: counting from the end the sum reaches 300
        // at index 1, so maxFirst is 2.
        if (sum >= m_rightLimit) {
            maxFirst = std::min(i + 1, count() - 1);
            break;
        }
    }
    if (m_firstVisible >= maxFirst)
        return false;
    ++m_firstVisible;
    // A step that would leave no tab ending right of LeftMargin is undone and reported as no
    // scroll.
    if (TabRect(count() - 1).right() + 1 <= LeftMargin) {
        --m_firstVisible;
        return false;
    }
    return true;
}

bool TabStrip::Show(int position)
{
    if (position < 0 || position >= count())
        return false;
    bool changed = position != m_current;
    m_current = position;
    if (TabRect(position).right() + 1 > m_rightLimit) {
        while (TabRect(position).right() + 1 > m_rightLimit && ScrollRight())
            changed = true;
    } else {
        while (TabRect(position).left() < LeftMargin && ScrollLeft())
            changed = true;
    }
    return changed;
}

QRect TabStrip::TabRect(int position) const
{
    if (position < 0 || position >= count())
        return {};
    int left = firstX();
    for (int i = 0; i < position; ++i)
        left += tab(i).width;
    // Tabs sit two pixels down and are stripHeight tall; right and bottom are inclusive, so
    // right() + 1 is the end the limit checks use.
    return QRect(QPoint(left, 2), QPoint(left + tab(position).width - 1, stripHeight + 2 - 1));
}

QRect TabStrip::LeftScrollRect(const QRect &client) const
{
    const int top = client.top() + (client.height() - scrollHeight) / 2;
    const int x = client.right() + 1 - 2 * scrollWidth - ScrollGap - 1;
    return QRect(x, top, scrollWidth - 1, scrollHeight);
}

QRect TabStrip::RightScrollRect(const QRect &client) const
{
    const int top = client.top() + (client.height() - scrollHeight) / 2;
    const int x = client.right() + 1 - scrollWidth - 1;
    return QRect(x, top, scrollWidth, scrollHeight);
}

TabStrip::Hit TabStrip::HitTest(const QPoint &point) const
{
    for (int i = m_firstVisible; i < count(); ++i) {
        QRect r = TabRect(i);
        if (r.left() <= 0 || r.left() >= m_rightLimit)
            continue;
        r.setRight(std::min(r.right(), m_rightLimit - 1));
        if (r.contains(point)) {
            const bool onClose = !tab(i).closeRect.isEmpty() && tab(i).closeRect.contains(point);
            return {i, onClose ? HitClose : HitBody};
        }
    }
    if (m_overflow) {
        const QRect client(0, 0, m_clientWidth, stripHeight + 2);
        if (LeftScrollRect(client).contains(point))
            return {0, HitScroll};
        if (RightScrollRect(client).contains(point))
            return {1, HitScroll};
    }
    return {};
}

int TabStrip::CurrentAfterClosing(int b)
{
    if (b < 0 || b >= count())
        return -1;
    tab(b).closeState = 0;
    tab(b).hover = 0;
    const int c = m_current;
    // With current 3: closing 1 makes current 2 silently as the tabs shift; closing 3 as the last
    // tab returns 2; closing 3 with tabs after it returns 4 and keeps current 3, where tab 4 lands
    // after removal; closing 5 changes nothing.
    if (b < c) {
        m_current = c - 1;
        return -1;
    }
    if (b == c && b == count() - 1) {
        m_current = b - 1;
        return b - 1;
    }
    if (b == c) {
        // The right neighbour is announced, then keeps its place once b goes.
        m_current = b;
        return b + 1;
    }
    return -1;
}

int TabStrip::FindByFrame(const void *frame) const
{
    // Searching from the end means the highest position wins when several tabs share a frame.
    for (int i = count() - 1; i >= 0; --i) {
        if (tab(i).pageFrame == frame)
            return i;
    }
    return -1;
}
