#include "app/HalvoApp.h"
#include "app/StallProbe.h"

#include "account/AccountManager.h"
#include "base/DataFolder.h"
#include "base/StringTable.h"
#include "browser/PageProfile.h"
#include "browser/ProfileCookieSink.h"
#include "settings/AppSettings.h"
#include "dialogs/DlgLogin.h"
#include "shell/FrameSession.h"
#include "shell/MainFrame.h"
#include "skin/SkinManager.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

CHalvoApp *CHalvoApp::s_instance = nullptr;

namespace {
QElapsedTimer &startClock()
{
    static QElapsedTimer clock;
    return clock;
}

int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signo)
{
    const char byte = char(signo);
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

CHalvoApp::CHalvoApp()
{
    s_instance = this;
}

CHalvoApp::~CHalvoApp()
{
    if (!m_exited)
        ExitInstance(0);
    s_instance = nullptr;
}

qint64 CHalvoApp::MsSinceStart()
{
    return startClock().isValid() ? startClock().elapsed() : -1;
}

void CHalvoApp::ReportProgress(const QByteArray &line)
{
    static const QString hook = qEnvironmentVariable("KELMO_LOADED_FILE");
    if (hook.isEmpty())
        return;
    QFile file(hook);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line + ' ' + QByteArray::number(MsSinceStart()) + '\n');
}

void CHalvoApp::PrepareProcess()
{
    startClock().start();
    // Games in background tabs and in a hidden hall (boss key, tray) must
    // keep ticking; Chromium throttles hidden pages without these.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A 3D game that runs slowly beats one that shows nothing: the engine's
    // list of refused GL drivers (software GL among them) would take WebGL
    // from every page on such a machine.
    for (const char *flag : {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                             "--disable-backgrounding-occluded-windows", "--ignore-gpu-blocklist"}) {
        if (!flags.contains(flag))
            flags += QByteArray(flags.isEmpty() ? "" : " ") + flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelmo"));
    QCoreApplication::setApplicationName(QStringLiteral("Plazor"));
}

bool CHalvoApp::IsSoftwareGl(const QByteArray &renderer)
{
    const QByteArray name = renderer.toLower();
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

void CHalvoApp::TuneEngineForGraphics()
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (!shared)
        return;
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    QOpenGLContext probe;
    probe.setShareContext(shared);
    probe.setFormat(shared->format());
    if (!surface.isValid() || !probe.create() || !probe.makeCurrent(&surface))
        return;
    const auto *renderer = reinterpret_cast<const char *>(probe.functions()->glGetString(GL_RENDERER));
    const bool software = renderer && IsSoftwareGl(QByteArray(renderer));
    probe.doneCurrent();
    // Measured on llvmpipe, frames drawn in 5 s: a canvas page 172 with GL
    // compositing against 209 without (186 with no GPU at all); a WebGL page
    // 140 without it, and none at all with the GPU list in force.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (software && !flags.contains("--disable-gpu-compositing"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --disable-gpu-compositing");
}

bool CHalvoApp::InitInstance()
{
    InstallTerminationHandlers();

    // Settings: a missing or unreadable file leaves the defaults. The path is
    // formed without creating the folder.
    LoadSettings(DataFolderRoot() + QStringLiteral("setting.xml"));

    // The skin: the stored one, else the first listed.
    SkinManager *skins = GetSkinManager();
    if (skins->EnumerateSkins() && skins->SkinCount() > 0) {
        int position = skins->FindSkin(GetSkinName());
        if (position < 0)
            position = 0;
        skins->StashCurrentSkin();
        skins->LoadSkin(position);
        skins->ReleaseStashedSkin();
    }

    // Saved accounts; without one that signs in by itself the player signs
    // in (or enters as a guest) before any window exists.
    CAccountManager &accounts = CAccountManager::Instance();
    accounts.LoadAccounts(DataFolderRoot() + QStringLiteral("account.xml"));
    bool signedInAtStart = false;
    if (accounts.AutoLoginIndex() < 0) {
        // Developer hook: automated runs enter as a guest without a dialog.
        const bool guest = qEnvironmentVariable("KELMO_STARTUP_LOGIN") == QLatin1String("guest");
        // The dialog's sign-in sets the pages' session cookies. (Without a
        // dialog the web engine starts later, with the first page.)
        if (!guest)
            InstallProfileCookieSink();
        const int result = guest ? CDlgLogin::ResultGuest : CDlgLogin().DoModal();
        if (result == CDlgLogin::IDCANCEL)
            return false;
        signedInAtStart = result == CDlgLogin::IDOK;
    }

    m_mainFrame = std::make_unique<CMainFrame>();
    connect(m_mainFrame.get(), &CMainFrame::Progress, this, &CHalvoApp::ReportProgress);
    if (!m_mainFrame->Create()) {
        m_mainFrame.reset();
        return false;
    }
    if (signedInAtStart)
        m_mainFrame->Session()->AdoptStartupSignIn();
    // Arguments are accepted and ignored.
    m_mainFrame->ShowMaximisedFrame();
    StallProbe::StartIfAsked(this);
    m_mainFrame->OpenPortalPage(32788);
    return true;
}

int CHalvoApp::ExitInstance(int exitCode)
{
    if (m_exited)
        return exitCode;
    m_exited = true;
    // The frame stops its workers, frees its pages, then writes the data
    // files and closes the InstanceBlock in its destructor.
    m_mainFrame.reset();
    RemoveProfileCookieSink();
    DestroySharedPageProfile();
    DestroySettings();
    DestroySkinManager();
    delete m_signalNotifier;
    m_signalNotifier = nullptr;
    return exitCode;
}

void CHalvoApp::InstallTerminationHandlers()
{
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
            return;
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    }
    m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &CHalvoApp::OnTerminationSignal);

    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

void CHalvoApp::OnTerminationSignal()
{
    char buf[16];
    [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
    // Leave the loop; ExitInstance then runs the same ordered shut-down as a
    // normal exit, so a desktop log-out loses no data.
    // exit, not quit: quit first asks every window to close, and the frame
    // refuses when closing only hides it to the tray.
    QCoreApplication::exit(0);
}
