#include "dialogs/DlgLogin.h"

#include "account/AccountManager.h"
#include "base/Messages.h"
#include "controls/BackgroundDrag.h"
#include "base/StringTable.h"
#include "controls/ButtonEx.h"
#include "controls/LinkStatic.h"
#include "controls/MessageBox.h"
#include "controls/SkinResources.h"
#include "settings/AppSettings.h"
#include "skin/SkinElement.h"
#include "skin/SkinManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QUrl>

namespace {

const QString kTitle = QStringLiteral("Kelmo游戏大厅");

// Light and dark label text, chosen against the body the skin paints.
const QColor kDarkText(51, 51, 51);
const QColor kLightText(222, 228, 235);

const SkinElement *skinElement(SkinElementId id)
{
    const SkinManager *manager = GetSkinManager();
    return manager ? manager->GetElement(id) : nullptr;
}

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

// A link on a dark body: the three state colours of a link are dark, so
// here they come in lighter shades of the same hues.
class DialogLink final : public CLinkStatic
{
public:
    using CLinkStatic::CLinkStatic;
    void SetOnDarkBody(bool dark)
    {
        m_onDark = dark;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_onDark) {
            CLinkStatic::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setFont(font());
        p.setPen(IsPressed() ? QColor(214, 178, 140)
                 : IsHover() ? QColor(255, 140, 96)
                             : QColor(110, 190, 255));
        p.drawText(rect().adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   Text());
        if (hasFocus() && focusPolicy() == Qt::StrongFocus) {
            QPen dotted(p.pen().color(), 1, Qt::CustomDashLine);
            dotted.setDashPattern({1, 1});
            p.setPen(dotted);
            p.drawRect(QRectF(rect().adjusted(0, 0, -1, -1)).translated(0.5, 0.5));
        }
    }

private:
    bool m_onDark = false;
};

int rowHeight(const BitmapFrame &frame, int first)
{
    for (int i = first; i < first + 3; ++i)
        if (!frame.pieces[size_t(i)].bitmap.isNull())
            return frame.pieces[size_t(i)].height;
    return 0;
}

int pieceWidth(const BitmapFrame &frame, int piece)
{
    return frame.pieces[size_t(piece)].bitmap.isNull() ? 0 : frame.pieces[size_t(piece)].width;
}

} // namespace

QSize CDlgLogin::TemplateSize()
{
    // A dialog unit of a 9-point 宋体 is 6 / 4 pixels across and 12 / 8 down.
    return QSize(232 * 6 / 4, 160 * 12 / 8);
}

CDlgLogin::CDlgLogin(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // No caption: any point of the background drags the dialog.
    new CBackgroundDrag(this);
    setWindowTitle(kTitle);
    setModal(true);
    setFont(dialogFont());
    // The frame paints every pixel; nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_bitmapFrame = LoadBitmapFrame(BitmapId::FrameFirst);
    // The login dialog's own elements first; the generic dialog ones when
    // a skin has only those.
    m_frameElement = skinElement(SkinElementId::UserLogin);
    if (!m_frameElement)
        m_frameElement = skinElement(SkinElementId::DlgFrame);
    m_loginElement = skinElement(SkinElementId::BtnLogin);
    if (!m_loginElement)
        m_loginElement = skinElement(SkinElementId::Button);
    m_closeElement = skinElement(SkinElementId::DlgClose);

    m_rememberPassword = true;
    m_autoLogin = GetSettings().autoLogoIn != 0;

    CreateControls();
    ApplyLook();

    QSize size = TemplateSize();
    size.setHeight(qMax(size.height(), BitmapFrameHeight(m_bitmapFrame)));
    if (m_frameElement && m_frameElement->GetSize().width() > 0)
        size.setWidth(m_frameElement->GetSize().width());
    setFixedSize(size);
    LayOut();
    m_accountBox->setFocus(Qt::OtherFocusReason);
}

CDlgLogin::~CDlgLogin()
{
    if (m_signingIn)
        StopWaiting();
}

int CDlgLogin::DoModal()
{
    return exec();
}

void CDlgLogin::CreateControls()
{
    m_accountLabel = new QLabel(QStringLiteral("通行证"), this);
    m_passwordLabel = new QLabel(QStringLiteral("密码"), this);

    m_accountBox = new QComboBox(this);
    m_accountBox->setEditable(true);
    // Typing never adds to the list, and no inline completion: the text the
    // player types is what the saved-account rules look at.
    m_accountBox->setInsertPolicy(QComboBox::NoInsert);
    m_accountBox->setCompleter(nullptr);
    m_accountBox->lineEdit()->setMaxLength(MaxInputLength);
    // The input method stays on: passport names may be Chinese, and a
    // player must be able to type one the first time.
    for (const QString &name : CAccountManager::Instance().AccountNames()) {
        if (!name.isEmpty())
            m_accountBox->addItem(name);
    }
    m_accountBox->setCurrentIndex(-1);
    m_accountBox->setEditText(QString());

    m_passwordBox = new QLineEdit(this);
    m_passwordBox->setEchoMode(QLineEdit::Password);
    m_passwordBox->setMaxLength(MaxInputLength);

    m_rememberBox = new QCheckBox(QStringLiteral("记住密码"), this);
    m_rememberBox->setChecked(m_rememberPassword);
    m_autoLoginBox = new QCheckBox(QStringLiteral("自动登陆"), this);
    m_autoLoginBox->setChecked(m_autoLogin);

    m_loginButton = new CButtonEx(this);
    m_loginButton->SetControlId(IDC_LOGIN);
    m_loginButton->SetText(QStringLiteral("登陆"));

    m_closeButton = new CButtonEx(this);
    m_closeButton->SetControlId(IDC_CLOSE);
    m_closeButton->setFocusPolicy(Qt::NoFocus);

    m_registerLink = new DialogLink(this);
    m_registerLink->SetText(QStringLiteral("注册通行证"));
    m_forgotLink = new DialogLink(this);
    m_forgotLink->SetText(QStringLiteral("忘记密码？"));
    m_guestLink = new DialogLink(this);
    m_guestLink->SetText(QStringLiteral("游客进入"));

    setTabOrder(m_accountBox, m_passwordBox);
    setTabOrder(m_passwordBox, m_rememberBox);
    setTabOrder(m_rememberBox, m_autoLoginBox);
    setTabOrder(m_autoLoginBox, m_loginButton);

    // Queued: the box also reports a typed saved name as chosen when its
    // edit field loses the focus, and the field must not change under its
    // own focus handling.
    connect(m_accountBox, &QComboBox::activated, this, &CDlgLogin::OnAccountChosen, Qt::QueuedConnection);
    connect(m_accountBox->lineEdit(), &QLineEdit::textEdited, this, &CDlgLogin::OnAccountEdited);
    connect(m_rememberBox, &QCheckBox::clicked, this, &CDlgLogin::OnRememberClicked);
    connect(m_autoLoginBox, &QCheckBox::clicked, this, &CDlgLogin::OnAutoLoginClicked);
    connect(m_loginButton, &CButtonEx::clicked, this, &CDlgLogin::OnLogin);
    connect(m_closeButton, &CButtonEx::clicked, this, &CDlgLogin::reject);
}

void CDlgLogin::ApplyLook()
{
    if (m_loginElement) {
        m_loginButton->resize(LoadKelmoBitmap(BitmapId::ButtonNormal).size().expandedTo(QSize(80, 26)));
        m_loginButton->SetSkinElement(m_loginElement);
        m_loginButton->setFont(m_loginElement->GetFont());
    } else {
        if (!m_loginButton->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::ButtonNormal))
            m_loginButton->resize(80, 26); // no picture at all: a plain button's size
        m_loginButton->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::ButtonHover);
        m_loginButton->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ButtonPressed);
    }
    if (m_closeElement) {
        m_closeButton->resize(20, 20);
        m_closeButton->SetSkinElement(m_closeElement);
    } else {
        if (!m_closeButton->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::CloseNormal))
            m_closeButton->resize(20, 20);
        m_closeButton->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::CloseHover);
        m_closeButton->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ClosePressed);
    }

    // Labels, check boxes and links lie on the painted body: their text
    // follows its brightness so it reads on light and dark skins alike.
    const QColor text = BodyTextColour();
    for (QWidget *w : {static_cast<QWidget *>(m_accountLabel), static_cast<QWidget *>(m_passwordLabel),
                       static_cast<QWidget *>(m_rememberBox), static_cast<QWidget *>(m_autoLoginBox)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, text);
        w->setPalette(pal);
        w->setAutoFillBackground(false);
    }
    for (CLinkStatic *link : {m_registerLink, m_forgotLink, m_guestLink})
        static_cast<DialogLink *>(link)->SetOnDarkBody(text == kLightText);
}

QMargins CDlgLogin::BodyMargins() const
{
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

QColor CDlgLogin::BodyTextColour() const
{
    // Paint the background once off screen and read the body's brightness.
    const QSize size = TemplateSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Window));
    {
        QPainter p(&image);
        if (!m_frameElement || !m_frameElement->Draw(p, image.rect(), SkinStateNormal))
            DrawBitmapFrame(image.rect(), p, m_bitmapFrame);
    }
    const QMargins m = BodyMargins();
    const QRect body = image.rect().marginsRemoved(m);
    qint64 sum = 0;
    int count = 0;
    for (int y = body.top() + 4; y < body.bottom() - 4; y += 8) {
        for (int x = body.left() + 4; x < body.right() - 4; x += 8) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return count > 0 && sum / count < 128 ? kLightText : kDarkText;
}

void CDlgLogin::LayOut()
{
    const QRect body = rect().marginsRemoved(BodyMargins());
    const QFontMetrics fm(font());

    const int labelWidth =
        qMax(fm.horizontalAdvance(m_accountLabel->text()), fm.horizontalAdvance(m_passwordLabel->text())) + 4;
    int linkWidth = 0;
    for (CLinkStatic *link : {m_registerLink, m_forgotLink, m_guestLink})
        linkWidth = qMax(linkWidth, link->sizeHint().width());
    const int linkHeight = m_registerLink->sizeHint().height();
    const int editHeight = qMax(24, fm.height() + 10);
    const int gap = 10;
    // The boxes take what the labels and links leave, within reason.
    const int editWidth = qBound(120, body.width() - 2 * 20 - labelWidth - linkWidth - 2 * gap, 180);
    const int rowWidth = labelWidth + gap + editWidth + gap + linkWidth;
    const int labelX = body.left() + qMax(0, (body.width() - rowWidth) / 2);
    const int editX = labelX + labelWidth + gap;
    const int linkX = editX + editWidth + gap;

    const QSize checkSize = m_rememberBox->sizeHint().expandedTo(m_autoLoginBox->sizeHint());
    const QSize buttonSize = m_loginButton->size();
    const int block = editHeight + 10 + editHeight + 10 + checkSize.height() + 14 + buttonSize.height();
    int y = body.top() + qMax(0, (body.height() - block) / 2);

    auto row = [&](QLabel *label, QWidget *box, CLinkStatic *link) {
        label->setGeometry(labelX, y, labelWidth, editHeight);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setGeometry(editX, y, editWidth, editHeight);
        link->setGeometry(linkX, y + (editHeight - linkHeight) / 2, linkWidth, linkHeight);
        y += editHeight + 10;
    };
    row(m_accountLabel, m_accountBox, m_registerLink);
    row(m_passwordLabel, m_passwordBox, m_forgotLink);

    m_rememberBox->setGeometry(editX, y, m_rememberBox->sizeHint().width(), checkSize.height());
    m_autoLoginBox->setGeometry(editX + editWidth - m_autoLoginBox->sizeHint().width(), y,
                                m_autoLoginBox->sizeHint().width(), checkSize.height());
    y += checkSize.height() + 14;

    m_loginButton->move(editX + (editWidth - buttonSize.width()) / 2, y);
    m_guestLink->setGeometry(linkX, y + (buttonSize.height() - linkHeight) / 2, linkWidth, linkHeight);

    // The close button sits in the title band, at its right end.
    const int band = BodyMargins().top();
    const QSize closeSize = m_closeButton->size();
    m_closeButton->move(width() - closeSize.width() - qMax(6, BodyMargins().right()),
                        qMax(2, (band - closeSize.height()) / 2));
}

void CDlgLogin::resizeEvent(QResizeEvent *event)
{
    // An octagon: the upper corners cut by 3 pixels, the lower ones by 4.
    const int w = width();
    const int h = height();
    const QPolygon shape({QPoint(3, 0), QPoint(w - 3, 0), QPoint(w, 3), QPoint(w, h - 4), QPoint(w - 4, h),
                          QPoint(4, h), QPoint(0, h - 4), QPoint(0, 3)});
    setMask(QRegion(shape));
    LayOut();
    QDialog::resizeEvent(event);
}

void CDlgLogin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const int band = BodyMargins().top();
    if (m_frameElement && m_frameElement->Draw(p, rect(), SkinStateNormal)) {
        p.setPen(Qt::white);
        m_frameElement->DrawText(
            p, windowTitle(), rect().adjusted(0, 0, -m_closeButton->width() - 8, 0),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | SkinElement::TextEndEllipsis, 0);
        return;
    }
    DrawBitmapFrame(rect(), p, m_bitmapFrame);
    QFont title = font();
    title.setBold(true);
    title.setPixelSize(13);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(10, 0, m_closeButton->x() - 14, band),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, windowTitle());
}

// ---- Data exchange and the saved-account rules ----

void CDlgLogin::UpdateData()
{
    m_accountName = m_accountBox->currentText();
    m_password = m_passwordBox->text();
    m_rememberPassword = m_rememberBox->isChecked();
    m_autoLogin = m_autoLoginBox->isChecked();
}

void CDlgLogin::ShowSavedPassword(const QString &name)
{
    QString password;
    if (CAccountManager::Instance().FindPassword(name, password)) {
        m_passwordBox->setText(password);
        m_passwordFilled = true;
    }
    // The account signed in now or last is the one that signs in by itself.
    const bool current = name == CAccountManager::Instance().Session().userName;
    m_autoLoginBox->setChecked(current);
    // Signing in by itself needs the password kept.
    if (current)
        m_rememberBox->setChecked(true);
    UpdateData();
}

void CDlgLogin::OnAccountChosen(int index)
{
    if (index < 0)
        return;
    const QString name = m_accountBox->itemText(index).toLower();
    if (m_accountBox->currentText() != name)
        m_accountBox->setEditText(name);
    ShowSavedPassword(name);
}

void CDlgLogin::OnAccountEdited(const QString &text)
{
    UpdateData();
    // Saved names are lower case, and only an exact match fills in.
    if (!text.isEmpty() && CAccountManager::Instance().AccountNames().contains(text)) {
        ShowSavedPassword(text);
    } else if (m_passwordFilled) {
        // The filled-in password belongs to another account now.
        m_passwordBox->clear();
        m_passwordFilled = false;
        UpdateData();
    }
}

void CDlgLogin::OnRememberClicked()
{
    if (m_autoLoginBox->isChecked())
        m_autoLoginBox->setChecked(false);
    UpdateData();
}

void CDlgLogin::OnAutoLoginClicked(bool checked)
{
    if (checked)
        m_rememberBox->setChecked(true);
    UpdateData();
}

// ---- Signing in ----

void CDlgLogin::OnLogin()
{
    if (m_signingIn || !m_loginButton->isEnabled())
        return;
    UpdateData();
    if (m_accountName.isEmpty()) {
        m_accountBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_password.isEmpty()) {
        m_passwordBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    CAccountManager &accounts = CAccountManager::Instance();
    accounts.SetAutoLoginAccount(m_autoLogin, m_accountName);
    accounts.SetRememberPassword(m_rememberPassword);
    if (accounts.SignIn(m_password, this, m_accountName)) {
        m_signingIn = true;
        m_loginButton->setEnabled(false);
        return;
    }
    // Nothing could be queued (no request thread): as good as a refusal,
    // and the player should hear of it.
    KelmoMessageBox(this, LoadKelmoString(StringId::LoginFailed), QMessageBox::Ok, QMessageBox::Warning);
}

void CDlgLogin::OnLoginResult(int code)
{
    // An answer that arrives after the dialog was cancelled is nobody's to
    // show: the player has moved on.
    if (!m_signingIn)
        return;
    StopWaiting();
    CAccountManager &accounts = CAccountManager::Instance();
    if (code == CAccountManager::LoginSucceeded) {
        accounts.SetSignedIn(true);
        done(IDOK);
        return;
    }
    m_loginButton->setEnabled(true);
    accounts.SetSignedIn(false);
    if (QWidget *frame = parentWidget())
        frame->update();
    KelmoMessageBox(this, LoadKelmoString(StringId::LoginFailed), QMessageBox::Ok, QMessageBox::Warning);
    // The entered values stay; the password is the likely culprit.
    m_passwordBox->setFocus(Qt::OtherFocusReason);
    m_passwordBox->selectAll();
}

void CDlgLogin::StopWaiting()
{
    m_signingIn = false;
    // No other window will handle this sign-in's answer.
    CAccountManager::Instance().SetSignInInProgress(false);
}

void CDlgLogin::reject()
{
    done(IDCANCEL);
}

void CDlgLogin::done(int result)
{
    if (m_signingIn)
        StopWaiting();
    QDialog::done(result);
}

// ---- Links ----

void CDlgLogin::OnLinkClicked(CLinkStatic *link)
{
    if (link == m_guestLink)
        done(ResultGuest);
    else if (link == m_forgotLink)
        OpenAddress(StringId::ForgotPasswordUrl);
    else if (link == m_registerLink)
        OpenAddress(StringId::RegisterUrl);
}

void CDlgLogin::OpenAddress(int stringId)
{
    const QString address = LoadKelmoString(stringId);
    if (parentWidget()) {
        emit OpenPageRequested(address);
        done(IDCANCEL);
        return;
    }
    QDesktopServices::openUrl(QUrl(address));
}

// ---- Events ----

QWidget *CDlgLogin::Control(int id) const
{
    switch (id) {
    case IDC_ACCOUNT:
        return m_accountBox;
    case IDC_PASSWORD:
        return m_passwordBox;
    case IDC_LOGIN:
        return m_loginButton;
    case IDC_REMEMBER:
        return m_rememberBox;
    case IDC_AUTOLOGIN:
        return m_autoLoginBox;
    case IDC_CLOSE:
        return m_closeButton;
    case IDC_FORGOT:
        return m_forgotLink;
    case IDC_REGISTER:
        return m_registerLink;
    case IDC_GUEST:
        return m_guestLink;
    default:
        return nullptr;
    }
}

bool CDlgLogin::event(QEvent *event)
{
    if (KelmoEvent::Is(event, WM_LOGIN_RESULT)) {
        OnLoginResult(int(static_cast<KelmoEvent *>(event)->wParam()));
        return true;
    }
    if (KelmoEvent::Is(event, WM_LINK_CLICKED)) {
        // Compared, never dereferenced: only our own links count.
        const auto wParam = static_cast<KelmoEvent *>(event)->wParam();
        for (CLinkStatic *link : {m_registerLink, m_forgotLink, m_guestLink}) {
            if (qintptr(link) == wParam) {
                OnLinkClicked(link);
                break;
            }
        }
        return true;
    }
    return QDialog::event(event);
}

void CDlgLogin::keyPressEvent(QKeyEvent *event)
{
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter) {
        if (m_loginButton->isEnabled()) {
            m_loginButton->setFocus(Qt::OtherFocusReason);
            OnLogin();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

