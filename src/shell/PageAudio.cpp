/*
 * Keeps each tab's speaker mark in step with its page's sound: WatchView links a page's audible
 * and muted signals to UpdateTab, which finds the view's tab and sets 2 when muted (even while
 * playing), 1 when recently audible, else 0.
 */
#include "shell/PageAudio.h"

#include "browser/HalvoView.h"
#include "controls/PageTabBar.h"
#include "shell/MainFrame.h"

#include <QPointer>
#include <QWebEnginePage>

CPageAudio::CPageAudio(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
}

void CPageAudio::WatchView(CHalvoView *view)
{
    QWebEnginePage *page = view->page();
    // If the view is destroyed before a signal fires, the guard reads null and the update is
    // skipped.
    const QPointer<CHalvoView> guarded(view);
    const auto update = [this, guarded] {
        if (guarded)
            UpdateTab(guarded);
    };
    connect(page, &QWebEnginePage::recentlyAudibleChanged, this, update);
    connect(page, &QWebEnginePage::audioMutedChanged, this, update);
}

void CPageAudio::UpdateTab(CHalvoView *view)
{
    PageTabBar *tabs = m_frame->TabBar();
    const int position = tabs->FindTabByFrame(view);
    if (position < 0)
        return;
    const QWebEnginePage *page = view->page();
    tabs->SetTabAudio(position, page->isAudioMuted() ? 2 : page->recentlyAudible() ? 1 : 0);
}
