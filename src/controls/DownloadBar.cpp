/*
 * Builds the download bar at a page's bottom edge and its child controls. The label shows progress
 * text, the strip shows the share done, and the buttons are open folder, cancel and a close cross.
 * ShowProgress, ShowFinished and ShowFailed each set the phase and choose which of these controls
 * are visible. The buttons look up the skin's button element at every paint and fall back to
 * built-in bitmaps or colours when it is missing. Button clicks are forwarded as the bar's own
 * signals; the cross also hides the bar.
 */
#include "controls/DownloadBar.h"

#include "controls/PageInfoBar.h"
#include "controls/SkinResources.h"
#include "controls/SkinStateWidget.h"
#include "skin/SkinElement.h"
#include "skin/SkinManager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <array>

namespace {

constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
// The strip's own colours for the track and the filled share, independent of the skin.
const QColor kTrack(236, 222, 176);
const QColor kFill(92, 170, 74);

// A bar button drawn from the skin element of its kind, asked for at every
// paint: a bar outlives a skin switch, which frees the old elements. Without
// the element it draws the hall's own button pictures.
class BarButton final : public CSkinStateWidget
{
public:
    // bitmaps holds the normal, hover and pressed resource ids used when the skin has no element
    // of this kind.
    BarButton(QWidget *parent, SkinElementId element, const QString &text, std::array<int, 3> bitmaps, QSize size)
        : CSkinStateWidget(parent), m_element(element), m_text(text), m_bitmaps(bitmaps)
    {
        // A fixed size keeps the layout the same whether the picture comes from the skin or from
        // the built-in bitmaps.
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const SkinManager *skins = GetSkinManager();
        if (const SkinElement *element = skins ? skins->GetElement(m_element) : nullptr) {
            int state = DrawState();
            // Steps down from the wanted state until the element draws one. If none draws, state
            // ends at -1 and the text uses state 0.
            while (state >= 0 && !element->Draw(p, rect(), state))
                --state;
            const QColor colour = element->GetTextColour(0);
            // The text colour comes from the element's state 0 whatever state is drawn, falling
            // back to the info bar's text colour.
            p.setPen(colour.isValid() ? colour : CPageInfoBar::TextColour());
            element->DrawText(p, m_text, rect(), kTextFlags, qMax(state, 0));
            return;
        }
        // The fallback pictures cover three states only: pressed, then hover, then normal.
        const int which = IsPressed() ? 2 : IsHover() ? 1 : 0;
        // The bitmap is loaded again at every paint. An unknown resource leaves only the text.
        const QImage picture = LoadKelmoBitmap(m_bitmaps[size_t(which)]);
        if (!picture.isNull())
            p.drawImage(rect(), picture);
        p.setPen(CPageInfoBar::TextColour());
        p.drawText(rect(), kTextFlags, m_text);
    }

private:
    SkinElementId m_element;
    QString m_text;
    std::array<int, 3> m_bitmaps; // normal, hover, pressed
};

// The bar's close button: a cross in the colour of the skin's button text.
// (The skin's dialog close picture is drawn for a dark title, and vanishes on
// the bar's light ground.)
class CloseCross final : public CSkinStateWidget
{
public:
    explicit CloseCross(QWidget *parent) : CSkinStateWidget(parent)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("关闭"));
        setAccessibleName(QStringLiteral("关闭"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const SkinManager *skins = GetSkinManager();
        const SkinElement *button = skins ? skins->GetElement(SkinElementId::Button) : nullptr;
        QColor colour = button ? button->GetTextColour(0) : QColor();
        if (!colour.isValid())
            colour = CPageInfoBar::TextColour();
        if (IsHover() || IsPressed()) {
            QColor ground = colour;
            // A faint disc behind the cross: alpha 35 on hover and 70 while pressed.
            ground.setAlpha(IsPressed() ? 70 : 35);
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        // A 6-px inset on the 20-px button leaves an 8×8 square whose diagonals form the cross.
        const QRectF cross = QRectF(rect()).adjusted(6, 6, -6, -6);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

// The share done, as a strip.
class ProgressStrip final : public QWidget
{
public:
    explicit ProgressStrip(QWidget *parent) : QWidget(parent) { setFixedSize(160, 8); }
    void SetPermille(int permille)
    {
        m_permille = permille;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kTrack);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        if (m_permille > 0) {
            p.setBrush(kFill);
            // Values above 1000 are capped. Example: 250 on the 160-px strip fills 40 px.
            p.drawRoundedRect(QRectF(0, 0, width() * qMin(m_permille, 1000) / 1000.0, height()), 4, 4);
        }
    }

private:
    int m_permille = 0;
};

} // namespace

CDownloadBar::CDownloadBar(QWidget *page)
    : CPageEdgeBar(page, Qt::BottomEdge, BarHeight), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("downloadBar"));
    auto *layout = new QHBoxLayout(this);
    // The label's stretch of 1 takes the spare width and pushes the strip and buttons to the right
    // end.
    layout->setContentsMargins(10, 4, 8, 3);
    layout->setSpacing(8);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, CPageInfoBar::TextColour());
    m_label->setPalette(pal);
    // Plain text keeps file names from being read as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setMinimumWidth(80);
    layout->addWidget(m_label, 1);
    m_progress = new ProgressStrip(this);
    layout->addWidget(m_progress);
    // Both text buttons share the same fallback pictures and the skin's button element.
    const std::array<int, 3> buttonPictures{BitmapId::ButtonNormal, BitmapId::ButtonHover, BitmapId::ButtonPressed};
    m_openFolder = new BarButton(this, SkinElementId::Button, QStringLiteral("打开文件夹"), buttonPictures, QSize(80, 26));
    m_cancel = new BarButton(this, SkinElementId::Button, QStringLiteral("取消"), buttonPictures, QSize(80, 26));
    m_close = new CloseCross(this);
    for (QWidget *button : {m_openFolder, m_cancel, m_close})
        layout->addWidget(button);
    connect(static_cast<BarButton *>(m_openFolder), &CSkinStateWidget::clicked, this, &CDownloadBar::OpenFolderClicked);
    connect(static_cast<BarButton *>(m_cancel), &CSkinStateWidget::clicked, this, &CDownloadBar::CancelClicked);
    connect(static_cast<CloseCross *>(m_close), &CSkinStateWidget::clicked, this, [this] {
        // Hides before emitting, so receivers of Closed already see the bar hidden.
        hide();
        emit Closed();
    });
    // Open folder appears only after a finished download. The bar is shown and raised above its
    // siblings on the page as soon as it is created.
    m_openFolder->hide();
    show();
    raise();
}

void CDownloadBar::ShowProgress(const QString &fileName, qint64 received, qint64 total)
{
    m_phase = Phase::Running;
    // Example: 512 of 2048 bytes gives 250. The clamp keeps the value within 0–1000. An unknown or
    // zero total gives -1.
    m_permille = total > 0 ? int(std::clamp<qint64>(received * 1000 / total, 0, 1000)) : -1;
    // With a known total the label shows received and total sizes. Without one it shows only the
    // bytes received.
    if (total > 0)
        m_label->setText(QStringLiteral("正在下载“%1”：%2 / %3").arg(fileName, SizeText(received), SizeText(total)));
    else
        m_label->setText(QStringLiteral("正在下载“%1”：已收到 %2").arg(fileName, SizeText(received)));
    // The strip never gets a negative value. With no total it is hidden anyway.
    static_cast<ProgressStrip *>(m_progress)->SetPermille(qMax(m_permille, 0));
    m_progress->setVisible(total > 0);
    m_cancel->show();
    m_openFolder->hide();
}

void CDownloadBar::ShowFinished(const QString &fileName)
{
    m_phase = Phase::Finished;
    m_permille = -1;
    m_label->setText(QStringLiteral("“%1”已下载完成。").arg(fileName));
    m_progress->hide();
    m_cancel->hide();
    m_openFolder->show();
}

void CDownloadBar::ShowFailed(const QString &fileName, const QString &why)
{
    m_phase = Phase::Failed;
    m_permille = -1;
    // An empty reason leaves out the colon and the reason part.
    m_label->setText(why.isEmpty() ? QStringLiteral("“%1”下载失败。").arg(fileName)
                                   : QStringLiteral("“%1”下载失败：%2。").arg(fileName, why));
    m_progress->hide();
    m_cancel->hide();
    // A failed download offers only the close cross.
    m_openFolder->hide();
}

QString CDownloadBar::Text() const
{
    return m_label->text();
}

QString CDownloadBar::SizeText(qint64 bytes)
{
    // Below 1024 bytes the size is a whole number. Above that it uses binary units with one
    // decimal, or two for GB. For example, 1536 gives "1.5 KB" and 5 242 880 gives "5.0 MB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    if (bytes < 1024LL * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(bytes / (1024.0 * 1024 * 1024), 0, 'f', 2);
}

void CDownloadBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Passes Qt::TopEdge to the shared background painter, although the bar sits at the page's
    // bottom edge.
    CPageInfoBar::PaintBackground(p, rect(), Qt::TopEdge);
}
