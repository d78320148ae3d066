// The strip of page tabs above the page area: draws tabs, close and scroll
// buttons from the skin (or its own drawing without one), scrolls when the
// tabs overflow, animates loading tabs and reports selection and closing.
#pragma once

#include "controls/TabStrip.h"

#include <QBasicTimer>
#include <QEvent>
#include <QImage>
#include <QMap>
#include <QWidget>

#include <functional>
#include <vector>

class SkinElement;
class PageTabBar;

// The small animated picture in the icon place of a loading tab.
class TabLoadingAnimation final : public QWidget
{
    Q_OBJECT
public:
    TabLoadingAnimation(PageTabBar *bar, int position);
    int position = 0;
    bool shown = true;
    int frame = 0;
    static const std::vector<QImage> &Frames();

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    PageTabBar *m_bar;
    QBasicTimer m_timer;
};

class PageTabBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ControlId = 59646;
    static constexpr int TCN_SELCHANGE = -551;
    static constexpr int TCN_TABCLOSING = -579;

    explicit PageTabBar(QWidget *parent);
    ~PageTabBar() override;

    void BindTabElements(const SkinElement *tab, const SkinElement *close, const SkinElement *maxTabLine,
                         const SkinElement *strip, const SkinElement *scrollLeft, const SkinElement *scrollRight);
    // The 16x16 image list (the icon cache's): an image by index, null when
    // there is none.
    void SetImageList(std::function<QImage(int)> imageAt);
    void SetSpacing(int spacing);

    int InsertTab(int position, const QString &text, int image, bool noCloseButton);
    // A null text keeps the tab's text (and measures it as empty).
    void SetTabText(const QString &text, int position, int image);
    void SetTabLoaded(int position, bool loaded);
    // A small speaker on the tab: 0 none, 1 the page plays sound, 2 muted.
    void SetTabAudio(int position, int audio);
    void RemoveTab(int position);
    void SelectTab(int position);
    void ShowTab(int position);
    int FindTabByFrame(const void *frame) const { return m_strip.FindByFrame(frame); }
    void SetTabFrame(int position, const void *frame);

    int TabCount() const { return m_strip.count(); }
    int CurrentTab() const { return m_strip.current(); }
    const void *TabFrame(int position) const;
    const TabItem *Tab(int position) const;
    const TabStrip &Strip() const { return m_strip; }
    // The bar's layout height: the strip, plus 2 once there are tabs.
    int PreferredHeight() const;

    // Closes a tab as its close button does: selection moves, the parent
    // hears TCN_TABCLOSING, then the tab goes.
    void CloseTab(int position);

    // The tooltip at a point of the bar: the full text of the tab there
    // (tab texts are cut at 110 pixels), empty over no tab.
    QString TabToolTip(const QPoint &point) const;

    // Forwarded from a loading animation over tab `position`.
    void AnimationMouse(int position, QEvent::Type type, Qt::MouseButton button);
    void AnimationHover(bool over);

signals:
    void SelectionChanged();    // TCN_SELCHANGE
    void TabClosing(int position); // TCN_TABCLOSING, before the tab is removed
    // The tab's context menu was asked for at a screen point.
    void TabMenuRequested(int position, const QPoint &globalPos);

protected:
    bool event(QEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;

private:
    void DrawTab(QPainter &p, int i);
    void DrawScrollButton(QPainter &p, const QRect &r, int state, bool left);
    void RepositionAnimations();
    void ReadSizes();
    int MeasureText(const QString &text) const;
    QFont TabFont() const;
    QPoint TabCentre(int position) const;

    TabStrip m_strip;
    const SkinElement *m_tabElement = nullptr;
    const SkinElement *m_closeElement = nullptr;
    const SkinElement *m_maxTabLine = nullptr;
    const SkinElement *m_stripElement = nullptr;
    const SkinElement *m_scrollLeft = nullptr;
    const SkinElement *m_scrollRight = nullptr;
    std::function<QImage(int)> m_imageAt;
    QMap<int, TabLoadingAnimation *> m_animations;
    int m_scrollState[2] = {0, 0};
    int m_pressedScroll = -1;
    int m_closeTarget = -1;
    bool m_overAnimation = false;
};
