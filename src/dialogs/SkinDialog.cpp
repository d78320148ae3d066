/*
 * Paints and handles the frameless dialog that the hall's small dialogs derive from. The
 * constructor looks up the skin's frame, button and close elements once. Painting, margins and
 * button creation then use an element when one exists, and the built-in frame or button pictures
 * otherwise. FitSize fixes the size, then renders the background off screen to choose dark or
 * light body text; CreateLink and PutOnBody read that choice. A resize moves the close button
 * again and calls the subclass's LayOut, and Enter becomes a space-bar click on a button.
 */
#include "dialogs/SkinDialog.h"

#include "controls/BackgroundDrag.h"
#include "controls/ButtonEx.h"
#include "controls/LinkStatic.h"
#include "controls/SkinResources.h"
#include "skin/SkinElement.h"
#include "skin/SkinManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace {

// Light and dark body text, chosen against the body the skin paints.
const QColor kDarkText(51, 51, 51);
// CreateLink compares against this value to detect a dark body, so the measured colour is always
// one of these two constants.
const QColor kLightText(222, 228, 235);

const SkinElement *skinElement(SkinElementId id)
{
    // With no skin manager every element stays null, and the built-in look is used throughout.
    const SkinManager *manager = GetSkinManager();
    return manager ? manager->GetElement(id) : nullptr;
}

// The templates' font, "宋体" 9 points, then the CJK faces a Linux desktop
// is likely to have, so Chinese always has glyphs.
QFont dialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    // A pixel size rather than points, so the text height does not follow the screen's DPI.
    font.setPixelSize(12);
    return font;
}

// A row's height is that of the first of its three pieces, counting from first, that has a
// picture; a row with no pictures gives 0.
int rowHeight(const BitmapFrame &frame, int first)
{
    for (int i = first; i < first + 3; ++i)
        if (!frame.pieces[size_t(i)].bitmap.isNull())
            return frame.pieces[size_t(i)].height;
    return 0;
}

// A piece without a picture adds no width, whatever width it records.
int pieceWidth(const BitmapFrame &frame, int piece)
{
    return frame.pieces[size_t(piece)].bitmap.isNull() ? 0 : frame.pieces[size_t(piece)].width;
}

// A link's state colours are dark blues and reds; on a dark body they come
// in lighter shades of the same hues.
class BodyLink final : public CLinkStatic
{
public:
    BodyLink(QWidget *parent, bool onDark) : CLinkStatic(parent), m_onDark(onDark) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_onDark) {
            CLinkStatic::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setFont(font());
        // Pressed, then hover, then normal colours for a dark body; on a light body CLinkStatic
        // paints with its own colours.
        p.setPen(IsPressed() ? QColor(214, 178, 140)
                 : IsHover() ? QColor(255, 140, 96)
                             : QColor(110, 190, 255));
        int align = Qt::AlignVCenter | Qt::TextSingleLine;
        align |= (LinkStyle() & StyleCentre)  ? Qt::AlignHCenter
                 : (LinkStyle() & StyleRight) ? Qt::AlignRight
                                              : Qt::AlignLeft;
        p.drawText(rect().adjusted(1, 1, -1, -1), align, Text());
    }

private:
    bool m_onDark;
};

} // namespace

CSkinDialog::CSkinDialog(QWidget *parent, const QString &windowText)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_caption(windowText)
{
    // No caption: any point of the background drags the dialog.
    new CBackgroundDrag(this);
    setWindowTitle(windowText);
    setModal(true);
    // Set before any child is made, so labels and pictured buttons inherit it unless they set
    // their own font.
    setFont(dialogFont());
    // The frame paints every pixel; nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The built-in pictures are loaded even for a skinned dialog, because FitSize uses their
    // height as a minimum and FrameMargins falls back to them.
    m_bitmapFrame = LoadBitmapFrame(BitmapId::FrameFirst);
    m_frameElement = skinElement(SkinElementId::DlgFrame);
    m_buttonElement = skinElement(SkinElementId::Button);
    m_closeElement = skinElement(SkinElementId::DlgClose);
    // Dark text until FitSize measures the real background.
    m_bodyText = kDarkText;
}

CSkinDialog::~CSkinDialog() = default;

void CSkinDialog::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

CButtonEx *CSkinDialog::CreateButton(const QString &text, int id)
{
    auto *button = new CButtonEx(this);
    button->SetControlId(id);
    button->SetText(text);
    if (m_buttonElement) {
        button->resize(80, 26); // kept where the element gives no size
        button->SetSkinElement(m_buttonElement);
        button->setFont(m_buttonElement->GetFont());
    } else {
        button->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::ButtonNormal);
        button->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::ButtonHover);
        button->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ButtonPressed);
        if (button->StateBitmap(CButtonEx::BitmapNormal).isNull())
            button->resize(80, 26);
    }
    return button;
}

CButtonEx *CSkinDialog::CreateCloseButton(int id)
{
    // Kept so that paintEvent can leave room for it beside the caption and PlaceCloseButton can
    // move it after each resize.
    m_closeButton = new CButtonEx(this);
    m_closeButton->SetControlId(id);
    // Without focus, Enter never lands on the close button and Tab skips it.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    if (m_closeElement) {
        m_closeButton->resize(20, 20);
        m_closeButton->SetSkinElement(m_closeElement);
    } else {
        m_closeButton->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::CloseNormal);
        m_closeButton->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::CloseHover);
        m_closeButton->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ClosePressed);
        if (m_closeButton->StateBitmap(CButtonEx::BitmapNormal).isNull())
            m_closeButton->resize(20, 20);
    }
    connect(m_closeButton, &CButtonEx::clicked, this, &CSkinDialog::reject);
    PlaceCloseButton();
    return m_closeButton;
}

CLinkStatic *CSkinDialog::CreateLink(const QString &text, int id)
{
    // Whether the body is dark is fixed when the link is made, so the link matches the background
    // only if FitSize ran first.
    auto *link = new BodyLink(this, m_bodyText == kLightText);
    link->SetControlId(id);
    link->SetText(text);
    return link;
}

void CSkinDialog::PutOnBody(QWidget *widget)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, m_bodyText);
    widget->setPalette(pal);
    // Without a fill of its own, the widget shows the painted frame behind it.
    widget->setAutoFillBackground(false);
}

void CSkinDialog::FitSize(QSize templateSize)
{
    QSize size = templateSize;
    // Template 300x100, a built-in frame 120 high and an element 320 wide give a fixed size of
    // 320x120.
    size.setHeight(qMax(size.height(), BitmapFrameHeight(m_bitmapFrame)));
    if (m_frameElement && m_frameElement->GetSize().width() > 0)
        size.setWidth(m_frameElement->GetSize().width());
    setFixedSize(size);
    // Measured after setFixedSize, because the off-screen image takes the dialog's new size.
    m_bodyText = MeasureBodyTextColour();
}

QMargins CSkinDialog::FrameMargins() const
{
    // The element's margins count only when the top one (the title band) is positive. Otherwise
    // the built-in pieces give the sides from the middle row's widths and the top and bottom from
    // their rows' heights.
    if (m_frameElement) {
        const QMargins m = m_frameElement->BgMargins();
        if (m.top() > 0)
            return m;
    }
    return QMargins(pieceWidth(m_bitmapFrame, BitmapFrame::MiddleLeft),
                    rowHeight(m_bitmapFrame, BitmapFrame::TopLeft),
                    pieceWidth(m_bitmapFrame, BitmapFrame::MiddleRight),
                    rowHeight(m_bitmapFrame, BitmapFrame::BottomLeft));
}

QRect CSkinDialog::BodyRect() const
{
    return rect().marginsRemoved(FrameMargins());
}

QColor CSkinDialog::MeasureBodyTextColour() const
{
    // Paint the background once off screen and read the body's brightness.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // Filled with the window colour first, as paintEvent does, so the frame's transparent parts
    // are measured as they will look.
    image.fill(palette().color(QPalette::Window));
    {
        QPainter p(&image);
        // When Draw returns false the built-in frame stands in, as it does in paintEvent.
        if (!m_frameElement || !m_frameElement->Draw(p, image.rect(), SkinStateNormal))
            DrawBitmapFrame(image.rect(), p, m_bitmapFrame);
    }
    const QRect body = image.rect().marginsRemoved(FrameMargins());
    qint64 sum = 0;
    int count = 0;
    // Samples every sixth pixel each way, starting two pixels in from the body's edges. A body too
    // small for any sample leaves the text dark.
    for (int y = body.top() + 2; y < body.bottom() - 2; y += 6) {
        for (int x = body.left() + 2; x < body.right() - 2; x += 6) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    // An average grey below 128 out of 255 means a dark body. For example, samples averaging 90
    // pick the light text.
    return count > 0 && sum / count < 128 ? kLightText : kDarkText;
}

void CSkinDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The close button's width plus an 8-pixel gap, kept free of caption text on the right.
    const int closeRoom = m_closeButton ? m_closeButton->width() + 8 : 0;
    if (m_frameElement && m_frameElement->Draw(p, rect(), SkinStateNormal)) {
        // A text slot without a font keeps the pen: white on the title band.
        p.setPen(Qt::white);
        m_frameElement->DrawText(
            p, m_caption, rect().adjusted(0, 0, -closeRoom, 0),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | SkinElement::TextEndEllipsis, 0);
        return;
    }
    DrawBitmapFrame(rect(), p, m_bitmapFrame);
    QFont title = font();
    title.setBold(true);
    title.setPixelSize(13);
    p.setFont(title);
    p.setPen(Qt::white);
    // The caption is centred vertically in a band that is the top margin, or the title font's
    // height plus 8 when that is taller.
    const int band = qMax(FrameMargins().top(), QFontMetrics(title).height() + 8);
    p.drawText(QRect(10, 0, width() - 10 - closeRoom, band),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(title).elidedText(m_caption, Qt::ElideRight, width() - 10 - closeRoom));
}

void CSkinDialog::PlaceCloseButton()
{
    if (!m_closeButton)
        return;
    // At the right end of the title band.
    const QMargins m = FrameMargins();
    // The button sits at least 6 pixels from the right and 2 from the top. For example, width 300,
    // a 20-pixel button, right margin 4 and top margin 30 give the position (274, 5).
    m_closeButton->move(width() - m_closeButton->width() - qMax(6, m.right()),
                        qMax(2, (m.top() - m_closeButton->height()) / 2));
}

void CSkinDialog::resizeEvent(QResizeEvent *event)
{
    PlaceCloseButton();
    LayOut();
    QDialog::resizeEvent(event);
}

void CSkinDialog::keyPressEvent(QKeyEvent *event)
{
    // Only Enter or keypad Enter with no other modifier counts; Shift, Ctrl or Alt send the key to
    // QDialog.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!enter) {
        QDialog::keyPressEvent(event); // Escape: reject
        return;
    }
    event->accept();
    // The focused widget counts only if it is one of this dialog's own push buttons. Otherwise the
    // default button takes the key, and with no default, or a disabled one, nothing happens.
    auto *button = qobject_cast<CButtonEx *>(focusWidget());
    if (!button || button->parentWidget() != this)
        button = m_defaultButton;
    if (!button || !button->isEnabled())
        return;
    // Through the button's own space-bar click, so it behaves as clicked.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
}

