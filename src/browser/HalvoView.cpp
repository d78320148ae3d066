#include "browser/HalvoView.h"

#include "browser/PageBridge.h"
#include "browser/PageKeepAlive.h"
#include "settings/AppSettings.h"
#include "browser/PageSessionWatch.h"
#include "catalogue/GameCatalogue.h"

#include <QContextMenuEvent>
#include <QRegularExpression>
#include <QTimerEvent>
#include <QUrl>
#include <QWebEngineHistory>

CHalvoPage::CHalvoPage(QWebEngineProfile *profile, CHalvoView *view)
    : QWebEnginePage(profile, view), m_view(view)
{
}

bool CHalvoPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    return !sessionWatch || sessionWatch->OnNavigationRequest(url);
}

QWebEnginePage *CHalvoPage::createWindow(WebWindowType)
{
    // Pop-ups (window.open, target=_blank) become pages of the hall, never
    // separate windows; without a handler the pop-up is refused.
    return newWindowHandler ? newWindowHandler(this) : nullptr;
}

CHalvoView::CHalvoView(QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent), m_page(new CHalvoPage(profile, this)), m_bridge(PageBridge::Install(m_page)),
      m_sessionWatch(new PageSessionWatch(m_page, m_bridge))
{
    m_page->sessionWatch = m_sessionWatch;
    if (GetSettings().KeepGamesRunning)
        PageKeepAlive::Install(m_page);
    setPage(m_page);
    connect(m_bridge, &PageBridge::AddFavoriteCalled, this, &CHalvoView::AddFavorite);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) {
        UpdateHistoryState();
        emit DocumentComplete(this, LocationUrl());
        emit PageLoaded(this);
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] { UpdateHistoryState(); });
    connect(m_page, &QWebEnginePage::titleChanged, this,
            [this](const QString &title) { emit TitleChange(this, CleanTitle(title)); });
}

// The page is the view's child: the view unbinds it in its own destructor
// and then deletes it. (Clearing the page first would make the view build a
// throwaway page on the default profile.)
CHalvoView::~CHalvoView() = default;

void CHalvoView::RestartTimer()
{
    loadTicks = 0;
    m_timer.start(1000, this);
}

void CHalvoView::Navigate(const QString &address)
{
    RestartTimer();
    lastAddress = address;
    m_page->load(QUrl(address));
}

void CHalvoView::GoBack()
{
    RestartTimer();
    m_page->triggerAction(QWebEnginePage::Back);
}

void CHalvoView::GoForward()
{
    RestartTimer();
    m_page->triggerAction(QWebEnginePage::Forward);
}

void CHalvoView::Refresh()
{
    RestartTimer();
    m_page->triggerAction(QWebEnginePage::Reload);
}

QString CHalvoView::LocationUrl() const
{
    return m_page->url().toString();
}

bool CHalvoView::EditingText() const
{
    return m_bridge->Editing();
}

void CHalvoView::AddFavorite(const QString &address)
{
    GameCatalogue &catalogue = GameCatalogue::Instance();
    GameRecord *game = catalogue.FindGameByUrl(address);
    if (!game)
        game = catalogue.FindGameByUrl(LocationUrl());
    if (!game || game->favourite)
        return;
    game->favourite = true;
    emit FavouriteAdded(game);
}

void CHalvoView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWebEngineView::timerEvent(event);
        return;
    }
    if (++loadTicks >= LoadTimeoutTicks) {
        loadTicks = 0;
        m_timer.stop();
        emit PageLoaded(this);
    }
}

void CHalvoView::UpdateHistoryState()
{
    QWebEngineHistory *history = m_page->history();
    const bool back = history->canGoBack();
    const bool forward = history->canGoForward();
    if (back != canGoBack || forward != canGoForward) {
        canGoBack = back;
        canGoForward = forward;
        emit CommandStateChange(this);
    }
}

QString CHalvoView::CleanTitle(const QString &title)
{
    static const QRegularExpression space(QStringLiteral("[\\s\\x{0000}-\\x{001F}\\x{007F}]+"));
    QString clean = title.left(1024);
    clean.replace(space, QStringLiteral(" "));
    clean = clean.trimmed();
    if (clean.size() > 256)
        clean = clean.left(255) + QChar(0x2026);
    return clean;
}

void CHalvoView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}
