/*
 * Builds an in-page message dialog whose look depends on its kind. An alert has an information
 * icon and OK only. A prompt has a text field and no icon. A leave confirmation has fixed text and
 * its own captions. Any other kind gets a question icon with OK and Cancel. The constructor
 * creates the controls, sets the height from the message and calls LayOut, which places buttons,
 * field and message from the bottom of the body upwards. GetAnswer reads the result after closing;
 * AnswerInPlace lets a process-wide answerer reply instead, keeping text only for an accepted
 * prompt.
 */
#include "dialogs/PageDialog.h"

#include "controls/ButtonEx.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>

#include <utility>

namespace {

CPageDialog::Answerer &answererSlot()
{
    // One answerer for the whole process, created on first use and shared by SetAnswerer and
    // AnswerInPlace.
    static CPageDialog::Answerer answerer;
    return answerer;
}

constexpr int kIconSize = 32;
constexpr int kGap = 12;
// Past this the page's text scrolls inside the dialog.
constexpr int kMessageMaxHeight = 240;

} // namespace

QSize CPageDialog::TemplateSize()
{
    return QSize(360, 150);
}

QString CPageDialog::LeaveText()
{
    return QStringLiteral("确定要离开此页吗？\n您所做的更改可能不会保存。");
}

CPageDialog::CPageDialog(QWidget *parent, const Request &request)
    : CSkinDialog(parent, request.caption), m_kind(request.kind)
{
    // Inside the page's view, not a window: it hides with its tab and with
    // the hall, and leaves the other tabs to the player.
    setWindowFlags(Qt::Widget);
    setModal(false);
    FitSize(TemplateSize());

    if (m_kind != Kind::Prompt) {
        m_icon = new QLabel(this);
        const auto icon = m_kind == Kind::Alert ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxQuestion;
        m_icon->setPixmap(style()->standardIcon(icon).pixmap(kIconSize, kIconSize));
        m_icon->resize(kIconSize, kIconSize);
        PutOnBody(m_icon);
    }

    // A leave confirmation ignores the request's message and shows its own text.
    m_message = new QLabel(m_kind == Kind::Leave ? LeaveText() : request.message);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PutOnBody(m_message);
    m_messageArea = new QScrollArea(this);
    m_messageArea->setFrameShape(QFrame::NoFrame);
    m_messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageArea->setWidgetResizable(true);
    m_messageArea->setFocusPolicy(Qt::NoFocus);
    m_messageArea->setWidget(m_message);
    // The body shows through: setWidget gives the label a background.
    m_message->setAutoFillBackground(false);
    m_messageArea->setAutoFillBackground(false);
    m_messageArea->viewport()->setAutoFillBackground(false);

    if (m_kind == Kind::Prompt) {
        m_text = new QLineEdit(request.defaultText, this);
        m_text->selectAll();
    }

    const bool leave = m_kind == Kind::Leave;
    m_okButton = CreateButton(leave ? QStringLiteral("离开此页") : QStringLiteral("确定"), IDC_OK);
    connect(m_okButton, &CButtonEx::clicked, this, &CPageDialog::accept);
    if (m_kind != Kind::Alert) {
        m_cancelButton = CreateButton(leave ? QStringLiteral("留在此页") : QStringLiteral("取消"), IDC_CANCEL);
        connect(m_cancelButton, &CButtonEx::clicked, this, &CPageDialog::reject);
    }
    m_closeButton = CreateCloseButton(IDC_CLOSE);
    SetDefaultButton(m_okButton);

    // The height follows the page's text.
    const QRect body = BodyRect();
    // Example: a one-line message gets MessageHeight's floor of 32; with a 24-pixel button, inner
    // is 10 + 32 + 12 + 24 + 10 = 88, and with 50 pixels of chrome the total of 138 is raised to
    // the template's 150.
    const int chrome = height() - body.height();
    int inner = 10 + MessageHeight() + kGap + m_okButton->height() + 10;
    if (m_text)
        inner += m_text->sizeHint().height() + 8;
    FitSize(QSize(width(), qMax(TemplateSize().height(), chrome + inner)));
    LayOut();
}

int CPageDialog::MessageHeight() const
{
    const int left = m_icon ? kIconSize + kGap : 0;
    // The 28 matches the 14-pixel side margins LayOut takes off the body, and the icon column is
    // removed when there is an icon, so the text wraps at the width it will actually get.
    const int width = BodyRect().width() - 28 - left;
    const int text = m_message->heightForWidth(width);
    // Never below the icon's height; past 240 the scroll area holds the rest of the text.
    return qBound(kIconSize, text, kMessageMaxHeight);
}

QString CPageDialog::Message() const
{
    return m_message->text();
}

QWidget *CPageDialog::Control(int id) const
{
    switch (id) {
    case IDC_OK:
        return m_okButton;
    case IDC_CANCEL:
        return m_cancelButton;
    case IDC_MESSAGE:
        return m_message;
    case IDC_TEXT:
        return m_text;
    case IDC_CLOSE:
        return m_closeButton;
    default:
        return nullptr;
    }
}

QWidget *CPageDialog::FirstFocus() const
{
    return m_text ? static_cast<QWidget *>(m_text) : m_okButton;
}

CPageDialog::Answer CPageDialog::GetAnswer() const
{
    Answer answer;
    // Text is read only for an accepted prompt; a cancelled one answers with empty text.
    answer.accepted = result() == IDOK;
    if (answer.accepted && m_text)
        answer.text = m_text->text();
    return answer;
}

void CPageDialog::LayOut()
{
    // This guard turns any call made before the constructor has created every control into a
    // no-op; the constructor's own final call does the placing.
    if (!m_closeButton)
        return; // still being built
    const QRect body = BodyRect().adjusted(14, 10, -14, -10);
    const QSize button = m_okButton->size();

    // The buttons along the bottom, centred; the text field above them.
    const int buttonsWidth = button.width() + (m_cancelButton ? kGap + m_cancelButton->width() : 0);
    // QRect's bottom is inclusive, hence the +1 to put the buttons flush with the body's lower
    // edge.
    const int buttonsY = body.bottom() + 1 - button.height();
    // Example: a 332-pixel body with two 80-pixel buttons gives 172 pixels of buttons, starting 80
    // pixels in from the left.
    const int buttonsX = body.left() + (body.width() - buttonsWidth) / 2;
    m_okButton->move(buttonsX, buttonsY);
    if (m_cancelButton)
        m_cancelButton->move(buttonsX + button.width() + kGap, buttonsY);
    int bottom = buttonsY - kGap;
    if (m_text) {
        const int h = m_text->sizeHint().height();
        m_text->setGeometry(body.left(), bottom - h, body.width(), h);
        bottom -= h + 8;
    }

    // The message with its icon fills the rest.
    const QRect question(body.left(), body.top(), body.width(), bottom - body.top());
    int textLeft = question.left();
    if (m_icon) {
        m_icon->move(question.left(), question.top() + (question.height() - m_icon->height()) / 2);
        textLeft += m_icon->width() + kGap;
    }
    m_messageArea->setGeometry(textLeft, question.top(), question.right() + 1 - textLeft, question.height());
}

CPageDialog::Answerer CPageDialog::SetAnswerer(Answerer answerer)
{
    // Returns the previous answerer, so a caller can put it back afterwards.
    return std::exchange(answererSlot(), std::move(answerer));
}

std::optional<CPageDialog::Answer> CPageDialog::AnswerInPlace(const Request &request)
{
    const Answerer &answerer = answererSlot();
    // With no answerer set, nothing is answered here.
    if (!answerer)
        return std::nullopt;
    Answer answer = answerer(request);
    // As the dialog would: only an accepted prompt carries text.
    if (!answer.accepted || request.kind != Kind::Prompt)
        answer.text.clear();
    return answer;
}
