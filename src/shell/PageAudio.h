// Sound per tab: a speaker mark on tabs whose page plays sound or is muted,
// and the tab's context menu that mutes or unmutes its page.
#pragma once

#include <QObject>
#include <QPoint>

class CHalvoView;
class CMainFrame;
class QMenu;

class CPageAudio final : public QObject
{
    Q_OBJECT
public:
    explicit CPageAudio(CMainFrame *frame);

    // A new page: its sound state follows onto its tab.
    void WatchView(CHalvoView *view);
    // The tab's context menu (the caller owns it; built afresh each time).
    QMenu *BuildTabMenu(int position);
    void ShowTabMenu(int position, const QPoint &globalPos);

private:
    void UpdateTab(CHalvoView *view);

    CMainFrame *m_frame;
};
