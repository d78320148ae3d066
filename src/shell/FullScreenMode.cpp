#include "shell/FullScreenMode.h"

#include "shell/MainFrame.h"

CFullScreenMode::CFullScreenMode(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
}

void CFullScreenMode::Toggle()
{
    m_toggling = true;
    m_frame->fullScreen = !m_frame->fullScreen;
    if (m_frame->fullScreen)
        Enter();
    else
        Leave();
    m_toggling = false;
    m_frame->RecalcLayout();
    m_frame->UpdateCommandStates();
    m_frame->update();
}

void CFullScreenMode::Enter()
{
    // The placement to come back to.
    // A frame just shown again is maximised even while the window manager
    // still reports the state of its hidden self.
    m_wasMaximised = m_frame->isMaximized() || m_frame->MaximisePending();
    m_normalGeometry = m_frame->normalGeometry().isValid() ? m_frame->normalGeometry() : m_frame->geometry();
    m_frame->clearMask();
    m_frame->showFullScreen();
}

void CFullScreenMode::Leave()
{
    // The layout shows the search bar, the toggle bar and (when the player
    // left it shown) the pane again.
    if (m_wasMaximised) {
        m_frame->showMaximized();
    } else {
        m_frame->showNormal();
        if (m_normalGeometry.isValid())
            m_frame->setGeometry(m_normalGeometry);
    }
}

void CFullScreenMode::OnWindowStateChanged()
{
    if (m_toggling || !m_frame->fullScreen)
        return;
    const Qt::WindowStates state = m_frame->windowState();
    // Minimising is no size change of the frame's own: it comes back full.
    if (state & Qt::WindowMinimized)
        return;
    if (!(state & (Qt::WindowFullScreen | Qt::WindowMaximized))) {
        // Restored or minimised from outside (taskbar, window manager).
        m_frame->fullScreen = false;
        m_frame->RecalcLayout();
        m_frame->UpdateCommandStates();
        m_frame->update();
    }
}
