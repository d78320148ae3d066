// A page's own full screen (a game's full-screen button): the page alone
// fills the screen, without any of the hall's bars, until the page leaves it
// or the player does (Esc, another tab, the boss key, closing the tab; a
// crashed page leaves too). Then the window, the hall's own full-screen mode
// and the panes are exactly as they were before.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class CHalvoView;
class CMainFrame;
class QShortcut;
class QWebEngineFullScreenRequest;

class CPageFullScreen final : public QObject
{
    Q_OBJECT
public:
    explicit CPageFullScreen(CMainFrame *frame);

    // Listens to a new page's full-screen requests and to its end.
    void WatchView(CHalvoView *view);
    // The page that has the screen, or none.
    CHalvoView *View() const { return m_view; }
    bool Active() const { return m_active; }
    // Asks the page to leave full screen (it answers with a request the
    // frame follows); a page that cannot answer any more is left at once.
    void End();
    // The page goes away or its renderer died: the layout comes back now.
    void ViewGone(CHalvoView *view);

private:
    void OnRequest(CHalvoView *view, QWebEngineFullScreenRequest &request);
    void Enter(CHalvoView *view);
    void Leave();

    CMainFrame *m_frame;
    QShortcut *m_escape;
    QPointer<CHalvoView> m_view;
    bool m_active = false;
    // The placement to come back to.
    bool m_wasMaximised = false;
    bool m_wasHallFullScreen = false;
    QRect m_normalGeometry;
};
