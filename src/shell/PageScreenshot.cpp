#include "shell/PageScreenshot.h"

#include "browser/HalvoView.h"
#include "controls/FrameNotice.h"
#include "controls/PageTabBar.h"
#include "settings/AppSettings.h"
#include "settings/VirtualKeyMap.h"
#include "shell/MainFrame.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace {
// Long enough for any game's name, short enough for any file system.
constexpr int kMaxNameLength = 80;
// A tab shown for its picture needs a moment to draw.
constexpr int kDrawDelayMs = 300;
} // namespace

CPageScreenshot::CPageScreenshot(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
    m_notice = new CFrameNotice(frame->PageArea());
    m_notice->setObjectName(QStringLiteral("frameNotice"));
    // A page shown while the notice is up is raised over it: the notice goes
    // back on top.
    connect(frame->TabBar(), &PageTabBar::SelectionChanged, m_notice, [this] {
        if (m_notice->isVisible())
            m_notice->raise();
    });
    m_action = new QAction(QStringLiteral("截图"), frame);
    // The window's key, like the full-screen accelerator: whichever part of
    // the hall has the keyboard, the page included.
    m_action->setShortcutContext(Qt::WindowShortcut);
    connect(m_action, &QAction::triggered, this, [this] { CaptureCurrent(); });
    frame->addAction(m_action);
    ApplyKey();
}

void CPageScreenshot::ApplyKey()
{
    const HotKeySetting &key = GetSettings().ScreenshotKey;
    m_action->setShortcut(key.key ? VirtualKeyMap::ToKeySequence(key) : QKeySequence());
}

QString CPageScreenshot::TargetFolder()
{
    QString pictures = qEnvironmentVariable("XDG_PICTURES_DIR");
    if (pictures.isEmpty())
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        return {};
    return QDir(pictures).filePath(QStringLiteral("Kelmo"));
}

QString CPageScreenshot::FileNameFor(const QString &name, const QDateTime &when)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool unsafe = c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c);
        safe += unsafe ? QLatin1Char('_') : c;
    }
    safe = safe.simplified().left(kMaxNameLength);
    // A name of dots alone would read as the folder or its parent.
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    if (safe.isEmpty())
        safe = QStringLiteral("Kelmo");
    return safe + QLatin1Char(' ') + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(".png");
}

QString CPageScreenshot::TabName(int position) const
{
    const TabItem *tab = m_frame->TabBar()->Tab(position);
    return tab ? tab->text : QString();
}

void CPageScreenshot::CaptureTab(int position)
{
    PageTabBar *tabs = m_frame->TabBar();
    CHalvoView *view = m_frame->ViewOfTab(position);
    if (!view)
        return;
    if (position == tabs->CurrentTab()) {
        Capture(view, TabName(position));
        return;
    }
    tabs->SelectTab(position);
    const QPointer<CHalvoView> guarded(view);
    QTimer::singleShot(kDrawDelayMs, this, [this, guarded] {
        if (!guarded)
            return;
        const int now = m_frame->TabBar()->FindTabByFrame(guarded);
        if (now >= 0)
            Capture(guarded, TabName(now));
    });
}

QString CPageScreenshot::CaptureCurrent()
{
    const int position = m_frame->TabBar()->CurrentTab();
    CHalvoView *view = m_frame->ViewOfTab(position);
    return view ? Capture(view, TabName(position)) : QString();
}

QString CPageScreenshot::Capture(CHalvoView *view, const QString &name)
{
    // The view's own pixels: no notice, menu or other window over it.
    const QImage image = view->grab().toImage();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        m_notice->ShowNotice(QStringLiteral("截图失败：页面还没有可以截取的画面"), true);
        emit Captured(QString(), image);
        return {};
    }
    QGuiApplication::clipboard()->setImage(image);

    const QString folder = TargetFolder();
    QString written;
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        const QString fileName = FileNameFor(name, QDateTime::currentDateTime());
        const QString stem = fileName.chopped(4);
        // Never over an existing picture: a second capture in the same second
        // gets a number.
        for (int attempt = 1; attempt <= 100 && written.isEmpty(); ++attempt) {
            const QString path = QDir(folder).filePath(
                attempt == 1 ? fileName : QStringLiteral("%1 (%2).png").arg(stem).arg(attempt));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (file.exists())
                    continue;
                break; // not writable: no number helps
            }
            if (image.save(&file, "PNG") && file.flush()) {
                written = path;
            } else {
                file.close();
                file.remove();
                break;
            }
        }
    }
    if (written.isEmpty()) {
        m_notice->ShowNotice(QStringLiteral("截图无法保存（图片文件夹不可写），已复制到剪贴板"), true);
    } else {
        m_notice->ShowNotice(QStringLiteral("截图已保存到 %1，并已复制到剪贴板").arg(QDir::toNativeSeparators(written)));
    }
    emit Captured(written, image);
    return written;
}
