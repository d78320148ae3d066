/*
 * Builds the frameless, skinned options dialog: a page list on the left creates each settings page
 * the first time its row is chosen and shows one page at a time to its right, while OK, Cancel and
 * Apply sit at the bottom of the body. Pages report edits through Changed, which enables Apply; OK
 * applies only when something changed. Every way of closing ends in done, which runs ClosePages
 * once (reverting unless the result is IDOK) and sets m_closed so later selections, applies and
 * accepts do nothing. Skin previews from the skin page re-bind this dialog's own elements before
 * being passed on, and the body margins, layout and text colour all follow whichever frame is
 * painted, skin element or built-in bitmaps.
 */
#include "dialogs/DlgOptions.h"

#include "controls/BackgroundDrag.h"
#include "controls/ButtonEx.h"
#include "controls/SkinResources.h"
#include "dialogs/DlgSetSkin.h"
#include "dialogs/DlgSettingBase.h"
#include "skin/SkinElement.h"
#include "skin/SkinManager.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

namespace {

const QString kTitle = QStringLiteral("系统设置");

// Light and dark text, chosen against the body the skin paints.
const QColor kDarkText(51, 51, 51);
const QColor kLightText(222, 228, 235);

// kPad is the inset of the list and buttons from the body's edges, kListWidth the page list's
// width, and kButtonGap the space between neighbouring bottom buttons.
constexpr int kPad = 10;
constexpr int kListWidth = 110;
constexpr int kButtonGap = 8;

// The template's font, "宋体" 9 points; the CJK faces the desktop is likely
// to have come after it.
QFont dialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    font.setPixelSize(12);
    return font;
}

// The height of a frame row: the first of the three pieces from first on that has a bitmap gives
// it, and a row with no bitmaps gives 0, so a missing built-in frame yields zero margins.
int rowHeight(const BitmapFrame &frame, int first)
{
    for (int i = first; i < first + 3; ++i)
        if (!frame.pieces[size_t(i)].bitmap.isNull())
            return frame.pieces[size_t(i)].height;
    return 0;
}

// A missing piece counts as 0 pixels wide.
int pieceWidth(const BitmapFrame &frame, int piece)
{
    return frame.pieces[size_t(piece)].bitmap.isNull() ? 0 : frame.pieces[size_t(piece)].width;
}

} // namespace

QSize CDlgOptions::TemplateSize()
{
    return QSize(560, 470);
}

// The order below matters: BindSkinElements sizes the close button before the first LayOut, and
// the page list is connected only after the first SelectPage has created the basic page.
CDlgOptions::CDlgOptions(QWidget *parent, CGlobalHotKey *hotKeys)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_hotKeys(hotKeys)
{
    // No caption: any point of the background drags the dialog.
    new CBackgroundDrag(this);
    setWindowTitle(kTitle);
    setModal(true);
    setFont(dialogFont());
    // The frame paints every pixel; nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bitmapFrame = LoadBitmapFrame(BitmapId::FrameFirst);

    m_pageList = new QListWidget(this);
    m_pageList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageList->addItem(QStringLiteral("基本设置"));
    m_pageList->addItem(QStringLiteral("皮肤/色调"));
    // One size hint per row; RowCount has to match the two items added above.
    for (int row = 0; row < RowCount; ++row)
        m_pageList->item(row)->setSizeHint(QSize(kListWidth - 4, 26));

    const auto button = [this](int id, const QString &text) {
        auto *b = new CButtonEx(this);
        b->SetControlId(id);
        b->SetText(text);
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };
    m_ok = button(IDOK, QStringLiteral("确定"));
    m_cancel = button(IDCANCEL, QStringLiteral("取消"));
    m_apply = button(IDC_APPLY, QStringLiteral("应用"));
    m_close = new CButtonEx(this);
    m_close->setFocusPolicy(Qt::NoFocus);

    BindSkinElements();

    QSize size = TemplateSize();
    // The height grows to the built-in frame's height when that is taller, so its pieces are never
    // squeezed; the width stays at the template's.
    size.setHeight(qMax(size.height(), BitmapFrameHeight(m_bitmapFrame)));
    setFixedSize(size);
    LayOut();

    connect(m_ok, &CButtonEx::clicked, this, &CDlgOptions::accept);
    connect(m_cancel, &CButtonEx::clicked, this, &CDlgOptions::reject);
    connect(m_close, &CButtonEx::clicked, this, &CDlgOptions::reject);
    connect(m_apply, &CButtonEx::clicked, this, &CDlgOptions::OnApply);

    // Nothing has changed yet, so Apply starts disabled.
    SetModified(false);
    SelectPage(RowBasic);
    connect(m_pageList, &QListWidget::currentRowChanged, this, &CDlgOptions::SelectPage);
    setTabOrder(m_pageList, m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_apply);
    m_pageList->setFocus(Qt::OtherFocusReason);
}

CDlgOptions::~CDlgOptions()
{
    // Destroyed while open: the hall must not keep a preview nobody applied.
    if (!m_closed)
        ClosePages(true);
}

int CDlgOptions::DoModal()
{
    return exec();
}

// ---- Pages ----

CSettingsPage *CDlgOptions::CreatePage(int row)
{
    // Pages are created on first display only. The basic page also gets the dialog's own parent
    // and forwards its key signals through this dialog; any unknown row gives null. Each page's
    // Changed marks the dialog modified, and its geometry is set here because LayOut only moves
    // pages that already exist.
    CSettingsPage *page = nullptr;
    if (row == RowBasic) {
        auto *basic = new CDlgSettingBase(m_hotKeys, parent(), this);
        connect(basic, &CDlgSettingBase::FullScreenKeyChanged, this, &CDlgOptions::FullScreenKeyChanged);
        connect(basic, &CDlgSettingBase::BossKeyChanged, this, &CDlgOptions::BossKeyChanged);
        page = basic;
    } else if (row == RowSkin) {
        auto *skin = new CDlgSetSkin(this);
        connect(skin, &CDlgSetSkin::SkinPreviewChanged, this, &CDlgOptions::OnSkinPreviewChanged);
        page = skin;
    } else {
        return nullptr;
    }
    connect(page, &CSettingsPage::Changed, this, [this] { SetModified(true); });
    page->setGeometry(PageRect());
    return page;
}

void CDlgOptions::SelectPage(int row)
{
    // After closing the pages are gone, so nothing is created again; a row of -1 from the list is
    // ignored too.
    if (m_closed || row < 0 || row >= RowCount)
        return;
    if (!m_pages[size_t(row)])
        m_pages[size_t(row)] = CreatePage(row);
    for (int i = 0; i < RowCount; ++i)
        if (m_pages[size_t(i)])
            m_pages[size_t(i)]->setVisible(i == row);
    // Keeps the list in step when a page is selected from outside the list.
    if (m_pageList->currentRow() != row)
        m_pageList->setCurrentRow(row);
}

CSettingsPage *CDlgOptions::Page(int row) const
{
    return row >= 0 && row < RowCount ? m_pages[size_t(row)] : nullptr;
}

CDlgSettingBase *CDlgOptions::BasicPage() const
{
    // The cast holds because CreatePage puts only a CDlgSettingBase in this row; the result is
    // null before first display and after closing.
    return static_cast<CDlgSettingBase *>(m_pages[RowBasic]);
}

CDlgSetSkin *CDlgOptions::SkinPage() const
{
    return static_cast<CDlgSetSkin *>(m_pages[RowSkin]);
}

// Apply stays enabled exactly while there are changes not yet applied.
void CDlgOptions::SetModified(bool modified)
{
    m_modified = modified;
    m_apply->setEnabled(modified);
}

void CDlgOptions::ApplyPages()
{
    // In list order: the basic page's hot keys before the skin's save.
    for (CSettingsPage *page : m_pages)
        if (page)
            page->Apply();
    // Cleared only after every page has applied, then the frame is told to take the new values.
    SetModified(false);
    emit SettingsApplied();
}

void CDlgOptions::ClosePages(bool revert)
{
    // Set first, so that while the pages revert SelectPage, OnApply and accept all do nothing.
    // Each slot is nulled, so Page returns null afterwards.
    m_closed = true;
    for (CSettingsPage *&page : m_pages) {
        if (!page)
            continue;
        if (revert)
            page->Revert();
        // Later: the key or click that closed us may still be on its way
        // through the page's controls.
        page->hide();
        page->deleteLater();
        page = nullptr;
    }
}

void CDlgOptions::OnApply()
{
    // Apply with nothing changed, or after closing, neither writes settings nor emits
    // SettingsApplied.
    if (m_closed || !m_modified)
        return;
    ApplyPages();
}

void CDlgOptions::accept()
{
    if (m_closed)
        return;
    // Unchanged pages are not applied again; either way done(IDOK) then closes them without
    // reverting.
    if (m_modified)
        ApplyPages();
    done(IDOK);
}

void CDlgOptions::reject()
{
    done(IDCANCEL);
}

void CDlgOptions::done(int result)
{
    // Runs once: IDOK keeps what was applied, and any other result, such as reject's IDCANCEL,
    // reverts every created page before the dialog closes.
    if (!m_closed)
        ClosePages(result != IDOK);
    QDialog::done(result);
}

void CDlgOptions::OnSkinPreviewChanged()
{
    // Our own elements first: they belong to the skin about to be freed.
    BindSkinElements();
    emit SkinPreviewChanged();
}

// ---- Look ----

void CDlgOptions::BindSkinElements()
{
    // Re-binds everything that uses skin elements: the frame, the three bottom buttons and the
    // close button. The close button takes the skin's element at 20 x 20, or else the built-in
    // state bitmaps at the normal bitmap's size, falling back to 20 x 20 when that bitmap is
    // missing.
    const SkinManager *skins = GetSkinManager();
    m_frameElement = skins->GetElement(SkinElementId::DlgFrame);
    for (CButtonEx *b : {m_ok, m_cancel, m_apply})
        CSettingsPage::BindDialogButton(b);
    if (const SkinElement *close = skins->GetElement(SkinElementId::DlgClose)) {
        m_close->setFixedSize(20, 20);
        m_close->SetSkinElement(close);
    } else {
        m_close->SetSkinElement(nullptr);
        m_close->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::CloseNormal);
        m_close->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::CloseHover);
        m_close->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ClosePressed);
        m_close->setFixedSize(m_close->StateBitmap(CButtonEx::BitmapNormal).isNull()
                                  ? QSize(20, 20)
                                  : m_close->StateBitmap(CButtonEx::BitmapNormal).size());
    }
    // The skin page's own button uses the same skin, so it is re-bound with ours.
    if (CDlgSetSkin *skin = SkinPage())
        skin->BindSkinElements();

    // Labels, boxes and group titles lie on the painted body: their text
    // follows its brightness so it reads on light and dark skins alike.
    QPalette pal = palette();
    const QColor text = BodyTextColour();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Disabled, QPalette::WindowText,
                 text == kLightText ? QColor(130, 138, 148) : QColor(150, 150, 150));
    setPalette(pal);
    LayOut();
    update();
}

QMargins CDlgOptions::BodyMargins() const
{
    // The skin's margins are used only when they give a title band (top above 0); otherwise the
    // built-in pieces give left width, top row height, right width and bottom row height.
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

QColor CDlgOptions::BodyTextColour() const
{
    // Paint the background once off screen and read the body's brightness.
    const QSize size = TemplateSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 240));
    {
        QPainter p(&image);
        // If the skin element is missing or fails to draw, the built-in frame is measured instead,
        // just as paintEvent would paint it.
        if (!m_frameElement || !m_frameElement->Draw(p, image.rect(), SkinStateNormal))
            DrawBitmapFrame(image.rect(), p, m_bitmapFrame);
    }
    const QRect body = image.rect().marginsRemoved(BodyMargins());
    qint64 sum = 0;
    int count = 0;
    // Samples a grid every 8 pixels, kept 4 pixels inside the body, at the template size. An
    // average grey below 128 picks light text; a body too small for any sample gives dark text.
    for (int y = body.top() + 4; y < body.bottom() - 4; y += 8) {
        for (int x = body.left() + 4; x < body.right() - 4; x += 8) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return count > 0 && sum / count < 128 ? kLightText : kDarkText;
}

QRect CDlgOptions::PageRect() const
{
    const QRect list = m_pageList->geometry();
    const QRect body = rect().marginsRemoved(BodyMargins());
    // Starts one pixel right of the list, since QRect::right is inclusive, ends kPad inside the
    // body's right edge, and shares the list's top and bottom.
    return QRect(QPoint(list.right() + 1, list.top()), QPoint(body.right() - kPad, list.bottom()));
}

void CDlgOptions::LayOut()
{
    const QRect body = rect().marginsRemoved(BodyMargins());
    const QSize button = m_ok->size();
    // The +1 corrects for the inclusive bottom: with a body bottom of 459 and 24-pixel buttons,
    // buttonTop is 426, so the last row is 449, exactly 10 pixels above.
    const int buttonTop = body.bottom() - kPad - button.height() + 1;
    int x = body.right() - kPad + 1;
    // Placed from the right: Apply ends kPad inside the body, then Cancel, then OK, each centred
    // vertically on OK's height.
    for (CButtonEx *b : {m_apply, m_cancel, m_ok}) {
        x -= b->width();
        b->move(x, buttonTop + (button.height() - b->height()) / 2);
        x -= kButtonGap;
    }
    // The list runs from kPad below the body's top to kPad above the buttons.
    m_pageList->setGeometry(body.left() + kPad, body.top() + kPad, kListWidth,
                            buttonTop - kPad - (body.top() + kPad));
    for (CSettingsPage *page : m_pages)
        if (page)
            page->setGeometry(PageRect());

    // The close button sits in the title band, at its right end.
    const int band = BodyMargins().top();
    // At least 6 pixels from the right edge and 2 from the top, centred in the title band when the
    // band is tall enough.
    m_close->move(width() - m_close->width() - qMax(6, BodyMargins().right()),
                  qMax(2, (band - m_close->height()) / 2));
}

void CDlgOptions::resizeEvent(QResizeEvent *event)
{
    // The hall's dialogs are octagons: upper corners cut by 3 pixels, lower by 4.
    const int w = width();
    const int h = height();
    const QPolygon shape({QPoint(3, 0), QPoint(w - 3, 0), QPoint(w, 3), QPoint(w, h - 4), QPoint(w - 4, h),
                          QPoint(4, h), QPoint(0, h - 4), QPoint(0, 3)});
    // The mask is rebuilt from the current size on every resize, then the children are laid out
    // again.
    setMask(QRegion(shape));
    LayOut();
    QDialog::resizeEvent(event);
}

void CDlgOptions::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The grey fill covers whatever the frame leaves unpainted, since the widget is marked opaque.
    p.fillRect(rect(), QColor(240, 240, 240));
    if (m_frameElement && m_frameElement->Draw(p, rect(), SkinStateNormal)) {
        p.setPen(Qt::white);
        // The skin element draws the title itself, clipped to stop 8 pixels short of the close
        // button's width from the right.
        m_frameElement->DrawText(
            p, windowTitle(), rect().adjusted(0, 0, -m_close->width() - 8, 0),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | SkinElement::TextEndEllipsis, 0);
        return;
    }
    DrawBitmapFrame(rect(), p, m_bitmapFrame);
    // Built-in look: a bold 13-pixel title centred vertically in the title band, ending 4 pixels
    // before the close button.
    QFont title = font();
    title.setBold(true);
    title.setPixelSize(13);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(10, 0, m_close->x() - 14, BodyMargins().top()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, windowTitle());
}

// ---- Events ----

QWidget *CDlgOptions::Control(int id) const
{
    switch (id) {
    case IDOK:
        return m_ok;
    case IDCANCEL:
        return m_cancel;
    case IDC_APPLY:
        return m_apply;
    case IDC_PAGELIST:
        return m_pageList;
    default:
        return nullptr;
    }
}

void CDlgOptions::keyPressEvent(QKeyEvent *event)
{
    // Enter is OK wherever the focus is, unless the control used it.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter) {
        event->accept();
        // A focused push button takes Enter itself, as a press of it.
        const QWidget *focus = focusWidget();
        if (focus == m_cancel)
            reject();
        else if (focus == m_apply)
            OnApply();
        else if (SkinPage() && focus == SkinPage()->ResetButton())
            SkinPage()->ResetButton()->clicked();
        else
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

