// One page of the hall: a web view on the shared profile that shows no
// context menu, never shows script errors, reports its loading state (with a
// 15-second fall-back), hands pop-ups to the frame and, when its renderer
// process dies, shows a page of its own that says so.
#pragma once

#include <QBasicTimer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

class QWebEngineProfile;
class CHalvoView;
class PageBridge;
class PageDialogHost;
class PageSessionWatch;
struct GameRecord;

class CHalvoPage final : public QWebEnginePage
{
    Q_OBJECT
public:
    CHalvoPage(QWebEngineProfile *profile, CHalvoView *view);

    // Makes the page that a pop-up of this page loads into, or nullptr to
    // refuse it. Set by the frame.
    std::function<QWebEnginePage *(CHalvoPage *opener)> newWindowHandler;
    // Set by the view: the portal-session rules every navigation passes.
    PageSessionWatch *sessionWatch = nullptr;
    // The page's alert, confirm, prompt and leave question, over its view.
    PageDialogHost *Dialogs() const { return m_dialogs; }

protected:
    // Script errors and console output stay silent.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &, const QString &message) override;
    bool javaScriptConfirm(const QUrl &, const QString &message) override;
    bool javaScriptPrompt(const QUrl &, const QString &message, const QString &defaultText, QString *result) override;

private:
    friend class CHalvoView;
    // Null once the view went while a dialog of the page was open.
    CHalvoView *m_view;
    PageDialogHost *m_dialogs;
};

class CHalvoView final : public QWebEngineView
{
    Q_OBJECT
public:
    CHalvoView(QWebEngineProfile *profile, QWidget *parent);
    ~CHalvoView() override;

    CHalvoPage *HalvoPage() const { return m_page; }
    PageBridge *Bridge() const { return m_bridge; }
    // A text field of the page has the keyboard.
    bool EditingText() const;
    PageSessionWatch *SessionWatch() const { return m_sessionWatch; }

    // window.external.AddFavorite: the game at the address, else the game of
    // the page's own location, becomes a favourite unless it is one.
    void AddFavorite(const QString &address);

    void Navigate(const QString &address);
    void GoBack();
    void GoForward();
    void Refresh();
    QString LocationUrl() const;
    // The renderer died and the page says so; the address it showed then.
    bool Crashed() const { return m_crashed; }
    QUrl CrashedAddress() const { return m_crashedAddress; }
    bool CanGoBack() const { return canGoBack; }
    bool CanGoForward() const { return canGoForward; }
    // Restarts the one-second page timer: a page that never completes stops
    // counting as loading 15 seconds after its last navigation began.
    void RestartTimer();

    static constexpr int LoadTimeoutTicks = 15;

    QString lastAddress; // the last address the hall itself sent this page to
    int loadTicks = 0;
    bool canGoForward = false;
    bool canGoBack = false;

    // A title fit for a tab: control characters become spaces, runs of
    // white space collapse, and the length is bounded.
    static QString CleanTitle(const QString &title);

signals:
    // The document completed (DocumentComplete) with the browser's location.
    void DocumentComplete(CHalvoView *view, const QString &location);
    // The page should stop showing its loading state (document completed or
    // the timer ran out).
    void PageLoaded(CHalvoView *view);
    void TitleChange(CHalvoView *view, const QString &title);
    void CommandStateChange(CHalvoView *view);
    // Page script made this game a favourite; the game tree shows it.
    void FavouriteAdded(GameRecord *game);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class CHalvoPage;
    void UpdateHistoryState();
    void OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    // The player's "重新载入" on the crash page; false for other navigations.
    bool TakeCrashReload(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame);

    CHalvoPage *m_page;
    PageBridge *m_bridge;
    PageSessionWatch *m_sessionWatch;
    QBasicTimer m_timer;
    bool m_crashed = false;
    // The crash page's own renderer died too: nothing more is shown until
    // the player or the hall navigates, so a dying renderer cannot make the
    // view load page after page by itself.
    bool m_crashPageLost = false;
    QUrl m_crashedAddress;
};
