#include "shell/FramePlayTime.h"

#include "catalogue/GameCatalogue.h"
#include "controls/PageTabBar.h"
#include "shell/MainFrame.h"

CFramePlayTime::CFramePlayTime(CMainFrame *frame) : QObject(frame), m_frame(frame)
{
    m_timer.setInterval(TickMs);
    connect(&m_timer, &QTimer::timeout, this, &CFramePlayTime::Tick);
    m_timer.start();
    // A closing game gets its time up to the moment it closes.
    connect(frame->TabBar(), &PageTabBar::TabClosing, this, &CFramePlayTime::Tick);
}

QSet<QString> CFramePlayTime::PlayingNow() const
{
    QSet<QString> playing;
    if (!m_frame->isVisible() || m_frame->isMinimized())
        return playing;
    // A game's page is keyed by the game's id.
    const GameCatalogue &catalogue = GameCatalogue::Instance();
    for (const PageRecord *record : m_frame->PagesByKey()) {
        if (record->view && catalogue.FindGame(record->pageKey))
            playing.insert(record->pageKey);
    }
    return playing;
}

void CFramePlayTime::Tick()
{
    GameCatalogue::Instance().PlayTime().SetPlaying(PlayingNow());
}
