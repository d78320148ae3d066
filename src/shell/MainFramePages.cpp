// The main frame's pages as tabs: opening pages for portal commands, games,
// categories and plain addresses, finding an open page again, binding new
// views to tabs, and following page events into tabs and the address bar.
#include "shell/MainFrame.h"

#include "base/Messages.h"
#include "base/PortalConfig.h"
#include "base/StringTable.h"
#include "browser/HalvoView.h"
#include "browser/PageDownloads.h"
#include "browser/PagePermissions.h"
#include "browser/PageProfile.h"
#include "catalogue/LeftMenuView.h"
#include "shell/FrameSession.h"
#include "shell/PageAudio.h"
#include "shell/PageFullScreen.h"
#include "shell/PageZoom.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/IconCache.h"
#include "shell/Commands.h"
#include "shell/UrlInput.h"
#include "controls/PageTabBar.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {
// The icon-cache index of an address (its download starts when it is new);
// -1 keeps the tab's current picture.
int IconIndexOf(const QString &address)
{
    return address.isEmpty() ? -1 : CIconCache::Instance().GetIconIndex(address);
}
} // namespace

CHalvoView *CMainFrame::ViewOfTab(int tab) const
{
    // Tabs keep their page as an opaque frame handle; the frame owns the view.
    return m_tabBar ? static_cast<CHalvoView *>(const_cast<void *>(m_tabBar->TabFrame(tab))) : nullptr;
}

CHalvoView *CMainFrame::ActiveView() const
{
    return m_tabBar ? ViewOfTab(m_tabBar->CurrentTab()) : nullptr;
}

CHalvoView *CMainFrame::CreatePageFor(PageRecord *record)
{
    // The new page binds itself to the pending record while it is created.
    m_pagesByKey.insert(record->pageKey, record);
    m_pendingPageKey = record->pageKey;
    CHalvoView *view = CreatePageView();
    m_pendingPageKey.clear();
    return view;
}

void CMainFrame::ActivateView(CHalvoView *view)
{
    // Another page shown ends a page's full screen (tab keys, the tree, ...).
    if (m_pageFullScreen->Active() && m_pageFullScreen->View() != view)
        m_pageFullScreen->End();
    // Only the page shown is visible, as in any browser: pages nobody sees
    // cost no compositing. Their games keep running through the page script
    // that serves their frames while hidden (and the engine flags that keep
    // their timers at full rate).
    view->show();
    view->raise();
    for (QObject *child : m_pageArea->children()) {
        if (auto *other = qobject_cast<CHalvoView *>(child); other && other != view)
            other->hide();
    }
    // Every way of showing a page ends here (address bar, tree, search list,
    // tab click, new pages): the page shown takes the keyboard, as in a
    // browser, so a game gets its arrow keys without a click into it first.
    view->setFocus(Qt::OtherFocusReason);
    // Back and forward on the toolbar are those of the page now shown, not
    // of the one shown before.
    UpdateCommandStates();
}

void CMainFrame::ShowAddress(const QString &address)
{
    m_urlInput->SetAddress(address);
}

void CMainFrame::OpenPortalPage(int command)
{
    const int stringId = command - 32675;
    const QString key = LoadKelmoString(StringId::PageKeyFormat).arg(stringId);
    if (PageRecord *record = m_pagesByKey.value(key)) {
        const int tab = m_tabBar->FindTabByFrame(record->view);
        if (tab >= 0)
            m_tabBar->ShowTab(tab);
        ShowAddress(record->address);
        if (record->view) {
            ActivateView(record->view);
            record->view->Navigate(record->address);
            m_tabBar->SetTabLoaded(tab, false);
        }
        return;
    }
    auto *record = new PageRecord{key, LoadKelmoString(stringId), nullptr, command};
    ShowAddress(record->address);
    CreatePageFor(record);
}

QString CMainFrame::PageKeyFor(const QString &address, bool *isGame)
{
    // A game's page by its id, a category's official site by the category
    // id (exact address), anything else by the address itself.
    GameCatalogue &catalogue = GameCatalogue::Instance();
    if (GameRecord *game = catalogue.FindGameByUrl(address)) {
        *isGame = true;
        return game->id;
    }
    *isGame = false;
    for (CategoryRecord *category : catalogue.Categories()) {
        if (!category->url.isEmpty() && category->url == address)
            return category->id;
    }
    return address;
}

QWebEnginePage *CMainFrame::OpenUrlInPage(const QString &address)
{
    bool isGame = false;
    QWebEnginePage *page = OpenKeyedPage(PageKeyFor(address, &isGame), address);
    if (isGame)
        GameCatalogue::Instance().CountPlay(address);
    ShowAddress(address);
    return page;
}

QWebEnginePage *CMainFrame::OpenKeyedPage(const QString &key, const QString &address)
{
    if (PageRecord *record = m_pagesByKey.value(key)) {
        if (!record->view)
            return nullptr;
        const int tab = m_tabBar->FindTabByFrame(record->view);
        if (tab >= 0)
            m_tabBar->ShowTab(tab);
        ActivateView(record->view);
        record->view->Navigate(address);
        m_tabBar->SetTabLoaded(tab, false);
        return record->view->page();
    }
    CHalvoView *view = CreatePageFor(new PageRecord{key, address, nullptr, 0});
    return view ? view->page() : nullptr;
}

CHalvoView *CMainFrame::CreatePageView()
{
    // The pages' downloads are taken over with the first page, when the
    // shared profile comes to life.
    if (!m_pageDownloads) {
        m_pageDownloads = new CPageDownloads(SharedPageProfile(), this);
        m_pageDownloads->SetFallbackPage([this] { return ActiveView(); });
    }
    // The new-page step: the view is made and bound synchronously.
    auto *view = new CHalvoView(SharedPageProfile(), m_pageArea);
    view->setGeometry(m_pageArea->rect());
    view->HalvoPage()->newWindowHandler = [this](CHalvoPage *opener) { return OnNewWindow(opener); };
    connect(view, &CHalvoView::PageLoaded, this,
            [this](CHalvoView *v) { SendKelmoMessage(this, WM_PAGE_LOADED, qintptr(v)); });
    connect(view, &CHalvoView::DocumentComplete, this, &CMainFrame::OnDocumentComplete);
    connect(view, &CHalvoView::TitleChange, this, &CMainFrame::OnTitleChange);
    connect(view, &CHalvoView::FavouriteAdded, m_tree, &CLeftMenuView::AddFavouriteItem);
    m_session->WatchView(view);
    m_pageAudio->WatchView(view);
    m_pageZoom->WatchView(view);
    m_pagePermissions->WatchView(view);
    m_pageFullScreen->WatchView(view);
    connect(view, &CHalvoView::CommandStateChange, this, [this](CHalvoView *v) {
        if (v == ActiveView())
            UpdateCommandStates();
    });
    view->show();
    ActivateView(view);
    RegisterNewPage(view);
    return view;
}

void CMainFrame::RegisterNewPage(CHalvoView *view)
{
    // The first page is the lobby, which stays: its tab has no close button.
    const int tab = m_tabBar->InsertTab(m_tabBar->TabCount(), QString(), 0, m_tabBar->TabCount() == 0);
    m_tabBar->SetTabFrame(tab, view);
    m_tabBar->ShowTab(tab);
    PageRecord *record = m_pendingPageKey.isEmpty() ? nullptr : m_pagesByKey.value(m_pendingPageKey);
    if (record) {
        record->view = view;
        m_pagesByFrame.insert(view, record);
        m_pendingPageKey.clear();
        if (!record->address.isEmpty())
            view->Navigate(record->address);
        m_tabBar->SetTabLoaded(tab, false);
        ApplyTabTextAndImage(tab, record);
    }
    RecalcLayout();
    UpdateCommandStates();
}

void CMainFrame::ApplyTabTextAndImage(int tab, PageRecord *record)
{
    GameCatalogue &catalogue = GameCatalogue::Instance();
    if (GameRecord *game = catalogue.FindGame(record->pageKey)) {
        if (CategoryRecord *category = catalogue.FirstMatchingCategory(game->id)) {
            m_tabBar->SetTabText(game->fullname, tab, IconIndexOf(GameCatalogue::EffectiveIcon(*category)));
            ShowAddress(game->url);
        }
    } else if (CategoryRecord *category = catalogue.FindCategory(record->pageKey)) {
        m_tabBar->SetTabText(category->name, tab, IconIndexOf(GameCatalogue::EffectiveIcon(*category)));
        ShowAddress(category->url);
    } else if (record->commandId) {
        const QString text = LoadKelmoString(record->commandId);
        const int image = text == LoadKelmoString(Cmd::OpenLobby) ? 0 : record->commandId - Cmd::OpenHome + 2;
        m_tabBar->SetTabText(text, tab, image);
    }
}

void CMainFrame::OnTabSelChange()
{
    CHalvoView *view = ActiveView();
    if (!view)
        return;
    ActivateView(view);
    if (PageRecord *record = m_pagesByFrame.value(view))
        ShowAddress(record->address);
    UpdateCommandStates();
}

void CMainFrame::OnTabClosing(int position)
{
    if (CHalvoView *view = ViewOfTab(position))
        ClosePageOfView(view);
}

void CMainFrame::ClosePageOfView(CHalvoView *view)
{
    PageRecord *record = m_pagesByFrame.take(view);
    if (record) {
        if (m_pagesByKey.value(record->pageKey) == record)
            m_pagesByKey.remove(record->pageKey);
        delete record;
    }
    m_popupAwaitingLocation.remove(view);
    m_popupTimes.remove(view->HalvoPage());
    m_pageFullScreen->ViewGone(view);
    // The engine may still be inside one of the page's callbacks.
    view->hide();
    view->deleteLater();
}

void CMainFrame::OnPageLoaded(CHalvoView *view)
{
    if (!view || !m_pagesByFrame.contains(view))
        return;
    for (int tab = 0; tab < m_tabBar->TabCount(); ++tab) {
        if (m_tabBar->TabFrame(tab) == view)
            m_tabBar->SetTabLoaded(tab, true);
    }
    emit Progress("loaded " + view->LocationUrl().toUtf8());
}

void CMainFrame::OnDocumentComplete(CHalvoView *view, const QString &location)
{
    if (m_popupAwaitingLocation.value(view))
        AdoptPopupLocation(view, location);
    if (view == ActiveView())
        ShowAddress(location);
    if (PageRecord *record = m_pagesByFrame.value(view))
        record->address = location;
}

void CMainFrame::OnTitleChange(CHalvoView *view, const QString &title)
{
    PageRecord *record = m_pagesByKey.value(view->lastAddress);
    if (!record || record->view != view)
        return;
    const int tab = m_tabBar->FindTabByFrame(view);
    if (tab < 0)
        return;
    m_tabBar->SetTabText(tab == 0 ? LoadKelmoString(StringId::AppName) : title, tab, 0);
}

void CMainFrame::NavigateCurrent(int command)
{
    const int tab = m_tabBar->CurrentTab();
    PageRecord *record = m_pagesByFrame.value(ViewOfTab(tab));
    if (!record || !record->view)
        return;
    if (command == Cmd::Back)
        record->view->GoBack();
    else if (command == Cmd::Forward)
        record->view->GoForward();
    else
        record->view->Refresh();
    m_tabBar->SetTabLoaded(tab, false);
}

QWebEnginePage *CMainFrame::OnNewWindow(CHalvoPage *opener)
{
    // A page that opens pop-ups in a loop gets a few, then is refused until
    // it calms down: the player keeps a usable hall and can close the rest.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::deque<qint64> &times = m_popupTimes[opener];
    while (!times.empty() && now - times.front() > PopupWindowMs)
        times.pop_front();
    if (int(times.size()) >= PopupBurst)
        return nullptr;
    times.push_back(now);

    // The address is not known yet: the pop-up gets its own page now (so its
    // content and opener stay connected) and is keyed once its first
    // document tells where it is.
    const QString key = QStringLiteral("popup:%1").arg(++m_popupSerial);
    CHalvoView *view = CreatePageFor(new PageRecord{key, QString(), nullptr, 0});
    m_popupAwaitingLocation.insert(view, true);
    connect(view, &QWebEngineView::urlChanged, this, [this, view](const QUrl &url) {
        if (m_popupAwaitingLocation.value(view) && !url.isEmpty() && url.scheme() != QLatin1String("about"))
            AdoptPopupLocation(view, url.toString());
    });
    return view->page();
}

void CMainFrame::AdoptPopupLocation(CHalvoView *view, const QString &location)
{
    m_popupAwaitingLocation.remove(view);
    PageRecord *record = m_pagesByFrame.value(view);
    if (!record)
        return;
    // The key the page would have had if the hall had opened the address.
    bool game = false;
    const QString key = PageKeyFor(location, &game);
    PageRecord *existing = m_pagesByKey.value(key);
    if (existing && existing != record && existing->view) {
        // The page is open already: it shows the address, the pop-up goes.
        const int tab = m_tabBar->FindTabByFrame(view);
        existing->view->Navigate(location);
        QTimer::singleShot(0, this, [this, view, tab, existing] {
            const int current = m_tabBar->FindTabByFrame(view);
            if (current >= 0 && current == tab)
                m_tabBar->CloseTab(current);
            const int shown = m_tabBar->FindTabByFrame(existing->view);
            if (shown >= 0) {
                m_tabBar->SelectTab(shown);
                m_tabBar->ShowTab(shown);
            }
        });
        return;
    }
    m_pagesByKey.remove(record->pageKey);
    record->pageKey = key;
    record->address = location;
    view->lastAddress = location;
    m_pagesByKey.insert(key, record);
    if (game)
        GameCatalogue::Instance().CountPlay(location);
    const int tab = m_tabBar->FindTabByFrame(view);
    if (tab >= 0) {
        ApplyTabTextAndImage(tab, record);
        if (!view->title().isEmpty() && !game)
            OnTitleChange(view, CHalvoView::CleanTitle(view->title()));
    }
}

void CMainFrame::ReloadPortalPages(CHalvoView *skip)
{
    const PortalConfig &portal = PortalConfig::Instance();
    GameCatalogue &catalogue = GameCatalogue::Instance();
    for (PageRecord *record : std::as_const(m_pagesByFrame)) {
        if (!record->view || record->view == skip || !portal.IsPortalHost(QUrl(record->address)))
            continue;
        if (GameRecord *game = catalogue.FindGame(record->pageKey)) {
            record->view->Navigate(game->url);
        } else {
            record->view->Refresh();
        }
        m_tabBar->SetTabLoaded(m_tabBar->FindTabByFrame(record->view), false);
    }
}

void CMainFrame::SignOut()
{
    signedIn = false;
    CHalvoView *first = ViewOfTab(0);
    PageRecord *firstRecord = m_pagesByFrame.value(first);
    // Records whose page was never created are only in the key map: they go
    // too, or they would outlive both maps.
    QSet<PageRecord *> records(m_pagesByKey.cbegin(), m_pagesByKey.cend());
    for (PageRecord *record : std::as_const(m_pagesByFrame))
        records.insert(record);
    // Every other page goes, whether a record or only its tab knows it.
    QSet<CHalvoView *> views;
    for (PageRecord *record : std::as_const(records)) {
        if (record == firstRecord)
            continue;
        if (record->view)
            views.insert(record->view);
        delete record;
    }
    for (int tab = 1; tab < m_tabBar->TabCount(); ++tab) {
        if (CHalvoView *view = ViewOfTab(tab))
            views.insert(view);
    }
    views.remove(first);
    for (CHalvoView *view : std::as_const(views)) {
        m_popupAwaitingLocation.remove(view);
        m_popupTimes.remove(view->HalvoPage());
        view->hide();
        view->deleteLater();
    }
    m_tabBar->ShowTab(0);
    for (int tab = m_tabBar->TabCount() - 1; tab >= 1; --tab)
        m_tabBar->RemoveTab(tab);
    m_pagesByKey.clear();
    m_pagesByFrame.clear();
    if (firstRecord) {
        m_pagesByKey.insert(firstRecord->pageKey, firstRecord);
        m_pagesByFrame.insert(first, firstRecord);
    }
    // The session cookies go, and the first page's domain is noted again.
    m_session->AfterSignOut(first);
    if (first) {
        ActivateView(first);
        first->RestartTimer();
        first->Navigate(LoadKelmoString(StringId::LobbyUrl));
        ShowAddress(LoadKelmoString(StringId::LobbyUrl));
    }
    update();
    UpdateCommandStates();
}
