/*
 * Helpers shared by the settings pages: a Revert that does nothing, a save that keeps a boss key
 * moved for this run out of setting.xml, and push-button styling that follows the loaded skin or
 * falls back to the built-in pictures.
 */
#include "dialogs/SettingsPage.h"

#include "controls/ButtonEx.h"
#include "controls/SkinResources.h"
#include "settings/AppSettings.h"
#include "skin/SkinManager.h"

CSettingsPage::CSettingsPage(QWidget *parent) : QWidget(parent) {}

void CSettingsPage::Revert() {}

void CSettingsPage::SaveToDataFolder()
{
    AppSettings &settings = GetSettings();
    // The key in force is put back after the save, so a moved boss key keeps working for the rest
    // of this run while the file gets acceptedBossKey.
    const HotKeySetting inForce = settings.BossKey;
    if (settings.bossKeyAdjusted)
        settings.BossKey = settings.acceptedBossKey;
    SaveSettings();
    settings.BossKey = inForce;
}

void CSettingsPage::BindDialogButton(CButtonEx *button)
{
    // The size follows the look; layouts then keep it.
    button->setMinimumSize(0, 0);
    // The bounds are opened first because a fixed size left from an earlier skin would clamp the
    // resize below.
    button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const SkinElement *element = GetSkinManager()->GetElement(SkinElementId::Button);
    if (element) {
        // The skin's normal button picture sets the size, but never below 80 by 26. For example, a
        // 60x30 picture gives 80x30.
        button->resize(LoadKelmoBitmap(BitmapId::ButtonNormal).size().expandedTo(QSize(80, 26)));
        button->SetSkinElement(element);
        button->setFont(element->GetFont());
        button->setFixedSize(button->size());
        return;
    }
    button->SetSkinElement(nullptr);
    button->SetStateBitmap(CButtonEx::BitmapNormal, BitmapId::ButtonNormal);
    button->SetStateBitmap(CButtonEx::BitmapHover, BitmapId::ButtonHover);
    button->SetStateBitmap(CButtonEx::BitmapPressed, BitmapId::ButtonPressed);
    if (button->StateBitmap(CButtonEx::BitmapNormal).isNull())
        button->resize(80, 26); // no picture at all: a plain button's size
    if (QWidget *parent = button->parentWidget())
        button->setFont(parent->font());
    button->setFixedSize(button->size());
}
