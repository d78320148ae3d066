/*
 * Routes every hall message box through one function that checks a process-wide answerer slot
 * first. The slot holds a std::function, and only when it is empty is a real modal QMessageBox
 * built and run.
 */
#include "controls/MessageBox.h"

#include <QWidget>

#include <utility>

namespace {

MessageBoxAnswerer &answererSlot()
{
    // A function-local static, so the slot exists on the first call, whichever of the two
    // functions comes first.
    static MessageBoxAnswerer answerer;
    return answerer;
}

} // namespace

int KelmoMessageBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons,
                    QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton)
{
    if (const MessageBoxAnswerer &answerer = answererSlot())
        return answerer(text, buttons);
    QMessageBox box(icon, QStringLiteral("Kelmo游戏大厅"), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec();
}

MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    // std::exchange puts in the new answerer and hands back the old one in a single step.
    return std::exchange(answererSlot(), std::move(answerer));
}
