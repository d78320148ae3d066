// What the frame does when the machine wakes from sleep: the portal's pages
// reload at once (their sessions have timed out meanwhile); a game page is
// the player's and may hold a game in progress, so a bar on it asks first.
#pragma once

#include <QObject>

class CMainFrame;
class CHalvoView;
class CPageInfoBar;
class CSleepWatch;

class CFrameResume final : public QObject
{
    Q_OBJECT
public:
    enum BarButton { ReloadButton = 1, IgnoreButton = 2 };

    explicit CFrameResume(CMainFrame *frame);
    Q_DISABLE_COPY_MOVE(CFrameResume)

    CSleepWatch *Watch() const { return m_watch; }
    // The bar asking on a game page; none when it is not asking.
    static CPageInfoBar *BarOf(const CHalvoView *view);

    void OnResumed();

private:
    void AskToReload(CHalvoView *view);
    void ReloadGame(CHalvoView *view);

    CMainFrame *m_frame;
    CSleepWatch *m_watch;
};
