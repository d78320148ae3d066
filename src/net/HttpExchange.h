// One HTTP/1.1 exchange, redirects included, each request on a connection of
// its own and written exactly once. Qt's own client sends a request again
// when the connection closes before the answer starts, and there is no switch
// for that; requests to the portal are never to be repeated.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <memory>

class QTcpSocket;

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

class CHttpExchange final : public QObject
{
    Q_OBJECT
public:
    // A few hops cover every real portal; a redirect loop ends quickly.
    static constexpr int MaxRedirects = 5;

    CHttpExchange(const QUrl &url, const QByteArray &verb, const HttpHeaderList &headers,
                  const QByteArray &body = {}, QObject *parent = nullptr);
    ~CHttpExchange() override;
    Q_DISABLE_COPY_MOVE(CHttpExchange)

    // Starts the exchange on the calling thread's event loop. Finished may
    // come before Start returns (an address that cannot be asked).
    void Start();
    // Ends the exchange as failed; Finished follows at once unless it came.
    void Abort();

    bool IsFinished() const { return m_finished; }
    // The whole answer of the last hop arrived.
    bool Succeeded() const { return m_succeeded; }
    // The status of the last answer's status line; -1 when none arrived.
    int Status() const { return m_status; }
    // The last answer's headers, one pair per header line, names as sent.
    const HttpHeaderList &RawHeaders() const { return m_headers; }
    bool HasRawHeader(const QByteArray &name) const;
    // The value of the last header line of that name (any case).
    QByteArray RawHeader(const QByteArray &name) const;
    // The final answer's body bytes that arrived since the last call.
    QByteArray ReadAll();

    // Every answer's headers with the address that gave them, redirects
    // first: a cookie belongs to the host that set it.
    struct Hop
    {
        QUrl url;
        HttpHeaderList headers;
    };
    const QList<Hop> &Hops() const { return m_hops; }

signals:
    void Connecting();                 // a connection is being made
    void RequestSent();                // the request is all written
    void UploadProgress(qint64 bytes); // request bytes written so far
    void HeadersReceived();            // the final answer's headers are in
    void BodyProgress(qint64 total);   // body bytes of the final answer so far
    void ReadyRead();
    void Finished();

private:
    enum class Phase { Idle, StatusLine, Headers, Body, Done };
    enum class BodyMode { None, Length, Chunked, UntilClose };

    void StartHop();
    void OnConnected();
    void OnBytesWritten(qint64 bytes);
    void OnReadyRead();
    void OnDisconnected();
    bool Parse(); // false: the answer is malformed
    bool ParseBody();
    void AnswerComplete();
    void Finish(bool succeeded);
    bool IsRedirect() const;

    QUrl m_url;
    QByteArray m_verb;
    HttpHeaderList m_requestHeaders;
    QByteArray m_requestBody;
    int m_redirectsLeft = MaxRedirects;
    // A request that carries a form (a password, say) stays with the origin
    // it was addressed to.
    bool m_carriesBody = false;
    QList<Hop> m_hops;

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_out;
    qint64 m_written = 0;
    QByteArray m_in;
    Phase m_phase = Phase::Idle;
    BodyMode m_bodyMode = BodyMode::None;
    qint64 m_remaining = 0; // of the body (Length) or of the current chunk
    bool m_inChunkData = false;
    bool m_inTrailers = false;

    int m_status = -1;
    HttpHeaderList m_headers;
    QByteArray m_body;
    qint64 m_bodyTotal = 0;
    bool m_finished = false;
    bool m_succeeded = false;
};

// What a worker sends its requests with: one exchange per request.
class CHttpEngine
{
public:
    virtual ~CHttpEngine() = default;
    // A new exchange, not yet started.
    virtual std::unique_ptr<CHttpExchange> CreateExchange(const QUrl &url, const QByteArray &verb,
                                                          const HttpHeaderList &headers,
                                                          const QByteArray &body)
    {
        return std::make_unique<CHttpExchange>(url, verb, headers, body);
    }
};
