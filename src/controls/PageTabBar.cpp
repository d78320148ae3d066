/*
 * Draws the page tabs of the main frame and turns mouse input into selecting, closing and
 * scrolling tabs, and into tab menus. Layout, scrolling and hit testing live in m_strip (a
 * TabStrip), and this widget paints from it, using bound skin elements where they draw and
 * built-in shapes where they don't. Each tab that is still loading owns a TabLoadingAnimation
 * child in m_animations, keyed by tab position. The keys must be shifted whenever tabs are
 * inserted or removed, and the animations moved whenever the strip scrolls, resizes or changes its
 * limits. The animations pass their mouse events back to the bar, so a click on one acts on its
 * tab.
 */
#include "controls/PageTabBar.h"

#include "skin/SkinElementDraw.h"

#include <QApplication>
#include <algorithm>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTimerEvent>
#include <QToolTip>

// Outside any namespace, as Qt requires: pulls the program's own pictures
// out of the static library.
static void initKelmoResources()
{
    Q_INIT_RESOURCE(kelmo);
}

namespace {
// It is used for the fallback strip's bottom line and for the current tab's outline and top band.
const QColor kBlue(3, 176, 228);
// The side of the blank transparent frame used when the picture yields no frame.
constexpr int kAnimationSize = 16;
} // namespace

// ---------------------------------------------------------------- animation

const std::vector<QImage> &TabLoadingAnimation::Frames()
{
    // Read once and shared by every loading tab.
    static const std::vector<QImage> frames = [] {
        // The resources must be registered before the reader opens the ":/" path.
        initKelmoResources();
        std::vector<QImage> out;
        QImageReader reader(QStringLiteral(":/kelmo/208.gif"));
        // Each read moves on to the next frame; the count bounds the loop
        // because a looping picture never runs out.
        const int count = std::clamp(reader.imageCount(), 1, 256);
        for (int i = 0; i < count; ++i) {
            const QImage image = reader.read();
            if (image.isNull())
                break;
            out.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // An empty list would break Frames().front() in the constructor and the modulo in
        // timerEvent, so one blank frame keeps both valid.
        if (out.empty()) {
            out.emplace_back(kAnimationSize, kAnimationSize, QImage::Format_ARGB32_Premultiplied);
            out.back().fill(Qt::transparent);
        }
        return out;
    }();
    return frames;
}

TabLoadingAnimation::TabLoadingAnimation(PageTabBar *bar, int pos)
    : QWidget(bar), position(pos), m_bar(bar)
{
    // A plain child: the tab shows through the picture's transparent pixels.
    setMouseTracking(true);
    resize(Frames().front().size());
    // A 50 ms tick advances the picture about 20 frames a second.
    m_timer.start(50, this);
}

void TabLoadingAnimation::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return;
    // The frame wraps at the frame count; with 8 frames, frame 7 goes to 0.
    frame = (frame + 1) % int(Frames().size());
    // A hidden animation still advances, but it doesn't repaint.
    if (shown)
        update();
}

void TabLoadingAnimation::paintEvent(QPaintEvent *)
{
    if (!shown)
        return;
    QPainter p(this);
    p.drawImage(0, 0, Frames()[std::size_t(frame) % Frames().size()]);
}

void TabLoadingAnimation::mousePressEvent(QMouseEvent *e)
{
    // The bar takes the focus, as it would for a press on the tab itself.
    m_bar->setFocus();
    m_bar->AnimationMouse(position, QEvent::MouseButtonPress, e->button());
}

void TabLoadingAnimation::mouseReleaseEvent(QMouseEvent *e)
{
    m_bar->AnimationMouse(position, QEvent::MouseButtonRelease, e->button());
}

void TabLoadingAnimation::mouseMoveEvent(QMouseEvent *)
{
    m_bar->AnimationMouse(position, QEvent::MouseMove, Qt::NoButton);
    // Hover is set again on every move, so the bar keeps treating the pointer as over the
    // animation.
    m_bar->AnimationHover(true);
}

void TabLoadingAnimation::enterEvent(QEnterEvent *)
{
    m_bar->AnimationHover(true);
}

void TabLoadingAnimation::leaveEvent(QEvent *)
{
    m_bar->AnimationHover(false);
}

// ---------------------------------------------------------------- tab bar

PageTabBar::PageTabBar(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tab widths are measured in the tab font, which is the skin element's font once one is bound.
    m_strip.measureText = [this](const QString &text) { return MeasureText(text); };
    m_strip.imageWidth = [this](int image) {
        // With no image list the strip reserves 16 pixels, and a missing image reserves none.
        if (!m_imageAt)
            return 16;
        const QImage img = m_imageAt(image);
        return img.isNull() ? 0 : img.width();
    };
    // No elements are bound yet, so this sets the built-in sizes.
    ReadSizes();
}

PageTabBar::~PageTabBar()
{
    qDeleteAll(m_animations);
}

void PageTabBar::BindTabElements(const SkinElement *tab, const SkinElement *close, const SkinElement *maxTabLine,
                                 const SkinElement *strip, const SkinElement *scrollLeft,
                                 const SkinElement *scrollRight)
{
    m_tabElement = tab;
    m_closeElement = close;
    m_maxTabLine = maxTabLine;
    m_stripElement = strip;
    m_scrollLeft = scrollLeft;
    m_scrollRight = scrollRight;
    ReadSizes();
    // The limits are worked out again for the new sizes before the animations are placed.
    m_strip.UpdateLimits(width());
    RepositionAnimations();
    update();
}

void PageTabBar::ReadSizes()
{
    // Sizes of 0 or less keep the built-in ones.
    const auto take = [](const SkinElement *e, int &w, int &h) {
        const QSize s = ElementSize(e);
        if (s.width() > 0)
            w = s.width();
        if (s.height() > 0)
            h = s.height();
    };
    // Resetting to a fresh TabStrip's sizes first means that binding an element with no size gives
    // back the built-in value rather than the one from the previous skin.
    TabStrip fresh;
    m_strip.closeWidth = fresh.closeWidth;
    m_strip.closeHeight = fresh.closeHeight;
    m_strip.scrollWidth = fresh.scrollWidth;
    m_strip.scrollHeight = fresh.scrollHeight;
    m_strip.stripHeight = fresh.stripHeight;
    take(m_closeElement, m_strip.closeWidth, m_strip.closeHeight);
    take(m_scrollLeft, m_strip.scrollWidth, m_strip.scrollHeight);
    int ignored = 0;
    // Only the strip element's height is used; its width goes into a variable that is thrown away.
    take(m_stripElement, ignored, m_strip.stripHeight);
}

void PageTabBar::SetImageList(std::function<QImage(int)> imageAt)
{
    m_imageAt = std::move(imageAt);
    update();
}

void PageTabBar::SetSpacing(int spacing)
{
    m_strip.spacing = spacing;
}

QFont PageTabBar::TabFont() const
{
    return m_tabElement ? ElementFont(m_tabElement) : QApplication::font();
}

int PageTabBar::MeasureText(const QString &text) const
{
    return QFontMetrics(TabFont()).horizontalAdvance(text);
}

int PageTabBar::PreferredHeight() const
{
    // Two extra pixels are added only while there is at least one tab.
    return m_strip.stripHeight + (m_strip.count() > 0 ? 2 : 0);
}

int PageTabBar::InsertTab(int position, const QString &text, int image, bool noCloseButton)
{
    // Insert returns the position it actually used, and everything below works from that value.
    const int used = m_strip.Insert(position, text, image, noCloseButton);
    // Animations of later tabs move up with their tabs.
    QMap<int, TabLoadingAnimation *> moved;
    // For example, with animations at 1 and 3, inserting at 2 leaves 1 in place and moves 3 to 4.
    // A new map is built so that shifted keys cannot collide with ones not yet visited.
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        const int pos = it.key() >= used ? it.key() + 1 : it.key();
        it.value()->position = pos;
        moved.insert(pos, it.value());
    }
    m_animations = moved;
    m_strip.UpdateLimits(width());
    emit SelectionChanged();
    RepositionAnimations();
    update();
    return used;
}

void PageTabBar::SetTabText(const QString &text, int position, int image)
{
    m_strip.UpdateLimits(width());
    // A null QString is passed as a null pointer, not as an empty text. A false return means
    // nothing changed, so nothing is laid out again or repainted.
    if (!m_strip.SetText(position, text.isNull() ? nullptr : &text, image))
        return;
    // A new text or image can change tab widths, so the limits and the animation places are worked
    // out again.
    m_strip.UpdateLimits(width());
    RepositionAnimations();
    update();
}

void PageTabBar::SetTabFrame(int position, const void *frame)
{
    // The page pointer is kept per tab without being read here; a position out of range is
    // ignored.
    if (position >= 0 && position < m_strip.count())
        m_strip.tab(position).pageFrame = frame;
}

const void *PageTabBar::TabFrame(int position) const
{
    return (position >= 0 && position < m_strip.count()) ? m_strip.tab(position).pageFrame : nullptr;
}

const TabItem *PageTabBar::Tab(int position) const
{
    return (position >= 0 && position < m_strip.count()) ? &m_strip.tab(position) : nullptr;
}

void PageTabBar::SetTabLoaded(int position, bool loaded)
{
    if (position < 0 || position >= m_strip.count())
        return;
    m_strip.tab(position).loaded = loaded;
    // Any animation the tab already has is deleted first, so two calls never leave two animations
    // on one tab, and loading=true ends with none.
    delete m_animations.take(position);
    if (!loaded) {
        auto *animation = new TabLoadingAnimation(this, position);
        m_animations.insert(position, animation);
        RepositionAnimations();
        // show is needed because a child created after the bar is shown stays hidden.
        animation->show();
    }
    // Only this tab's rectangle is repainted.
    update(m_strip.TabRect(position));
}

void PageTabBar::RemoveTab(int position)
{
    if (position < 0 || position >= m_strip.count())
        return;
    delete m_animations.take(position);
    QMap<int, TabLoadingAnimation *> moved;
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        // For example, removing tab 2 with animations at 1 and 3 keeps 1 and moves 3 down to 2.
        const int pos = it.key() > position ? it.key() - 1 : it.key();
        it.value()->position = pos;
        moved.insert(pos, it.value());
    }
    m_animations = moved;
    // A pending close aimed at the removed tab is dropped.
    if (m_closeTarget == position)
        m_closeTarget = -1;
    m_strip.Remove(position);
    m_strip.UpdateLimits(width());
    RepositionAnimations();
    update();
}

void PageTabBar::SelectTab(int position)
{
    if (position < 0 || position >= m_strip.count())
        return;
    m_strip.setCurrent(position);
    emit SelectionChanged();
}

void PageTabBar::ShowTab(int position)
{
    if (position < 0 || position >= m_strip.count())
        return;
    m_strip.UpdateLimits(width());
    // Show returns true only when the strip's view changed, and only then is anything moved or
    // repainted.
    if (m_strip.Show(position)) {
        RepositionAnimations();
        update();
    }
}

void PageTabBar::CloseTab(int b)
{
    if (b < 0 || b >= m_strip.count())
        return;
    // A negative value means the current tab does not need to change.
    const int select = m_strip.CurrentAfterClosing(b);
    if (select >= 0) {
        // The parent reads the announced tab; afterwards the current index
        // is the one that names the same tab once b is gone.
        const int after = m_strip.current();
        m_strip.setCurrent(select);
        emit SelectionChanged();
        m_strip.setCurrent(after);
    }
    // TabClosing is emitted before the removal, so listeners can still reach the tab at b.
    emit TabClosing(b);
    RemoveTab(b);
}

void PageTabBar::RepositionAnimations()
{
    const int limit = m_strip.rightLimit();
    for (TabLoadingAnimation *animation : std::as_const(m_animations)) {
        QRect r = m_strip.TabRect(animation->position);
        r.setRight(std::min(r.right(), limit - 1));
        const QSize picture = animation->size();
        // An animation shows when the tab starts far enough before the limit, isn't scrolled off
        // to the left, and leaves more than picture width plus 8 pixels visible. A 16-pixel
        // picture therefore needs a visible tab wider than 24 pixels.
        const bool shown = r.left() < limit - TabStrip::HiddenTail
                           && animation->position >= m_strip.firstVisible()
                           && r.left() + picture.width() + 8 < r.right() + 1;
        if (shown != animation->shown) {
            animation->shown = shown;
            animation->update();
        }
        // The 8-pixel inset is where DrawTab puts the tab icon, so the animation takes the icon's
        // place; it is centred in the tab height, 2 pixels down.
        animation->move(r.left() + 8, 2 + (m_strip.tabHeight() - picture.height()) / 2);
    }
}

void PageTabBar::resizeEvent(QResizeEvent *)
{
    m_strip.Resize(width());
    RepositionAnimations();
    update();
}

QPoint PageTabBar::TabCentre(int position) const
{
    return m_strip.TabRect(position).center();
}

// ---------------------------------------------------------------- painting

void PageTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect client = rect();
    // A strip element that doesn't draw leaves a light blue gradient with a one-pixel kBlue line
    // along the bottom.
    if (!DrawElement(m_stripElement, p, client, 0)) {
        QLinearGradient g(client.topLeft(), client.bottomLeft());
        g.setColorAt(0, QColor(233, 246, 252));
        g.setColorAt(1, QColor(214, 237, 248));
        p.fillRect(client, g);
        p.fillRect(QRect(client.left(), client.bottom(), client.width(), 1), kBlue);
    }
    // The limits can change when painting, and the animations follow them when they do.
    if (m_strip.UpdateLimits(width()))
        RepositionAnimations();
    if (m_strip.overflow()) {
        DrawScrollButton(p, m_strip.LeftScrollRect(client), m_scrollState[0], true);
        DrawScrollButton(p, m_strip.RightScrollRect(client), m_scrollState[1], false);
    }
    // The tabs are painted after the scroll buttons.
    for (int i = 0; i < m_strip.count(); ++i)
        DrawTab(p, i);
}

void PageTabBar::DrawScrollButton(QPainter &p, const QRect &r, int state, bool left)
{
    if (DrawElement(left ? m_scrollLeft : m_scrollRight, p, r, state))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // State 2 is pressed (dark), 1 is hover (blue) and 0 is normal (white).
    const QColor fill = state == 2 ? QColor(2, 140, 190) : state == 1 ? QColor(3, 176, 228) : QColor(255, 255, 255);
    p.setPen(QColor(3, 176, 228));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    const QPointF c = QRectF(r).center();
    QPainterPath arrow;
    // d flips the chevron: for the left button the points run from x+2 to x-2 and back to x+2,
    // which draws "<".
    const qreal d = left ? -1 : 1;
    arrow.moveTo(c.x() - 2 * d, c.y() - 4);
    arrow.lineTo(c.x() + 2 * d, c.y());
    arrow.lineTo(c.x() - 2 * d, c.y() + 4);
    p.setBrush(Qt::NoBrush);
    // The arrow is white on the blue hover or pressed fill, and blue on white.
    p.setPen(QPen(state ? Qt::white : QColor(3, 140, 190), 1.6));
    p.drawPath(arrow);
    p.restore();
}

namespace {
// A small speaker in the icon's corner: waves while the page plays sound, a
// cross when it is muted.
void DrawAudioMark(QPainter &p, const QRect &r, bool muted)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(QRectF(r).adjusted(-0.5, -0.5, 0.5, 0.5));
    const QColor ink = muted ? QColor(200, 40, 40) : QColor(20, 110, 170);
    QPainterPath speaker;
    // The speaker body is 4.5 pixels wide, starting 1.5 pixels in and centred vertically; the
    // cross or the wave goes to its right.
    const qreal x = r.left() + 1.5, y = r.top() + r.height() / 2.0;
    speaker.moveTo(x, y - 1.5);
    speaker.lineTo(x + 2, y - 1.5);
    speaker.lineTo(x + 4.5, y - 4);
    speaker.lineTo(x + 4.5, y + 4);
    speaker.lineTo(x + 2, y + 1.5);
    speaker.lineTo(x, y + 1.5);
    speaker.closeSubpath();
    p.setBrush(ink);
    p.drawPath(speaker);
    p.setPen(QPen(ink, 1.1));
    p.setBrush(Qt::NoBrush);
    if (muted) {
        p.drawLine(QPointF(x + 5.8, y - 2), QPointF(x + 8.5, y + 2));
        p.drawLine(QPointF(x + 8.5, y - 2), QPointF(x + 5.8, y + 2));
    } else {
        // Arc angles are in sixteenths of a degree, so the wave runs from -60 to +60 degrees and
        // opens to the right.
        p.drawArc(QRectF(x + 3, y - 3, 5, 6), -60 * 16, 120 * 16);
    }
    p.restore();
}
} // namespace

void PageTabBar::SetTabAudio(int position, int audio)
{
    // The audio values are 0 for none and nonzero for sound; 2 draws the muted mark. An unchanged
    // value returns early, which saves a repaint of the whole bar.
    if (position < 0 || position >= m_strip.count() || m_strip.tab(position).audio == audio)
        return;
    m_strip.tab(position).audio = audio;
    update();
}

void PageTabBar::contextMenuEvent(QContextMenuEvent *e)
{
    const int position = m_strip.HitTest(e->pos()).position;
    // A right click off the tabs opens no menu.
    if (position >= 0)
        emit TabMenuRequested(position, e->globalPos());
}

void PageTabBar::DrawTab(QPainter &p, int i)
{
    TabItem &t = m_strip.tab(i);
    // closeRect is cleared on every paint and set again only when a close button is drawn, so a
    // tab that is hidden or cut off keeps none.
    t.closeRect = QRect();
    const int limit = m_strip.rightLimit();
    QRect r = m_strip.TabRect(i);
    // Tabs scrolled off to the left, or starting within HiddenTail of the limit, are not drawn at
    // all.
    if (i < m_strip.firstVisible() || r.left() >= limit - TabStrip::HiddenTail)
        return;

    const int spacing = m_strip.spacing;
    const int closeW = m_strip.closeWidth, closeH = m_strip.closeHeight;
    const QImage icon = m_imageAt ? m_imageAt(t.image) : QImage();
    const int imageW = icon.isNull() ? 16 : icon.width();
    const int imageH = icon.isNull() ? 16 : icon.height();
    // For example, with a 16-pixel icon and spacing 4, the text starts 28 pixels in; with no icon
    // it starts 8 pixels in.
    const int iconRoom = icon.isNull() ? 8 : spacing + imageW + 8;

    const int fullWidth = r.width();
    bool mayClose = !t.noCloseButton;
    // A tab cut by the scroll area's limit never shows its close button.
    if (r.right() >= limit) {
        r.setRight(limit - 1);
        mayClose = false;
    }
    const int visible = r.width();
    const bool mayIcon = visible >= iconRoom;
    // The close button also goes when more of the tab is hidden than the button takes. With closeW
    // 14 and spacing 4, a 110-pixel tab must show at least 84 pixels to keep it.
    if (!mayIcon || visible < fullWidth - (closeW + spacing + 8))
        mayClose = false;

    // State 0 is the current tab, 1 an inactive tab under the pointer, and 2 any other tab.
    const int state = i == m_strip.current() ? 0 : (t.hover ? 1 : 2);
    if (!DrawElement(m_tabElement, p, r, state)) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The built-in tab starts 2 pixels below the top, rounded at its upper corners and open at
        // the bottom.
        const QRectF f = QRectF(r).adjusted(0.5, 2.5, -1.5, 0.5);
        shape.moveTo(f.bottomLeft());
        shape.lineTo(f.left(), f.top() + 4);
        shape.quadTo(f.topLeft(), QPointF(f.left() + 4, f.top()));
        shape.lineTo(f.right() - 4, f.top());
        shape.quadTo(f.topRight(), QPointF(f.right(), f.top() + 4));
        shape.lineTo(f.bottomRight());
        const QColor fill = state == 0 ? Qt::white : state == 1 ? QColor(244, 251, 254) : QColor(225, 240, 248);
        p.setBrush(fill);
        p.setPen(state == 0 ? kBlue : QColor(160, 205, 225));
        p.drawPath(shape);
        // The current tab gets a 2-pixel blue band along its top, 3 pixels in from each side.
        if (state == 0)
            p.fillRect(QRectF(f.left() + 3, f.top(), f.width() - 6, 2), kBlue);
        p.restore();
    }

    int iconTop = r.height() / 2 - imageH / 2;
    int closeTop = r.height() / 2 - closeH / 2;
    // Icon and close button tops must differ by an even number, so the one set lower moves down a
    // pixel. With height 24, a 16-pixel icon and a 15-pixel close button, the tops are 4 and 5;
    // the close button moves to 6.
    if ((iconTop - closeTop) % 2 != 0) {
        if (iconTop > closeTop)
            ++iconTop;
        else
            ++closeTop;
    }
    // While a tab is loading its icon is not drawn, and the animation shows in its place.
    if (t.loaded && mayIcon && !icon.isNull())
        p.drawImage(r.left() + 8, r.top() + iconTop, icon);
    if (t.audio && mayIcon)
        DrawAudioMark(p, QRect(r.left() + 8 + imageW - 9, r.top() + iconTop + imageH - 9, 10, 10), t.audio == 2);

    if (mayClose) {
        // The close button sits 8 pixels in from the tab's visible right edge.
        const QRect close(r.right() + 1 - closeW - 8, r.top() + closeTop, closeW, closeH);
        t.closeRect = close;
        if (!DrawElement(m_closeElement, p, close, t.closeState)) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            // closeState 1 (hover) draws a red disc behind the cross, and 2 (pressed) a darker
            // one.
            if (t.closeState) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.closeState == 2 ? QColor(180, 30, 30) : QColor(225, 70, 60));
                p.drawEllipse(QRectF(close).adjusted(0.5, 0.5, -0.5, -0.5));
            }
            p.setPen(QPen(t.closeState ? Qt::white : QColor(110, 130, 140), 1.5));
            const QRectF x = QRectF(close).adjusted(4, 4, -4, -4);
            p.drawLine(x.topLeft(), x.bottomRight());
            p.drawLine(x.topRight(), x.bottomLeft());
            p.restore();
        }
    }

    // The text stops 8 pixels short of the edge, or short of the close button plus spacing. For a
    // tab whose right edge is at 110, with closeW 14 and spacing 4, the text ends at 84.
    const int textRight = mayClose ? r.right() + 1 - closeW - spacing - 8 : r.right() + 1 - 8;
    const QRect textRect(QPoint(r.left() + iconRoom, r.top()), QPoint(textRight - 1, r.bottom()));
    // A tab too narrow for any text stops here, after its icon and close button are drawn.
    if (textRect.width() <= 0)
        return;
    const QFont font = TabFont();
    // Long titles are cut at the right with an ellipsis to the pixel width left for them.
    const QString shown = QFontMetrics(font).elidedText(t.text, Qt::ElideRight, textRect.width());
    if (!DrawElementText(m_tabElement, p, shown, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, 0)) {
        p.setFont(font);
        p.setPen(state == 0 ? QColor(20, 60, 80) : QColor(60, 90, 105));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

// ---------------------------------------------------------------- mouse

QString PageTabBar::TabToolTip(const QPoint &point) const
{
    const TabStrip::Hit hit = m_strip.HitTest(point);
    // Scroll buttons and empty strip give no tooltip.
    if (hit.part != TabStrip::HitBody && hit.part != TabStrip::HitClose)
        return {};
    return m_strip.tab(hit.position).text;
}

bool PageTabBar::event(QEvent *e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    // The whole title, which the tab itself shows only up to 110 pixels.
    auto *help = static_cast<QHelpEvent *>(e);
    const QString text = TabToolTip(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    const TabStrip::Hit hit = m_strip.HitTest(help->pos());
    QRect area = m_strip.TabRect(hit.position);
    // The tooltip area is clipped to the visible part of the tab, so it hides once the pointer
    // leaves that part.
    area.setRight(std::min(area.right(), m_strip.rightLimit() - 1));
    // A page's title is plain text, even when it looks like markup.
    const QString shown = Qt::mightBeRichText(text)
                              ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped())
                              : text;
    QToolTip::showText(help->globalPos(), shown, this, area);
    return true;
}

void PageTabBar::mouseMoveEvent(QMouseEvent *e)
{
    const TabStrip::Hit hit = m_strip.HitTest(e->position().toPoint());
    const bool leftDown = e->buttons() & Qt::LeftButton;
    bool dirty = false;
    // set marks the bar dirty only for a real change, so a move that changes nothing doesn't
    // repaint.
    const auto set = [&dirty](int &field, int value) {
        if (field != value) {
            field = value;
            dirty = true;
        }
    };
    if (hit.part == TabStrip::HitBody) {
        // Hover is shown only for an inactive tab; the current tab never gets state 1.
        const bool inactive = hit.position != m_strip.current();
        for (int i = 0; i < m_strip.count(); ++i) {
            set(m_strip.tab(i).hover, inactive && i == hit.position ? 1 : 0);
            set(m_strip.tab(i).closeState, 0);
        }
    } else if (hit.part == TabStrip::HitClose) {
        for (int i = 0; i < m_strip.count(); ++i) {
            if (i != hit.position)
                set(m_strip.tab(i).closeState, 0);
        }
        set(m_strip.tab(hit.position).closeState, leftDown && m_closeTarget == hit.position ? 2 : 1);
    } else if (hit.part == TabStrip::HitScroll) {
        set(m_scrollState[hit.position], leftDown && m_pressedScroll == hit.position ? 2 : 1);
        set(m_scrollState[1 - hit.position], 0);
    } else {
        set(m_scrollState[0], 0);
        set(m_scrollState[1], 0);
        // Off every part only hover marks (value 1) are cleared, so a close button shown pressed
        // (2) keeps that look.
        for (int i = 0; i < m_strip.count(); ++i) {
            if (m_strip.tab(i).hover == 1)
                set(m_strip.tab(i).hover, 0);
            if (m_strip.tab(i).closeState == 1)
                set(m_strip.tab(i).closeState, 0);
        }
    }
    if (dirty)
        update();
}

void PageTabBar::mousePressEvent(QMouseEvent *e)
{
    const TabStrip::Hit hit = m_strip.HitTest(e->position().toPoint());
    // A middle press only records which tab to close, unless that tab has no close button; the
    // release decides.
    if (e->button() == Qt::MiddleButton) {
        m_closeTarget = -1;
        if (hit.part == TabStrip::HitBody || hit.part == TabStrip::HitClose) {
            if (!m_strip.tab(hit.position).noCloseButton)
                m_closeTarget = hit.position;
        }
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // Focus is taken only on a left press; other buttons return before this.
    setFocus();
    if (hit.part == TabStrip::HitClose) {
        m_strip.tab(hit.position).closeState = 2;
        m_closeTarget = hit.position;
        update();
    } else if (hit.part == TabStrip::HitScroll) {
        m_scrollState[hit.position] = 2;
        m_scrollState[1 - hit.position] = 0;
        m_pressedScroll = hit.position;
        update();
    } else if (hit.part == TabStrip::HitBody) {
        SelectTab(hit.position);
        const QRect r = m_strip.TabRect(hit.position);
        // A tab cut by the scroll buttons comes into view one step.
        if (r.right() >= m_strip.rightLimit() && m_strip.ScrollRight())
            RepositionAnimations();
        update();
    }
}

void PageTabBar::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint point = e->position().toPoint();
    const TabStrip::Hit hit = m_strip.HitTest(point);
    if (e->button() == Qt::MiddleButton) {
        const int target = m_closeTarget;
        m_closeTarget = -1;
        // The middle button closes a tab only when released over the same tab's body or close
        // button, never over a scroll button.
        if (target >= 0 && target < m_strip.count() && hit.position == target && hit.part != TabStrip::HitScroll)
            CloseTab(target);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    bool scrolled = false;
    // After a left press on a close button, only a release over that same button closes the tab.
    // Anywhere else, the button just goes back to hover or normal.
    if (m_closeTarget >= 0 && m_closeTarget < m_strip.count()) {
        const int target = m_closeTarget;
        m_closeTarget = -1;
        if (hit.part == TabStrip::HitClose && hit.position == target) {
            CloseTab(target);
            return;
        }
        // closeRect is used here because it holds where the button was last drawn.
        m_strip.tab(target).closeState = m_strip.tab(target).closeRect.contains(point) ? 1 : 0;
    } else if (hit.part == TabStrip::HitScroll) {
        m_scrollState[0] = hit.position == 0 ? 1 : 0;
        m_scrollState[1] = hit.position == 1 ? 1 : 0;
        // A scroll happens on release, and only when the press began on the same scroll button.
        if (m_pressedScroll == hit.position)
            scrolled = hit.position == 1 ? m_strip.ScrollRight() : m_strip.ScrollLeft();
    }
    // The press is forgotten on every left release, whatever was hit.
    m_pressedScroll = -1;
    if (scrolled)
        RepositionAnimations();
    update();
}

void PageTabBar::leaveEvent(QEvent *)
{
    // While the pointer is over a loading animation, a leave event on the bar keeps the hover
    // marks.
    if (m_overAnimation)
        return;
    bool dirty = false;
    for (int i = 0; i < m_strip.count(); ++i) {
        TabItem &t = m_strip.tab(i);
        if (t.hover || t.closeState) {
            t.hover = 0;
            t.closeState = 0;
            dirty = true;
        }
    }
    if (dirty)
        update();
}

void PageTabBar::AnimationMouse(int position, QEvent::Type type, Qt::MouseButton button)
{
    const QPointF centre = TabCentre(position);
    // The event is made at the tab's centre, so the bar's own handlers hit-test it as a press,
    // release or move there; only a press carries the button as held.
    QMouseEvent forwarded(type, centre, mapToGlobal(centre), button,
                          type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(),
                          Qt::NoModifier);
    if (type == QEvent::MouseButtonPress)
        mousePressEvent(&forwarded);
    else if (type == QEvent::MouseButtonRelease)
        mouseReleaseEvent(&forwarded);
    else
        mouseMoveEvent(&forwarded);
}

void PageTabBar::AnimationHover(bool over)
{
    // The flag is read only by leaveEvent.
    m_overAnimation = over;
}
