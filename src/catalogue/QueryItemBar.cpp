/*
 * Builds the search bar from a line edit that switches between a grey cue and typed text, and a
 * list view of results below it. The list's model reads the bar's own m_results vector through a
 * pointer. A row delegate paints the rows with the same skin array the bar uses. Each text change
 * runs GameSearch over the catalogue, refills m_results, resets the model, and Relayout grows the
 * bar to hold up to ten rows. Enter, a double click or choosing a row emits OpenUrlRequested. The
 * list is hidden whenever the focus leaves the bar, edit and list. A clear button is drawn in the
 * bar and driven by its mouse events.
 */
#include "catalogue/QueryItemBar.h"

#include "catalogue/GameCatalogue.h"
#include "skin/SkinElement.h"
#include "skin/SkinElementDraw.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// These are indexes into the seven-element array given to SetElements, in that order, so PEdit is
// the second element.
enum Painter { PClear = 0, PEdit = 1, PBackground = 2, PFrame = 3, PSelected = 4, PNormal = 5, PHover = 6 };
// This colour is used for the built-in frame and the hovered clear cross.
const QColor kPortalBlue(3, 176, 228);
} // namespace

// The list's rows: one game each, shown by its full name. Only visible rows
// are asked for, so a result of 100,000 games costs nothing to show.
class QueryResultModel final : public QAbstractListModel
{
public:
    explicit QueryResultModel(QObject *parent)
        : QAbstractListModel(parent)
    {
    }
    // The vector is owned elsewhere and is often the same pointer again. The reset is what makes
    // the view reread the row count after the vector's contents change.
    void SetGames(const std::vector<GameRecord *> *games)
    {
        beginResetModel();
        m_games = games;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat, so a valid parent has no children. With no vector set, there are no
        // rows.
        return parent.isValid() || !m_games ? 0 : int(m_games->size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!m_games || !index.isValid() || index.row() >= int(m_games->size()))
            return {};
        // The tooltip repeats the name, so a name cut by the ellipsis can still be read in full.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return (*m_games)[size_t(index.row())]->fullname;
        return {};
    }

private:
    const std::vector<GameRecord *> *m_games = nullptr;
};

namespace {
class QueryRowDelegate final : public QStyledItemDelegate
{
public:
    // The delegate keeps a pointer to the bar's array, so later SetElements calls take effect
    // without building a new delegate.
    QueryRowDelegate(QueryList *list, const std::array<const SkinElement *, 7> *elements)
        : QStyledItemDelegate(list), m_list(list), m_elements(elements)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Every row is RowHeight tall, which Relayout's rows * RowHeight depends on. Width 0
        // leaves the width to the view.
        return {0, QueryItemBar::RowHeight};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The row under the mouse looks hovered even when it is also selected.
        const bool hover = index.row() == m_list->HoverRow();
        const bool selected = option.state & QStyle::State_Selected;
        const SkinElement *element = (*m_elements)[hover ? PHover : selected ? PSelected : PNormal];
        // When no skin element draws, a plain fill in the matching state colour takes its place.
        if (!DrawElement(element, *p, option.rect, 0))
            p->fillRect(option.rect, hover ? QColor(0xD6, 0xF1, 0xFB) : selected ? QColor(0xB7, 0xE6, 0xF7) : Qt::white);
        const QString text = index.data().toString();
        const QRect textRect = option.rect.adjusted(4, 0, -2, 0);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | SkinElement::TextEndEllipsis;
        // The text always uses the normal row's text style, whatever the row's state.
        const SkinElement *textElement = (*m_elements)[PNormal];
        if (!DrawElementText(textElement, *p, text, textRect, flags, 0)) {
            p->setPen(Qt::black);
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        }
    }

private:
    QueryList *m_list;
    const std::array<const SkinElement *, 7> *m_elements;
};
} // namespace

// ---------------------------------------------------------------- the box

QueryEdit::QueryEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // The cue is set here, before the bar connects textChanged, so the first cue never starts a
    // search.
    setAttribute(Qt::WA_InputMethodEnabled);
    ShowCue();
}

void QueryEdit::SetTextColours(const QColor &typed, const QColor &cue)
{
    m_typedColour = typed;
    m_cueColour = cue;
    QPalette pal = palette();
    // The colour follows the current mode, so changing the skin while typing keeps the typed
    // colour.
    pal.setColor(QPalette::Text, m_typing ? m_typedColour : m_cueColour);
    setPalette(pal);
}

void QueryEdit::SetTyping(bool on)
{
    // Returning here avoids a second TypingModeChanged for a mode that is already set.
    if (m_typing == on)
        return;
    m_typing = on;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, on ? m_typedColour : m_cueColour);
    setPalette(pal);
    emit TypingModeChanged(on);
}

void QueryEdit::ShowCue()
{
    // Typing goes off before the text changes, so the search that the cue's textChanged starts
    // sees an empty TypedText and hides the list.
    SetTyping(false);
    setText(QueryItemBar::CueText());
}

void QueryEdit::focusInEvent(QFocusEvent *event)
{
    if (!m_typing) {
        // The cue text goes before the typing mode turns on, so its removal
        // searches nothing.
        clear();
        SetTyping(true);
    } else {
        // The focus-change handler hid the list when the focus left, so searching again brings it
        // back for the text that is still there.
        emit SearchAgain();
    }
    QLineEdit::focusInEvent(event);
}

void QueryEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // An empty box gets its cue back once it has lost the focus.
    if (m_typing && text().isEmpty())
        ShowCue();
    emit FocusLost();
}

void QueryEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is consumed in every case, so the line edit never sees it. With no typed text,
        // nothing happens.
        if (!TypedText().isEmpty())
            emit EnterPressed();
        return;
    case Qt::Key_Down:
        // Down never reaches the line edit; the bar decides whether the list has rows to move
        // into.
        emit MoveIntoList();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------- the list

QueryList::QueryList(QWidget *parent)
    : QListView(parent)
{
    // Tracking makes mouseMoveEvent fire with no button held, which the hover row depends on.
    setMouseTracking(true);
    // Uniform row sizes let the view skip measuring each row of a long result.
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
}

void QueryList::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        if (index.row() != m_hoverRow) {
            m_hoverRow = index.row();
            // The hovered row also becomes current, so keys and double clicks carry on from it.
            setCurrentIndex(index);
            viewport()->update();
        }
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
    }
    QListView::mouseMoveEvent(event);
}

void QueryList::leaveEvent(QEvent *event)
{
    // With the mouse gone, rows fall back to their selected or normal look.
    m_hoverRow = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

void QueryList::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class runs first so the selection is updated before RowReleased. That signal
    // rewrites the edit, which searches again and rebuilds the rows.
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid())
        emit RowReleased(index.row());
}

void QueryList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The row comes from the current index, which mouse movement has already set to the row under
    // the pointer.
    if (event->button() == Qt::LeftButton && currentIndex().isValid())
        emit RowActivated(currentIndex().row());
}

void QueryList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The row under the mouse wins over the current index. If both are -1, Enter does nothing.
        const int row = m_hoverRow >= 0 ? m_hoverRow : currentIndex().row();
        if (row >= 0)
            emit RowActivated(row);
        return;
    }
    // The keys move the selection; the mouse's row gives way to them.
    m_hoverRow = -1;
    QListView::keyPressEvent(event);
}

// ---------------------------------------------------------------- the bar

QueryItemBar::QueryItemBar(QWidget *parent)
    : QWidget(parent), m_edit(new QueryEdit(this)), m_list(new QueryList(this)), m_model(new QueryResultModel(this))
{
    setObjectName(QStringLiteral("searchBar"));
    setMouseTracking(true);
    // paintEvent fills the whole rect, so Qt does not need to erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_edit->setObjectName(QStringLiteral("searchEdit"));
    m_list->setObjectName(QStringLiteral("searchList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new QueryRowDelegate(m_list, &m_elements));
    m_list->hide();
    // The model is pointed at m_results only here; later changes go through SetGames again to
    // reset it.
    m_model->SetGames(&m_results);

    connect(m_edit, &QLineEdit::textChanged, this, &QueryItemBar::OnTextChanged);
    connect(m_edit, &QueryEdit::TypingModeChanged, this, [this] { UpdateClearState(); });
    connect(m_edit, &QueryEdit::SearchAgain, this, &QueryItemBar::OnTextChanged);
    connect(m_edit, &QueryEdit::EnterPressed, this, &QueryItemBar::OnEnter);
    connect(m_edit, &QueryEdit::MoveIntoList, this, &QueryItemBar::MoveIntoList);
    connect(m_list, &QueryList::RowReleased, this, &QueryItemBar::PutNameInEdit);
    connect(m_list, &QueryList::RowActivated, this, &QueryItemBar::OpenRow);
    // Focus changes anywhere in the application are watched, so that a click outside the bar
    // closes the list.
    connect(qApp, &QApplication::focusChanged, this, &QueryItemBar::OnFocusChanged);
    // The first height comes from the default font; SetElements changes it later.
    resize(width(), BarHeight());
}

QueryItemBar::~QueryItemBar()
{
    // The edit box gives up the focus while QWidget's destructor deletes it,
    // when this object is no longer a QueryItemBar: stop listening first.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void QueryItemBar::SetCatalogue(GameCatalogue *catalogue)
{
    m_catalogue = catalogue;
    CatalogueChanged();
}

void QueryItemBar::CatalogueChanged()
{
    // The list is hidden because the results point into records that the catalogue has replaced.
    m_search.Invalidate();
    HideList();
}

void QueryItemBar::SetElements(const std::array<const SkinElement *, 7> &elements)
{
    m_elements = elements;
    QFont font = ElementFont(m_elements[PEdit]);
    m_edit->setFont(font);
    m_list->setFont(ElementFont(m_elements[PNormal]));
    // The typed text uses the edit element's state-0 text colour, or black without a skin.
    const QColor typed = m_elements[PEdit] ? m_elements[PEdit]->GetTextColour(0) : QColor(Qt::black);
    // The box's own background is the skin's edit picture, so a dark skin's
    // light text stays readable.
    QPalette pal = QApplication::palette(m_edit);
    if (m_elements[PEdit]) {
        const QImage back = m_elements[PEdit]->CreateLayerBitmap(0);
        if (!back.isNull())
            pal.setColor(QPalette::Base, back.pixelColor(back.width() / 2, back.height() / 2));
    }
    m_edit->setPalette(pal);
    m_edit->SetTextColours(typed, QColor(200, 200, 200));
    // The fonts have changed, so BarHeight and every rect that depends on it are computed again.
    Relayout();
    update();
}

int QueryItemBar::FrameBorder() const
{
    if (m_elements[PFrame]) {
        const QMargins m = m_elements[PFrame]->BgMargins();
        // The largest margin is used, never less than 1. Margins of 2, 3, 2 and 3 give 3.
        return std::max({m.left(), m.top(), m.right(), m.bottom(), 1});
    }
    return 1;
}

int QueryItemBar::BarHeight() const
{
    // For example, a font 12 pixels high and a border of 1 give 12 + 2 + 8 = 22.
    return QFontMetrics(m_edit->font()).height() + 2 * FrameBorder() + 8;
}

QRect QueryItemBar::ClearButtonRect() const
{
    const int h = BarHeight();
    // With h = 22 and border 1, side is 22 - 2 - 4 = 16. The button then sits at x = width - 19
    // and y = 3, and it is never smaller than 8.
    const int side = std::max(8, h - 2 * FrameBorder() - 4);
    return QRect(width() - FrameBorder() - 2 - side, (h - side) / 2, side, side);
}

bool QueryItemBar::ListShown() const
{
    return !m_list->isHidden();
}

void QueryItemBar::Relayout()
{
    const int h = BarHeight();
    const int border = FrameBorder();
    const QRect clear = ClearButtonRect();
    // The edit stops 6 pixels left of the clear button's left edge, from border + 4. A very narrow
    // bar gives it width 0, not a negative width.
    m_edit->setGeometry(border + 4, border + 2, std::max(0, clear.left() - border - 6), h - 2 * border - 4);
    if (ListShown()) {
        // At most ten rows show and the view scrolls the rest. For example, 25 results with a
        // frame width of 1 give 10 * 16 + 2 = 162 pixels.
        const int rows = std::min(int(m_results.size()), MaxVisibleRows);
        const int listH = rows * RowHeight + 2 * m_list->frameWidth();
        // The list is a child of the bar, so the bar itself must grow to hold it below the box, or
        // the list would be clipped.
        m_list->setGeometry(border, h, std::max(0, width() - 2 * border), listH);
        // Resizing only when the height differs matters because a resize runs resizeEvent, which
        // calls Relayout again.
        if (height() != h + listH)
            resize(width(), h + listH);
    } else if (height() != h) {
        resize(width(), h);
    }
}

void QueryItemBar::resizeEvent(QResizeEvent *)
{
    Relayout();
}

void QueryItemBar::OnTextChanged()
{
    // TypedText is empty while the cue shows, so the cue is never searched.
    const QString text = m_edit->TypedText();
    m_results.clear();
    if (!text.isEmpty() && m_catalogue)
        m_results = m_search.Search(*m_catalogue, text);
    // Row numbers change with the new results, so an old hover row would point at a different
    // game.
    m_list->ResetHover();
    m_model->SetGames(&m_results);
    if (m_results.empty()) {
        m_list->hide();
    } else {
        m_list->show();
        // The list stands over the tree below the bar.
        if (parentWidget())
            raise();
    }
    Relayout();
    // The clear button becomes usable or greyed out to match the new text.
    UpdateClearState();
    update();
}

void QueryItemBar::HideList()
{
    // The results are emptied before the model reset, so the view sees no rows.
    m_results.clear();
    m_model->SetGames(&m_results);
    m_list->ResetHover();
    m_list->hide();
    Relayout();
    update();
}

void QueryItemBar::OnEnter()
{
    if (m_catalogue) {
        // A name typed in full opens its game directly. Any other text moves the focus to the
        // first row, if there is one.
        if (GameRecord *game = GameSearch::FindByFullName(*m_catalogue, m_edit->TypedText())) {
            emit OpenUrlRequested(game->url);
            return;
        }
    }
    MoveIntoList();
}

void QueryItemBar::MoveIntoList()
{
    // Nothing happens when there are no rows to move into.
    if (m_results.empty() || !ListShown())
        return;
    m_list->setCurrentIndex(m_model->index(0, 0));
    // The list is one of the widgets OnFocusChanged accepts, so taking the focus keeps it open.
    m_list->setFocus(Qt::OtherFocusReason);
}

void QueryItemBar::PutNameInEdit(int row)
{
    // Any row outside the results is ignored.
    if (row < 0 || row >= int(m_results.size()))
        return;
    // The text change searches again; the game is looked up first.
    const QString name = m_results[size_t(row)]->fullname;
    m_edit->setText(name);
}

void QueryItemBar::OpenRow(int row)
{
    if (row < 0 || row >= int(m_results.size()))
        return;
    GameRecord *game = m_results[size_t(row)];
    // The address is read before PutNameInEdit, whose search replaces m_results.
    const QString address = game->url;
    PutNameInEdit(row);
    emit OpenUrlRequested(address);
}

void QueryItemBar::OnFocusChanged(QWidget *, QWidget *now)
{
    // The focus staying in the bar, the edit or the list, or anywhere inside the list, keeps it
    // open. Any other widget, or none when the application loses the focus, hides it.
    if (now == this || now == m_edit || now == m_list || (now && m_list->isAncestorOf(now)))
        return;
    if (ListShown())
        HideList();
}

// ---------------------------------------------------------------- clear button

void QueryItemBar::UpdateClearState()
{
    // The button is usable only while typed text is present. Coming out of the disabled state, it
    // picks hover or normal from where the cursor is; otherwise it keeps its state, such as
    // pressed.
    const bool usable = m_edit->TypingMode() && !m_edit->text().isEmpty();
    if (!usable)
        SetClearState(ClearDisabled);
    else if (m_clearState == ClearDisabled)
        SetClearState(ClearButtonRect().contains(mapFromGlobal(QCursor::pos())) ? ClearHover : ClearNormal);
}

void QueryItemBar::SetClearState(ClearState state)
{
    if (m_clearState == state)
        return;
    m_clearState = state;
    // Only the button's rect is repainted.
    update(ClearButtonRect());
}

void QueryItemBar::mouseMoveEvent(QMouseEvent *event)
{
    // While the button is held, it stays pressed whatever the mouse does.
    if (m_clearState != ClearDisabled && !m_clearHeld)
        SetClearState(ClearButtonRect().contains(event->position().toPoint()) ? ClearHover : ClearNormal);
    QWidget::mouseMoveEvent(event);
}

void QueryItemBar::leaveEvent(QEvent *event)
{
    if (m_clearState != ClearDisabled && !m_clearHeld)
        SetClearState(ClearNormal);
    QWidget::leaveEvent(event);
}

void QueryItemBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_clearState != ClearDisabled
        && ClearButtonRect().contains(event->position().toPoint())) {
        m_clearHeld = true;
        // The bar takes the focus, which OnFocusChanged accepts, so a press on the button does not
        // close the list.
        setFocus(Qt::MouseFocusReason);
        SetClearState(ClearPressed);
        return;
    }
    QWidget::mousePressEvent(event);
}

void QueryItemBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_clearHeld && event->button() == Qt::LeftButton) {
        m_clearHeld = false;
        if (ClearButtonRect().contains(event->position().toPoint())) {
            // Clearing the text hides the list through OnTextChanged. The focus then returns to
            // the edit in typing mode, and the search it starts again finds nothing.
            m_edit->clear();
            m_edit->setFocus(Qt::MouseFocusReason);
            SetClearState(ClearHover);
            // Hover is set first and the text is now empty, so this step turns the button to
            // disabled.
            UpdateClearState();
        } else {
            // A release outside the button cancels the clear.
            SetClearState(ClearNormal);
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- painting

void QueryItemBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The box covers only the bar's own height; the list lies under it.
    const QRect box(0, 0, width(), BarHeight());
    // The background is drawn over the whole widget, including the strip where the list sits.
    if (!DrawElement(m_elements[PBackground], p, rect(), 0))
        p.fillRect(rect(), Qt::white);
    const QRect inner = box.adjusted(FrameBorder(), FrameBorder(), -FrameBorder(), -FrameBorder());
    if (!DrawElement(m_elements[PEdit], p, inner, 0))
        p.fillRect(inner, Qt::white);
    if (!DrawElement(m_elements[PFrame], p, box, 0)) {
        p.setPen(kPortalBlue);
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    const QRect clear = ClearButtonRect();
    // The picture for the current state is tried first, then the state-0 picture. The built-in
    // cross is drawn only when both are missing.
    if (!DrawElement(m_elements[PClear], p, clear, m_clearState)
        && !DrawElement(m_elements[PClear], p, clear, 0)) {
        // Built-in: a small cross, grey while there is nothing to clear.
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_clearState == ClearDisabled  ? QColor(200, 200, 200)
                              : m_clearState == ClearPressed ? QColor(0, 110, 150)
                              : m_clearState == ClearHover   ? kPortalBlue
                                                             : QColor(120, 120, 120);
        p.setPen(QPen(colour, 1.6));
        // The cross is inset 3 pixels inside the button's rect.
        const QRect c = clear.adjusted(3, 3, -3, -3);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
}
