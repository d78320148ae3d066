#include "browser/PageDownloads.h"

#include "controls/DownloadBar.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

const QString kBarName = QStringLiteral("pageDownloadBar");
// ext4 and most file systems allow 255 bytes a name; room is left for the
// number and the partial suffix.
constexpr int kMaxNameBytes = 255 - 16;
// An extension longer than this is part of the name, not a type.
constexpr int kMaxExtensionLength = 16;

bool IsUnwantedChar(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F)
           // Direction marks and overrides make "gpj.exe" read "exe.jpg".
           || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || c == 0xFEFF;
}

// The type part of a name, with a compressed tar's two parts together.
qsizetype ExtensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > kMaxExtensionLength)
        return name.size();
    const qsizetype tar = dot - 4;
    if (tar > 0 && name.mid(tar, 4).compare(QLatin1String(".tar"), Qt::CaseInsensitive) == 0)
        return tar;
    return dot;
}

// Cuts the stem (never the extension, never inside a character) until the
// name's UTF-8 form fits.
QString BoundLength(const QString &name)
{
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const qsizetype extStart = ExtensionStart(name);
    QString stem = name.left(extStart);
    const QString ext = name.mid(extStart);
    const qsizetype room = kMaxNameBytes - ext.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + ext;
}

bool Taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString FailureReason(QWebEngineDownloadRequest::DownloadInterruptReason reason)
{
    // The engine's reasons come in ranges: files, network, server. 38 (the
    // server sent less than it announced) is a connection that broke off.
    const int code = int(reason);
    if (reason == QWebEngineDownloadRequest::FileNoSpace)
        return QStringLiteral("磁盘空间不足");
    if (code >= 1 && code < 20)
        return QStringLiteral("无法写入下载文件夹");
    if ((code >= 20 && code < 30) || code == 38)
        return QStringLiteral("网络连接中断");
    if (code >= 30 && code < 40)
        return QStringLiteral("服务器没有提供这个文件");
    return {};
}

} // namespace

CPageDownloads::CPageDownloads(QWebEngineProfile *profile, QObject *parent) : QObject(parent)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &CPageDownloads::OnRequested);
}

CPageDownloads::~CPageDownloads()
{
    for (const Download &download : std::as_const(m_active)) {
        download.request->disconnect(this);
        download.request->cancel();
        // Cancelling removes the engine's file too, but later and on its own
        // thread; the hall may be gone by then.
        RemovePartial(download);
        delete download.bar;
    }
}

QString CPageDownloads::DownloadFolder()
{
    QString folder = qEnvironmentVariable("XDG_DOWNLOAD_DIR");
    if (folder.startsWith(QLatin1String("$HOME")))
        folder.replace(0, 5, QDir::homePath());
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder))
        return QDir::cleanPath(folder);
    folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/Downloads") : folder;
}

QString CPageDownloads::CleanFileName(const QString &suggested)
{
    const qsizetype slash = std::max(suggested.lastIndexOf(QLatin1Char('/')), suggested.lastIndexOf(QLatin1Char('\\')));
    QString name;
    for (char32_t c : QStringView(suggested).mid(slash + 1).toUcs4())
        if (!IsUnwantedChar(c))
            name += QString::fromUcs4(&c, 1);
    name = name.trimmed();
    qsizetype first = 0;
    while (first < name.size() && name[first] == QLatin1Char('.'))
        ++first;
    name.remove(0, first);
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    return name.isEmpty() ? DefaultName : BoundLength(name);
}

QString CPageDownloads::SafeFileName(const QString &folder, const QString &suggested, const QStringList &busy)
{
    const QString name = CleanFileName(suggested);
    const qsizetype extStart = ExtensionStart(name);
    const QString stem = name.left(extStart), ext = name.mid(extStart);
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        const QString path = dir.filePath(candidate);
        if (!busy.contains(candidate) && !Taken(path) && !Taken(path + PartialSuffix))
            return candidate;
    }
}

CDownloadBar *CPageDownloads::BarOf(const QWidget *page)
{
    return page ? page->findChild<CDownloadBar *>(kBarName, Qt::FindDirectChildrenOnly) : nullptr;
}

QStringList CPageDownloads::BusyNames(const QString &folder) const
{
    QStringList names;
    for (const Download &download : m_active)
        if (download.folder == folder)
            names << download.name;
    return names;
}

QWidget *CPageDownloads::PageOf(QWebEngineDownloadRequest *request) const
{
    if (QWebEnginePage *page = request->page())
        if (QWebEngineView *view = QWebEngineView::forPage(page))
            return view;
    return m_fallbackPage ? m_fallbackPage() : nullptr;
}

void CPageDownloads::OnRequested(QWebEngineDownloadRequest *request)
{
    const auto known = m_active.find(request->id());
    if (known != m_active.end()) {
        // Resumed after a network error: on into the same partial file.
        known->request = request;
        Follow(request, *known);
        return;
    }
    const QString folder = DownloadFolder();
    if (!QDir().mkpath(folder)) {
        request->cancel();
        return;
    }
    Download download;
    download.request = request;
    download.folder = folder;
    download.name = SafeFileName(folder, request->suggestedFileName(), BusyNames(folder));
    download.partial = QDir(folder).filePath(download.name + PartialSuffix);
    if (QWidget *page = PageOf(request)) {
        // One bar a page: the newest download takes it over; an older one
        // goes on without it.
        if (CDownloadBar *old = BarOf(page)) {
            for (Download &other : m_active)
                if (other.bar == old)
                    other.bar = nullptr;
            delete old;
        }
        auto *bar = new CDownloadBar(page);
        bar->setObjectName(kBarName);
        download.bar = bar;
        const quint32 id = request->id();
        connect(bar, &CDownloadBar::CancelClicked, this, [this, id] {
            const auto it = m_active.find(id);
            if (it != m_active.end())
                it->request->cancel();
        });
        connect(bar, &CDownloadBar::OpenFolderClicked, this,
                [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
        connect(bar, &CDownloadBar::Closed, bar, &QObject::deleteLater);
    }
    m_active.insert(request->id(), download);
    Follow(request, download);
}

void CPageDownloads::Follow(QWebEngineDownloadRequest *request, const Download &download)
{
    request->setDownloadDirectory(download.folder);
    request->setDownloadFileName(QFileInfo(download.partial).fileName());
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, request] { ShowProgress(request); });
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, [this, request] { ShowProgress(request); });
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, [this, request] { OnStateChanged(request); });
    // The engine's object may go with its profile before this one, or give
    // way to the object of a resumed download.
    const quint32 id = request->id();
    connect(request, &QObject::destroyed, this, [this, request, id] {
        const auto it = m_active.find(id);
        if (it == m_active.end() || it->request != request)
            return;
        RemovePartial(*it);
        delete it->bar;
        m_active.erase(it);
    });
    request->accept();
    ShowProgress(request);
}

void CPageDownloads::ShowProgress(QWebEngineDownloadRequest *request)
{
    const auto it = m_active.find(request->id());
    if (it != m_active.end() && it->request == request && it->bar)
        it->bar->ShowProgress(it->name, request->receivedBytes(), request->totalBytes());
}

void CPageDownloads::OnStateChanged(QWebEngineDownloadRequest *request)
{
    const auto it = m_active.find(request->id());
    if (it == m_active.end() || it->request != request)
        return;
    const QWebEngineDownloadRequest::DownloadState state = request->state();
    if (state == QWebEngineDownloadRequest::DownloadInProgress) {
        ShowProgress(request);
        return;
    }
    if (state == QWebEngineDownloadRequest::DownloadRequested)
        return;
    Download download = *it;
    m_active.erase(it);
    request->disconnect(this);
    if (state == QWebEngineDownloadRequest::DownloadCompleted) {
        const QString path = TakeOwnName(download);
        if (!path.isEmpty()) {
            if (download.bar)
                download.bar->ShowFinished(download.name);
            emit DownloadFinished(path);
            return;
        }
        if (download.bar)
            download.bar->ShowFailed(download.name, QStringLiteral("无法写入下载文件夹"));
    } else {
        // Interrupted for good (the engine keeps its part for a resume this
        // hall never offers) or cancelled.
        RemovePartial(download);
        if (download.bar) {
            if (state == QWebEngineDownloadRequest::DownloadCancelled)
                download.bar->deleteLater();
            else
                download.bar->ShowFailed(download.name, FailureReason(request->interruptReason()));
        }
    }
    emit DownloadFailed(download.name);
}

void CPageDownloads::RemovePartial(const Download &download)
{
    const QDir dir(download.folder);
    const QString partial = QFileInfo(download.partial).fileName();
    QFile::remove(download.partial);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(partial + QLatin1Char('.')))
            QFile::remove(dir.filePath(name));
}

QString CPageDownloads::TakeOwnName(Download &download)
{
    const QDir dir(download.folder);
    // Something may have taken the name meanwhile; a rename never replaces
    // an existing file, so the next free name is tried instead.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (Taken(dir.filePath(download.name)))
            download.name = SafeFileName(download.folder, download.name, {download.name});
        const QString path = dir.filePath(download.name);
        if (QFile::rename(download.partial, path))
            return path;
    }
    RemovePartial(download);
    return {};
}
