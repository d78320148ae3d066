#include "browser/PagePermissions.h"

#include "base/PortalConfig.h"
#include "base/XmlCursor.h"
#include "catalogue/GameCatalogue.h"
#include "controls/PageInfoBar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

const QString kBarName = QStringLiteral("permissionBar");

// Every feature the hall asks about: its name in permissions.xml and what
// the bar says the page wants. Notifications are refused by rule, never asked.
struct AskedFeature
{
    QWebEnginePage::Feature feature;
    const char *name;
    const char16_t *wish;
};
constexpr AskedFeature kAskedFeatures[] = {
    {QWebEnginePage::Geolocation, "geolocation", u"获取你的位置"},
    {QWebEnginePage::MediaAudioCapture, "microphone", u"使用你的麦克风"},
    {QWebEnginePage::MediaVideoCapture, "camera", u"使用你的摄像头"},
    {QWebEnginePage::MediaAudioVideoCapture, "camera-microphone", u"使用你的摄像头和麦克风"},
    {QWebEnginePage::MouseLock, "pointer-lock", u"锁定鼠标指针（按 Esc 键解除）"},
    {QWebEnginePage::DesktopVideoCapture, "screen", u"共享你的屏幕"},
    {QWebEnginePage::DesktopAudioVideoCapture, "screen-audio", u"共享你的屏幕和声音"},
};

const AskedFeature *FindAsked(QWebEnginePage::Feature feature)
{
    for (const AskedFeature &asked : kAskedFeatures) {
        if (asked.feature == feature)
            return &asked;
    }
    return nullptr;
}

QString Wish(QWebEnginePage::Feature feature)
{
    const AskedFeature *asked = FindAsked(feature);
    return asked ? QString::fromUtf16(asked->wish) : QStringLiteral("使用一项功能");
}

// navigator.clipboard.writeText(text) through the copy command: the copy
// event hands over the text, and the command only runs on the player's
// gesture. Otherwise the engine's own call answers (and refuses).
QWebEngineScript ClipboardWriteScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kelmoClipboardWrite"));
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(R"JS((function () {
  var clipboard = navigator.clipboard;
  if (!clipboard || !clipboard.writeText)
    return;
  var engineWrite = clipboard.writeText;
  function copy(text) {
    var copied = false;
    // Without a selection the command counts as enabled only when the
    // page takes over beforecopy.
    var enable = function (e) { e.preventDefault(); };
    var fill = function (e) {
      e.clipboardData.setData('text/plain', text);
      e.preventDefault();
      e.stopImmediatePropagation();
      copied = true;
    };
    document.addEventListener('beforecopy', enable, true);
    document.addEventListener('copy', fill, true);
    try {
      document.execCommand('copy');
    } finally {
      document.removeEventListener('beforecopy', enable, true);
      document.removeEventListener('copy', fill, true);
    }
    return copied;
  }
  Object.defineProperty(clipboard, 'writeText', {
    configurable: true, writable: true,
    value: function writeText(text) {
      return copy(String(text)) ? Promise.resolve() : engineWrite.call(clipboard, text);
    }
  });
})();)JS"));
    return script;
}

} // namespace

CPagePermissions::CPagePermissions(const QString &filePath, QObject *parent)
    : QObject(parent), m_filePath(filePath)
{
    Load();
}

QString CPagePermissions::FeatureName(QWebEnginePage::Feature feature)
{
    const AskedFeature *asked = FindAsked(feature);
    return asked ? QString::fromLatin1(asked->name) : QString();
}

bool CPagePermissions::IsTrustedHost(const QUrl &origin)
{
    const QString scheme = origin.scheme();
    if (origin.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    if (PortalConfig::Instance().IsPortalHost(origin))
        return true;
    // Found by the host alone: a game's page asks from its origin, which is
    // never the game's full address.
    return GameCatalogue::Instance().FindGameByUrl(scheme + QStringLiteral("://") + origin.host() + u'/') !=
           nullptr;
}

CPagePermissions::Key CPagePermissions::KeyOf(const QUrl &origin, QWebEnginePage::Feature feature)
{
    return {origin.host().toLower(), FeatureName(feature)};
}

CPagePermissions::Answer CPagePermissions::Decide(const QUrl &origin, QWebEnginePage::Feature feature) const
{
    // The hall shows no notifications; refusing at once settles the page's
    // promise instead of leaving it waiting.
    if (feature == QWebEnginePage::Notifications)
        return Answer::Deny;
    const Key key = KeyOf(origin, feature);
    // No host (a data: or file: page) has nowhere to keep an answer and no
    // name to show the player.
    if (key.first.isEmpty())
        return Answer::Deny;
    if (feature == QWebEnginePage::MouseLock && IsTrustedHost(origin))
        return Answer::Allow;
    if (const auto it = m_remembered.constFind(key); it != m_remembered.constEnd())
        return *it ? Answer::Allow : Answer::Deny;
    if (const auto it = m_thisRun.constFind(key); it != m_thisRun.constEnd())
        return *it ? Answer::Allow : Answer::Deny;
    return Answer::Ask;
}

void CPagePermissions::Remember(const QString &host, QWebEnginePage::Feature feature, bool allow)
{
    const Key key{host.toLower(), FeatureName(feature)};
    if (key.first.isEmpty() || key.second.isEmpty())
        return;
    m_remembered.insert(key, allow);
    Save();
}

void CPagePermissions::WatchView(QWebEngineView *view)
{
    QWebEnginePage *page = view->page();
    // This engine has no clipboard request to answer, only two page
    // settings, and the one that lets navigator.clipboard.writeText work
    // lets a page overwrite the clipboard at any moment it has the focus.
    // Both stay off (no page reads the clipboard either); the page script
    // below makes writeText copy the way a copy command does, which the
    // engine allows only right after the player's click or key.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    page->scripts().insert(ClipboardWriteScript());
    connect(page, &QWebEnginePage::featurePermissionRequested, this,
            [this, view](const QUrl &origin, QWebEnginePage::Feature feature) {
                OnRequested(view, origin, feature);
            });
    connect(page, &QWebEnginePage::featurePermissionRequestCanceled, this,
            [this, view](const QUrl &origin, QWebEnginePage::Feature feature) {
                OnCanceled(view, origin, feature);
            });
    // A new document cannot be given what the old one asked for; refused, so
    // nothing that outlives the document waits on it.
    connect(page, &QWebEnginePage::loadStarted, this, [this, view] { DenyAll(view); });
    connect(view, &QObject::destroyed, this, [this, view] {
        // The page went with its view; there is no one left to answer.
        m_queues.remove(view);
        m_bars.remove(view);
    });
}

void CPagePermissions::OnRequested(QWebEngineView *view, const QUrl &origin, QWebEnginePage::Feature feature)
{
    const Request request{view->page(), origin, feature};
    switch (Decide(origin, feature)) {
    case Answer::Allow:
        Reply(request, true);
        return;
    case Answer::Deny:
        Reply(request, false);
        return;
    case Answer::Ask:
        break;
    }
    QList<Request> &queue = m_queues[view];
    for (const Request &queued : std::as_const(queue)) {
        if (queued.origin == origin && queued.feature == feature)
            return; // asked already; one answer serves both
    }
    queue.append(request);
    if (!m_bars.value(view))
        ShowNext(view);
}

void CPagePermissions::OnCanceled(QWebEngineView *view, const QUrl &origin, QWebEnginePage::Feature feature)
{
    QList<Request> &queue = m_queues[view];
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue[i].origin != origin || queue[i].feature != feature)
            continue;
        queue.removeAt(i);
        if (i == 0 && m_bars.value(view)) {
            CloseBar(view);
            ShowNext(view);
        }
        return;
    }
}

void CPagePermissions::Reply(const Request &request, bool allow)
{
    if (request.page)
        request.page->setFeaturePermission(request.origin, request.feature,
                                           allow ? QWebEnginePage::PermissionGrantedByUser
                                                 : QWebEnginePage::PermissionDeniedByUser);
}

void CPagePermissions::ShowNext(QWebEngineView *view)
{
    const QList<Request> queue = m_queues.value(view);
    if (queue.isEmpty())
        return;
    const Request &request = queue.first();
    auto *bar = new CPageInfoBar(view);
    bar->setObjectName(kBarName);
    bar->SetText(QStringLiteral("网站 %1 想要%2。").arg(request.origin.host(), Wish(request.feature)));
    QCheckBox *remember = bar->AddCheckBox(QStringLiteral("记住此选择"));
    bar->AddButton(QStringLiteral("允许"), AllowButton);
    bar->AddButton(QStringLiteral("拒绝"), DenyButton);
    QAbstractButton *close = bar->AddButton(QStringLiteral("×"), CloseButton);
    close->setToolTip(QStringLiteral("关闭（本次拒绝）"));
    close->setFixedWidth(CPageInfoBar::BarHeight - 6);
    m_bars.insert(view, bar);
    connect(bar, &CPageInfoBar::ButtonClicked, this,
            [this, view, remember](int button) { OnBarAnswer(view, button, remember->isChecked()); });
}

void CPagePermissions::OnBarAnswer(QWebEngineView *view, int button, bool remember)
{
    m_bars.remove(view); // the bar closes itself
    QList<Request> &queue = m_queues[view];
    if (queue.isEmpty())
        return;
    const Request request = queue.takeFirst();
    const bool allow = button == AllowButton;
    const Key key = KeyOf(request.origin, request.feature);
    if (button == CloseButton) {
        // Dismissed, not decided: refused this time, asked again next time.
        Reply(request, false);
    } else {
        if (remember)
            Remember(key.first, request.feature, allow);
        else
            m_thisRun.insert(key, allow);
        Reply(request, allow);
        // Other questions of the same host about the same thing are settled
        // by this answer, in this page and in every other.
        const QList<QWebEngineView *> views = m_queues.keys();
        for (QWebEngineView *other : views) {
            QList<Request> &pending = m_queues[other];
            const bool wasShown = other != view && m_bars.value(other) && !pending.isEmpty() &&
                                  KeyOf(pending.first().origin, pending.first().feature) == key;
            for (qsizetype i = 0; i < pending.size();) {
                if (KeyOf(pending[i].origin, pending[i].feature) == key)
                    Reply(pending.takeAt(i), allow);
                else
                    ++i;
            }
            if (wasShown) {
                CloseBar(other);
                ShowNext(other);
            }
        }
    }
    ShowNext(view);
}

void CPagePermissions::DenyAll(QWebEngineView *view)
{
    const QList<Request> queue = m_queues.take(view);
    CloseBar(view);
    for (const Request &request : queue)
        Reply(request, false);
}

void CPagePermissions::CloseBar(QWebEngineView *view)
{
    if (CPageInfoBar *bar = m_bars.take(view)) {
        bar->hide();
        bar->deleteLater();
    }
}

CPageInfoBar *CPagePermissions::BarOf(const QWebEngineView *view)
{
    return view ? view->findChild<CPageInfoBar *>(kBarName, Qt::FindDirectChildrenOnly) : nullptr;
}

void CPagePermissions::Load()
{
    m_remembered.clear();
    CXmlCursor document;
    if (!document.Open(m_filePath) || !document.Descend("site"))
        return;
    do {
        QString host;
        QString feature;
        int allow = 0;
        if (!document.GetValue("host", host) || !document.GetValue("feature", feature) ||
            !document.GetInt("allow", allow))
            continue;
        host = host.trimmed().toLower();
        // A feature this hall does not keep (a damaged file, a later
        // version's name) is skipped, not guessed.
        const bool known = std::any_of(std::begin(kAskedFeatures), std::end(kAskedFeatures),
                                       [&](const AskedFeature &asked) { return feature == QLatin1String(asked.name); });
        if (host.isEmpty() || !known)
            continue;
        m_remembered.insert({host, feature}, allow != 0);
    } while (document.NextSibling());
}

bool CPagePermissions::Save() const
{
    CXmlCursor document;
    if (!document.Create(u"permissions"))
        return false;
    for (auto it = m_remembered.constBegin(); it != m_remembered.constEnd(); ++it) {
        document.AddChild(u"site", QString(), true);
        document.SetAttr(u"host", it.key().first);
        document.SetAttr(u"feature", it.key().second);
        document.SetAttrInt(u"allow", it.value() ? 1 : 0);
        document.Ascend();
    }
    return document.Save(m_filePath);
}
