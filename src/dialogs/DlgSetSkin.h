// The settings dialog's "皮肤/色调" page: picks a skin and tints it by hue,
// saturation and brightness, with a small preview and the running hall
// following every change until the dialog is cancelled.
#pragma once

#include "dialogs/SettingsPage.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QSlider;
class CButtonEx;
class SkinManager;

class CDlgSetSkin final : public CSettingsPage
{
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_HUE = 1020,
        IDC_SATURATION = 1021,
        IDC_BRIGHTNESS = 1022,
        IDC_SKINLIST = 1023,
        IDC_LINE = 1024,
        IDC_RESET = 1026,
    };
    static constexpr int PreviewSize = 100;

    explicit CDlgSetSkin(QWidget *parent = nullptr);
    ~CDlgSetSkin() override;
    Q_DISABLE_COPY_MOVE(CDlgSetSkin)

    void Apply() override;
    // Puts the skin and tint in force before the dialog opened (or as last
    // applied) back on the running hall.
    void Revert() override;

    QWidget *Control(int id) const;
    QListWidget *SkinList() const { return m_skinList; }
    QSlider *HueSlider() const { return m_hue; }
    QSlider *SaturationSlider() const { return m_saturation; }
    QSlider *BrightnessSlider() const { return m_brightness; }
    CButtonEx *ResetButton() const { return m_reset; }
    // Where the preview is drawn, and what it shows.
    QRect PreviewRect() const;
    QImage PreviewImage() const { return m_previewImage; }
    // The folder name of the chosen skin.
    QString SkinFolder() const { return m_skinFolder; }

    // Re-reads the reset button's skin element after a skin switch.
    void BindSkinElements();

signals:
    // The running hall's skin or tint changed ahead of Apply, or went back.
    // Receivers re-bind their skin elements before returning: after a skin
    // switch the previous skin's elements are freed once this returns.
    void SkinPreviewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look
    {
        int position = -1; // in the skin manager's list
        int hue = 0;
        int saturation = 0;
        int brightness = 0;
        friend bool operator==(const Look &, const Look &) = default;
    };

    void CreateControls();
    Look Chosen() const;
    void OnSkinSelected(int row);
    void OnSliderMoved();
    void OnReset();
    void SetSliders(int hue, int saturation, int brightness);
    void LoadPreviewSkin(int position);
    void RedrawPreview();
    // Makes the running hall show look (skin switch and tint as needed).
    void ShowOnHall(const Look &look);

    QListWidget *m_skinList = nullptr;
    QSlider *m_hue = nullptr;
    QSlider *m_saturation = nullptr;
    QSlider *m_brightness = nullptr;
    QLabel *m_hueValue = nullptr;
    QLabel *m_saturationValue = nullptr;
    QLabel *m_brightnessValue = nullptr;
    CButtonEx *m_reset = nullptr;
    QFrame *m_line = nullptr;

    // The chosen skin loaded on its own, so the preview never waits on or
    // disturbs the running hall's skin.
    std::unique_ptr<SkinManager> m_previewSkin;
    QImage m_previewImage;
    QString m_skinFolder;

    Look m_applied; // as last applied: what Apply compares with
    Look m_inForce; // what Revert puts back on the hall
    Look m_shown;   // what the hall shows now
    bool m_settingSliders = false;
};
