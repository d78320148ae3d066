#include "browser/HalvoView.h"

#include "browser/CrashedPage.h"
#include "browser/PageBridge.h"
#include "browser/PageDialogHost.h"
#include "browser/PageKeepAlive.h"
#include "settings/AppSettings.h"
#include "browser/PageSessionWatch.h"
#include "catalogue/GameCatalogue.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>
#include <QWebEngineHistory>

CHalvoPage::CHalvoPage(QWebEngineProfile *profile, CHalvoView *view)
    : QWebEnginePage(profile, view), m_view(view), m_dialogs(new PageDialogHost(this))
{
}

bool CHalvoPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!m_view)
        return false; // closed; only waiting for its dialog's call to return
    if (m_view->TakeCrashReload(url, type, isMainFrame))
        return false;
    return !sessionWatch || sessionWatch->OnNavigationRequest(url);
}

QWebEnginePage *CHalvoPage::createWindow(WebWindowType)
{
    // Pop-ups (window.open, target=_blank) become pages of the hall, never
    // separate windows; without a handler the pop-up is refused.
    return newWindowHandler && m_view ? newWindowHandler(this) : nullptr;
}

void CHalvoPage::javaScriptAlert(const QUrl &, const QString &message)
{
    m_dialogs->Alert(m_view, message);
}

bool CHalvoPage::javaScriptConfirm(const QUrl &, const QString &message)
{
    return m_dialogs->Confirm(m_view, message);
}

bool CHalvoPage::javaScriptPrompt(const QUrl &, const QString &message, const QString &defaultText, QString *result)
{
    return m_dialogs->Prompt(m_view, message, defaultText, result);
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
        // The crash page is no document of the page's: the address bar and
        // the frame's record keep the address that crashed.
        if (!m_crashed)
            emit DocumentComplete(this, LocationUrl());
        emit PageLoaded(this);
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &CHalvoView::OnRenderProcessTerminated);
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] { UpdateHistoryState(); });
    connect(m_page, &QWebEnginePage::titleChanged, this,
            [this](const QString &title) { emit TitleChange(this, CleanTitle(title)); });
}

// The page is the view's child: the view unbinds it in its own destructor
// and then deletes it. (Clearing the page first would make the view build a
// throwaway page on the default profile.)
CHalvoView::~CHalvoView()
{
    // A dialog of the page waits in its loop further down the stack, inside
    // the engine's call into the page, which must outlive that call. The
    // page leaves the view silenced, its dialog ends as cancelled, and the
    // page goes once the call returned.
    if (m_page->m_dialogs->Asking()) {
        m_page->m_view = nullptr;
        for (QObject *object : {static_cast<QObject *>(m_page), static_cast<QObject *>(m_bridge),
                                static_cast<QObject *>(m_sessionWatch)})
            object->blockSignals(true);
        m_page->setAudioMuted(true);
        m_page->setParent(nullptr);
        m_page->m_dialogs->CancelAll(true);
    }
}

void CHalvoView::RestartTimer()
{
    loadTicks = 0;
    m_timer.start(1000, this);
}

void CHalvoView::Navigate(const QString &address)
{
    m_crashed = m_crashPageLost = false;
    RestartTimer();
    lastAddress = address;
    m_page->load(QUrl(address));
}

void CHalvoView::GoBack()
{
    m_crashed = m_crashPageLost = false;
    RestartTimer();
    m_page->triggerAction(QWebEnginePage::Back);
}

void CHalvoView::GoForward()
{
    m_crashed = m_crashPageLost = false;
    RestartTimer();
    m_page->triggerAction(QWebEnginePage::Forward);
}

void CHalvoView::Refresh()
{
    // Refreshing the crash page means loading what crashed again.
    if (m_crashed) {
        Navigate(m_crashedAddress.toString());
        return;
    }
    RestartTimer();
    m_page->triggerAction(QWebEnginePage::Reload);
}

void CHalvoView::OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    // A clean exit is the engine shutting the process down, not a loss.
    if (status == QWebEnginePage::NormalTerminationStatus || m_crashPageLost)
        return;
    if (m_crashed) {
        m_crashPageLost = true;
        return;
    }
    m_crashed = true;
    m_crashedAddress = m_page->url();
    if (m_crashedAddress.isEmpty())
        m_crashedAddress = QUrl(lastAddress);
    m_timer.stop();
    // Not from inside the engine's notification: load once it returned.
    const QString html = CrashedPage::Html(m_crashedAddress, status, exitCode);
    QTimer::singleShot(0, this, [this, html] {
        if (m_crashed && !m_crashPageLost)
            m_page->setHtml(html);
    });
}

bool CHalvoView::TakeCrashReload(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    if (!m_crashed || !isMainFrame || type != QWebEnginePage::NavigationTypeLinkClicked || url != m_crashedAddress)
        return false;
    // Loaded by the view itself, as the hall loads any address: the page
    // timer restarts, and an address a page may not open itself (data:)
    // works too.
    const QString address = url.toString();
    QTimer::singleShot(0, this, [this, address] { Navigate(address); });
    return true;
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

void CHalvoView::childEvent(QChildEvent *event)
{
    // The engine draws the page through a child widget, replaced when the
    // page moves to another renderer; each one is watched for being hidden.
    if (event->added())
        event->child()->installEventFilter(this);
    QWebEngineView::childEvent(event);
}

bool CHalvoView::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden view drops its scene graph: its render target, depth buffer
    // and the texture of the page's last frame (three page-sized buffers)
    // go back to the system and are made again when it is shown. Only the
    // drawing stops; the page keeps its size and keeps running. Set at each
    // hide, since the widget may have made itself a new scene window.
    if (event->type() == QEvent::Hide) {
        if (auto *quick = qobject_cast<QQuickWidget *>(watched))
            quick->quickWindow()->setPersistentSceneGraph(false);
    }
    return QWebEngineView::eventFilter(watched, event);
}
