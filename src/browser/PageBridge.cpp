/*
 * Lets page script reach the hall without touching the web channel. A main-world script gives
 * pages window.external.AddFavorite, which only dispatches a DOM event. An isolated-world script,
 * the only one bound to the channel, turns that event, focus changes and sign-in submissions into
 * calls of AddFavorite, SetEditing and FormPosted. Install adds both scripts to every document and
 * frame at creation, and the slots check sizes again whatever arrives.
 */
#include "browser/PageBridge.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {
// Substituted into both scripts, so the page-world dispatcher and the isolated listener use the
// same event name.
constexpr char kFavoriteEvent[] = "kelmo-hall-addfavorite";
// The isolated script slices a favourite to this length, AddFavorite truncates to it, and
// FormPosted drops a post whose document or action is longer.
constexpr int kMaxAddressLength = 8192;
// A sign-in form's fields are short; anything longer is not one.
constexpr int kMaxFormBody = 64 * 1024;
} // namespace

PageBridge::PageBridge(QObject *parent)
    : QObject(parent)
{
}

// The property is defined on an existing window.external and then read back. If it did not take,
// window.external is replaced by a fresh object.
QString PageBridge::PageWorldScript()
{
    // Only a string crosses into the isolated world; a page that throws from
    // toString or passes a symbol gets nothing and keeps running.
    return QStringLiteral(R"JS((function () {
  var name = "%1";
  function addFavorite(url) {
    var text;
    try { text = String(url); } catch (e) { return; }
    document.dispatchEvent(new CustomEvent(name, { detail: text }));
  }
  try {
    if (window.external) {
      Object.defineProperty(window.external, "AddFavorite",
        { value: addFavorite, configurable: true, writable: true });
      if (window.external.AddFavorite === addFavorite) return;
    }
  } catch (e) {}
  try { window.external = { AddFavorite: addFavorite }; } catch (e) {}
})();)JS")
        .arg(QLatin1String(kFavoriteEvent));
}

QString PageBridge::IsolatedWorldScript()
{
    // Read once from the Qt resource and kept for the whole process. An unreadable resource gives
    // an empty string.
    static const QString channelLibrary = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    // Only the literal goes through arg, not the library prepended to it. Each single arg fills
    // the lowest remaining placeholder: %1 is the event name, %2 the address bound and %3 the body
    // bound. Until the channel connects, up to 16 favourites and 4 forms wait, and on connecting
    // both queues are replayed and set to null. A form queued at 0 s whose channel comes at 1 s is
    // sent then, so its 3-second timer finds nothing to do.
    return channelLibrary + QStringLiteral(R"JS(
(function () {
  var hall = null, waiting = [], forms = [];
  new QWebChannel(qt.webChannelTransport, function (channel) {
    hall = channel.objects.hall;
    waiting.forEach(function (url) { hall.AddFavorite(url); });
    waiting = null;
    forms.forEach(function (f) { hall.FormPosted(f[0], f[1], f[2]); });
    forms = null;
  });
  document.addEventListener("%1", function (event) {
    var url = typeof event.detail === "string" ? event.detail.slice(0, %2) : "";
    if (hall) hall.AddFavorite(url);
    else if (waiting.length < 16) waiting.push(url);
  }, true);
  // Whether a text field has the keyboard: then the hall leaves its tab
  // keys (Ctrl+Tab, Ctrl+W, Ctrl+1...) to the page.
  function editable(el) {
    if (!el) return false;
    if (el.isContentEditable || el.tagName === "TEXTAREA" || el.tagName === "SELECT") return true;
    return el.tagName === "INPUT" &&
      !/^(button|checkbox|radio|submit|reset|image|range|color|file|hidden)$/i.test(el.type || "");
  }
  document.addEventListener("focusin", function (event) {
    if (hall) hall.SetEditing(editable(event.target));
  }, true);
  document.addEventListener("focusout", function () { if (hall) hall.SetEditing(false); }, true);
  // A sign-in form posted the ordinary way goes to the hall instead. The
  // listener sits last on the way (window, bubbling) so a page that posts
  // the form itself, and says so by preventing the default, is left alone.
  // Only a submission the browser started (a click, Enter, requestSubmit)
  // counts: a made-up event posts nothing, and taking it would let script
  // sign the hall in. Only the top document's forms: the hall judges the
  // page by its top address, which a frame inside it does not share.
  window.addEventListener("submit", function (event) {
    var form = event.target;
    if (!event.isTrusted || window !== window.top) return;
    if (event.defaultPrevented || !(form instanceof HTMLFormElement)) return;
    if ((form.method || "").toLowerCase() !== "post") return;
    if (form.enctype && form.enctype !== "application/x-www-form-urlencoded") return;
    if (!form.elements.namedItem("username") || !form.elements.namedItem("password")) return;
    var body = new URLSearchParams(new FormData(form)).toString();
    if (body.length > %3) return;
    if (hall) {
      event.preventDefault();
      hall.FormPosted(location.href, form.action, body);
      return;
    }
    // The channel connects a moment after the page starts: a form sent
    // before that waits for it (else it would go past the hall), and goes
    // the ordinary way should the channel never come.
    if (!forms || forms.length >= 4) return;
    event.preventDefault();
    var entry = [location.href, form.action, body];
    forms.push(entry);
    setTimeout(function () {
      var at = forms ? forms.indexOf(entry) : -1;
      if (at < 0) return;
      forms.splice(at, 1);
      HTMLFormElement.prototype.submit.call(form);
    }, 3000);
  }, false);
})();)JS")
                                .arg(QLatin1String(kFavoriteEvent))
                                .arg(kMaxAddressLength)
                                .arg(kMaxFormBody);
}

// The channel is bound to the application world only, so the page's own script gets no transport.
// The bridge is a child of the page and the channel a child of the bridge, so both are deleted
// with the page.
PageBridge *PageBridge::Install(QWebEnginePage *page)
{
    auto *bridge = new PageBridge(page);
    bridge->m_channel = new QWebChannel(bridge);
    bridge->m_channel->registerObject(QStringLiteral("hall"), bridge);
    page->setWebChannel(bridge->m_channel, QWebEngineScript::ApplicationWorld);

    QWebEngineScript pageWorld;
    pageWorld.setName(QStringLiteral("kelmo-external"));
    pageWorld.setSourceCode(PageWorldScript());
    pageWorld.setInjectionPoint(QWebEngineScript::DocumentCreation);
    pageWorld.setWorldId(QWebEngineScript::MainWorld);
    // Frames get AddFavorite too; the isolated script ignores forms outside the top document.
    pageWorld.setRunsOnSubFrames(true);
    page->scripts().insert(pageWorld);

    QWebEngineScript isolated;
    isolated.setName(QStringLiteral("kelmo-bridge"));
    isolated.setSourceCode(IsolatedWorldScript());
    isolated.setInjectionPoint(QWebEngineScript::DocumentCreation);
    isolated.setWorldId(QWebEngineScript::ApplicationWorld);
    isolated.setRunsOnSubFrames(true);
    page->scripts().insert(isolated);
    return bridge;
}

void PageBridge::FormPosted(const QString &document, const QString &action, const QString &body)
{
    // The whole post is dropped rather than cut, since a shortened body would be a different form.
    // These limits repeat the script's checks on the receiving side.
    if (document.size() > kMaxAddressLength || action.size() > kMaxAddressLength || body.size() > kMaxFormBody)
        return;
    emit FormPostedCalled(document, action, body);
}

void PageBridge::AddFavorite(const QString &url)
{
    // A favourite is truncated, not refused, and is then looked up by whatever handles
    // AddFavoriteCalled.
    emit AddFavoriteCalled(url.left(kMaxAddressLength));
}
