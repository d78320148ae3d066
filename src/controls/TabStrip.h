// The geometry and selection rules of the page tab bar, without a window:
// tab widths, scrolling when the tabs overflow, hit testing and which tab
// becomes current when one closes.
#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

struct TabItem
{
    QString text;
    int image = -1;        // index into the 16x16 image list, -1 none
    int width = 0;         // pixels
    bool noCloseButton = false;
    const void *pageFrame = nullptr; // the page this tab shows
    bool loaded = false;
    int hover = 0;         // 1: pointer over this inactive tab
    int closeState = 0;    // 0 normal, 1 hover, 2 pressed
    QRect closeRect;       // last drawn close button, empty when none
    int audio = 0;         // 0 silent, 1 playing sound, 2 muted
};

class TabStrip
{
public:
    static constexpr int LeftMargin = 10;
    static constexpr int MinTextWidth = 30;
    static constexpr int MaxTextWidth = 110;
    static constexpr int ScrollGap = 2;
    // Tabs left of this distance before the limit are not drawn at all.
    static constexpr int HiddenTail = 16;

    enum HitPart { HitNone = -1, HitBody = 0, HitClose = 1, HitScroll = 2 };
    struct Hit
    {
        int position = -1;
        HitPart part = HitNone;
    };

    // Sizes come from the skin; these are the built-in ones.
    int closeWidth = 14;
    int closeHeight = 14;
    int stripHeight = 26;
    int scrollWidth = 16;
    int scrollHeight = 20;
    int spacing = 2;

    // Measures a text in the tab font; widths of list images.
    std::function<int(const QString &)> measureText;
    std::function<int(int image)> imageWidth;

    int count() const { return int(m_tabs.size()); }
    const TabItem &tab(int i) const { return m_tabs[std::size_t(i)]; }
    TabItem &tab(int i) { return m_tabs[std::size_t(i)]; }
    int current() const { return m_current; }
    void setCurrent(int position) { m_current = position; }
    int firstVisible() const { return m_firstVisible; }
    int rightLimit() const { return m_rightLimit; }
    bool overflow() const { return m_overflow; }
    int tabHeight() const { return stripHeight; }

    // Returns the position used (appends when position >= count) and makes
    // the new tab current.
    int Insert(int position, const QString &text, int image, bool noCloseButton);
    // A null text keeps the tab's text and gives a 30-pixel text part.
    bool SetText(int position, const QString *text, int image);
    void Remove(int position);

    // Recomputes overflow and the right limit for a client width; returns
    // true when anything changed. Call before painting.
    bool UpdateLimits(int clientWidth);
    // A resize to a new client width; keeps the current tab in view.
    void Resize(int clientWidth);

    bool ScrollLeft();
    bool ScrollRight();
    // Makes the tab current (no notification) and scrolls it into view;
    // true when the current tab changed or the strip scrolled.
    bool Show(int position);

    QRect TabRect(int position) const;
    Hit HitTest(const QPoint &point) const;
    QRect LeftScrollRect(const QRect &client) const;
    QRect RightScrollRect(const QRect &client) const;

    // Which tab becomes current when tab b closes: returns the position to
    // select with a notification, or -1 when the current tab changes
    // silently (or not at all). Applies the silent change itself; the caller
    // then notifies, tells the page to close and removes the tab.
    int CurrentAfterClosing(int b);

    int FindByFrame(const void *frame) const;

private:
    int textPart(const QString &text) const;
    int firstX() const;
    void relimitAfterRemoval();

    std::vector<TabItem> m_tabs;
    int m_current = -1;
    int m_firstVisible = 0;
    int m_rightLimit = 0;
    bool m_overflow = false;
    int m_clientWidth = 0;
};
