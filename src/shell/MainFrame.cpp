#include "shell/MainFrame.h"

#include "net/HttpRequestThread.h"
#include "base/DataFolder.h"
#include "base/Messages.h"
#include "base/StringTable.h"
#include "browser/HalvoView.h"
#include "browser/PageGraphics.h"
#include "browser/PagePermissions.h"
#include "net/DownloadThread.h"
#include "account/AccountManager.h"
#include "account/CookieDomainMap.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/LeftMenuView.h"
#include "catalogue/QueryItemBar.h"
#include "catalogue/ResizeBar.h"
#include "catalogue/IconCache.h"
#include "desktop/BossKey.h"
#include "desktop/TrayIcon.h"
#include "desktop/WindowWithdrawal.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/DlgOptions.h"
#include "desktop/GlobalHotKey.h"
#include "settings/AppSettings.h"
#include "settings/VirtualKeyMap.h"
#include "shell/Commands.h"
#include "shell/FrameRequestSink.h"
#include "shell/BossMode.h"
#include "shell/FrameClosing.h"
#include "shell/FrameSession.h"
#include "shell/FrameUpdate.h"
#include "shell/FullScreenMode.h"
#include "shell/PageFullScreen.h"
#include "shell/PageAudio.h"
#include "shell/PageScreenshot.h"
#include "shell/PageZoom.h"
#include "shell/ReopenTabs.h"
#include "shell/TabMenu.h"
#include "shell/FramePlayTime.h"
#include "shell/FrameResume.h"
#include "shell/TrayFavourites.h"
#include "shell/TabKeys.h"
#include "settings/HotKeyText.h"
#include "shell/FrameText.h"
#include "catalogue/LeftPane.h"
#include "shell/UrlInput.h"
#include "controls/BossKeyButton.h"
#include "controls/CloseBar.h"
#include "controls/FramePainter.h"
#include "controls/MDIClientWnd.h"
#include "controls/PageTabBar.h"
#include "controls/MessageBox.h"
#include "controls/PrettyBar.h"
#include "controls/SkinResources.h"
#include "skin/SkinElement.h"
#include "skin/SkinElementDraw.h"
#include "skin/SkinManager.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QThread>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

namespace {
const QColor kPortalBlue(3, 176, 228);
} // namespace

CMainFrame::CMainFrame()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(MinimumTrackSize);
    setWindowTitle(LoadKelmoString(StringId::MainTitle));
}

CMainFrame::~CMainFrame()
{
    OnDestroy();
    WriteDataFiles();
    CloseInstanceBlock(m_instanceBlock);
}

bool CMainFrame::Create()
{
    setWindowIcon(QIcon(QPixmap::fromImage(LoadKelmoBitmap(BitmapId::ProgramIcon))));
    // The page area first: pages fill it and only the tab bar switches.
    m_pageArea = new CMDIClientWnd(this);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));

    // The portal's catalogue is asked for at once; the request thread
    // starts with this first request.
    CIconCache &icons = CIconCache::Instance();
    icons.SetNotifyTarget(this);
    GameCatalogue &catalogue = GameCatalogue::Instance();
    catalogue.SetIconCache(&icons);
    m_requestSink = std::make_unique<FrameRequestSink>(this, &catalogue, &CHttpRequestThread::Instance());
    m_requestSink->RequestCatalogue();

    // Register this hall; without the block it runs unregistered and skips
    // the update check.
    if (OpenInstanceBlock(m_instanceBlock, true)) {
        m_instanceSlot = ClaimInstanceSlot(m_instanceBlock, std::uint32_t(::getpid()));
        if (m_instanceBlock.layout()->skipUpdateCheck == 0) {
            // The receiver of the answer first, then the request.
            m_update = new CFrameUpdate(this, m_requestSink.get(), m_instanceBlock.layout());
            m_requestSink->RequestUpdateDescription();
        }
    }

    // The navigator toolbar: back, forward, refresh, full screen.
    m_toolBar = new CPrettyBar(this);
    m_toolBar->SetBarStyle(CPrettyBar::AlignLeft);
    m_toolBar->LoadToolBar(BitmapId::Toolbar);
    m_toolBar->LoadStateList(BitmapId::ToolbarHot, CPrettyBar::ListHover);
    m_toolBar->LoadStateList(BitmapId::ToolbarHot, CPrettyBar::ListPressed);
    m_toolBar->LoadStateList(BitmapId::ToolbarDisabled, CPrettyBar::ListDisabled);
    m_toolBar->SetBackgroundBrush(QBrush(LoadKelmoBitmap(BitmapId::ToolbarBackground)));
    m_toolBar->SetEndBitmaps(LoadKelmoBitmap(BitmapId::ToolbarEnd), LoadKelmoBitmap(BitmapId::ToolbarEnd));
    m_toolBar->SetBorders(1, 0, 1, 0);
    connect(m_toolBar, &CPrettyBar::commandTriggered, this, &CMainFrame::OnCommand);

    m_bossKeyButton = new BossKeyButton(this);
    m_bossKeyButton->UpdateBossKeyLabel();

    // The caption bar: the main-menu button before minimise, maximise, close.
    m_captionBar = new CCloseBar(this);
    m_captionBar->InsertButton(0, Cmd::MainMenu);
    m_captionBar->LoadImageList(BitmapId::CaptionNormal, CCloseBar::ListNormal);
    m_captionBar->LoadImageList(BitmapId::CaptionHover, CCloseBar::ListHover);
    m_captionBar->LoadImageList(BitmapId::CaptionPressed, CCloseBar::ListPressed);
    connect(m_captionBar, &CCloseBar::commandTriggered, this, &CMainFrame::OnCommand);

    m_urlInput = new CUrlInput(this);
    connect(m_urlInput, &CUrlInput::AddressEntered, this, [this](const QString &text) {
        const QString address = NormaliseTypedAddress(text, ActiveView() ? ActiveView()->LocationUrl() : QString());
        if (!address.isEmpty())
            OpenUrlInPage(address);
    });
    CreateCatalogueBars();

    m_tabBar = new PageTabBar(this);
    m_tabBar->SetSpacing(5);
    m_tabBar->SetImageList([](int index) {
        const QVector<QImage> &images = CIconCache::Instance().ImageList();
        return index >= 0 && index < images.size() ? images[index] : QImage();
    });
    connect(m_tabBar, &PageTabBar::SelectionChanged, this, &CMainFrame::OnTabSelChange);
    // Hears a closing tab before the frame lets its page go.
    m_reopenTabs = new CReopenTabs(this);
    connect(m_tabBar, &PageTabBar::TabClosing, this, &CMainFrame::OnTabClosing);
    m_captionBar->raise();
    m_bossKeyButton->raise();

    // The icon index, then the cached catalogue with played and favourite
    // games; the portal's answer replaces it when it differs.
    icons.LoadIconIndex(DataFolderPath(QStringLiteral("icons.xml")));
    catalogue.LoadAtStartup();
    // The tree fills once the frame is up (the refresh command, posted).
    QMetaObject::invokeMethod(m_tree, "FillTree", Qt::QueuedConnection);

    m_session = new CFrameSession(this);
    m_bossMode = new CBossMode(this);
    m_fullScreenMode = new CFullScreenMode(this);
    m_pageFullScreen = new CPageFullScreen(this);
    m_hotKeys = new CGlobalHotKey(this);
    const auto bossKey = [this](int id) {
        if (id == BOSS_HOTKEY_ID)
            m_bossMode->Toggle();
    };
    connect(m_hotKeys, &CGlobalHotKey::Activated, this, bossKey);
    new CTabKeys(this);
    m_pageAudio = new CPageAudio(this);
    m_pageZoom = new CPageZoom(this);
    m_pagePermissions = new CPagePermissions(DataFolderPath(QStringLiteral("permissions.xml")), this);
    m_screenshot = new CPageScreenshot(this);
    m_tabMenu = new CTabMenu(this);
    connect(m_tabBar, &PageTabBar::TabMenuRequested, m_tabMenu, &CTabMenu::Show);
    m_tray = new CTrayIcon(this);
    connect(m_tray, &CTrayIcon::ShowHall, this, &CMainFrame::OpenHall);
    connect(m_tray, &CTrayIcon::CommandTriggered, this, &CMainFrame::OnCommand);
    connect(m_bossMode, &CBossMode::HiddenChanged, m_tray, [this](bool hidden) { m_tray->SetVisible(!hidden); });
    connect(m_bossMode, &CBossMode::HiddenChanged, m_pageFullScreen, [this](bool hidden) {
        if (hidden)
            m_pageFullScreen->End();
    });
    m_tray->SetVisible(true);
    m_closing = new CFrameClosing(this, [this] { return m_tray->IsVisible() && CTrayIcon::Available(); });
    new CTrayFavourites(this);
    new CFramePlayTime(this);
    new CFrameResume(this);
    connect(m_bossKeyButton, &BossKeyButton::bossKeyTriggered, this, bossKey);
    CreateCommands();
    BindSkinElements();
    PostKelmoMessage(this, WM_INITIALUPDATE);
    // The saved account marked for it signs in at once.
    m_session->Start();
    return true;
}

void CMainFrame::CreateCatalogueBars()
{
    GameCatalogue *catalogue = &GameCatalogue::Instance();
    m_searchBar = new QueryItemBar(this);
    m_searchBar->SetCatalogue(catalogue);
    connect(m_searchBar, &QueryItemBar::OpenUrlRequested, this, [this](const QString &url) { OpenUrlInPage(url); });

    m_leftPane = new CLeftPane(this);
    m_tree = new CLeftMenuView(m_leftPane);
    m_tree->SetCatalogue(catalogue);
    m_tree->SetMaxActives(GetSettings().MaxActives);
    m_tree->Model()->SetIconLookup(
        [](const QString &address) { return address.isEmpty() ? -1 : CIconCache::Instance().GetIconIndex(address); },
        [](int index) {
            const QVector<QImage> &images = CIconCache::Instance().ImageList();
            return index >= 0 && index < images.size() ? images[index] : QImage();
        });
    m_leftPane->SetTree(m_tree);
    connect(m_tree, &CLeftMenuView::OpenUrlRequested, this, [this](const QString &url) { OpenUrlInPage(url); });
    connect(m_tree, &CLeftMenuView::OpenPortalPageRequested, this, &CMainFrame::OpenPortalPage);

    m_resizeBar = new CResizeBar(this);
    connect(m_resizeBar, &CResizeBar::Toggled, this, &CMainFrame::OnPaneToggled);
}

void CMainFrame::OnPaneToggled(bool paneShown)
{
    leftPaneShown = paneShown;
    RecalcLayout();
    m_urlInput->update();
}

void CMainFrame::ShowRestored()
{
    // Mapped again before the window manager has finished taking it down
    // (the boss key pressed twice in quick succession), the frame can end up
    // unmanaged: never shown, or deaf to maximising. The manager says when it
    // is done, within milliseconds; a manager that never says is not waited
    // for long.
    const QDeadlineTimer giveUp(500);
    while (WindowWithdrawalPending(this) && !giveUp.hasExpired())
        QThread::msleep(2);
    const bool maximised = isMaximized();
    show();
    raise();
    activateWindow();
    // As at start-up: a window manager may map it again without the state.
    if (maximised)
        MaximiseAgainOnceShown();
}

void CMainFrame::ShowMaximisedFrame()
{
    // Without a window manager maximising does nothing, so the frame takes
    // the work area itself first.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
    MaximiseAgainOnceShown();
}

void CMainFrame::MaximiseAgainOnceShown()
{
    // Some window managers map a frameless window without the maximised
    // state it asked for; asked once more after the mapping, they comply.
    // The mapping can take seconds on a loaded machine, so the second ask
    // waits for the window to be on screen rather than for a fixed time.
    ++m_maximiseAsks;
    auto *watch = new QTimer(this);
    watch->setInterval(100);
    connect(watch, &QTimer::timeout, this, [this, watch, giveUp = QDeadlineTimer(30000)] {
        const bool exposed = windowHandle() && windowHandle()->isExposed();
        if (!exposed && !giveUp.hasExpired())
            return;
        watch->stop();
        watch->deleteLater();
        QTimer::singleShot(300, this, [this] {
            --m_maximiseAsks;
            if (isVisible() && !isMaximized() && !isMinimized() && !fullScreen && !m_pageFullScreen->Active())
                showMaximized();
        });
    });
    watch->start();
}

void CMainFrame::BindSkinElements()
{
    // A missing element leaves its receiver with its built-in drawing.
    SkinManager *skins = GetSkinManager();
    const auto element = [skins](SkinElementId id) -> const SkinElement * { return skins->GetElement(id); };
    m_frameElement = element(SkinElementId::MainFrame);
    m_displayElement = element(SkinElementId::DisplayFrame);
    m_logoElement = element(SkinElementId::BossKeyBG);
    m_logoMaxElement = element(SkinElementId::BossKeyBGMax);
    m_captionBar->BindSkinElement(element(SkinElementId::MainToolbar));
    m_toolBar->BindSkinElement(element(SkinElementId::Navigator));
    m_bossKeyButton->SetSkinElement(element(SkinElementId::BossKeyBtn));
    m_bossKeyButton->UpdateBossKeyLabel(); // its size depends on the element's font
    m_urlInput->SetElement(element(SkinElementId::UrlEditBorder));
    m_leftPane->SetElement(element(SkinElementId::ListFrame));
    m_tree->SetElements(element(SkinElementId::GameClass), element(SkinElementId::GameItem));
    m_searchBar->SetElements({element(SkinElementId::QbResert), element(SkinElementId::QbEdit),
                              element(SkinElementId::QbBg), element(SkinElementId::QbFrame),
                              element(SkinElementId::QbHighLight), element(SkinElementId::QbTextNormal),
                              element(SkinElementId::QbLockLight)});
    m_resizeBar->SetElements(element(SkinElementId::BtnSplitShow), element(SkinElementId::BtnSplitHide),
                             element(SkinElementId::MainBg));
    m_tabBar->BindTabElements(element(SkinElementId::TabCtrl), element(SkinElementId::ClosePage),
                              element(SkinElementId::MaxTabLine), element(SkinElementId::TabLine),
                              element(SkinElementId::ScrollLeft), element(SkinElementId::ScrollRight));
    RecalcLayout();
    update();
}

void CMainFrame::OnInitialUpdate()
{
    // The stored skin with the stored colour adjustment; the name goes back
    // into the settings so an unknown stored name becomes the one shown.
    AppSettings &settings = GetSettings();
    SkinManager *skins = GetSkinManager();
    if (skins->CurrentSkin() >= 0) {
        skins->ApplyTint(settings.hue, settings.saturation, settings.brightness);
        if (const SkinInfo *info = skins->GetSkinInfo(skins->CurrentSkin()))
            settings.skinId = info->folderName;
    }
    BindSkinElements();
    ApplyFullScreenKey();
    ApplyBossKey();
    if (!isMaximized() && !fullScreen)
        showMaximized();
}

void CMainFrame::ShowSettings()
{
    {
    CDlgOptions dialog(this, m_hotKeys);
    // Direct: a switched skin frees its old elements when the signal returns.
    connect(&dialog, &CDlgOptions::SkinPreviewChanged, this, &CMainFrame::BindSkinElements, Qt::DirectConnection);
    const int maxActives = GetSettings().MaxActives;
    connect(&dialog, &CDlgOptions::SettingsApplied, this, [this, maxActives] {
        if (GetSettings().MaxActives != maxActives) {
            m_tree->SetMaxActives(GetSettings().MaxActives);
            m_tree->FillTree();
        }
    });
    connect(&dialog, &CDlgOptions::FullScreenKeyChanged, this, &CMainFrame::ApplyFullScreenKey);
    connect(&dialog, &CDlgOptions::SettingsApplied, m_screenshot, &CPageScreenshot::ApplyKey);
    connect(&dialog, &CDlgOptions::BossKeyChanged, this, [this] {
        m_bossKeyButton->UpdateBossKeyLabel();
        RecalcLayout();
        update();
    });
    dialog.DoModal();
    }
    // Closing without OK puts the skin back as the dialog goes; every part
    // takes the elements of the skin now in force.
    BindSkinElements();
}

void CMainFrame::ApplyFullScreenKey()
{
    const HotKeySetting &key = GetSettings().FullScreenKey;
    const QKeySequence sequence = key.key ? VirtualKeyMap::ToKeySequence(key) : QKeySequence();
    m_commands[Cmd::FullScreen]->setShortcut(sequence.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_F) : sequence);
}

void CMainFrame::ApplyBossKey()
{
    const HotKeyRules::BossKeyOutcome outcome = RegisterBossKey(*m_hotKeys, this);
    // Without a system-wide grab (no X11) the key works while the hall has
    // the focus; the button and the tray always do.
    delete m_bossKeyFallback;
    m_bossKeyFallback = nullptr;
    if (outcome.status == HotKeyRules::BossKeyStatus::Unavailable && GetSettings().BossKey.key) {
        m_bossKeyFallback = new QAction(this);
        m_bossKeyFallback->setShortcut(VirtualKeyMap::ToKeySequence(GetSettings().BossKey));
        m_bossKeyFallback->setShortcutContext(Qt::WindowShortcut);
        connect(m_bossKeyFallback, &QAction::triggered, m_bossMode, &CBossMode::Toggle);
        addAction(m_bossKeyFallback);
    }
    if (!outcome.message.isEmpty())
        KelmoMessageBox(this, outcome.message, QMessageBox::Ok, QMessageBox::Warning);
}

void CMainFrame::CreateCommands()
{
    const auto add = [this](int id, const QString &text = {}) {
        auto *action = new QAction(text, this);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_commands.insert(id, action);
        return action;
    };
    add(Cmd::Back, QStringLiteral("后退"));
    add(Cmd::Forward, QStringLiteral("前进"));
    add(Cmd::Refresh, QStringLiteral("刷新"));
    add(Cmd::FullScreen, QStringLiteral("切换全屏(&F)"))->setCheckable(true);
    add(Cmd::Settings, QStringLiteral("系统设置"));
    add(Cmd::SignIn, QStringLiteral("登录"));
    add(Cmd::SignOut, QStringLiteral("注销"));
    add(Cmd::Exit, QStringLiteral("退出(&X)"));
    add(Cmd::OpenHall, QStringLiteral("打开大厅"));
    add(Cmd::About, QStringLiteral("关于 Kelmo游戏大厅(&A)..."));
    for (int id = Cmd::OpenHome; id <= Cmd::OpenFeedback; ++id)
        add(id, LoadKelmoString(id));

    // Keyboard access to page navigation, as in any browser.
    m_commands[Cmd::Back]->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    m_commands[Cmd::Forward]->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    m_commands[Cmd::Refresh]->setShortcut(QKeySequence(Qt::Key_F5));
    m_commands[Cmd::FullScreen]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    for (int id : {Cmd::Back, Cmd::Forward, Cmd::Refresh, Cmd::FullScreen}) {
        m_commands[id]->setShortcutContext(Qt::WindowShortcut);
        addAction(m_commands[id]);
    }
    auto *focusAddress = new QAction(this);
    focusAddress->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6)});
    connect(focusAddress, &QAction::triggered, this, [this] {
        m_urlInput->Edit()->setFocus(Qt::ShortcutFocusReason);
        m_urlInput->Edit()->selectAll();
    });
    addAction(focusAddress);
    UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates()
{
    CHalvoView *view = ActiveView();
    m_commands[Cmd::Back]->setEnabled(view && view->CanGoBack());
    m_commands[Cmd::Forward]->setEnabled(view && view->CanGoForward());
    m_commands[Cmd::FullScreen]->setChecked(fullScreen);
    m_toolBar->SetCommandEnabled(Cmd::Back, m_commands[Cmd::Back]->isEnabled());
    m_toolBar->SetCommandEnabled(Cmd::Forward, m_commands[Cmd::Forward]->isEnabled());
    m_toolBar->SetCommandChecked(Cmd::FullScreen, fullScreen);
    for (int id : {Cmd::Exit, Cmd::Settings, Cmd::OpenHall})
        m_commands[id]->setEnabled(!loginDialogOpen);
    for (int id : {Cmd::Exit, Cmd::Settings, Cmd::OpenHall}) {
        if (QAction *item = m_tray ? m_tray->Action(id) : nullptr)
            item->setEnabled(!loginDialogOpen);
    }
    const bool signingIn = m_session && m_session->SignInInProgress();
    m_commands[Cmd::SignOut]->setEnabled(!signingIn && signedIn);
    m_commands[Cmd::SignIn]->setEnabled(!signingIn && !signedIn);
}

void CMainFrame::OnCommand(int id)
{
    switch (id) {
    case Cmd::MainMenu:
        ShowMainMenu();
        break;
    case Cmd::Back:
    case Cmd::Forward:
    case Cmd::Refresh:
        NavigateCurrent(id);
        break;
    case Cmd::FullScreen:
        // Out of a page's own full screen first: the key means "give me the
        // hall back", not "switch the hall's mode under the page".
        if (m_pageFullScreen->Active())
            m_pageFullScreen->End();
        else
            m_fullScreenMode->Toggle();
        break;
    case Cmd::Settings:
        ShowSettings();
        break;
    case Cmd::Exit:
        if (m_closing->OnExit()) {
            m_endingNow = true;
            close();
        }
        break;
    case Cmd::OpenHall:
        OpenHall();
        break;
    case Cmd::About:
        ShowAbout();
        break;
    case Cmd::SignIn:
        m_session->SignInFromMenu();
        break;
    case Cmd::SignOut:
        m_session->AskSignOut();
        break;
    case Cmd::SignInToggle:
        m_session->ToggleSignIn();
        break;
    default:
        if (id >= Cmd::OpenHome && id <= Cmd::OpenFeedback)
            OpenPortalPage(id);
        break;
    }
    UpdateCommandStates();
}

QMenu *CMainFrame::BuildMainMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_commands[Cmd::Settings]);
    QAction *fullScreenItem = menu->addAction(FullScreenMenuText(GetSettings().FullScreenKey));
    fullScreenItem->setCheckable(true);
    fullScreenItem->setChecked(fullScreen);
    connect(fullScreenItem, &QAction::triggered, m_commands[Cmd::FullScreen], &QAction::trigger);
    menu->addSeparator();
    menu->addAction(m_commands[Cmd::SignIn]);
    m_session->FillSwitchMenu(menu->addMenu(QStringLiteral("快速切换")));
    menu->addSeparator();
    menu->addAction(m_commands[Cmd::SignOut]);
    m_session->FillRemoveMenu(menu->addMenu(QStringLiteral("移除保存的帐号")));
    menu->addSeparator();
    menu->addAction(m_commands[Cmd::Exit]);
    menu->addSeparator();
    menu->addAction(m_commands[Cmd::About]);
    return menu;
}

void CMainFrame::ShowMainMenu()
{
    QMenu *menu = BuildMainMenu();
    const QRect button = m_captionBar->ButtonRect(0);
    menu->popup(m_captionBar->mapToGlobal(button.bottomLeft() + QPoint(0, 1)));
}

bool CMainFrame::event(QEvent *e)
{
    if (m_session && m_session->HandleEvent(e))
        return true;
    if (m_update && m_update->HandleEvent(e))
        return true;
    if (KelmoEvent::Is(e, WM_PAGE_LOADED)) {
        OnPageLoaded(reinterpret_cast<CHalvoView *>(static_cast<KelmoEvent *>(e)->wParam()));
        return true;
    }
    if (KelmoEvent::Is(e, WM_HOTKEYS_CHANGED)) {
        m_bossKeyButton->UpdateBossKeyLabel();
        RecalcLayout();
        update();
        return true;
    }
    if (KelmoEvent::Is(e, WM_INITIALUPDATE)) {
        OnInitialUpdate();
        return true;
    }
    if (KelmoEvent::Is(e, WM_CATALOGUE_CHANGED)) {
        // Pages keep their keys; the tree and the search list hold records
        // of the old catalogue, so they let go of them before anything can
        // use them.
        if (GameCatalogue::Instance().RefreshFromCatalogueText()) {
            m_searchBar->CatalogueChanged();
            m_tree->FillTree();
        }
        return true;
    }
    if (KelmoEvent::Is(e, WM_ICONS_CHANGED)) {
        m_tree->ApplyIcons();
        m_tabBar->update();
        return true;
    }
    return QWidget::event(e);
}

QString CMainFrame::TitleText() const
{
    return FrameTitle(LoadKelmoString(StringId::MainTitle), signedIn, m_session && m_session->SignInInProgress(),
                      m_session && m_session->Switching(), m_session ? m_session->Nickname() : QString());
}

// ---------------------------------------------------------------- layout

void CMainFrame::RecalcLayout()
{
    if (m_inLayout || !m_tabBar)
        return;
    m_inLayout = true;
    QRect r = rect();
    // A page in its own full screen has the window to itself.
    const bool pageOnly = m_pageFullScreen && m_pageFullScreen->Active();
    for (QWidget *bar : std::initializer_list<QWidget *>{m_captionBar, m_bossKeyButton, m_tabBar, m_toolBar, m_urlInput})
        bar->setVisible(!pageOnly);
    if (pageOnly) {
        m_leftPane->hide();
        m_searchBar->hide();
        m_resizeBar->hide();
        m_borderRect = r;
        m_pageArea->setGeometry(r);
        m_pageArea->raise();
        for (PageRecord *record : std::as_const(m_pagesByFrame)) {
            if (record->view)
                record->view->setGeometry(m_pageArea->rect());
        }
        m_inLayout = false;
        return;
    }
    // 1. The content rectangle inside the frame drawing.
    if (!fullScreen)
        r = m_frameElement ? ElementAdjustRect(m_frameElement, r) : r.adjusted(5, 20, -5, 0);
    const int contentTop = r.top();

    // 2. The caption bar keeps its size near the top right corner.
    m_captionBar->LayoutInParent(width());

    // 3. The left column: the search bar on top of the game tree, then the
    //    pane toggle bar from the content top.
    if (!fullScreen) {
        if (leftPaneShown) {
            const int searchH = m_searchBar->BarHeight();
            m_leftPane->setGeometry(r.left(), r.top() + searchH, CLeftPane::PaneWidth, r.height() - searchH);
            // A search bar showing its result list is taller and lies over
            // the tree.
            m_searchBar->setGeometry(r.left(), r.top(), CLeftPane::PaneWidth,
                                     m_searchBar->ListShown() ? std::max(searchH, m_searchBar->height()) : searchH);
            m_leftPane->show();
            m_searchBar->show();
            m_searchBar->raise();
            r.setLeft(r.left() + CLeftPane::PaneWidth);
        } else {
            m_leftPane->hide();
            m_searchBar->hide();
        }
        r.setLeft(r.left() + m_resizeBar->Layout(r.left(), contentTop, r.bottom() - contentTop + 1));
        m_resizeBar->show();
    } else {
        m_leftPane->hide();
        m_searchBar->hide();
        m_resizeBar->hide();
    }

    // 4. The boss-key button at the top right, 5 pixels down; the band from
    //    its left edge to the right edge is the logo rectangle.
    SkinRect band = SkinRect::fromQRect(r);
    band.top += 5;
    // In full screen the content reaches the top edge, where the caption
    // bar sits: the button stands beside it instead of under it.
    if (fullScreen)
        band.right = std::min(band.right, m_captionBar->geometry().left() - 4);
    m_bossKeyButton->LayoutInParent(band);
    m_logoRect = QRect(QPoint(band.right, r.top()), QPoint(r.right(), r.top() + 29));

    // 5. Tab bar, toolbar, address bar.
    // The tab strip stops short of the boss-key button so the scroll
    // buttons at its right end stay reachable.
    const int tabH = m_tabBar->PreferredHeight();
    const int tabRight = m_bossKeyButton->width() > 0 ? std::min(r.right() + 1, band.right - 2) : r.right() + 1;
    m_tabBar->setGeometry(r.left(), r.top(), std::max(0, tabRight - r.left()), tabH);
    r.setTop(r.top() + tabH);
    // The toolbar is docked left in one row with the address bar beside it;
    // the row spans the page column and the page area keeps the full width.
    const QSize toolSize = m_toolBar->CalcSize();
    const int urlH = m_urlInput->PreferredHeight();
    const int rowH = std::max(toolSize.height(), urlH);
    m_toolBar->setGeometry(r.left(), r.top() + (rowH - toolSize.height()) / 2, toolSize.width(), toolSize.height());
    m_urlInput->setGeometry(r.left() + toolSize.width(), r.top() + (rowH - urlH) / 2, r.width() - toolSize.width(),
                            urlH);
    r.setTop(r.top() + rowH);

    // 6. The page area inside its border.
    m_borderRect = r;
    const QRect area = m_displayElement ? ElementAdjustRect(m_displayElement, r) : r.adjusted(1, 0, -1, -1);
    m_pageArea->setGeometry(area);
    for (PageRecord *record : std::as_const(m_pagesByFrame)) {
        if (record->view)
            record->view->setGeometry(m_pageArea->rect());
    }
    m_inLayout = false;
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    // The octagonal outline: corners cut by 3 pixels at the top, 4 at the
    // bottom; none while maximised or in full screen.
    if (isMaximized() || isFullScreen() || fullScreen) {
        clearMask();
    } else {
        const QPolygon octagon({QPoint(3, 0), QPoint(w - 3, 0), QPoint(w, 3), QPoint(w, h - 4), QPoint(w - 4, h),
                                QPoint(4, h), QPoint(0, h - 4), QPoint(0, 3)});
        setMask(QRegion(octagon));
    }
    RecalcLayout();
    m_zones[ZoneRight] = QRect(QPoint(w - ResizeZone, 0), QPoint(w - 1, h - ResizeZone - 1));
    m_zones[ZoneBottom] = QRect(QPoint(0, h - ResizeZone), QPoint(w - ResizeZone - 1, h - 1));
    m_zones[ZoneCorner] = QRect(QPoint(w - ResizeZone, h - ResizeZone), QPoint(w - 1, h - 1));
}

void CMainFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_reportedShown) {
        m_reportedShown = true;
        emit Progress("shown");
    }
}

void CMainFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // The caption bar's maximise button shows restore while maximised.
        m_captionBar->SetSizeType(isMaximized() || isFullScreen() ? 2 : 0);
        m_fullScreenMode->OnWindowStateChanged();
        // A window shown again can hear that it lost the maximised state
        // from the window manager's cleanup of its hidden self: asked at once,
        // no full-screen switch in between sees a frame that is not
        // maximised.
        if (MaximisePending() && isVisible() && !fullScreen && !m_pageFullScreen->Active()
            && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
            QTimer::singleShot(0, this, [this] {
                if (MaximisePending() && isVisible() && !fullScreen && !m_pageFullScreen->Active()
                    && windowState() == Qt::WindowNoState)
                    showMaximized();
            });
        m_captionBar->SetNotFullScreen(!fullScreen);
        resizeEvent(nullptr);
        update();
    }
}

// ---------------------------------------------------------------- painting

void CMainFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (DrawElement(m_frameElement, p, rect(), 0)) {
        // The title in the drag band, with the element's title font.
        if (!fullScreen) {
            const QRect band(0, 0, width(), ElementAdjustRect(m_frameElement, rect()).top());
            DrawElementText(m_frameElement, p, TitleText(), band,
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | SkinElement::TextEndEllipsis, 0);
        }
    } else {
        // The built-in frame pictures (164-172) and the title with its halo.
        FramePainter::Shared().Paint(p, rect(), TitleText());
    }
    if (!m_displayElement) {
        p.setPen(kPortalBlue);
        p.drawRect(m_borderRect.adjusted(0, 0, -1, -1));
    } else {
        DrawElement(m_displayElement, p, m_borderRect, 0);
    }
    DrawElement(fullScreen ? m_logoMaxElement : m_logoElement, p, m_logoRect, 0);
}

// ---------------------------------------------------------------- sizing

int CMainFrame::ZoneAt(const QPoint &point) const
{
    for (int zone : {ZoneRight, ZoneBottom, ZoneCorner}) {
        if (m_zones[zone].contains(point))
            return zone;
    }
    return -1;
}

bool CMainFrame::InDragBand(const QPoint &point) const
{
    // Without a frame element the whole surface is client: no band.
    if (!m_frameElement || fullScreen)
        return false;
    return point.y() <= ElementAdjustRect(m_frameElement, rect()).top();
}

void CMainFrame::BeginOwnDrag(int kind, const QPoint &globalPos)
{
    m_ownDrag = kind;
    m_dragStart = globalPos;
    m_dragGeometry = geometry();
}

void CMainFrame::mouseReleaseEvent(QMouseEvent *event)
{
    m_ownDrag = -1;
    QWidget::mouseReleaseEvent(event);
}

void CMainFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (m_ownDrag != -1 && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = event->globalPosition().toPoint() - m_dragStart;
        QRect g = m_dragGeometry;
        if (m_ownDrag == DragMove) {
            g.translate(delta);
        } else {
            if (m_ownDrag != ZoneBottom)
                g.setWidth(std::max(MinimumTrackSize.width(), g.width() + delta.x()));
            if (m_ownDrag != ZoneRight)
                g.setHeight(std::max(MinimumTrackSize.height(), g.height() + delta.y()));
        }
        setGeometry(g);
        return;
    }
    const int zone = (isMaximized() || fullScreen) ? -1 : ZoneAt(event->position().toPoint());
    static const Qt::CursorShape shapes[] = {Qt::SizeHorCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor};
    if (zone >= 0)
        setCursor(shapes[zone]);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void CMainFrame::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() != Qt::LeftButton || !windowHandle())
        return QWidget::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    const int zone = (isMaximized() || fullScreen) ? -1 : ZoneAt(point);
    static const Qt::Edges edges[] = {Qt::RightEdge, Qt::BottomEdge, Qt::BottomEdge | Qt::RightEdge};
    // The window manager moves and sizes the window when it can; without
    // one (or one that refuses) the frame follows the mouse itself.
    if (zone >= 0) {
        if (!windowHandle()->startSystemResize(edges[zone]))
            BeginOwnDrag(zone, event->globalPosition().toPoint());
        return;
    }
    if (InDragBand(point)) {
        if (!windowHandle()->startSystemMove())
            BeginOwnDrag(DragMove, event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

void CMainFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The drag band behaves as a caption: a double click maximises or restores.
    if (event->button() == Qt::LeftButton && InDragBand(event->position().toPoint())) {
        isMaximized() ? showNormal() : showMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // The close button may only hide the hall, or ask first.
    if (!m_endingNow && !m_closing->OnClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Straight out of the loop: quit would ask the windows to close again.
    QCoreApplication::exit(0);
}

void CMainFrame::OpenHall()
{
    // Back to the state it had before it was minimised (maximised, mostly).
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    ShowRestored();
}

void CMainFrame::ShowAbout()
{
    CAboutDlg dialog(this);
    connect(&dialog, &CAboutDlg::OpenPageRequested, this, [this](const QString &address) { OpenUrlInPage(address); });
    if (CHalvoView *lobby = ViewOfTab(0))
        AskPageGraphics(lobby->page(), &dialog, [&dialog](const QString &renderer) { dialog.SetPageGraphics(renderer); });
    dialog.exec();
}

void CMainFrame::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_hotKeys->UnregisterAll();
    // Workers stop before any file is written; then the pages go.
    CIconCache::Instance().StopDownloads();
    CHttpRequestThread::Instance().Stop();
    m_reopenTabs->SaveOpenTabs();
    QSet<PageRecord *> records(m_pagesByKey.begin(), m_pagesByKey.end());
    for (PageRecord *record : std::as_const(m_pagesByFrame))
        records.insert(record);
    m_pagesByKey.clear();
    m_pagesByFrame.clear();
    for (PageRecord *record : records) {
        delete record->view;
        delete record;
    }
}

void CMainFrame::WriteDataFiles()
{
    // The catalogue cache, favourites and played games, then (with the
    // account part) the saved accounts, then the icon index.
    GameCatalogue::Instance().WriteAtExit();
    GameCatalogue::DestroyInstance();
    CAccountManager::Instance().SaveAccounts(DataFolderPath(QStringLiteral("account.xml")));
    CAccountManager::DestroyInstance();
    CIconCache::Instance().SaveIconIndex(DataFolderPath(QStringLiteral("icons.xml")));
    CIconCache::DestroyInstance();
    CDownloadPool::DestroyInstance();
    CHttpRequestThread::DestroyInstance();
    m_requestSink.reset();
}
