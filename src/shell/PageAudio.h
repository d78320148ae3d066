// Sound per tab: a speaker mark on tabs whose page plays sound or is muted
// (the tab menu's item mutes or unmutes it).
#pragma once

#include <QObject>

class CHalvoView;
class CMainFrame;

class CPageAudio final : public QObject
{
    Q_OBJECT
public:
    explicit CPageAudio(CMainFrame *frame);

    // A new page: its sound state follows onto its tab.
    void WatchView(CHalvoView *view);

private:
    void UpdateTab(CHalvoView *view);

    CMainFrame *m_frame;
};
