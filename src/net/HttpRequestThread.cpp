/*
 * Runs HTTP requests one at a time on a single background thread, taking them in arrival order.
 * QueueRequest adds a request to m_queue and starts the thread on first use. WorkerMain takes the
 * front request, lets its receiver Prepare the context, runs it through RunExchange inside a
 * nested event loop watched by timers, then calls Complete unless the request was cancelled. The
 * queue and each request's state are shared under m_lock. The running exchange is touched only on
 * the worker, so cancelling a running request reaches it through a call queued on m_workerContext.
 */
#include "net/HttpRequestThread.h"

#include "net/HttpExchange.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// For "text/html; charset=\"utf-8\"" this returns utf-8. A value that starts with a quote loses
// its first and last characters.
QByteArray charsetOf(const QByteArray &contentType)
{
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray value = part.mid(8).trimmed();
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// The body as text: the charset the server names when Qt knows it, else
// UTF-8; a byte-order mark is honoured and dropped.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // A byte-order mark takes precedence over the charset the header names.
    if (auto bom = QStringConverter::encodingForData(body))
        return QStringDecoder(*bom).decode(body);
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        // A charset that Qt does not know makes the decoder invalid, so UTF-8 is used.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// One "Name: value" line per header, as they came.
QString rawHeaderText(const HttpHeaderList &headers)
{
    QString out;
    for (const auto &[name, value] : headers) {
        if (!out.isEmpty())
            out += QStringLiteral("\r\n");
        out += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(value);
    }
    return out;
}

// g_instanceLock guards only g_instance.
std::mutex g_instanceLock;
CHttpRequestThread *g_instance = nullptr;

} // namespace

struct CHttpRequestThread::Request
{
    enum State : int { Queued = 0, Running = 1, Done = 2 };

    HttpRequestHandle handle = 0;
    QString address;
    IHttpRequestCallback *receiver = nullptr;
    State state = Queued;
    bool cancelled = false; // cancelled while running or after it ran
    bool removed = false;   // taken out of the queue by CancelRequest
};

// The running exchange, seen only on the worker thread.
struct CHttpRequestThread::Exchange
{
    HttpRequestHandle handle;
    CHttpExchange *exchange;
};

CHttpRequestThread &CHttpRequestThread::Instance()
{
    std::lock_guard guard(g_instanceLock);
    if (!g_instance)
        g_instance = new CHttpRequestThread();
    return *g_instance;
}

// The instance is deleted outside the lock, so its destructor, which waits for the worker, runs
// without holding it.
void CHttpRequestThread::DestroyInstance()
{
    CHttpRequestThread *doomed = nullptr;
    {
        std::lock_guard guard(g_instanceLock);
        doomed = std::exchange(g_instance, nullptr);
    }
    delete doomed;
}

CHttpRequestThread::CHttpRequestThread(const HttpTimeouts &timeouts) : m_timeouts(timeouts) {}

CHttpRequestThread::~CHttpRequestThread()
{
    Stop();
    delete m_thread;
}

void CHttpRequestThread::SetCookieIntake(CookieIntake intake)
{
    std::lock_guard guard(m_lock);
    m_cookieIntake = std::move(intake);
}

// The factory is read once, when the worker starts, so setting it after the first QueueRequest
// does not affect the worker already running.
void CHttpRequestThread::SetEngineFactory(EngineFactory factory)
{
    std::lock_guard guard(m_lock);
    m_engineFactory = std::move(factory);
}

void CHttpRequestThread::SetMaxResponseBytes(qint64 bytes)
{
    std::lock_guard guard(m_lock);
    m_maxResponseBytes = bytes;
}

// The running request counts too, because it stays at the front of m_queue until it is done.
int CHttpRequestThread::PendingCount() const
{
    std::lock_guard guard(m_lock);
    return int(m_queue.size());
}

// m_started is never reset, so once the worker has ended no new one is started.
void CHttpRequestThread::EnsureStarted()
{
    // Called with m_lock held.
    if (m_started)
        return;
    m_started = true;
    m_thread = QThread::create([this] { WorkerMain(); });
    m_thread->setObjectName(QStringLiteral("HttpRequestThread"));
    m_thread->start();
}

HttpRequestHandle CHttpRequestThread::QueueRequest(const QString &address, IHttpRequestCallback *receiver)
{
    // A null receiver queues nothing and returns 0.
    if (!receiver)
        return 0;
    auto request = std::make_shared<Request>();
    request->address = address;
    request->receiver = receiver;
    HttpRequestHandle handle = 0;
    {
        std::lock_guard guard(m_lock);
        handle = m_nextHandle++;
        request->handle = handle;
        m_queue.push_back(std::move(request));
        EnsureStarted();
    }
    m_wake.notify_one();
    return handle;
}

void CHttpRequestThread::CancelRequest(HttpRequestHandle handle)
{
    std::lock_guard guard(m_lock);
    CancelLocked(handle);
}

// A queued request is dropped and never sent or reported. A request that is running or done is
// marked cancelled so Complete is skipped, and a running one also has its exchange aborted.
void CHttpRequestThread::CancelLocked(HttpRequestHandle handle)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        Request &request = **it;
        if (request.handle != handle)
            continue;
        if (request.state != Request::Queued)
            request.cancelled = true;
        if (request.state == Request::Running && m_workerContext) {
            // The worker waits inside the exchange's event loop, which runs
            // this on the worker thread, where the reply lives.
            QMetaObject::invokeMethod(
                m_workerContext,
                [this, handle] {
                    if (m_exchange && m_exchange->handle == handle)
                        m_exchange->exchange->Abort();
                },
                Qt::QueuedConnection);
        }
        request.removed = true;
        // The worker holds its own reference to a request it has taken, so
        // dropping ours frees a queued request now and a running one when
        // the worker lets go of it.
        m_queue.erase(it);
        return;
    }
}

// Only the front request, the one that may be running, is cancelled so its exchange ends quickly.
// The others stay queued and are never run.
void CHttpRequestThread::Stop()
{
    QThread *thread = nullptr;
    {
        std::lock_guard guard(m_lock);
        m_quit = true;
        if (!m_queue.empty())
            CancelLocked(m_queue.front()->handle);
        thread = m_thread;
    }
    m_wake.notify_all();
    if (thread)
        thread->wait();
}

// Searches from the last entry, with names matched exactly. Appending joins with "; ", so "a=1"
// plus "b=2" gives "a=1; b=2".
void CHttpRequestThread::AddHeader(const QString &name, HttpRequestContext &context, const QString &value,
                                   bool append)
{
    for (auto it = context.headers.rbegin(); it != context.headers.rend(); ++it) {
        if (it->first == name) {
            if (append)
                it->second += QStringLiteral("; ") + value;
            else
                it->second = value;
            return;
        }
    }
    context.headers.append({name, value});
}

void CHttpRequestThread::WorkerMain()
{
    EngineFactory factory;
    {
        std::lock_guard guard(m_lock);
        factory = m_engineFactory;
    }
    // The engine is created on the worker, so the exchanges it makes live on that thread.
    std::unique_ptr<CHttpEngine> engine = factory ? factory() : std::make_unique<CHttpEngine>();

    // This stack object lives on the worker, and its published address is what CancelLocked queues
    // abort calls to.
    QObject context;
    {
        std::lock_guard guard(m_lock);
        m_workerContext = &context;
    }

    HttpRequestContext requestContext;
    for (;;) {
        std::shared_ptr<Request> head;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_quit.load() || !m_queue.empty(); });
            if (m_quit)
                break;
            // The request stays at the front of the queue while it runs. This copy keeps it alive
            // if CancelLocked erases it.
            head = m_queue.front();
        }

        requestContext.Reset();
        // Prepare runs without the lock and fills in the method, headers and wanted response
        // headers.
        head->receiver->Prepare(requestContext, head->handle);
        {
            std::lock_guard guard(m_lock);
            if (m_quit)
                break;
            // The removed check comes after Prepare, because a cancel can arrive while Prepare
            // runs.
            if (head->removed) // cancelled before it started: never sent
                continue;
            head->state = Request::Running;
            m_runningHandle = head->handle;
        }

        std::optional<QString> text;
        const int status = RunExchange(engine.get(), *head, requestContext, text);

        bool cancelled = false;
        {
            std::lock_guard guard(m_lock);
            head->state = Request::Done;
            m_runningHandle = 0;
            cancelled = head->cancelled;
        }
        if (!cancelled)
            head->receiver->Complete(requestContext, head->handle, status, text);
        {
            std::lock_guard guard(m_lock);
            // The request is popped only if it is still at the front. A cancel has already erased
            // it, and the front may then be a different request.
            if (!m_queue.empty() && m_queue.front() == head)
                m_queue.pop_front();
        }
    }

    // The pointer is cleared before the context object is destroyed at the end of this function.
    std::lock_guard guard(m_lock);
    m_workerContext = nullptr;
}

int CHttpRequestThread::RunExchange(CHttpEngine *engine, Request &request, HttpRequestContext &context,
                                    std::optional<QString> &responseText)
{
    // With no engine the status is 0 and no text is given.
    if (!engine)
        return 0;

    HttpHeaderList headers;
    for (const auto &[name, value] : std::as_const(context.headers))
        headers.append({name.toUtf8(), value.toUtf8()});
    const bool post = context.method == HttpRequestContext::Post;
    const QByteArray body = post ? request.receiver->GetBody(request.handle).toUtf8() : QByteArray();
    const std::unique_ptr<CHttpExchange> reply =
        engine->CreateExchange(QUrl(request.address), post ? "POST" : "GET", headers, body);

    // m_exchange points to this stack object only for the length of this call, and is cleared
    // before it returns.
    Exchange exchange{request.handle, reply.get()};
    m_exchange = &exchange;

    // An exchange cut off by one of the limits is a failure: whatever part of
    // the answer came is dropped, not handed on as if it were all of it.
    bool cutOff = false;
    auto cut = [&] {
        cutOff = true;
        reply->Abort();
    };
    QEventLoop loop;
    // One timer is re-armed at each phase and so measures silence: resolveMs at the start,
    // connectMs on Connecting, sendMs on each upload progress, and receiveMs after the request is
    // sent, after the headers and after each piece of body.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, cut);
    // However steadily an answer trickles in, it may hold the queue (and the
    // update check or sign-in behind it) only so long.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, &loop, cut);
    const HttpTimeouts t = m_timeouts;
    auto arm = [&limit](int ms) { limit.start(ms); };
    QObject::connect(reply.get(), &CHttpExchange::Connecting, &loop, [&] { arm(t.connectMs); });
    QObject::connect(reply.get(), &CHttpExchange::UploadProgress, &loop, [&](qint64 sent) {
        if (sent > 0)
            arm(t.sendMs);
    });
    QObject::connect(reply.get(), &CHttpExchange::RequestSent, &loop, [&] { arm(t.receiveMs); });
    QObject::connect(reply.get(), &CHttpExchange::HeadersReceived, &loop, [&] { arm(t.receiveMs); });
    const qint64 maxBytes = m_maxResponseBytes;
    // With maxBytes at 1000, a BodyProgress of 1200 cuts the exchange, and it counts as a failure.
    QObject::connect(reply.get(), &CHttpExchange::BodyProgress, &loop, [&](qint64 received) {
        if (received > maxBytes) {
            cut();
            return;
        }
        arm(t.receiveMs);
    });
    QObject::connect(reply.get(), &CHttpExchange::Finished, &loop, &QEventLoop::quit);
    arm(t.resolveMs);
    overall.start(t.totalMs);
    reply->Start();
    // A quit issued before exec has no effect, so an exchange that finished inside Start would
    // otherwise leave the loop running until a timer fires.
    if (!reply->IsFinished())
        loop.exec();
    limit.stop();
    overall.stop();
    m_exchange = nullptr;

    // When no status line arrived, for example after a failed connect, 500 is reported with no
    // text.
    const bool haveStatus = reply->Status() > 0;
    const int status = haveStatus ? reply->Status() : 500;
    // A transport failure keeps the status that came but hands on no text.
    if (haveStatus && !cutOff && reply->Succeeded())
        responseText = decodeBody(reply->ReadAll(), reply->RawHeader("Content-Type"));

    // Cookies are handed on only after a POST with a status below 400, from every hop, redirects
    // included, each with its own address.
    if (post && haveStatus && status < 400) {
        CookieIntake intake;
        {
            std::lock_guard guard(m_lock);
            intake = m_cookieIntake;
        }
        if (intake)
            for (const CHttpExchange::Hop &hop : reply->Hops())
                intake(rawHeaderText(hop.headers), hop.url.toString());
    }
    // Only names the final answer carries are filled in; the others keep their earlier values.
    for (auto it = context.wantedResponseHeaders.begin(); it != context.wantedResponseHeaders.end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        if (reply->HasRawHeader(name))
            it.value() = QString::fromUtf8(reply->RawHeader(name));
    }
    return status;
}
