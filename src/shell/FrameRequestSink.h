// The main frame's receiver on the HTTP request thread: it starts the frame's
// requests (catalogue, update description, session information), remembers
// which kind each one is, and turns answers into stored results and posted
// messages. Nothing here touches a window, so it works without one.
#pragma once

#include "net/HttpRequestThread.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

class CXmlCursor;
class GameCatalogue;
class QObject;

enum class RequestKind : int {
    Catalogue = 1,         // string 201
    UpdateDescription = 2, // string 202
    SessionInfo = 3,       // string 103 or 111
};

// What a session-information answer holds; fields the answer lacks stay at
// these values (a zero uid and an empty nickname replace nothing).
struct SessionAnswer
{
    int uid = 0;
    QString nickname;
};

class FrameRequestSink final : public IHttpRequestCallback
{
public:
    // Runs on the request thread with the parsed update description.
    using UpdateHandler = std::function<void(CXmlCursor &document)>;
    // Runs on the request thread; stores the answer into the session record.
    // WM_USERINFO_READY is posted to the frame once it returns.
    using SessionHandler = std::function<void(const SessionAnswer &answer)>;

    // frame receives WM_CATALOGUE_CHANGED and WM_USERINFO_READY; catalogue
    // holds the catalogue text; requests go to thread. All three must
    // outlive the requests: stop the request thread before deleting them.
    FrameRequestSink(QObject *frame, GameCatalogue *catalogue, CHttpRequestThread *thread);
    Q_DISABLE_COPY_MOVE(FrameRequestSink)

    // Queues a request of this kind. The kind is recorded under the sink's
    // lock, which is held until the request is queued and its handle
    // recorded, and which Complete takes before it looks the handle up: the
    // worker cannot see a request whose kind is not yet known.
    HttpRequestHandle StartRequest(RequestKind kind, const QString &address);
    HttpRequestHandle RequestCatalogue();
    HttpRequestHandle RequestUpdateDescription();
    HttpRequestHandle RequestSession(const QString &sessionId);
    HttpRequestHandle RequestSessionByPassport(const QString &passportSession);

    void SetUpdateHandler(UpdateHandler handler);
    void SetSessionHandler(SessionHandler handler);

    std::optional<RequestKind> KindOf(HttpRequestHandle handle) const;

    // The uid and nickname below the root of a session answer.
    static SessionAnswer ParseSessionAnswer(const CXmlCursor &document);

    // IHttpRequestCallback, on the request thread.
    void Prepare(HttpRequestContext &context, HttpRequestHandle handle) override;
    void Complete(HttpRequestContext &context, HttpRequestHandle handle, int status,
                  const std::optional<QString> &responseText) override;
    QString GetBody(HttpRequestHandle handle) override;

private:
    void HandleCatalogue(CXmlCursor &document, const QString &body);

    QObject *const m_frame;
    GameCatalogue *const m_catalogue;
    CHttpRequestThread *const m_thread;

    mutable QMutex m_lock; // the kind map and the handlers
    QHash<HttpRequestHandle, RequestKind> m_kinds;
    UpdateHandler m_updateHandler;
    SessionHandler m_sessionHandler;
};
