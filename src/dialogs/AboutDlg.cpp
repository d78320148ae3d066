/*
 * Builds the about box: an icon, the program name, a version line marked as a release or test
 * build, a graphics line that starts as a placeholder, a home-page link and an OK button. The
 * constructor creates the widgets and calls LayOut once every control exists. SetPageGraphics can
 * replace the graphics text at any time and then lays the dialog out again. Clicking the link
 * either hands the address to whoever is connected to OpenPageRequested or opens it in the desktop
 * browser, and the dialog closes in both cases.
 */
#include "dialogs/AboutDlg.h"

#include "base/BuildVersion.h"
#include "base/StringTable.h"
#include "controls/ButtonEx.h"
#include "controls/LinkStatic.h"
#include "controls/SkinResources.h"
#include "update/PackageSignature.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMetaMethod>
#include <QUrl>


QSize CAboutDlg::TemplateSize()
{
    // FitSize in the constructor sizes the dialog to fit this template size.
    return QSize(300, 180);
}

QString CAboutDlg::MakeVersionText(bool testBuild)
{
    // A build that trusts the public test key must never pass for a release.
    return QLatin1String(BuildVersion::Text)
           + (testBuild ? QStringLiteral(" 测试版（信任测试更新密钥）") : QStringLiteral(" 正式版"));
}

CAboutDlg::CAboutDlg(QWidget *parent) : CSkinDialog(parent, QStringLiteral("关于Kelmo游戏大厅"))
{
    SetCaption(QStringLiteral("关于 Kelmo游戏大厅"));
    FitSize(TemplateSize());

    m_icon = new QLabel(this);
    m_icon->setPixmap(QPixmap::fromImage(LoadKelmoBitmap(BitmapId::ProgramIcon)));
    m_icon->resize(32, 32);
    m_name = new QLabel(LoadKelmoString(StringId::AppName), this);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(14);
    m_name->setFont(bold);
    // The test-key flag is read only once, here, so this label keeps the value it had when the
    // dialog was built.
    m_version = new QLabel(MakeVersionText(CPackageSignature::TrustsTestKey()), this);
    // Filled in when a page has answered.
    m_graphics = new QLabel(QStringLiteral("页面图形：正在检测…"), this);
    // Plain text, so a renderer name that contains markup characters is shown exactly as given.
    m_graphics->setTextFormat(Qt::PlainText);
    for (QWidget *w : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_name),
                       static_cast<QWidget *>(m_version), static_cast<QWidget *>(m_graphics)})
        PutOnBody(w);

    const QString home = LoadKelmoString(StringId::HomeUrl);
    m_homeLink = CreateLink(home, IDC_HOMELINK);
    // OnHomeLinkClicked reads the address back from the link, so calling SetUrl through HomeLink()
    // later changes where a click goes.
    m_homeLink->SetUrl(home);
    m_homeLink->SetTabStop(true);
    connect(m_homeLink, &CLinkStatic::linkClicked, this, &CAboutDlg::OnHomeLinkClicked);

    m_okButton = CreateButton(QStringLiteral("确定"), IDC_OK);
    if (!m_okButton->GetSkinElement()) {
        // The about box's own pair of pictures: the lighter face at rest.
        m_okButton->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::ButtonHover);
        m_okButton->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::ButtonHover);
        m_okButton->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ButtonPressed);
    }
    SetDefaultButton(m_okButton);
    connect(m_okButton, &CButtonEx::clicked, this, &CAboutDlg::accept);
    // Tab goes from OK to the link, and focus starts on OK rather than on the link.
    setTabOrder(m_okButton, m_homeLink);

    LayOut();
    m_okButton->setFocus(Qt::OtherFocusReason);
}

void CAboutDlg::SetPageGraphics(const QString &renderer)
{
    // An empty renderer shows the no-WebGL wording instead of a blank after the label.
    m_graphics->setText(QStringLiteral("页面图形：")
                        + (renderer.isEmpty() ? QStringLiteral("无 WebGL") : renderer));
    // A long renderer name is cut in the line; all of it stays readable.
    m_graphics->setToolTip(m_graphics->text());
    // The new text can change the label's size hint, so the whole stacked block is centred again.
    LayOut();
}

QString CAboutDlg::PageGraphicsText() const
{
    return m_graphics->text();
}

QWidget *CAboutDlg::Control(int id) const
{
    switch (id) {
    case IDC_OK:
        return m_okButton;
    case IDC_HOMELINK:
        return m_homeLink;
    default:
        return nullptr;
    }
}

QString CAboutDlg::VersionText() const
{
    return m_version->text();
}

void CAboutDlg::OnHomeLinkClicked()
{
    const QString address = m_homeLink->Url();
    // The signal is emitted only when something is connected to it; otherwise nothing would open
    // the page.
    if (isSignalConnected(QMetaMethod::fromSignal(&CAboutDlg::OpenPageRequested)))
        emit OpenPageRequested(address);
    else
        QDesktopServices::openUrl(QUrl(address));
    accept();
}

void CAboutDlg::LayOut()
{
    if (!m_okButton)
        return; // still being built
    // The body is inset by 16 pixels on each side, 12 at the top and 10 at the bottom.
    const QRect body = BodyRect().adjusted(16, 12, -16, -10);
    const int gap = 12;

    // QRect::bottom() is inclusive, hence the +1: with a body bottom of 111 and a button 26 pixels
    // high, the button spans 86 to 111.
    m_okButton->move(body.left() + (body.width() - m_okButton->width()) / 2,
                     body.bottom() + 1 - m_okButton->height());

    // Icon on the left; name, version and link stacked beside it, the block
    // centred in what the button leaves.
    const int textLeft = body.left() + m_icon->width() + gap;
    const int textWidth = body.right() + 1 - textLeft;
    const QSize name = m_name->sizeHint();
    const QSize version = m_version->sizeHint();
    const QSize link = m_homeLink->sizeHint();
    const QSize graphics = m_graphics->sizeHint();
    // The block is the four rows plus gaps of 6, 4 and 6 pixels between them.
    const int block = name.height() + 6 + version.height() + 4 + graphics.height() + 6 + link.height();
    const int room = m_okButton->y() - 8 - body.top();
    // The block is centred in the space above the button. For example, room 120 and block 80 give
    // an offset of 20, and a block taller than the room starts at the top.
    int y = body.top() + qMax(0, (room - block) / 2);
    m_icon->move(body.left(), y + qMax(0, (block - m_icon->height()) / 2));
    m_name->setGeometry(textLeft, y, textWidth, name.height());
    y += name.height() + 6;
    m_version->setGeometry(textLeft, y, textWidth, version.height());
    y += version.height() + 4;
    m_graphics->setGeometry(textLeft, y, textWidth, graphics.height());
    y += graphics.height() + 6;
    // The link is only as wide as its text needs, within the text column.
    m_homeLink->setGeometry(textLeft, y, qMin(link.width(), textWidth), link.height());
}
