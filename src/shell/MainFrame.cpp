#include "shell/MainFrame.h"

#include "app/HalvoApp.h"
#include "app/Messages.h"
#include "app/StringTable.h"
#include "browser/HalvoView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScreen>

#include <unistd.h>

namespace {
const QColor kPortalBlue(3, 176, 228);
} // namespace

CMainFrame::CMainFrame()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(500, 400);
}

CMainFrame::~CMainFrame()
{
    OnDestroy();
    WriteDataFiles();
    CloseInstanceBlock(m_instanceBlock);
}

bool CMainFrame::Create()
{
    setWindowTitle(LoadKelmoString(StringId::MainTitle));

    // Register this hall; without the block it runs unregistered and skips
    // the update check.
    if (OpenInstanceBlock(m_instanceBlock, true))
        m_instanceSlot = ClaimInstanceSlot(m_instanceBlock, std::uint32_t(::getpid()));

    m_pageHost = new QWidget(this);
    m_pageHost->setObjectName(QStringLiteral("pageArea"));
    RecalcLayout();
    return true;
}

void CMainFrame::ShowMaximisedFrame()
{
    // Without a window manager (a bare X server) maximising does nothing, so
    // the frame takes the work area itself first.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
}

void CMainFrame::OpenPortalPage(int command)
{
    const int stringId = command - 32675;
    const QString key = QStringLiteral("home_%1").arg(stringId);
    if (PageRecord *record = m_pagesByKey.value(key)) {
        if (record->view) {
            record->view->raise();
            record->view->Navigate(record->address);
        }
        return;
    }
    auto *record = new PageRecord{key, LoadKelmoString(stringId), nullptr, command};
    m_pagesByKey.insert(key, record);
    record->view = CreatePageView(record);
    if (record->view)
        record->view->Navigate(record->address);
}

CHalvoView *CMainFrame::CreatePageView(PageRecord *record)
{
    Q_UNUSED(record);
    auto *view = new CHalvoView(CHalvoApp::Instance()->Profile(), m_pageHost);
    view->setGeometry(m_pageHost->rect());
    connect(view, &CHalvoView::PageLoaded, this,
            [this](CHalvoView *v, bool) { SendKelmoMessage(this, WM_PAGE_LOADED, qintptr(v)); });
    view->show();
    view->raise();
    return view;
}

bool CMainFrame::event(QEvent *e)
{
    if (KelmoEvent::Is(e, WM_PAGE_LOADED)) {
        OnPageLoaded(reinterpret_cast<CHalvoView *>(static_cast<KelmoEvent *>(e)->wParam()));
        return true;
    }
    return QWidget::event(e);
}

void CMainFrame::OnPageLoaded(CHalvoView *view)
{
    // A hook for scripts and end-to-end tests that need to know a page is
    // there: KELMO_LOADED_FILE names a file that gets one line per load.
    const QString hook = qEnvironmentVariable("KELMO_LOADED_FILE");
    if (hook.isEmpty() || !view)
        return;
    QFile file(hook);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write("loaded " + view->LocationUrl().toUtf8() + '\n');
}

void CMainFrame::RecalcLayout()
{
    // Without a skin: content inset 5 pixels left and right under a 20-pixel
    // title band; the page area loses 1 pixel on the left, right and bottom
    // for its border.
    const QRect r = rect().adjusted(5, 20, -5, 0);
    m_borderRect = r;
    m_pageArea = r.adjusted(1, 0, -1, -1);
    if (m_pageHost) {
        m_pageHost->setGeometry(m_pageArea);
        for (QObject *child : m_pageHost->children()) {
            if (auto *view = qobject_cast<CHalvoView *>(child))
                view->setGeometry(m_pageHost->rect());
        }
    }
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The octagonal outline: corners cut by 3 pixels at the top and 4 at
    // the bottom.
    const int w = width(), h = height();
    const QPolygon octagon({QPoint(3, 0), QPoint(w - 3, 0), QPoint(w, 3), QPoint(w, h - 4), QPoint(w - 4, h),
                            QPoint(4, h), QPoint(0, h - 4), QPoint(0, 3)});
    if (isMaximized() || isFullScreen())
        clearMask();
    else
        setMask(QRegion(octagon));
    RecalcLayout();
}

void CMainFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);

    // The title with a halo: four shifted copies in the portal blue, then
    // the text in white on top.
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QRect titleRect(5, 0, 195, 20);
    const QString title = LoadKelmoString(StringId::MainTitle);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setPen(kPortalBlue);
    for (const QPoint shift : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, 2), QPoint(0, -2)})
        p.drawText(titleRect.translated(shift), flags, title);
    p.setPen(Qt::white);
    p.drawText(titleRect, flags, title);

    // The page area's 1-pixel border.
    p.setPen(kPortalBlue);
    p.drawRect(m_borderRect.adjusted(0, 0, -1, -1));
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // Closing exits: the tray and the exit confirmation decide otherwise
    // once they exist.
    event->accept();
    QCoreApplication::quit();
}

void CMainFrame::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // Workers (request thread, downloads) stop here before any file is
    // written; then the pages go.
    for (PageRecord *record : std::as_const(m_pagesByKey)) {
        delete record->view;
        delete record;
    }
    m_pagesByKey.clear();
}

void CMainFrame::WriteDataFiles()
{
    // The catalogue cache, played and favourite games, saved accounts and
    // the icon index are written here, in that order, once they exist.
}
