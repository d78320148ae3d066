/*
 * Speaks HTTP/1.1 by hand over a raw TCP or TLS socket. StartHop builds the whole request text and
 * opens a fresh socket for each hop, and OnConnected writes that text once. Every arrival of data
 * goes through Parse, which reads the status line and headers and then hands the body to ParseBody
 * in one of four framings. AnswerComplete either ends the exchange or, for a followable redirect,
 * drops the socket and calls StartHop on the next address. Finish is the single exit: m_finished
 * makes Finished fire once, and because receivers of the signals sent while parsing may call
 * Abort, the parser checks m_finished after each emit.
 */
#include "net/HttpExchange.h"

#include "net/SystemProxyFactory.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Longer status or header lines are not HTTP we want to read.
constexpr qsizetype kMaxLineLength = 64 * 1024;

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool isHttp(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

} // namespace

// m_carriesBody is true for any given body and for any verb other than GET or HEAD, so an empty
// POST still counts and its redirects stay on the same origin.
CHttpExchange::CHttpExchange(const QUrl &url, const QByteArray &verb, const HttpHeaderList &headers,
                             const QByteArray &body, QObject *parent)
    : QObject(parent), m_url(url), m_verb(verb), m_requestHeaders(headers), m_requestBody(body),
      m_carriesBody(!body.isEmpty() || (verb != "GET" && verb != "HEAD"))
{
}

// Disconnecting before abort keeps the socket's closing signals from reaching an object being
// destroyed.
CHttpExchange::~CHttpExchange()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void CHttpExchange::Start()
{
    StartHop();
}

// Disconnecting first stops abort from triggering OnDisconnected, which would try to parse the
// rest of the answer.
void CHttpExchange::Abort()
{
    if (m_finished)
        return;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    Finish(false);
}

bool CHttpExchange::HasRawHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Scanning goes on to the end, so the last matching line wins; the result is empty when there is
// none.
QByteArray CHttpExchange::RawHeader(const QByteArray &name) const
{
    QByteArray found;
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            found = value;
    }
    return found;
}

// Each call hands over the buffer and empties it, so the next call returns only bytes that arrived
// after it.
QByteArray CHttpExchange::ReadAll()
{
    return std::exchange(m_body, QByteArray());
}

// Runs for the first request and again for each redirect. A bad address fails here before any
// socket exists, which is how Finished can come before Start returns.
void CHttpExchange::StartHop()
{
    if (!m_url.isValid() || m_url.host().isEmpty() || (!isHttp(m_url) && !isHttps(m_url))) {
        Finish(false);
        return;
    }
    const bool https = isHttps(m_url);
    const QString host = m_url.host();
    // When the address names no port, 443 is used for https and 80 for http.
    const quint16 port = quint16(m_url.port(https ? 443 : 80));

    const QNetworkProxy proxy = CSystemProxyFactory::ProxyFor(m_url);
    // Plain HTTP goes to an HTTP proxy as an absolute address; anything else
    // the socket tunnels through the proxy (CONNECT, SOCKS).
    const bool viaHttpProxy = !https && proxy.type() == QNetworkProxy::HttpProxy;

    if (https)
        m_socket = std::make_unique<QSslSocket>();
    else
        m_socket = std::make_unique<QTcpSocket>();
    // For plain HTTP through an HTTP proxy, the socket connects to the proxy itself with no proxy
    // of its own, and the request line carries the full address instead.
    m_socket->setProxy(viaHttpProxy ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);

    QUrl address = m_url;
    if (address.path().isEmpty())
        address.setPath(QStringLiteral("/"));
    const QByteArray target =
        viaHttpProxy ? address.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                     : address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    QByteArray hostHeader = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath |
                                            QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (hostHeader.startsWith('/'))
        hostHeader.remove(0, 1);
    m_out = m_verb + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\n";
    // The proxy's credentials are sent only when it sees the plain request, as Base64 of
    // "user:password".
    if (viaHttpProxy && !proxy.user().isEmpty())
        m_out += "Proxy-Authorization: Basic " +
                 (proxy.user() + u':' + proxy.password()).toUtf8().toBase64() + "\r\n";
    bool agent = false;
    for (const auto &[name, value] : std::as_const(m_requestHeaders)) {
        m_out += name + ": " + value + "\r\n";
        agent = agent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
    }
    // Some servers refuse a request that names no client at all.
    if (!agent)
        m_out += "User-Agent: Mozilla/5.0\r\n";
    // One request per connection: nothing can be sent again on it.
    m_out += "Connection: close\r\n";
    // An empty POST still sends "Content-Length: 0".
    if (!m_requestBody.isEmpty() || m_verb == "POST")
        m_out += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
    m_out += "\r\n" + m_requestBody;
    // Per-hop parse state is reset so a redirect hop starts clean. m_hops is not reset and keeps
    // growing across hops.
    m_written = 0;

    m_in.clear();
    m_body.clear();
    m_bodyTotal = 0;
    m_headers.clear();
    m_status = -1;
    m_phase = Phase::StatusLine;
    m_bodyMode = BodyMode::None;

    QTcpSocket *socket = m_socket.get();
    // Connecting fires on every hop, because each hop makes a new socket.
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            emit Connecting();
    });
    connect(socket, &QIODevice::bytesWritten, this, &CHttpExchange::OnBytesWritten);
    connect(socket, &QIODevice::readyRead, this, &CHttpExchange::OnReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &CHttpExchange::OnDisconnected);
    // Any other socket error first parses whatever is still buffered, then aborts unless that
    // parse already finished the exchange.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The end of the stream is the end of the answer for some answers;
        // OnDisconnected decides.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        OnReadyRead();
        if (!m_finished)
            Abort();
    });
    // For https the request is written only once encryption is up. The socket is given the proxy,
    // so it tunnels through it.
    if (https) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        connect(ssl, &QSslSocket::encrypted, this, &CHttpExchange::OnConnected);
        ssl->connectToHostEncrypted(host, port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &CHttpExchange::OnConnected);
        if (viaHttpProxy)
            socket->connectToHost(proxy.hostName(), proxy.port());
        else
            socket->connectToHost(host, port);
    }
}

void CHttpExchange::OnConnected()
{
    // The request is written exactly once per connection and never resent.
    m_socket->write(m_out);
}

// m_written adds up across callbacks, and RequestSent fires once it reaches the full request size.
void CHttpExchange::OnBytesWritten(qint64 bytes)
{
    m_written += bytes;
    emit UploadProgress(m_written);
    if (m_written >= m_out.size())
        emit RequestSent();
}

void CHttpExchange::OnReadyRead()
{
    if (m_finished || !m_socket)
        return;
    m_in += m_socket->readAll();
    if (!Parse()) {
        Abort();
        return;
    }
}

void CHttpExchange::OnDisconnected()
{
    if (m_finished)
        return;
    // AnswerComplete replaces m_socket when it follows a redirect, so comparing against this
    // pointer afterwards tells whether Parse started a new hop.
    const QTcpSocket *hop = m_socket.get();
    m_in += m_socket->readAll();
    if (!Parse()) {
        Abort();
        return;
    }
    // Done, or a redirect already on its way to the next address.
    if (m_finished || m_phase == Phase::Done || m_socket.get() != hop)
        return;
    // A body that runs until the connection closes is complete now; any
    // other answer was cut short (or never came).
    if (m_phase == Phase::Body && m_bodyMode == BodyMode::UntilClose)
        AnswerComplete();
    else
        Finish(false);
}

bool CHttpExchange::Parse()
{
    // Only complete CRLF-ended lines are consumed. An unfinished line longer than 64 KiB makes the
    // answer malformed.
    while (m_phase == Phase::StatusLine || m_phase == Phase::Headers) {
        const qsizetype end = m_in.indexOf("\r\n");
        if (end < 0)
            return m_in.size() <= kMaxLineLength;
        const QByteArray line = m_in.left(end);
        m_in.remove(0, end + 2);
        if (m_phase == Phase::StatusLine) {
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2 || !parts[0].startsWith("HTTP/"))
                return false;
            bool ok = false;
            // "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and "OK", so the status comes from
            // the second part.
            m_status = parts[1].toInt(&ok);
            if (!ok || m_status < 100 || m_status > 999)
                return false;
            // Headers are cleared at each status line, so those of an interim 1xx answer never mix
            // with the final one's.
            m_headers.clear();
            m_phase = Phase::Headers;
            continue;
        }
        if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            // A header line with no colon, or one that starts with a colon, rejects the answer.
            if (colon <= 0)
                return false;
            m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            continue;
        }
        // The end of the headers.
        if (m_status >= 100 && m_status < 200) {
            m_phase = Phase::StatusLine; // an interim answer; the real one follows
            continue;
        }
        // Every non-1xx answer is recorded, redirects included, with the address that gave it.
        m_hops.append({m_url, m_headers});
        // Framing is chosen in this order: no body for HEAD, 204 or 304; then chunked, even when a
        // Content-Length is present; then Content-Length, where 0 means no body; otherwise the
        // body runs until the connection closes.
        const bool noBody = m_verb == "HEAD" || m_status == 204 || m_status == 304;
        const QByteArray length = RawHeader("Content-Length");
        if (noBody) {
            m_bodyMode = BodyMode::None;
        } else if (RawHeader("Transfer-Encoding").toLower().contains("chunked")) {
            m_bodyMode = BodyMode::Chunked;
            m_inChunkData = false;
            m_inTrailers = false;
        } else if (!length.isEmpty()) {
            bool ok = false;
            m_remaining = length.toLongLong(&ok);
            if (!ok || m_remaining < 0)
                return false;
            m_bodyMode = m_remaining > 0 ? BodyMode::Length : BodyMode::None;
        } else {
            m_bodyMode = BodyMode::UntilClose;
        }
        m_phase = Phase::Body;
        // HeadersReceived fires only for an answer that is not followed as a redirect, so
        // receivers see only the final answer.
        if (!IsRedirect()) {
            emit HeadersReceived();
            if (m_finished)
                return true; // refused by a receiver
        }
        // When there is no body, the answer is complete now; for a redirect, AnswerComplete has
        // already opened the next hop.
        if (m_bodyMode == BodyMode::None) {
            AnswerComplete();
            return true;
        }
    }
    // Body bytes that arrived in the same read as the headers are handled in this same call.
    if (m_phase == Phase::Body)
        return ParseBody();
    return true;
}

// Collects in data all the body bytes this call can take, then delivers them once.
bool CHttpExchange::ParseBody()
{
    QByteArray data;
    bool complete = false;
    switch (m_bodyMode) {
    case BodyMode::None:
        complete = true;
        break;
    case BodyMode::UntilClose:
        data = std::exchange(m_in, QByteArray());
        break;
    case BodyMode::Length: {
        // With 100 bytes remaining and 30 buffered, 30 are taken and 70 remain. Bytes beyond the
        // length stay unread in m_in.
        const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_in.size()));
        data = m_in.left(take);
        m_in.remove(0, take);
        m_remaining -= take;
        complete = m_remaining == 0;
        break;
    }
    case BodyMode::Chunked:
        // Chunked decoding steps through a hex size line, that many data bytes, a CRLF after them,
        // and, after a size-0 chunk, trailer lines up to an empty one.
        for (;;) {
            if (m_inChunkData) {
                const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_in.size()));
                data += m_in.left(take);
                m_in.remove(0, take);
                m_remaining -= take;
                if (m_remaining > 0)
                    break;
                // Both bytes of the CRLF that closes a chunk must be buffered before it can be
                // checked.
                if (m_in.size() < 2)
                    break;
                if (!m_in.startsWith("\r\n"))
                    return false;
                m_in.remove(0, 2);
                m_inChunkData = false;
                continue;
            }
            const qsizetype end = m_in.indexOf("\r\n");
            if (end < 0) {
                if (m_in.size() > kMaxLineLength)
                    return false;
                break;
            }
            const QByteArray line = m_in.left(end);
            m_in.remove(0, end + 2);
            if (m_inTrailers) {
                if (line.isEmpty()) {
                    complete = true;
                    break;
                }
                continue;
            }
            bool ok = false;
            // The size is hex, and extensions after ';' are ignored, so "1a;x=y" gives 26.
            const qint64 size = line.split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return false;
            if (size == 0) {
                m_inTrailers = true;
                continue;
            }
            m_remaining = size;
            m_inChunkData = true;
        }
        break;
    }
    // A redirect's own body is of no interest.
    if (!data.isEmpty() && !IsRedirect()) {
        m_body += data;
        m_bodyTotal += data.size();
        emit BodyProgress(m_bodyTotal);
        // A receiver of BodyProgress may abort the exchange, for example when a size limit is
        // passed.
        if (m_finished)
            return true; // aborted by a receiver of the progress
        emit ReadyRead();
    }
    if (complete && !m_finished)
        AnswerComplete();
    return true;
}

// Once m_redirectsLeft reaches 0, a later 3xx with a Location header counts as the final answer.
// After five redirects, a sixth 302 ends the exchange as succeeded with status 302.
bool CHttpExchange::IsRedirect() const
{
    switch (m_status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return HasRawHeader("Location") && m_redirectsLeft > 0;
    default:
        return false;
    }
}

void CHttpExchange::AnswerComplete()
{
    m_phase = Phase::Done;
    if (!IsRedirect()) {
        Finish(true);
        return;
    }
    // Location is resolved against the current address, so a relative "/next" works.
    const QUrl next = m_url.resolved(QUrl::fromEncoded(RawHeader("Location")));
    // Never from a secure address to an insecure one, and a request with a
    // body (a sign-in's password) never to another origin, whatever the
    // status says about the method.
    const bool sameOrigin = next.scheme() == m_url.scheme() && next.host() == m_url.host()
                            && next.port(isHttps(next) ? 443 : 80) == m_url.port(isHttps(m_url) ? 443 : 80);
    if (!next.isValid() || (isHttps(m_url) && !isHttps(next)) || (!isHttp(next) && !isHttps(next))
        || (m_carriesBody && !sameOrigin)) {
        Finish(false);
        return;
    }
    --m_redirectsLeft;
    // As browsers do: 303 always, and 301/302 after a POST, fetch the new
    // address with GET; 307 and 308 repeat the method and body.
    if (m_status == 303 || ((m_status == 301 || m_status == 302) && m_verb == "POST")) {
        m_verb = "GET";
        m_requestBody.clear();
        // Walking backwards lets removeAt drop entries without skipping the one after.
        for (qsizetype i = m_requestHeaders.size() - 1; i >= 0; --i) {
            if (m_requestHeaders[i].first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                m_requestHeaders.removeAt(i);
        }
    }
    m_url = next;
    // This can run inside one of the old socket's own signal handlers, so the socket is
    // disconnected and deleted later rather than destroyed at once.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.release()->deleteLater();
    StartHop();
}

// Every end of the exchange, whether success, failure or abort, passes through here.
void CHttpExchange::Finish(bool succeeded)
{
    if (m_finished)
        return;
    m_finished = true;
    m_succeeded = succeeded;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit Finished();
}
