/*
 * Asks the player to confirm leaving, with a check box that starts from the ShowCloseDlg setting.
 * done copies the box into the stored answer only when the result is IDOK. The static Ask is the
 * entry point. If a process-wide answerer is installed, Ask calls it instead of showing anything;
 * otherwise it runs the dialog modally. Either way the result is reduced to IDOK or IDCANCEL.
 */
#include "dialogs/CloseDlg.h"

#include "controls/ButtonEx.h"
#include "settings/AppSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>

#include <utility>

namespace {

// A function-local static, created on first use, so there is one answerer for the whole program.
// An empty function means none is installed.
CCloseDlg::Answerer &answererSlot()
{
    static CCloseDlg::Answerer answerer;
    return answerer;
}

} // namespace

QSize CCloseDlg::TemplateSize()
{
    return QSize(300, 150);
}

CCloseDlg::CCloseDlg(QWidget *parent) : CSkinDialog(parent, QStringLiteral("确认退出"))
{
    FitSize(TemplateSize());

    m_icon = new QLabel(this);
    const int iconSize = 32;
    // The question icon comes from the current style's standard icons, drawn at 32 pixels.
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(iconSize, iconSize));
    m_icon->resize(iconSize, iconSize);
    m_message = new QLabel(QStringLiteral("您确定要退出Kelmo游戏大厅吗？"), this);
    m_message->setWordWrap(true);
    m_dontAskBox = new QCheckBox(QStringLiteral("以后不再显示该消息框"), this);
    for (QWidget *w : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_message),
                       static_cast<QWidget *>(m_dontAskBox)})
        PutOnBody(w);

    m_okButton = CreateButton(QStringLiteral("确定"), IDC_OK);
    m_cancelButton = CreateButton(QStringLiteral("取消"), IDC_CANCEL);
    m_closeButton = CreateCloseButton(IDC_CLOSE);
    SetDefaultButton(m_okButton);
    connect(m_okButton, &CButtonEx::clicked, this, &CCloseDlg::accept);
    connect(m_cancelButton, &CButtonEx::clicked, this, &CCloseDlg::reject);

    setTabOrder(m_okButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_dontAskBox);

    // This sets both the stored flag and the box, so DontAskAgain reports the starting state if
    // the dialog is cancelled.
    SetDontAskAgain(GetSettings().ShowCloseDlg != 0);
    LayOut();
    m_okButton->setFocus(Qt::OtherFocusReason);
}

void CCloseDlg::SetDontAskAgain(bool on)
{
    m_dontAskAgain = on;
    m_dontAskBox->setChecked(on);
}

QWidget *CCloseDlg::Control(int id) const
{
    switch (id) {
    case IDC_OK:
        return m_okButton;
    case IDC_CANCEL:
        return m_cancelButton;
    case IDC_DONTASK:
        return m_dontAskBox;
    case IDC_CLOSE:
        return m_closeButton;
    default:
        return nullptr;
    }
}

void CCloseDlg::done(int result)
{
    // Only a confirmed exit takes the box's state: cancelling leaves
    // everything as it was.
    if (result == IDOK)
        m_dontAskAgain = m_dontAskBox->isChecked();
    CSkinDialog::done(result);
}

void CCloseDlg::LayOut()
{
    if (!m_okButton)
        return; // still being built
    const QRect body = BodyRect().adjusted(14, 10, -14, -10);
    const QSize button = m_okButton->size();
    const int gap = 12;

    // The buttons along the bottom, centred.
    const int buttonsWidth = button.width() + gap + m_cancelButton->width();
    // The +1 is needed because QRect::bottom() is inclusive.
    const int buttonsY = body.bottom() + 1 - button.height();
    // The pair is centred: a body 272 wide with buttons 80 + 12 + 80 = 172 gives x = left + 50.
    const int buttonsX = body.left() + (body.width() - buttonsWidth) / 2;
    m_okButton->move(buttonsX, buttonsY);
    m_cancelButton->move(buttonsX + button.width() + gap, buttonsY);

    // The box just above them; the question with its icon fills the rest.
    const QSize box = m_dontAskBox->sizeHint();
    // The box sits 8 pixels above the buttons, and the question area ends 4 pixels above the box.
    const int boxY = buttonsY - 8 - box.height();
    const int textLeft = body.left() + m_icon->width() + gap;
    m_dontAskBox->setGeometry(textLeft, boxY, qMin(box.width(), body.right() + 1 - textLeft), box.height());
    const QRect question(body.left(), body.top(), body.width(), boxY - 4 - body.top());
    m_icon->move(question.left(), question.top() + (question.height() - m_icon->height()) / 2);
    m_message->setGeometry(textLeft, question.top(), question.right() + 1 - textLeft, question.height());
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

CCloseDlg::Answerer CCloseDlg::SetAnswerer(Answerer answerer)
{
    // The previous answerer is returned so the caller can put it back.
    return std::exchange(answererSlot(), std::move(answerer));
}

int CCloseDlg::Ask(QWidget *parent, bool &dontAskAgain)
{
    if (const Answerer &answerer = answererSlot()) {
        // The answerer gets a copy that starts from the settings and may change it.
        bool box = GetSettings().ShowCloseDlg != 0;
        const int result = answerer(box);
        // The same rule as the dialog: only a confirmation reads the box.
        dontAskAgain = result == IDOK ? box : GetSettings().ShowCloseDlg != 0;
        // Any result other than IDOK counts as IDCANCEL.
        return result == IDOK ? IDOK : IDCANCEL;
    }
    CCloseDlg dlg(parent);
    const int result = dlg.DoModal();
    dontAskAgain = dlg.DontAskAgain();
    return result == IDOK ? IDOK : IDCANCEL;
}
