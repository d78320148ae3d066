#include "shell/FrameResume.h"

#include "base/PortalConfig.h"
#include "browser/HalvoView.h"
#include "catalogue/GameCatalogue.h"
#include "controls/PageInfoBar.h"
#include "controls/PageTabBar.h"
#include "desktop/SleepWatch.h"
#include "shell/MainFrame.h"

#include <QPointer>
#include <QUrl>

namespace {
const QString kBarName = QStringLiteral("resumeBar");
} // namespace

CFrameResume::CFrameResume(CMainFrame *frame) : QObject(frame), m_frame(frame), m_watch(new CSleepWatch(this))
{
    connect(m_watch, &CSleepWatch::Resumed, this, &CFrameResume::OnResumed);
}

CPageInfoBar *CFrameResume::BarOf(const CHalvoView *view)
{
    return view ? view->findChild<CPageInfoBar *>(kBarName, Qt::FindDirectChildrenOnly) : nullptr;
}

void CFrameResume::OnResumed()
{
    const PortalConfig &portal = PortalConfig::Instance();
    const GameCatalogue &catalogue = GameCatalogue::Instance();
    // Copied: a reload may come back into the frame's maps.
    const QList<PageRecord *> records = m_frame->PagesByKey().values();
    for (PageRecord *record : records) {
        if (!record->view)
            continue;
        // A game's page is keyed by the game's id, wherever it lives.
        if (catalogue.FindGame(record->pageKey)) {
            AskToReload(record->view);
        } else if (portal.IsPortalHost(QUrl(record->address))) {
            record->view->Refresh();
            m_frame->TabBar()->SetTabLoaded(m_frame->TabBar()->FindTabByFrame(record->view), false);
        }
    }
}

void CFrameResume::AskToReload(CHalvoView *view)
{
    if (BarOf(view))
        return; // asked already (two wake-ups, no answer)
    auto *bar = new CPageInfoBar(view);
    bar->setObjectName(kBarName);
    bar->SetText(QStringLiteral("电脑刚从睡眠中唤醒，游戏可能已经断开连接。"));
    bar->AddButton(QStringLiteral("重新载入"), ReloadButton);
    bar->AddButton(QStringLiteral("忽略"), IgnoreButton);
    const QPointer<CHalvoView> page = view;
    connect(bar, &CPageInfoBar::ButtonClicked, this, [this, page](int id) {
        if (id == ReloadButton && page)
            ReloadGame(page);
    });
}

void CFrameResume::ReloadGame(CHalvoView *view)
{
    PageRecord *record = m_frame->RecordOfView(view);
    if (!record)
        return;
    // From the game's own address, as the frame reloads portal games after
    // a sign-in: the page's later address may carry the stale session.
    if (const GameRecord *game = GameCatalogue::Instance().FindGame(record->pageKey))
        view->Navigate(game->url);
    else
        view->Refresh();
    m_frame->TabBar()->SetTabLoaded(m_frame->TabBar()->FindTabByFrame(view), false);
}
