#include "shell/TabKeys.h"

#include "browser/HalvoView.h"
#include "controls/PageTabBar.h"
#include "shell/MainFrame.h"
#include "shell/PageZoom.h"
#include "shell/ReopenTabs.h"

#include <QApplication>
#include <QKeyEvent>

CTabKeys::CTabKeys(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
    // Pages take the keyboard in widgets of their own; the keys are seen
    // before any of them.
    qApp->installEventFilter(this);
}

bool CTabKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Key presses also reach the web engine's own windows, which are not
    // widgets (and carry no type information to look at): whose keyboard it
    // is, the focus widget says, or, with none, a press sent to the frame
    // itself. An open menu keeps its keys.
    const QWidget *focus = QApplication::focusWidget();
    const QWidget *window = focus ? focus->window() : watched == m_frame ? m_frame : nullptr;
    if (window != m_frame || QApplication::activePopupWidget())
        return false;
    return HandleKey(static_cast<QKeyEvent *>(event));
}

bool CTabKeys::HandleKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier))
        return false;
    PageTabBar *tabs = m_frame->TabBar();
    const int count = tabs->TabCount();
    if (count == 0)
        return false;
    const int key = event->key();
    const bool shift = mods & Qt::ShiftModifier;
    const bool step = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const bool close = key == Qt::Key_W && !shift;
    const bool pick = key >= Qt::Key_1 && key <= Qt::Key_9 && !shift;
    const bool reopen = key == Qt::Key_T && shift;
    // Ctrl+plus comes as Ctrl+Shift+= on most keyboards, as plus on the keypad.
    const bool zoomIn = key == Qt::Key_Plus || (key == Qt::Key_Equal && !shift);
    const bool zoomOut = key == Qt::Key_Minus && !shift;
    const bool zoomReset = key == Qt::Key_0 && !shift;
    if (!step && !close && !pick && !reopen && !zoomIn && !zoomOut && !zoomReset)
        return false;
    if (CHalvoView *view = m_frame->ActiveView(); view && view->EditingText())
        return false;
    const int current = tabs->CurrentTab();
    if (reopen) {
        m_frame->ReopenTabs()->ReopenLast();
    } else if (zoomIn || zoomOut || zoomReset) {
        CPageZoom *zoom = m_frame->PageZoom();
        CHalvoView *view = m_frame->ActiveView();
        zoomIn ? zoom->ZoomIn(view) : zoomOut ? zoom->ZoomOut(view) : zoom->ResetZoom(view);
    } else if (step) {
        const bool back = shift || key == Qt::Key_Backtab;
        tabs->SelectTab(((current < 0 ? 0 : current) + (back ? count - 1 : 1)) % count);
    } else if (close) {
        // The lobby tab has no close button and no key closes it.
        if (current > 0)
            tabs->CloseTab(current);
    } else {
        const int wanted = key == Qt::Key_9 ? count - 1 : key - Qt::Key_1;
        if (wanted < count)
            tabs->SelectTab(wanted);
    }
    return true;
}
