#include "shell/FrameRequestSink.h"

#include "base/Messages.h"
#include "base/StringTable.h"
#include "catalogue/GameCatalogue.h"
#include "base/XmlCursor.h"

#include <QMutexLocker>
#include <QUrl>

namespace {

// The address of a string-table entry with its "%1" filled. No QString::arg:
// an address may itself hold percent escapes that arg would take for markers.
QString fillAddress(int stringId, const QString &value)
{
    QString address = LoadKelmoString(stringId);
    address.replace(QLatin1String("%1"), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return address;
}

} // namespace

FrameRequestSink::FrameRequestSink(QObject *frame, GameCatalogue *catalogue, CHttpRequestThread *thread)
    : m_frame(frame), m_catalogue(catalogue), m_thread(thread)
{
}

HttpRequestHandle FrameRequestSink::StartRequest(RequestKind kind, const QString &address)
{
    QMutexLocker guard(&m_lock);
    const HttpRequestHandle handle = m_thread->QueueRequest(address, this);
    if (handle)
        m_kinds.insert(handle, kind);
    return handle;
}

HttpRequestHandle FrameRequestSink::RequestCatalogue()
{
    return StartRequest(RequestKind::Catalogue, LoadKelmoString(StringId::CatalogueUrl));
}

HttpRequestHandle FrameRequestSink::RequestUpdateDescription()
{
    return StartRequest(RequestKind::UpdateDescription, LoadKelmoString(StringId::UpdateUrl));
}

HttpRequestHandle FrameRequestSink::RequestSession(const QString &sessionId)
{
    return StartRequest(RequestKind::SessionInfo, fillAddress(StringId::SessionUrl, sessionId));
}

HttpRequestHandle FrameRequestSink::RequestSessionByPassport(const QString &passportSession)
{
    return StartRequest(RequestKind::SessionInfo, fillAddress(StringId::DecryptUrl, passportSession));
}

void FrameRequestSink::SetUpdateHandler(UpdateHandler handler)
{
    QMutexLocker guard(&m_lock);
    m_updateHandler = std::move(handler);
}

void FrameRequestSink::SetSessionHandler(SessionHandler handler)
{
    QMutexLocker guard(&m_lock);
    m_sessionHandler = std::move(handler);
}

std::optional<RequestKind> FrameRequestSink::KindOf(HttpRequestHandle handle) const
{
    QMutexLocker guard(&m_lock);
    const auto it = m_kinds.constFind(handle);
    if (it == m_kinds.cend())
        return std::nullopt;
    return *it;
}

SessionAnswer FrameRequestSink::ParseSessionAnswer(const CXmlCursor &document)
{
    SessionAnswer answer;
    document.GetInt(u"uid", answer.uid);
    document.GetValue(u"nickname", answer.nickname);
    return answer;
}

void FrameRequestSink::Prepare(HttpRequestContext &context, HttpRequestHandle)
{
    context.method = HttpRequestContext::Get;
    CHttpRequestThread::AddHeader(QStringLiteral("User-Agent"), context, QStringLiteral("Duzeze/1.0"));
}

QString FrameRequestSink::GetBody(HttpRequestHandle)
{
    return {};
}

void FrameRequestSink::Complete(HttpRequestContext &, HttpRequestHandle handle, int status,
                                const std::optional<QString> &responseText)
{
    if (status != 200 || !responseText || responseText->isEmpty())
        return;
    RequestKind kind;
    UpdateHandler updateHandler;
    SessionHandler sessionHandler;
    {
        QMutexLocker guard(&m_lock);
        const auto it = m_kinds.constFind(handle);
        if (it == m_kinds.cend())
            return;
        kind = *it;
        updateHandler = m_updateHandler;
        sessionHandler = m_sessionHandler;
    }

    CXmlCursor document;
    if (!document.Parse(*responseText))
        return;
    switch (kind) {
    case RequestKind::Catalogue:
        HandleCatalogue(document, *responseText);
        break;
    case RequestKind::UpdateDescription:
        if (updateHandler)
            updateHandler(document);
        break;
    case RequestKind::SessionInfo:
        // Without a session record to fill there is nothing to announce.
        if (sessionHandler) {
            sessionHandler(ParseSessionAnswer(document));
            PostKelmoMessage(m_frame, WM_USERINFO_READY);
        }
        break;
    }
}

void FrameRequestSink::HandleCatalogue(CXmlCursor &document, const QString &body)
{
    if (!m_catalogue)
        return;
    // Compared as the cursor writes it, so formatting alone changes nothing;
    // kept as received, which is what menucache.xml gets at exit. A
    // well-formed answer without a game (a maintenance or error page) is
    // not taken over a catalogue that has games.
    const quint64 generation =
        m_catalogue->OfferCatalogueText(document.GetXml(), body, GameCatalogue::HasGame(document));
    if (!generation)
        return;
    // Read into records here, so the window thread only takes them over.
    m_catalogue->SetPreparedCatalogue(generation, GameCatalogue::ParseDetached(document));
    PostKelmoMessage(m_frame, WM_CATALOGUE_CHANGED);
}
