/*
 * Provides the skin page of the options dialog: a list of the hall's skins, three sliders for hue,
 * saturation and brightness, a reset button and a small preview under a separator line. Each edit
 * shows at once on the running hall through ShowOnHall, which switches and tints the hall's skin
 * manager and emits SkinPreviewChanged. A second SkinManager owned by the page loads the chosen
 * skin only for the preview picture. Three Look values hold the state: m_shown is what the hall
 * currently shows, m_inForce is what Revert returns to, and m_applied is what Apply last saved.
 */
#include "dialogs/DlgSetSkin.h"

#include "controls/ButtonEx.h"
#include "settings/AppSettings.h"
#include "skin/ColorAdjust.h"
#include "skin/SkinManager.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

CDlgSetSkin::CDlgSetSkin(QWidget *parent) : CSettingsPage(parent)
{
    CreateControls();

    const AppSettings &settings = GetSettings();
    SkinManager *hall = GetSkinManager();
    // Rows are the text height plus 6 pixels.
    const int rowHeight = QFontMetrics(font()).height() + 6;
    for (int i = 0; i < hall->SkinCount(); ++i) {
        m_skinList->addItem(hall->GetSkinInfo(i)->displayName);
        m_skinList->item(i)->setSizeHint(QSize(0, rowHeight));
    }
    // When the stored skin is not in the list the first row is used, or -1 when there are no
    // skins.
    int row = hall->FindSkin(GetSkinName());
    if (row < 0 && hall->SkinCount() > 0)
        row = 0;
    m_skinList->setCurrentRow(row);
    if (const SkinInfo *info = hall->GetSkinInfo(row))
        m_skinFolder = info->folderName;
    SetSliders(settings.hue, settings.saturation, settings.brightness);

    // m_applied is read back from the controls, so a stored value the slider clamps already
    // differs from m_inForce, and the first Apply writes the clamped one.
    m_applied = Chosen();
    // What the hall shows: the frame tinted the loaded skin with the stored
    // values, which may lie outside the sliders' ranges.
    m_inForce = Look{hall->CurrentSkin(), settings.hue, settings.saturation, settings.brightness};
    // Starting from what the hall really shows lets the first ShowOnHall skip a look the hall
    // already has.
    m_shown = m_inForce;

    LoadPreviewSkin(row);

    // Connected only after the initial row and values are set, so setting up neither previews on
    // the hall nor emits Changed.
    connect(m_skinList, &QListWidget::currentRowChanged, this, &CDlgSetSkin::OnSkinSelected);
    for (QSlider *slider : {m_hue, m_saturation, m_brightness})
        connect(slider, &QSlider::valueChanged, this, &CDlgSetSkin::OnSliderMoved);
    connect(m_reset, &CButtonEx::clicked, this, &CDlgSetSkin::OnReset);
}

CDlgSetSkin::~CDlgSetSkin() = default;

void CDlgSetSkin::CreateControls()
{
    m_skinList = new QListWidget(this);
    m_skinList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_skinList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_skinList->setMinimumHeight(80);

    const auto slider = [this](int minimum, int maximum) {
        auto *s = new QSlider(Qt::Horizontal, this);
        s->setRange(minimum, maximum);
        s->setPageStep(10);
        s->setTickPosition(QSlider::NoTicks);
        return s;
    };
    m_hue = slider(HueMin, HueMax);
    m_saturation = slider(SaturationMin, SaturationMax);
    m_brightness = slider(BrightnessMin, BrightnessMax);

    const auto valueLabel = [this]() {
        auto *label = new QLabel(this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Wide enough for "-180" plus 4 pixels, so the labels keep their width as the values
        // change.
        label->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("-180")) + 4);
        return label;
    };
    m_hueValue = valueLabel();
    m_saturationValue = valueLabel();
    m_brightnessValue = valueLabel();

    m_reset = new CButtonEx(this);
    m_reset->SetControlId(IDC_RESET);
    m_reset->SetText(QStringLiteral("重置参数"));
    m_reset->setFocusPolicy(Qt::StrongFocus);
    BindDialogButton(m_reset);

    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);

    auto *skinLabel = new QLabel(QStringLiteral("选择皮肤："), this);
    skinLabel->setBuddy(m_skinList);
    auto *colourLabel = new QLabel(QStringLiteral("调整颜色："), this);

    auto *sliders = new QGridLayout;
    const auto sliderRow = [&](int row, const QString &name, QSlider *s, QLabel *value) {
        auto *label = new QLabel(name, this);
        label->setBuddy(s);
        sliders->addWidget(label, row, 0);
        sliders->addWidget(s, row, 1);
        sliders->addWidget(value, row, 2);
    };
    sliderRow(0, QStringLiteral("色调"), m_hue, m_hueValue);
    sliderRow(1, QStringLiteral("饱和度"), m_saturation, m_saturationValue);
    sliderRow(2, QStringLiteral("亮度"), m_brightness, m_brightnessValue);
    sliders->setColumnStretch(1, 1);

    auto *resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    resetRow->addWidget(m_reset);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(10, 0, 10, 0);
    page->addWidget(skinLabel);
    page->addWidget(m_skinList, 1);
    page->addSpacing(6);
    page->addWidget(colourLabel);
    page->addLayout(sliders);
    page->addLayout(resetRow);
    page->addWidget(m_line);
    // The preview's room: 10 pixels below the line, then the picture.
    page->addSpacing(10 + PreviewSize + 6);

    setTabOrder(m_skinList, m_hue);
    setTabOrder(m_hue, m_saturation);
    setTabOrder(m_saturation, m_brightness);
    setTabOrder(m_brightness, m_reset);
}

void CDlgSetSkin::BindSkinElements()
{
    BindDialogButton(m_reset);
}

CDlgSetSkin::Look CDlgSetSkin::Chosen() const
{
    // The position is -1 when the list is empty.
    return Look{m_skinList->currentRow(), m_hue->value(), m_saturation->value(), m_brightness->value()};
}

void CDlgSetSkin::SetSliders(int hue, int saturation, int brightness)
{
    // One change of the three, not three previews.
    m_settingSliders = true;
    m_hue->setValue(hue);
    m_saturation->setValue(saturation);
    m_brightness->setValue(brightness);
    m_settingSliders = false;
    m_hueValue->setNum(m_hue->value());
    m_saturationValue->setNum(m_saturation->value());
    m_brightnessValue->setNum(m_brightness->value());
}

void CDlgSetSkin::OnSkinSelected(int row)
{
    // Rows without a skin, such as -1, are ignored.
    const SkinInfo *info = GetSkinManager()->GetSkinInfo(row);
    if (!info)
        return;
    // By position, not by display name: two skins may share a name.
    m_skinFolder = info->folderName;
    // A newly chosen skin starts untinted.
    SetSliders(0, 0, 0);
    LoadPreviewSkin(row);
    ShowOnHall(Chosen());
    emit Changed();
}

void CDlgSetSkin::OnSliderMoved()
{
    if (m_settingSliders)
        return;
    m_hueValue->setNum(m_hue->value());
    m_saturationValue->setNum(m_saturation->value());
    m_brightnessValue->setNum(m_brightness->value());
    RedrawPreview();
    ShowOnHall(Chosen());
    emit Changed();
}

void CDlgSetSkin::OnReset()
{
    SetSliders(0, 0, 0);
    RedrawPreview();
    ShowOnHall(Chosen());
    emit Changed();
}

// The preview manager is made once and enumerates the same skins folder itself. The skin is then
// found again by folder name, because a position in its own list need not match the hall's.
void CDlgSetSkin::LoadPreviewSkin(int position)
{
    const SkinManager *hall = GetSkinManager();
    const SkinInfo *info = hall->GetSkinInfo(position);
    if (!m_previewSkin) {
        m_previewSkin = std::make_unique<SkinManager>();
        m_previewSkin->SetSkinsFolder(hall->SkinsFolder());
        m_previewSkin->EnumerateSkins();
    }
    const int own = info ? m_previewSkin->FindSkin(info->folderName) : -1;
    // On failure the preview is cleared, and paintEvent fills its area with the palette's dark
    // colour.
    if (own < 0 || !m_previewSkin->LoadSkin(own)) {
        // Gone from the folder since the list was made, or unreadable.
        m_previewImage = QImage();
        update(PreviewRect());
        return;
    }
    RedrawPreview();
}

void CDlgSetSkin::RedrawPreview()
{
    m_previewImage = QImage();
    // Tints bitmaps of the preview manager, not the hall's. A skin with a preview element shows
    // its preview bitmap whole; otherwise the top-left PreviewSize square of the main bitmap is
    // copied, and a smaller bitmap leaves the rest black.
    if (m_previewSkin && m_previewSkin->CurrentSkin() >= 0) {
        const Look look = Chosen();
        if (m_previewSkin->GetElement(SkinElementId::Preview)) {
            if (SkinBitmap *preview = m_previewSkin->PreviewBitmap()) {
                TintSkinBitmap(*preview, QString(), look.hue, look.saturation, look.brightness);
                m_previewImage = preview->current;
            }
        } else if (SkinBitmap *main = m_previewSkin->CurrentBitmap()) {
            // A skin without a preview picture shows the corner of its
            // image, on the black a preview picture is drawn on.
            TintSkinBitmap(*main, QString(), look.hue, look.saturation, look.brightness);
            m_previewImage = QImage(PreviewSize, PreviewSize, QImage::Format_RGB888);
            m_previewImage.fill(Qt::black);
            QPainter p(&m_previewImage);
            p.drawImage(0, 0, main->current, 0, 0, PreviewSize, PreviewSize);
        }
    }
    update(PreviewRect());
}

void CDlgSetSkin::ShowOnHall(const Look &look)
{
    // Comparing with m_shown skips reloading or retinting a look that is already on the hall.
    if (look == m_shown)
        return;
    SkinManager *hall = GetSkinManager();
    // A position of -1 only retints the current skin.
    const bool switchSkin = look.position >= 0 && look.position != hall->CurrentSkin();
    if (switchSkin) {
        // The old skin is stashed rather than freed, so its elements stay valid until every
        // receiver of SkinPreviewChanged has re-bound; it is released only after the signal
        // returns.
        hall->StashCurrentSkin();
        hall->LoadSkin(look.position);
    }
    // Always: the tint also lays the overlay over a freshly loaded bitmap.
    hall->ApplyTint(look.hue, look.saturation, look.brightness);
    m_shown = look;
    BindSkinElements();
    emit SkinPreviewChanged();
    if (switchSkin)
        hall->ReleaseStashedSkin();
}

void CDlgSetSkin::Apply()
{
    // Nothing to save when the chosen look is the one already applied.
    const Look chosen = Chosen();
    if (chosen == m_applied)
        return;
    ShowOnHall(chosen);
    AppSettings &settings = GetSettings();
    // The stored skin changes only when the position names a skin; the tint values are written in
    // any case.
    if (const SkinInfo *info = GetSkinManager()->GetSkinInfo(chosen.position))
        settings.skinId = info->folderName;
    settings.hue = chosen.hue;
    settings.saturation = chosen.saturation;
    settings.brightness = chosen.brightness;
    SaveToDataFolder();
    m_applied = chosen;
    // Both are moved forward, so a Cancel after Apply keeps the saved look instead of going back
    // to the one before.
    m_inForce = chosen;
}

void CDlgSetSkin::Revert()
{
    // Does nothing when the hall already shows the look in force.
    ShowOnHall(m_inForce);
}

QRect CDlgSetSkin::PreviewRect() const
{
    const QRect line = m_line->geometry();
    // Centred under the separator and 10 pixels below it, inside the room CreateControls reserves
    // after the line.
    return QRect(line.left() + (line.width() - PreviewSize) / 2, line.bottom() + 10, PreviewSize,
                 PreviewSize);
}

void CDlgSetSkin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect area = PreviewRect();
    if (m_previewImage.isNull())
        p.fillRect(area, palette().color(QPalette::Dark));
    else
        p.drawImage(area, m_previewImage);
    // The frame is drawn one pixel up and to the left of the picture, around the preview area.
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(area.adjusted(-1, -1, 0, 0));
}

QWidget *CDlgSetSkin::Control(int id) const
{
    switch (id) {
    case IDC_HUE:
        return m_hue;
    case IDC_SATURATION:
        return m_saturation;
    case IDC_BRIGHTNESS:
        return m_brightness;
    case IDC_SKINLIST:
        return m_skinList;
    case IDC_LINE:
        return m_line;
    case IDC_RESET:
        return m_reset;
    default:
        return nullptr;
    }
}
