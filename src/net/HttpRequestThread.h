// The one worker thread that speaks HTTP to the portal's web services: a
// first-in-first-out queue, one synchronous request at a time, results handed
// to each request's receiver on the worker thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CHttpEngine;
class QObject;
class QThread;

// Identifies one queued request; 0 is never a valid handle.
using HttpRequestHandle = quint64;

// What a receiver sets up for one request; built fresh for every request.
struct HttpRequestContext
{
    enum Method : int { Get = 0, Post = 1 };

    int method = Get;
    // Request headers, sent in this order.
    QList<QPair<QString, QString>> headers;
    // Response headers to read back: the receiver puts the names in, the
    // thread fills in the values it could read.
    QHash<QString, QString> wantedResponseHeaders;

    void Reset()
    {
        method = Get;
        headers.clear();
        wantedResponseHeaders.clear();
    }
};

// The receiver of a request. Every call runs on the request thread: copy what
// is needed and post a message; never touch a window.
class IHttpRequestCallback
{
public:
    virtual ~IHttpRequestCallback() = default;
    // Just before the request is sent: choose the method, add headers.
    virtual void Prepare(HttpRequestContext &context, HttpRequestHandle handle) = 0;
    // After the exchange. status: the HTTP status, 0 when no HTTP engine could
    // be made, 500 when no status could be read. responseText is absent
    // unless the whole answer arrived within the limits.
    virtual void Complete(HttpRequestContext &context, HttpRequestHandle handle, int status,
                          const std::optional<QString> &responseText) = 0;
    // The POST body; asked only when Prepare chose Post.
    virtual QString GetBody(HttpRequestHandle handle) = 0;
};

// The limits of one exchange, timers on the exchange's progress signals:
// resolveMs runs from the start until the socket starts connecting (the host
// is looked up inside that step, so lookup and connection together are
// bounded by resolveMs + connectMs), connectMs from then until the request is
// on the wire, sendMs restarts on every upload progress, receiveMs restarts
// on every sign of the answer (headers, body bytes). totalMs bounds the whole
// exchange, so an answer that keeps trickling in cannot hold the queue for
// ever. A limit that runs out aborts the exchange.
struct HttpTimeouts
{
    int resolveMs = 15000;
    int connectMs = 15000;
    int sendMs = 30000;
    int receiveMs = 30000;
    int totalMs = 60000;
};

class CHttpRequestThread final
{
public:
    // Receives the raw response headers ("Name: value" lines joined by CR LF)
    // and the request address after a successful POST (sent, status below
    // 400); stores the cookies they set. Runs on the request thread.
    using CookieIntake = std::function<void(const QString &rawHeaders, const QString &address)>;
    // Makes the HTTP engine when the thread starts; a null result means no
    // engine, and every request then completes with status 0.
    using EngineFactory = std::function<std::unique_ptr<CHttpEngine>()>;

    // The process-wide thread, created on first use (the worker itself starts
    // with the first queued request). DestroyInstance stops and deletes it.
    static CHttpRequestThread &Instance();
    static void DestroyInstance();

    explicit CHttpRequestThread(const HttpTimeouts &timeouts = {});
    ~CHttpRequestThread();
    Q_DISABLE_COPY_MOVE(CHttpRequestThread)

    // Any thread. The receiver must outlive the request (or the thread stop).
    HttpRequestHandle QueueRequest(const QString &address, IHttpRequestCallback *receiver);
    // A queued request is dropped unsent; a running one is aborted and its
    // receiver never hears of it. Unknown or finished handles are ignored.
    void CancelRequest(HttpRequestHandle handle);

    // Adds a header to the context, or, when one of that name (exact case)
    // exists already, replaces the last such value or appends "; value" to it.
    static void AddHeader(const QString &name, HttpRequestContext &context, const QString &value,
                          bool append = false);

    // Quit flag, wake the worker, cancel the request at the head of the
    // queue, then wait for the worker to end. Requests still queued are never
    // sent. Safe to call twice, and on a thread that never started.
    void Stop();

    // An answer longer than this is cut off: its status stands, its text is
    // absent, which every receiver takes as a failure. The portal's answers
    // are XML: the catalogue, the largest, takes about a kilobyte per game
    // with its servers, the others a few hundred bytes; 32 MiB leaves room
    // for tens of thousands of games while the text (twice the bytes as
    // UTF-16, plus its parse) still fits comfortably in memory.
    static constexpr qint64 DefaultMaxResponseBytes = 32 * 1024 * 1024;

    // All three must be set before the first request is queued.
    void SetCookieIntake(CookieIntake intake);
    void SetEngineFactory(EngineFactory factory);
    void SetMaxResponseBytes(qint64 bytes);

    // Requests queued and not yet finished or cancelled (for tests and checks).
    int PendingCount() const;

private:
    struct Request;
    struct Exchange;

    void EnsureStarted();
    void WorkerMain();
    int RunExchange(CHttpEngine *engine, Request &request, HttpRequestContext &context,
                    std::optional<QString> &responseText);
    void CancelLocked(HttpRequestHandle handle);

    const HttpTimeouts m_timeouts;
    CookieIntake m_cookieIntake;
    EngineFactory m_engineFactory;
    qint64 m_maxResponseBytes = DefaultMaxResponseBytes;

    // Guards the queue, every request's state, and the fields below it.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Request>> m_queue;
    HttpRequestHandle m_nextHandle = 1;
    HttpRequestHandle m_runningHandle = 0;
    QObject *m_workerContext = nullptr; // lives on the worker; aborts run through it
    bool m_started = false;

    std::atomic<bool> m_quit{false};
    QThread *m_thread = nullptr;
    // Only the worker touches the running exchange.
    Exchange *m_exchange = nullptr;
};
