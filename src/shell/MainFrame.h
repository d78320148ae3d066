// The one top-level window of the hall: frameless, drawn from the skin, with
// its bars, its pages as tabs, its commands and the private messages the
// other parts send it.
#pragma once

#include "base/InstanceBlock.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <memory>

class BossKeyButton;
class CCloseBar;
class CHalvoView;
class CHalvoPage;
class CPrettyBar;
class FrameRequestSink;
class CBossMode;
class CFrameClosing;
class CPageAudio;
class CPageScreenshot;
class CPageZoom;
class CPagePermissions;
class CReopenTabs;
class CTabMenu;
class CFrameSession;
class CFrameUpdate;
class CTrayIcon;
class CFullScreenMode;
class CPageFullScreen;
class CPageDownloads;
class CGlobalHotKey;
class CLeftMenuView;
class CLeftPane;
class CResizeBar;
class QueryItemBar;
class CUrlInput;
class PageTabBar;
class QAction;
class QMenu;
class QWebEnginePage;
class SkinElement;

// One page: its key, the address first requested (then the location of each
// completed document), its view, and the command that opened it (0 unless a
// portal page). The view doubles as the page's frame window.
struct PageRecord
{
    QString pageKey;
    QString address;
    CHalvoView *view = nullptr;
    int commandId = 0;
};

class CMainFrame final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ResizeZone = 10;
    static constexpr QSize MinimumTrackSize{500, 400};
    // Pop-ups a page may open in a burst before further ones are refused.
    static constexpr int PopupBurst = 5;
    static constexpr int PopupWindowMs = 10000;

    CMainFrame();
    ~CMainFrame() override;
    Q_DISABLE_COPY_MOVE(CMainFrame)

    bool Create();
    void ShowMaximisedFrame();
    // Shows the frame again after it was hidden, as it was.
    void ShowRestored();
    // Shown maximised, with the window manager's confirmation still to come:
    // a state it reports meanwhile may be a leftover of the hidden window.
    bool MaximisePending() const { return m_maximiseAsks > 0; }
    CFrameSession *Session() const { return m_session; }
    CBossMode *BossMode() const { return m_bossMode; }
    CFullScreenMode *FullScreenMode() const { return m_fullScreenMode; }
    CPageFullScreen *PageFullScreen() const { return m_pageFullScreen; }
    CGlobalHotKey *HotKeys() const { return m_hotKeys; }
    CTrayIcon *TrayIcon() const { return m_tray; }
    CFrameUpdate *UpdateCheck() const { return m_update; }
    CPageAudio *PageAudio() const { return m_pageAudio; }
    CPageScreenshot *Screenshot() const { return m_screenshot; }
    CPageZoom *PageZoom() const { return m_pageZoom; }
    CPagePermissions *PagePermissions() const { return m_pagePermissions; }
    CReopenTabs *ReopenTabs() const { return m_reopenTabs; }
    CTabMenu *TabMenu() const { return m_tabMenu; }
    // Command 32807: the hall back in front, from the tray or minimised.
    void OpenHall();
    // Command 57664.
    void ShowAbout();
    // Command 32793: the settings dialog, whose changes take effect at once.
    void ShowSettings();
    // The full-screen accelerator from the settings (Ctrl+F without one).
    void ApplyFullScreenKey();
    // The boss key from the settings, grabbed system-wide where possible.
    void ApplyBossKey();

    // Pages as tabs.
    void OpenPortalPage(int command);
    QWebEnginePage *OpenUrlInPage(const QString &address);
    QWebEnginePage *OpenKeyedPage(const QString &key, const QString &address);
    void RegisterNewPage(CHalvoView *view);
    void ReloadPortalPages(CHalvoView *skip);
    void SignOut();

    // The command table: every command the frame answers, by its number.
    QAction *Command(int id) const { return m_commands.value(id); }
    void UpdateCommandStates();

    int InstanceSlot() const { return m_instanceSlot; }
    FrameRequestSink *RequestSink() const { return m_requestSink.get(); }
    PageTabBar *TabBar() const { return m_tabBar; }
    CUrlInput *AddressBar() const { return m_urlInput; }
    CCloseBar *CaptionBar() const { return m_captionBar; }
    CPrettyBar *ToolBar() const { return m_toolBar; }
    BossKeyButton *BossKeyBar() const { return m_bossKeyButton; }
    // Shows the main menu below the caption bar's menu button (command 333).
    void ShowMainMenu();
    CLeftPane *LeftPane() const { return m_leftPane; }
    CLeftMenuView *GameTree() const { return m_tree; }
    QueryItemBar *SearchBar() const { return m_searchBar; }
    CResizeBar *PaneToggleBar() const { return m_resizeBar; }
    QWidget *PageArea() const { return m_pageArea; }
    const QMap<QString, PageRecord *> &PagesByKey() const { return m_pagesByKey; }
    PageRecord *RecordOfView(const CHalvoView *view) const { return m_pagesByFrame.value(view); }
    CHalvoView *ActiveView() const;
    CHalvoView *ViewOfTab(int tab) const;
    QRect LogoRect() const { return m_logoRect; }
    QRect ResizeZoneRect(int zone) const { return m_zones[zone]; }
    // Whether a point lies in the band the window is dragged by.
    bool InDragBand(const QPoint &point) const;

    // The text the frame paints as its title.
    QString TitleText() const;
    // The main menu as shown by command 333 (built afresh each time).
    QMenu *BuildMainMenu();

    bool fullScreen = false;
    bool leftPaneShown = true;
    bool signedIn = false;
    bool loginDialogOpen = false;

    // Binds the skin's elements to the frame and its bars (after every skin load).
    void BindSkinElements();
    void RecalcLayout();

signals:
    // Start-up milestones ("shown", "loaded <address>") for whoever watches
    // the start: the application turns them into the developer hook.
    void Progress(const QByteArray &line);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Asks the window manager once more for the maximised state, a moment
    // after the frame is on screen.
    void MaximiseAgainOnceShown();
    enum Zone { ZoneRight = 0, ZoneBottom = 1, ZoneCorner = 2, DragMove = 3 };

    void OnInitialUpdate();
    void CreateCommands();
    void OnCommand(int id);
    void OnDestroy();
    void WriteDataFiles();
    void CreateCatalogueBars();
    void OnPaneToggled(bool paneShown);
    int ZoneAt(const QPoint &point) const;
    void BeginOwnDrag(int kind, const QPoint &globalPos);

    // Page plumbing.
    CHalvoView *CreatePageView();
    CHalvoView *CreatePageFor(PageRecord *record);
    void ShowAddress(const QString &address);
    void ActivateView(CHalvoView *view);
    void OnTabSelChange();
    void OnTabClosing(int position);
    void OnPageLoaded(CHalvoView *view);
    void OnDocumentComplete(CHalvoView *view, const QString &location);
    void OnTitleChange(CHalvoView *view, const QString &title);
    QWebEnginePage *OnNewWindow(CHalvoPage *opener);
    void AdoptPopupLocation(CHalvoView *view, const QString &location);
    void ClosePageOfView(CHalvoView *view);
    void NavigateCurrent(int command);
    void ApplyTabTextAndImage(int tab, PageRecord *record);
    static QString PageKeyFor(const QString &address, bool *isGame);

    InstanceBlock m_instanceBlock;
    int m_instanceSlot = -1;
    // Receives the frame's HTTP answers on the request thread; it outlives
    // the thread's stop in the destroy step.
    std::unique_ptr<FrameRequestSink> m_requestSink;

    CCloseBar *m_captionBar = nullptr;
    CPrettyBar *m_toolBar = nullptr;
    BossKeyButton *m_bossKeyButton = nullptr;
    CUrlInput *m_urlInput = nullptr;
    CLeftPane *m_leftPane = nullptr;
    CLeftMenuView *m_tree = nullptr;
    QueryItemBar *m_searchBar = nullptr;
    CResizeBar *m_resizeBar = nullptr;
    CFrameSession *m_session = nullptr;
    CBossMode *m_bossMode = nullptr;
    CFullScreenMode *m_fullScreenMode = nullptr;
    CPageFullScreen *m_pageFullScreen = nullptr;
    CPageDownloads *m_pageDownloads = nullptr; // made with the first page
    CGlobalHotKey *m_hotKeys = nullptr;
    CTrayIcon *m_tray = nullptr;
    CFrameUpdate *m_update = nullptr;
    CPageAudio *m_pageAudio = nullptr;
    CPageScreenshot *m_screenshot = nullptr;
    CPageZoom *m_pageZoom = nullptr;
    CPagePermissions *m_pagePermissions = nullptr;
    CReopenTabs *m_reopenTabs = nullptr;
    CTabMenu *m_tabMenu = nullptr;
    CFrameClosing *m_closing = nullptr;
    bool m_endingNow = false; // the exit command decided: closing ends the program
    QAction *m_bossKeyFallback = nullptr; // where no system-wide grab exists
    PageTabBar *m_tabBar = nullptr;
    QWidget *m_pageArea = nullptr;

    const SkinElement *m_frameElement = nullptr;
    const SkinElement *m_displayElement = nullptr;
    const SkinElement *m_logoElement = nullptr;
    const SkinElement *m_logoMaxElement = nullptr;

    QHash<int, QAction *> m_commands;
    QMap<QString, PageRecord *> m_pagesByKey;
    QHash<const CHalvoView *, PageRecord *> m_pagesByFrame;
    QString m_pendingPageKey;
    int m_popupSerial = 0;
    QHash<const CHalvoView *, bool> m_popupAwaitingLocation;
    QHash<const CHalvoPage *, std::deque<qint64>> m_popupTimes;

    QRect m_zones[3];
    QRect m_borderRect;
    QRect m_logoRect;
    int m_ownDrag = -1; // a zone or DragMove while the frame sizes itself
    QPoint m_dragStart;
    QRect m_dragGeometry;
    bool m_destroyed = false;
    bool m_reportedShown = false;
    int m_maximiseAsks = 0; // second asks for maximising still to come
    bool m_inLayout = false;
};
