/*
 * Downloads files on a small pool of worker threads, each with its own queue. The pool gives a
 * request to the least busy worker, or starts a new one up to MaxWorkers. Each worker fetches the
 * head of its queue over HTTP or HTTPS into a fresh folder under the Download folder. It then
 * reports the result by callback, or by posting a message that carries a heap record. The head
 * stays queued while it downloads, and stop or cancel reach the running transfer through a queued
 * call to the worker's own context object.
 */
#include "net/DownloadThread.h"

#include "base/DataFolder.h"
#include "base/Messages.h"
#include "net/HttpExchange.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// A transfer that shows no progress for this long fails.
constexpr int kStallTimeoutMs = 30000;
// Long enough for any real name; short enough that UTF-8 names with the
// six-digit counter stay within a file system's 255 bytes.
constexpr qsizetype kMaxNameLength = 72;

CDownloadPool *g_pool = nullptr;

// An empty path means no file was ever made, so there is nothing to delete.
void removeFileAndFolder(const QString &path)
{
    if (!path.isEmpty())
        CDownloadPool::ReleaseDownload(path);
}

} // namespace

std::unique_ptr<DownloadRecord> TakeDownloadRecord(const KelmoEvent &event)
{
    // The caller takes ownership of the record Run allocated and passed as the message's lParam.
    return std::unique_ptr<DownloadRecord>(reinterpret_cast<DownloadRecord *>(event.lParam()));
}

// ---------------------------------------------------------------------------

CDownloadThread::CDownloadThread()
{
    // The lambda captures this, so the destructor joins the thread through Stop before deleting
    // it.
    m_thread = QThread::create([this] { Run(); });
    m_thread->setObjectName(QStringLiteral("DownloadThread"));
    m_thread->start();
}

CDownloadThread::~CDownloadThread()
{
    Stop();
    delete m_thread;
}

int CDownloadThread::QueueLength() const
{
    // The head counts while it downloads, so a busy worker with nothing waiting reports 1.
    std::lock_guard guard(m_lock);
    return int(m_queue.size());
}

void CDownloadThread::Append(std::shared_ptr<DownloadRequest> request)
{
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back(std::move(request));
    }
    m_wake.notify_one();
}

void CDownloadThread::PokeAbortLocked()
{
    // Runs on the worker, inside the transfer's event loop, where the reply
    // lives; the worker itself decides whether the head is to be dropped.
    if (m_context) {
        // Queued to the worker's context object, so the call runs inside Download's event loop,
        // the same thread that sets m_reply. Before Run sets the context nothing is sent, and
        // Download checks the flags itself before starting.
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                // Checked again when the call runs, because by then the transfer may have ended
                // and m_reply may be null.
                if (m_reply && (m_stop || (m_current && m_current->cancel)))
                    m_reply->Abort();
            },
            Qt::QueuedConnection);
    }
}

bool CDownloadThread::Cancel(quint64 id)
{
    std::lock_guard guard(m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if ((*it)->id != id)
            continue;
        (*it)->cancel = true;
        // The head may be downloading, so it is only flagged. A waiting entry is erased, so it
        // never starts.
        if (it == m_queue.begin())
            PokeAbortLocked(); // the worker drops it when the transfer ends
        else
            m_queue.erase(it);
        return true;
    }
    return false;
}

void CDownloadThread::RequestStop()
{
    {
        std::lock_guard guard(m_lock);
        // Only the first call sets the flag and sends the abort, so StopDownloads followed by Stop
        // does this once.
        if (m_stop.exchange(true))
            return;
        PokeAbortLocked();
    }
    m_wake.notify_all();
}

void CDownloadThread::Stop()
{
    RequestStop();
    // The queue is cleared after the join, dropping entries the worker never reached and a head it
    // left behind when it stopped.
    m_thread->wait();
    std::lock_guard guard(m_lock);
    m_queue.clear();
}

void CDownloadThread::Run()
{
#ifdef Q_OS_LINUX
    // Downloads and decoding are background work: on a busy machine the
    // window thread must win the core. Linux keeps a nice value per thread.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
    // Created on the worker thread, so it belongs to the worker and is a target for queued calls
    // from other threads; the pointer is cleared before it goes.
    QObject context;
    {
        std::lock_guard guard(m_lock);
        m_context = &context;
    }

    for (;;) {
        std::shared_ptr<DownloadRequest> head;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
            if (m_stop)
                break;
            // The head is copied, not popped, so it stays in the queue while it downloads.
            head = m_queue.front();
        }

        // A request cancelled while it waited is never fetched.
        const Outcome outcome = head->cancel ? Outcome::Aborted : Download(*head);
        if (m_stop) {
            removeFileAndFolder(head->filePath);
            break;
        }

        if (outcome == Outcome::Aborted) {
            removeFileAndFolder(head->filePath);
        } else {
            // A failed download reports an empty path. A callback takes precedence over the notify
            // object, and with neither set nothing is reported.
            const int status = outcome == Outcome::Done ? DownloadDone : DownloadFailed;
            const QString path = outcome == Outcome::Done ? head->filePath : QString();
            if (head->callback) {
                head->callback->OnDownloadComplete(status, head->id, head->address, path);
            } else if (head->notify) {
                auto *record = new DownloadRecord{head->id, head->address, path, status};
                PostKelmoMessage(head->notify, WM_DOWNLOAD_DONE, status, reinterpret_cast<qintptr>(record));
            }
        }
        // The front is removed only while it is still this request.
        std::lock_guard guard(m_lock);
        if (!m_queue.empty() && m_queue.front() == head)
            m_queue.pop_front();
    }

    std::lock_guard guard(m_lock);
    m_context = nullptr;
}

CDownloadThread::Outcome CDownloadThread::Download(DownloadRequest &request)
{
    const QUrl url(request.address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Outcome::Failed;

    const QString root = CDownloadPool::DownloadFolder();
    QDir().mkpath(root);
    // Each request gets its own random folder, so equal file names do not clash. Auto-removal is
    // off because the file must outlive this function.
    QTemporaryDir folder(root + QStringLiteral("r-XXXXXX"));
    if (!folder.isValid())
        return Outcome::Failed;
    folder.setAutoRemove(false);
    const QString path = folder.path() + QLatin1Char('/') + CDownloadPool::FileNameForAddress(request.address);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QDir().rmdir(folder.path());
        return Outcome::Failed;
    }
    // Set only once the file exists, so an empty filePath means there is nothing to delete.
    request.filePath = path;

    CHttpExchange exchange(url, "GET", {});
    CHttpExchange *reply = &exchange;
    // Published for PokeAbortLocked's queued call, which can only run during loop.exec below.
    m_reply = reply;
    m_current = &request;

    bool writeFailed = false;
    bool tooLarge = false;
    bool stalled = false;
    bool refused = false; // an answer that is not the file
    qint64 received = 0;
    QEventLoop loop;
    // A transfer that shows no progress for a while fails.
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        stalled = true;
        reply->Abort();
    });
    // Every step of the exchange restarts the timer, so only 30 seconds without any event fails a
    // transfer; a long total time does not.
    auto progress = [&] { stall.start(kStallTimeoutMs); };
    QObject::connect(reply, &CHttpExchange::Connecting, &loop, progress);
    QObject::connect(reply, &CHttpExchange::RequestSent, &loop, progress);
    QObject::connect(reply, &CHttpExchange::HeadersReceived, &loop, [&] {
        progress();
        // Any status outside 200–299, such as 404 or a redirect, is refused, and its body is never
        // saved.
        if (reply->Status() < 200 || reply->Status() >= 300) {
            refused = true;
            reply->Abort();
        }
    });
    QObject::connect(reply, &CHttpExchange::ReadyRead, &loop, [&] {
        progress();
        const QByteArray chunk = reply->ReadAll();
        received += chunk.size();
        // A maxBytes of 0 or less means no limit. The check comes before the write: with a limit
        // of 1000 and 600-byte chunks, the second chunk brings the total to 1200 and is not
        // written.
        if (request.maxBytes > 0 && received > request.maxBytes) {
            tooLarge = true;
            reply->Abort();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->Abort();
        }
    });
    QObject::connect(reply, &CHttpExchange::Finished, &loop, &QEventLoop::quit);
    progress();
    // A stop or cancel that came before the loop could run.
    if (m_stop || request.cancel)
        reply->Abort();
    else
        reply->Start();
    if (!reply->IsFinished())
        loop.exec();
    stall.stop();
    // Both point at locals, so they are cleared before returning; a queued abort that runs later
    // finds null and does nothing.
    m_reply = nullptr;
    m_current = nullptr;

    const bool ok = reply->Succeeded() && !tooLarge && !writeFailed && !stalled && !refused;
    // Closing flushes buffered data, so some write errors only show up here.
    file.close();
    if (file.error() != QFileDevice::NoError)
        writeFailed = true;

    // A stop or cancel outranks success, and Run deletes the file.
    if (m_stop || request.cancel)
        return Outcome::Aborted;
    if (!ok || writeFailed) {
        // The file and folder are deleted here and the path is cleared, so Run has nothing left to
        // remove.
        removeFileAndFolder(request.filePath);
        request.filePath.clear();
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// ---------------------------------------------------------------------------

CDownloadPool &CDownloadPool::Instance()
{
    if (!g_pool)
        g_pool = new CDownloadPool();
    return *g_pool;
}

void CDownloadPool::DestroyInstance()
{
    delete std::exchange(g_pool, nullptr);
}

CDownloadPool::CDownloadPool() = default;

CDownloadPool::~CDownloadPool()
{
    StopDownloads();
}

quint64 CDownloadPool::QueueDownload(const QString &address, QObject *notify, IDownloadCallback *callback,
                                     qint64 maxBytes)
{
    CDownloadThread *worker = nullptr;
    // Ties go to the first worker. For example, with workers holding 1 and 3 requests and room
    // below MaxWorkers, a new third worker takes the request, because even the shortest queue is
    // busy.
    int shortest = 0;
    for (const auto &candidate : m_workers) {
        const int length = candidate->QueueLength();
        if (!worker || length < shortest) {
            worker = candidate.get();
            shortest = length;
        }
    }
    if (!worker || (shortest > 0 && int(m_workers.size()) < MaxWorkers)) {
        m_workers.push_back(std::make_unique<CDownloadThread>());
        worker = m_workers.back().get();
    }

    auto request = std::make_shared<DownloadRequest>();
    // Ids count up per pool, so each id names one request, and CancelDownload can stop at the
    // first worker that knows it.
    request->id = m_nextId++;
    request->address = address;
    request->callback = callback;
    request->notify = notify;
    request->maxBytes = maxBytes;
    const quint64 id = request->id;
    worker->Append(std::move(request));
    return id;
}

void CDownloadPool::CancelDownload(quint64 id)
{
    for (const auto &worker : m_workers) {
        if (worker->Cancel(id))
            return;
    }
}

void CDownloadPool::StopDownloads()
{
    // Flag every worker first so they wind down together, then join them.
    for (const auto &worker : m_workers)
        worker->RequestStop();
    for (const auto &worker : m_workers)
        worker->Stop();
    // Every thread is joined by now, so the workers can be deleted.
    m_workers.clear();
}

std::vector<int> CDownloadPool::QueueLengths() const
{
    std::vector<int> lengths;
    lengths.reserve(m_workers.size());
    for (const auto &worker : m_workers)
        lengths.push_back(worker->QueueLength());
    return lengths;
}

QString CDownloadPool::DownloadFolder()
{
    return DataFolderPath(QStringLiteral("Download/"));
}

QString CDownloadPool::SafeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Separators, control characters and DEL become underscores, so the name cannot leave its
        // request folder.
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7F || c.category() == QChar::Other_Control)
            out += u'_';
        else
            out += c;
    }
    out = out.trimmed();
    qsizetype dots = 0;
    while (dots < out.size() && out[dots] == u'.')
        ++dots;
    // Leading dots are removed; for example, ".." becomes empty and so turns into "download".
    out.remove(0, dots);
    out = out.trimmed();
    if (out.isEmpty())
        return QStringLiteral("download");
    if (out.size() > kMaxNameLength) {
        const qsizetype dot = out.lastIndexOf(u'.');
        // Over 72 characters, an extension of up to 16 characters (dot included) is kept and the
        // stem is cut. An 80-character name ending ".jpeg" keeps 67 stem characters plus ".jpeg".
        const qsizetype extLength = dot > 0 ? out.size() - dot : 0;
        if (extLength > 0 && extLength <= 16)
            out = out.left(kMaxNameLength - extLength) + out.mid(dot);
        else
            out.truncate(kMaxNameLength);
        // Never cut a surrogate pair in half.
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (out[i].isHighSurrogate() && (i + 1 == out.size() || !out[i + 1].isLowSurrogate()))
                out[i] = u'_';
            else if (out[i].isLowSurrogate() && (i == 0 || !out[i - 1].isHighSurrogate()))
                out[i] = u'_';
        }
    }
    return out;
}

QString CDownloadPool::FileNameForAddress(const QString &address)
{
    // Only the URL's last path segment is used. An address ending in "/" gives an empty name, and
    // so "download".
    return SafeFileName(QUrl(address).fileName());
}

void CDownloadPool::ReleaseDownload(const QString &filePath)
{
    // Paths are compared in cleaned, absolute form, so ".." segments cannot point outside the
    // download folder.
    const QFileInfo info(filePath);
    const QString folder = QDir::cleanPath(info.absolutePath());
    const QString root = QDir::cleanPath(DownloadFolder());
    // Only a request folder directly inside the download folder.
    if (QDir::cleanPath(QFileInfo(folder).absolutePath()) != root)
        return;
    // isSymLink also catches a dangling link, for which exists() is false, so the link itself is
    // removed.
    if (info.exists() || info.isSymLink())
        QFile::remove(info.absoluteFilePath());
    // rmdir removes only an empty folder, so anything else left inside keeps the folder in place.
    QDir().rmdir(folder);
}
