// What the settings dialog asks of each of its pages: report changes, put
// them into force, and take back a preview the player did not keep.
#pragma once

#include <QWidget>

class CButtonEx;

class CSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit CSettingsPage(QWidget *parent = nullptr);

    // Puts what the page shows into force and into setting.xml.
    virtual void Apply() = 0;
    // The dialog closes without applying: undo whatever the page showed on
    // the running hall ahead of Apply. Nothing by default.
    virtual void Revert();

    // Writes setting.xml in the data folder. A boss key moved to a free key
    // for this run only is written as the key the player chose: the page
    // promises that a moved key is not kept.
    static void SaveToDataFolder();

    // Gives a push button of the dialog its look: the loaded skin's
    // "button" element, else the built-in button pictures. Again after
    // every skin switch.
    static void BindDialogButton(CButtonEx *button);

signals:
    // The player changed something the page would apply.
    void Changed();
};
