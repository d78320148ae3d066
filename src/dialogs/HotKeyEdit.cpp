#include "dialogs/HotKeyEdit.h"

#include "settings/HotKeyText.h"
#include "settings/VirtualKeyMap.h"

#include <QKeyEvent>

namespace {

const QString kNone = QStringLiteral("无");

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

int flagsOf(Qt::KeyboardModifiers mods)
{
    int flags = 0;
    if (mods & Qt::ShiftModifier)
        flags |= CHotKeyEdit::FlagShift;
    if (mods & Qt::ControlModifier)
        flags |= CHotKeyEdit::FlagCtrl;
    if (mods & Qt::AltModifier)
        flags |= CHotKeyEdit::FlagAlt;
    return flags;
}

// The flag a modifier key itself stands for.
int ownFlag(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return CHotKeyEdit::FlagShift;
    case Qt::Key_Control:
        return CHotKeyEdit::FlagCtrl;
    case Qt::Key_Alt:
        return CHotKeyEdit::FlagAlt;
    default:
        return 0;
    }
}

QString modifierText(int flags)
{
    return HotKeyText(HotKeySetting{0, (flags & CHotKeyEdit::FlagCtrl) != 0,
                                    (flags & CHotKeyEdit::FlagAlt) != 0,
                                    (flags & CHotKeyEdit::FlagShift) != 0});
}

// Keys the field leaves to the dialog when pressed alone: closing,
// confirming and moving between controls must keep working.
bool isDialogKey(int key, Qt::KeyboardModifiers mods)
{
    if (key == Qt::Key_Escape)
        return true;
    const bool plain = (mods & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain &&
           (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab);
}

} // namespace

CHotKeyEdit::CHotKeyEdit(QWidget *parent) : QLineEdit(parent)
{
    // Keys are captured, never composed into text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    ShowCurrent();
}

QString CHotKeyEdit::DisplayText(quint16 key, int flags)
{
    if (key == 0)
        return kNone;
    const QString prefix = modifierText(flags);
    // The menus' names where they are the key's own: letters, digits, the
    // keypad and F1-F11. Other codes would come out as control characters
    // or as the Latin-1 letter of the same number.
    const bool menuName = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
                          (key >= 96 && key <= 107) || key == 109 || key == 111 || (key >= 112 && key <= 122);
    if (menuName)
        return prefix + VirtualKeyName(key);
    const QKeyCombination qt = VirtualKeyMap::ToQtKey(key);
    if (qt.key() != Qt::Key(0)) {
        const QString name = QKeySequence(qt.key()).toString(QKeySequence::NativeText);
        if (!name.isEmpty())
            return prefix + name;
    }
    return prefix + QLatin1Char('#') + QString::number(key);
}

void CHotKeyEdit::SetHotKey(quint16 key, int flags)
{
    m_key = key;
    m_flags = key ? flags & (FlagShift | FlagCtrl | FlagAlt) : 0;
    ShowCurrent();
}

void CHotKeyEdit::SetHotKey(const HotKeySetting &key)
{
    SetHotKey(key.key, (key.Shift ? FlagShift : 0) | (key.Ctrl ? FlagCtrl : 0) | (key.Alt ? FlagAlt : 0));
}

void CHotKeyEdit::Clear()
{
    SetHotKey(0, 0);
}

void CHotKeyEdit::ShowCurrent()
{
    setText(DisplayText(m_key, m_flags));
}

void CHotKeyEdit::Take(quint16 key, int flags)
{
    const bool changed = key != m_key || (key ? flags : 0) != m_flags;
    SetHotKey(key, flags);
    if (changed)
        emit HotKeyChanged();
}

bool CHotKeyEdit::event(QEvent *event)
{
    // Every combination typed here is for the field, not for a shortcut of
    // the dialog or the hall.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isDialogKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CHotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (isDialogKey(key, mods)) {
        event->ignore();
        return;
    }
    event->accept();
    if (isModifierKey(key) || key == 0 || key == Qt::Key_unknown) {
        // Modifiers alone: show what is held until a key completes it.
        // Whether the pressed modifier is in the event's state differs
        // between window systems; it is held either way.
        const int held = flagsOf(mods) | ownFlag(key);
        if (!(mods & Qt::MetaModifier) && held)
            setText(modifierText(held));
        return;
    }
    // The file cannot hold the Meta key (the desktop keeps it anyway).
    if (mods & Qt::MetaModifier) {
        ShowCurrent();
        return;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && flagsOf(mods) == 0) {
        Take(0, 0);
        return;
    }
    const quint16 vk = VirtualKeyMap::FromQtKey(QKeyCombination(mods & Qt::KeypadModifier, Qt::Key(key)));
    if (vk == 0) {
        // A key without a code of ours cannot be stored: keep what was there.
        ShowCurrent();
        return;
    }
    Take(vk, flagsOf(mods));
}

void CHotKeyEdit::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    if (!isModifierKey(event->key())) {
        ShowCurrent();
        return;
    }
    // Window systems differ on whether the released modifier is still in
    // the event's state; it is not held any more either way.
    const int held = flagsOf(event->modifiers()) & ~ownFlag(event->key());
    // Modifiers let go without a key: back to the combination in the field.
    if (held == 0)
        ShowCurrent();
    else
        setText(modifierText(held));
}

void CHotKeyEdit::focusOutEvent(QFocusEvent *event)
{
    ShowCurrent();
    QLineEdit::focusOutEvent(event);
}

void CHotKeyEdit::mousePressEvent(QMouseEvent *event)
{
    // Nothing to select or place a cursor in: a click only focuses.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void CHotKeyEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}
