#include "shell/BossMode.h"

#include "browser/HalvoView.h"
#include "shell/MainFrame.h"

#include <QWebEnginePage>

CBossMode::CBossMode(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
}

void CBossMode::Toggle()
{
    // The login dialog of the sign-in command hides the frame itself.
    if (m_frame->loginDialogOpen)
        return;
    if (!m_hidden) {
        m_hidden = true;
        // Hidden pages keep running, so they would keep playing sound.
        m_wasMuted.clear();
        for (PageRecord *record : m_frame->PagesByKey()) {
            if (!record->view)
                continue;
            QWebEnginePage *page = record->view->page();
            m_wasMuted.append({page, page->isAudioMuted()});
            page->setAudioMuted(true);
        }
        m_frame->hide();
        emit HiddenChanged(true);
        return;
    }
    m_hidden = false;
    m_frame->ShowRestored();
    m_frame->RecalcLayout();
    m_frame->update();
    for (const auto &[page, muted] : std::as_const(m_wasMuted)) {
        if (page)
            page->setAudioMuted(muted);
    }
    // Pages opened while hidden (none can be, but pop-ups might) stay as
    // they are.
    m_wasMuted.clear();
    emit HiddenChanged(false);
}
