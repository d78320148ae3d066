// The small skinned button that names the boss key and, when clicked, hides
// the hall as the boss key does.
#pragma once

#include "controls/SkinStateWidget.h"
#include "skin/SkinTypes.h"

#include <QString>

class SkinElement;
struct HotKeySetting;

// "老板键 " followed by the key as menus write it.
QString BossKeyLabelText(const HotKeySetting &key);

class BossKeyButton : public CSkinStateWidget
{
    Q_OBJECT
public:
    static constexpr int ControlId = 978;
    static constexpr int BossHotKeyId = 914;

    explicit BossKeyButton(QWidget *parent = nullptr);

    void SetSkinElement(const SkinElement *element);
    const SkinElement *GetSkinElement() const { return m_element; }

    // Rebuilds the label from the settings' boss key (the frame calls it on
    // WM_HOTKEYS_CHANGED). The label takes room only with a modifier and an
    // element. Always true: the label always has text.
    bool UpdateBossKeyLabel();
    bool UpdateBossKeyLabel(const HotKeySetting &key);
    QString Label() const { return m_label; }
    QSize LabelSize() const { return m_labelSize; }
    quint16 Key() const { return m_key; }

    // The size-parent layout. With a label size the button sits at the
    // layout's top right and the rectangle becomes the band left of it
    // (left = x, right = x - 1, bottom = top + label height + 6); without
    // one it shrinks to nothing at the top left. Nothing without an element.
    void LayoutInParent(SkinRect &layout);

signals:
    // The boss hot key (914): the frame hides the hall as for the key.
    void bossKeyTriggered(int hotKeyId);

protected:
    void OnClicked() override;
    void paintEvent(QPaintEvent *event) override;

private:
    const SkinElement *m_element = nullptr;
    QString m_label;
    QSize m_labelSize;
    quint16 m_key = 0;
    bool m_ctrl = false, m_alt = false, m_shift = false;
};
