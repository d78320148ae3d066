/*
 * Draws the boss-key button and keeps its label and size in step with a hot key.
 * UpdateBossKeyLabel stores the key and modifiers, builds the label and measures it in the
 * element's font. LayoutInParent uses that measured size to place the button at the layout's right
 * end and to narrow the layout rectangle. A click emits the boss hot key id after the base class
 * has handled it.
 */
#include "controls/BossKeyButton.h"

#include "settings/AppSettings.h"
#include "settings/HotKeyText.h"
#include "skin/SkinElement.h"

#include <QFontMetrics>
#include <QPainter>

QString BossKeyLabelText(const HotKeySetting &key)
{
    return QStringLiteral("老板键 ") + HotKeyText(key);
}

BossKeyButton::BossKeyButton(QWidget *parent) : CSkinStateWidget(parent)
{
    SetControlId(ControlId);
    setFocusPolicy(Qt::ClickFocus);
    // With click focus only and space not activating, the button acts on mouse clicks alone.
    SetSpaceActivates(false);
}

void BossKeyButton::SetSkinElement(const SkinElement *element)
{
    m_element = element;
    update();
}

bool BossKeyButton::UpdateBossKeyLabel()
{
    return UpdateBossKeyLabel(GetSettings().BossKey);
}

bool BossKeyButton::UpdateBossKeyLabel(const HotKeySetting &key)
{
    m_key = key.key;
    m_ctrl = key.Ctrl;
    m_alt = key.Alt;
    m_shift = key.Shift;
    m_label = BossKeyLabelText(key);
    // Without a modifier, or before an element is set, the size stays 0×0. LayoutInParent then
    // shrinks the button to nothing.
    if ((m_ctrl || m_alt || m_shift) && m_element) {
        const QFontMetrics fm(m_element->GetFont());
        // The wide bounding box lets the label lay out on one line unless it has line breaks.
        m_labelSize = fm.boundingRect(QRect(0, 0, 10000, 1000), Qt::AlignLeft | Qt::AlignTop, m_label).size();
    } else {
        m_labelSize = QSize(0, 0);
    }
    update();
    return true;
}

void BossKeyButton::LayoutInParent(SkinRect &layout)
{
    if (!m_element)
        return;
    if (m_labelSize.width() > 0 || m_labelSize.height() > 0) {
        // Example: layout right 500, label 60×14. x = 433 and the geometry is 433, top, 66×20. The
        // layout becomes left 433, right 432 and bottom top + 20.
        const int x = layout.right - m_labelSize.width() - 7;
        setGeometry(x, layout.top, m_labelSize.width() + 6, m_labelSize.height() + 6);
        layout.left = x;
        layout.right = x - 1;
        layout.bottom = layout.top + m_labelSize.height() + 6;
    } else {
        setGeometry(layout.left, layout.top, 0, 0);
    }
}

void BossKeyButton::OnClicked()
{
    // The base handling runs before the signal.
    CSkinStateWidget::OnClicked();
    emit bossKeyTriggered(BossHotKeyId);
}

void BossKeyButton::paintEvent(QPaintEvent *)
{
    // Key 0 draws nothing, even when the label and size are set.
    if (!m_element || m_key == 0)
        return;
    QPainter p(this);
    // The button knows normal, hover and pressed only.
    const int state = IsPressed() ? SkinStatePressed : IsHover() ? SkinStateHover : SkinStateNormal;
    m_element->Draw(p, rect(), state);
    m_element->DrawText(p, m_label, rect(), Qt::AlignHCenter | Qt::AlignTop, 0);
}
