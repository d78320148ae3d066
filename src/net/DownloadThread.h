// Background file downloads: a pool of at most five worker threads, each with
// its own queue, that save files under the data folder and report back by
// callback (on the worker) or by a posted WM_DOWNLOAD_DONE. The icon cache
// and the update check use it.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class KelmoEvent;
class CHttpExchange;
class QObject;
class QThread;

enum DownloadStatus : int {
    DownloadDone = 2,
    DownloadFailed = 0x8001,
};

// A download's receiver. Runs on the download worker: do the slow part of
// the work there if useful, then hand results to the window thread.
class IDownloadCallback
{
public:
    virtual ~IDownloadCallback() = default;
    // filePath is empty on failure.
    virtual void OnDownloadComplete(int status, quint64 requestId, const QString &address,
                                    const QString &filePath) = 0;
};

// What a WM_DOWNLOAD_DONE message (wParam: the status) carries in lParam.
struct DownloadRecord
{
    quint64 requestId = 0;
    QString address;
    QString filePath; // empty on failure
    int status = DownloadFailed;
};

// The receiver of WM_DOWNLOAD_DONE takes ownership of the record this way.
std::unique_ptr<DownloadRecord> TakeDownloadRecord(const KelmoEvent &event);

struct DownloadRequest
{
    quint64 id = 0;
    QString address;
    QString filePath; // set when the download is done
    std::atomic<bool> cancel{false};
    IDownloadCallback *callback = nullptr;
    QObject *notify = nullptr; // gets WM_DOWNLOAD_DONE when there is no callback
    qint64 maxBytes = 0;
};

// One worker: a queue, a lock and a wake-up; one HTTP exchange per download.
class CDownloadThread final
{
public:
    CDownloadThread();
    ~CDownloadThread();
    Q_DISABLE_COPY_MOVE(CDownloadThread)

    // Requests waiting or running on this worker.
    int QueueLength() const;
    void Append(std::shared_ptr<DownloadRequest> request);
    // Aborts the request if it runs, drops it if it waits. False if unknown.
    bool Cancel(quint64 id);
    // Stop flag, wake, abort the running transfer; returns at once.
    void RequestStop();
    // RequestStop, then wait for the thread. Requests still queued are
    // dropped without a report.
    void Stop();

private:
    enum class Outcome { Done, Failed, Aborted };

    void Run();
    Outcome Download(DownloadRequest &request);
    void PokeAbortLocked();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<DownloadRequest>> m_queue;
    QObject *m_context = nullptr; // lives on the worker while it runs
    std::atomic<bool> m_stop{false};
    QThread *m_thread = nullptr;
    // Worker-thread only.
    CHttpExchange *m_reply = nullptr;
    DownloadRequest *m_current = nullptr;
};

class CDownloadPool final
{
public:
    static constexpr int MaxWorkers = 5;
    // Icons and packages alike; the icon cache asks for far less.
    static constexpr qint64 DefaultMaxBytes = qint64(1) << 30;

    // The process-wide pool, created on first use. Window thread only.
    static CDownloadPool &Instance();
    static void DestroyInstance();

    CDownloadPool();
    ~CDownloadPool();
    Q_DISABLE_COPY_MOVE(CDownloadPool)

    // Queues on the least busy worker, starting a new one (up to five) when
    // every worker has work. Reports to the callback if given, else posts
    // WM_DOWNLOAD_DONE to notify. Only http and https addresses are fetched;
    // anything else fails. Returns the request id (never 0).
    quint64 QueueDownload(const QString &address, QObject *notify, IDownloadCallback *callback,
                          qint64 maxBytes = DefaultMaxBytes);
    void CancelDownload(quint64 id);
    // Ends every worker (joined) and drops what they still had queued. The
    // pool stays usable: a later QueueDownload starts new workers.
    void StopDownloads();

    int WorkerCount() const { return int(m_workers.size()); }
    std::vector<int> QueueLengths() const;

    // Where downloads land: one folder per request under the data folder's
    // "Download/", holding the file under the address's own (made safe) name.
    static QString DownloadFolder();
    // A file name taken from the network made safe to use in a folder of
    // ours: no separators, no control characters, no leading dots (so no
    // ".." and no hidden files), never empty, not over-long.
    static QString SafeFileName(const QString &name);
    // The file name an address downloads to.
    static QString FileNameForAddress(const QString &address);
    // Deletes a downloaded file if it is still there and its request folder
    // once empty. Anything outside DownloadFolder() is left alone.
    static void ReleaseDownload(const QString &filePath);

private:
    std::vector<std::unique_ptr<CDownloadThread>> m_workers;
    quint64 m_nextId = 1;
};
