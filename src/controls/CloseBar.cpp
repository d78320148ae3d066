/*
 * Runs the caption buttons of the main frame. Buttons are kept in order, each holding a picture
 * index into four image lists (normal, hover, pressed, disabled), which come from bitmap strips or
 * a skin element. All geometry comes from the normal list's picture size. Mouse events track one
 * hot button and its flags; only a release over the button that was pressed carries out its
 * command. Minimise, maximise/restore and close act on the top-level window, and higher commands
 * go out as a signal.
 */
#include "controls/CloseBar.h"

#include "skin/SkinElement.h"
#include "skin/SkinManager.h"
#include "controls/SkinResources.h"

#include <QMouseEvent>
#include <QPainter>

CCloseBar::CCloseBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CloseBar"));
    // Mouse tracking lets move events arrive with no button held, so hover can be drawn.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::ClickFocus);
    // Pictures 0–2 belong to the three buttons and picture 3 (m_restoreImage) is the restore
    // picture.
    m_buttons = {{0, 0, CommandMinimise}, {1, 0, CommandMaximise}, {2, 0, CommandClose}};
}

void CCloseBar::InsertButton(int position, quint16 command)
{
    // Out-of-range positions are clamped, so a position past the end appends.
    position = qBound(0, position, ButtonCount());
    for (int i = position; i < ButtonCount(); ++i)
        ++m_buttons[size_t(i)].image;
    ++m_restoreImage;
    // Example: inserting at 0 into the three default buttons. Their pictures become 1–3, restore
    // becomes 4, and the new button takes picture 0. The strips must then hold five pictures.
    m_buttons.insert(m_buttons.begin() + position, CaptionButton{position, 0, command});
    UpdateSize();
    update();
}

void CCloseBar::SetButtonState(int index, int state)
{
    if (index < 0 || index >= ButtonCount())
        return;
    m_buttons[size_t(index)].state = state;
    RedrawButton(index);
}

bool CCloseBar::LoadImageList(int resourceId, int which)
{
    return LoadImageList(LoadKelmoBitmap(resourceId), which);
}

bool CCloseBar::LoadImageList(const QImage &strip, int which)
{
    if (which < 0 || which > 3 || strip.isNull())
        return false;
    // One picture per button plus the restore picture. A 120-px strip with three buttons gives
    // 30-px pictures.
    const int capacity = ButtonCount() + 1;
    const QSize size(strip.width() / capacity, strip.height());
    // Fails on a strip narrower than the picture count or with no height.
    if (size.isEmpty())
        return false;
    SkinImageList list(size);
    list.AddStrip(strip);
    m_lists[size_t(which)] = list;
    UpdateSize();
    update();
    return true;
}

void CCloseBar::BindSkinElement(const SkinElement *element)
{
    m_element = element;
    if (element) {
        for (int state = 0; state < 4; ++state)
            m_lists[size_t(state)] = element->CreateItemImageList(state);
        // The size follows the element's normal list. Without an element the lists and size stay
        // as they were.
        UpdateSize();
    }
    update();
}

void CCloseBar::SetSizeType(int sizeType)
{
    if (m_sizeType == sizeType)
        return;
    m_sizeType = sizeType;
    update();
}

void CCloseBar::SetNotFullScreen(bool notFullScreen)
{
    if (m_notFullScreen == notFullScreen)
        return;
    m_notFullScreen = notFullScreen;
    update();
}

QSize CCloseBar::ButtonSize() const
{
    // Every rectangle and the bar's size use this one size, so all lists are expected to share it.
    return m_lists[ListNormal].ImageSize();
}

QRect CCloseBar::ButtonRect(int index) const
{
    const QSize size = ButtonSize();
    // Example: 20-px pictures with Gap 2. Button 0 starts at x 2, button 1 at 24, button 2 at 46.
    return QRect(index * size.width() + (index + 1) * Gap, Margin, size.width(), size.height());
}

QSize CCloseBar::sizeHint() const
{
    const int n = ButtonCount();
    const QSize size = ButtonSize();
    // Three 20×18 buttons give 3·20 + 4·2 = 68 by 18.
    return QSize(n * size.width() + (n + 1) * Gap, size.height() + 2 * Margin);
}

void CCloseBar::UpdateSize()
{
    // Until a normal list is loaded the picture size is empty. The bar then keeps its current size
    // instead of collapsing to the gaps.
    if (!ButtonSize().isEmpty())
        resize(sizeHint());
}

void CCloseBar::LayoutInParent(int parentClientWidth)
{
    const int n = ButtonCount();
    // The width subtracted equals the bar's own width, so the right edge sits 8 px inside the
    // parent and 7 px below its top.
    move(parentClientWidth - (n + 1) * Gap - n * ButtonSize().width() - 8, 7);
}

int CCloseBar::HitTest(const QPoint &point) const
{
    for (int i = 0; i < ButtonCount(); ++i) {
        if (!ButtonRect(i).contains(point))
            continue;
        // The loop stops at the first rectangle that holds the point. A disabled button there
        // yields -1 and is never hot.
        return (m_buttons[size_t(i)].state & StateDisabled) ? -1 : i;
    }
    return -1;
}

void CCloseBar::SetHotButton(int index, int flags)
{
    const int old = m_hot;
    m_hot = index;
    m_flags = flags;
    // Redraws both the old and the new button so neither keeps a stale look.
    RedrawButton(old);
    RedrawButton(index);
}

int CCloseBar::ListFor(int index) const
{
    if (index != m_hot)
        return ListNormal;
    // Pressed outranks hot. FlagHot alone gives the hover list.
    if (m_flags & FlagPressed)
        return ListPressed;
    if (m_flags & FlagHot)
        return ListHover;
    return ListNormal;
}

void CCloseBar::RedrawButton(int index)
{
    if (index >= 0 && index < ButtonCount())
        update(ButtonRect(index));
}

void CCloseBar::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (const SkinManager *manager = GetSkinManager()) {
        // The background element differs between normal and full-screen mode. Without a skin
        // manager or element, only the buttons are drawn.
        const SkinElement *bg = manager->GetElement(m_notFullScreen ? SkinElementId::CbbNormal : SkinElementId::CbbMax);
        if (bg)
            bg->Draw(p, rect(), 0);
    }
    for (int i = 0; i < ButtonCount(); ++i) {
        const QRect r = ButtonRect(i);
        // Only buttons inside the region being repainted are drawn, which matches RedrawButton's
        // per-button updates.
        if (!event->rect().intersects(r))
            continue;
        const CaptionButton &b = m_buttons[size_t(i)];
        // Size type 2 swaps the maximise button's picture for the restore picture. Other buttons
        // are unaffected.
        const int image = (b.command == CommandMaximise && m_sizeType == 2) ? m_restoreImage : b.image;
        // A disabled button never becomes hot; it shows the disabled
        // pictures where there are some.
        const int which = (b.state & StateDisabled) && m_lists[ListDisabled].Count() ? int(ListDisabled) : ListFor(i);
        const SkinImageList &list = m_lists[size_t(which)];
        // A state without its own list (the built-in look has no disabled
        // list) shows the normal pictures.
        (list.Count() ? list : m_lists[ListNormal]).Draw(p, image, r.topLeft());
    }
}

void CCloseBar::mouseMoveEvent(QMouseEvent *event)
{
    const int hit = HitTest(event->position().toPoint());
    if (hit == m_hot)
        return;
    // While pressed, m_hot stays on the pressed button, so a release back over it still acts. Only
    // FlagHot is dropped.
    if (m_flags & FlagPressed) {
        // Dragged off the pressed button: it stays the hot one.
        m_flags &= ~FlagHot;
        RedrawButton(m_hot);
        return;
    }
    // Hover is tracked only while no press is in progress.
    if (hit >= 0)
        m_flags |= FlagHot;
    else
        m_flags &= ~FlagHot;
    const int old = m_hot;
    m_hot = hit;
    RedrawButton(old);
    RedrawButton(hit);
}

void CCloseBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Takes focus even when the click misses every button.
    setFocus(Qt::MouseFocusReason);
    const int hit = HitTest(event->position().toPoint());
    if (hit < 0)
        return;
    const int old = m_hot;
    m_hot = hit;
    m_flags = FlagPressed | FlagHot;
    RedrawButton(old);
    RedrawButton(hit);
}

void CCloseBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Releasing the mouse ends the press first.
    const bool wasPressed = (m_flags & FlagPressed) != 0;
    m_flags &= ~FlagPressed;
    RedrawButton(m_hot);

    const int hit = HitTest(event->position().toPoint());
    // A release outside any button just ends the press, with no command.
    if (hit < 0)
        return;
    // Releasing over another button, or with no press before it, only makes that button hot.
    if (hit != m_hot || !wasPressed) {
        m_flags |= FlagHot;
        const int old = m_hot;
        m_hot = hit;
        RedrawButton(old);
        RedrawButton(hit);
        return;
    }
    const quint16 command = m_buttons[size_t(hit)].command;
    // Hot state is cleared before acting, because Act may close or minimise the window that holds
    // the bar.
    m_flags = 0;
    m_hot = -1;
    RedrawButton(hit);
    Act(command);
}

void CCloseBar::Act(quint16 command)
{
    // Acts on the top-level window that holds the parent. Without a parent nothing happens for
    // commands 1–3.
    QWidget *frame = parentWidget() ? parentWidget()->window() : nullptr;
    switch (command) {
    case CommandClose:
        // Posted: the frame may destroy this bar while closing.
        if (frame)
            QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
        break;
    case CommandMinimise:
        if (frame)
            frame->showMinimized();
        break;
    case CommandMaximise:
        if (frame) {
            // Size type 0 maximises; any other value restores.
            if (m_sizeType == 0)
                frame->showMaximized();
            else
                frame->showNormal();
        }
        break;
    default:
        // Command 0 does nothing. Commands above 3 go to the signal.
        if (command > CommandClose)
            emit commandTriggered(command);
        break;
    }
}

void CCloseBar::leaveEvent(QEvent *event)
{
    const int old = m_hot;
    // Leaving clears hot tracking but keeps FlagPressed, so a press dragged outside the bar still
    // counts as pressed.
    m_flags &= ~FlagHot;
    m_hot = -1;
    RedrawButton(old);
    QWidget::leaveEvent(event);
}

void CCloseBar::hideEvent(QHideEvent *event)
{
    // Hidden with the button held: the press is lost, as with a lost capture.
    m_flags = 0;
    m_hot = -1;
    QWidget::hideEvent(event);
}
