#include "shell/PageFullScreen.h"

#include "browser/HalvoView.h"
#include "shell/MainFrame.h"

#include <QShortcut>
#include <QWebEngineFullScreenRequest>

CPageFullScreen::CPageFullScreen(CMainFrame *frame)
    : QObject(frame), m_frame(frame), m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), frame))
{
    // The engine leaves it to the program to give the player a way out.
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &CPageFullScreen::End);
}

void CPageFullScreen::WatchView(CHalvoView *view)
{
    connect(view->page(), &QWebEnginePage::fullScreenRequested, this,
            [this, view](QWebEngineFullScreenRequest request) { OnRequest(view, request); });
    connect(view->page(), &QWebEnginePage::renderProcessTerminated, this, [this, view] { ViewGone(view); });
    // By the time a view is destroyed its pointer is already null here;
    // the layout still has to come back.
    connect(view, &QObject::destroyed, this, [this] {
        if (m_active && !m_view)
            Leave();
    });
}

void CPageFullScreen::OnRequest(CHalvoView *view, QWebEngineFullScreenRequest &request)
{
    if (request.toggleOn()) {
        // Only the page the player is looking at, and never while the hall
        // is hidden: a background page must not take the screen.
        if (view != m_frame->ActiveView() || !m_frame->isVisible() || (m_active && m_view != view)) {
            request.reject();
            return;
        }
        request.accept();
        if (!m_active)
            Enter(view);
        return;
    }
    request.accept();
    if (m_active && view == m_view)
        Leave();
}

void CPageFullScreen::Enter(CHalvoView *view)
{
    m_view = view;
    m_active = true;
    m_wasHallFullScreen = m_frame->fullScreen;
    m_wasMaximised = m_frame->isMaximized() || m_frame->MaximisePending();
    m_normalGeometry = m_frame->normalGeometry().isValid() ? m_frame->normalGeometry() : m_frame->geometry();
    m_escape->setEnabled(true);
    m_frame->clearMask();
    m_frame->RecalcLayout();
    m_frame->showFullScreen();
    view->setFocus(Qt::OtherFocusReason);
}

void CPageFullScreen::End()
{
    if (!m_active)
        return;
    CHalvoView *view = m_view;
    if (!view || view->Crashed()) {
        Leave();
        return;
    }
    view->page()->triggerAction(QWebEnginePage::ExitFullScreen);
    // The page's answer comes as a request; the layout does not wait for it.
    Leave();
}

void CPageFullScreen::ViewGone(CHalvoView *view)
{
    if (m_active && (view == m_view || !m_view))
        Leave();
}

void CPageFullScreen::Leave()
{
    if (!m_active)
        return;
    m_active = false;
    m_escape->setEnabled(false);
    m_view = nullptr;
    // The state alone, not show...(): the boss key may have just hidden the
    // frame, and it must come back as it was only when the player says.
    if (m_wasHallFullScreen) {
        m_frame->setWindowState(Qt::WindowFullScreen);
    } else if (m_wasMaximised) {
        m_frame->setWindowState(Qt::WindowMaximized);
    } else {
        m_frame->setWindowState(Qt::WindowNoState);
        if (m_normalGeometry.isValid())
            m_frame->setGeometry(m_normalGeometry);
    }
    m_frame->RecalcLayout();
    m_frame->update();
}
