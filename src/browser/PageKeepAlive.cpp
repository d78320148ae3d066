/*
 * Provides the keep-alive script as fixed text and registers it with a page so the engine runs it
 * in the main world of every frame as each document is created. Script gives the source, and
 * Install wraps it in a named QWebEngineScript and inserts it into the page's collection.
 */
#include "browser/PageKeepAlive.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

QString PageKeepAlive::Script()
{
    // The window marker makes any repeat run return at once. The visibility getters on
    // Document.prototype are pinned to visible, and requestAnimationFrame feeds a queue served by
    // one driver at a time: the engine's frames while shown, or a timer aiming at a 60 Hz beat
    // while hidden. Visibility events are swallowed while capturing and only switch drivers. For
    // example, if hidden, due was 100 ms, now is 110 ms and period is 16.7, due becomes 116.7 and
    // the wait is 6.7 ms rather than a whole frame.
    return QStringLiteral(R"JS((function () {
  "use strict";
  if (window.__kelmoKeepAlive) return;
  try { Object.defineProperty(window, "__kelmoKeepAlive", { value: true }); } catch (e) { return; }

  // The page's real state, read through the engine's own getter.
  var hiddenGetter = (Object.getOwnPropertyDescriptor(Document.prototype, "hidden") || {}).get;
  function reallyHidden() {
    try { return hiddenGetter ? hiddenGetter.call(document) : false; } catch (e) { return false; }
  }
  function visible(name, value) {
    try {
      Object.defineProperty(Document.prototype, name, { get: function () { return value; }, configurable: true });
    } catch (e) {}
  }
  visible("hidden", false);
  visible("webkitHidden", false);
  visible("visibilityState", "visible");
  visible("webkitVisibilityState", "visible");

  var nativeRequest = window.requestAnimationFrame.bind(window);
  var nativeCancel = window.cancelAnimationFrame.bind(window);
  var nativeTimeout = window.setTimeout.bind(window);
  var nativeClearTimeout = window.clearTimeout.bind(window);
  var now = performance.now.bind(performance);

  var queue = new Map();   // callbacks for the next frame, by id
  var running = null;      // the frame being served, so a cancel reaches it
  var nextId = 1;
  var driver = 0;          // 0 none, 1 the engine's frames, 2 the timer
  var handle = 0;
  var lastTime = 0;
  var period = 1000 / 60;
  var due = -Infinity;     // when the timer's next frame is due

  function frame(time) {
    driver = 0;
    handle = 0;
    // Time never goes back, whichever driver served the last frame.
    if (!(time >= lastTime)) time = lastTime;
    lastTime = time;
    running = queue;
    queue = new Map();
    running.forEach(function (callback, id) {
      if (!running.has(id)) return;
      try { callback(time); } catch (error) {
        // Reported like any uncaught error, without stopping the others.
        nativeTimeout(function () { throw error; }, 0);
      }
    });
    running = null;
    if (queue.size) arm();
  }
  function timerFrame() { frame(now()); }
  function arm() {
    if (driver) return;
    if (reallyHidden()) {
      driver = 2;
      // The timer keeps a 60 Hz beat: a frame served late shortens the wait
      // for the next instead of pushing every later frame back, which on a
      // busy machine costs several frames a second. After a pause (or more
      // than a frame behind) a new beat starts.
      var t = now();
      due += period;
      if (due < t - period) due = t + period;
      handle = nativeTimeout(timerFrame, Math.max(0, due - t));
    } else {
      driver = 1;
      handle = nativeRequest(frame);
    }
  }
  function rearm() {
    // The page was shown or hidden: the other driver takes over, so no
    // callback is lost or served twice.
    if (!driver) return;
    if (driver === 1) {
      nativeCancel(handle);
    } else {
      nativeClearTimeout(handle);
      due -= period;  // that beat was not served
    }
    driver = 0;
    arm();
  }

  window.requestAnimationFrame = function requestAnimationFrame(callback) {
    if (typeof callback !== "function")
      throw new TypeError("requestAnimationFrame: the argument is not a function");
    var id = nextId++;
    queue.set(id, callback);
    arm();
    return id;
  };
  window.cancelAnimationFrame = function cancelAnimationFrame(id) {
    queue.delete(id);
    if (running) running.delete(id);
  };
  function swallow(event) {
    rearm();
    event.stopImmediatePropagation();
  }
  window.addEventListener("visibilitychange", swallow, true);
  document.addEventListener("visibilitychange", swallow, true);
  document.addEventListener("webkitvisibilitychange", swallow, true);
})();)JS");
}

void PageKeepAlive::Install(QWebEnginePage *page)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kelmo-keep-alive"));
    script.setSourceCode(Script());
    // Document creation runs it before any of the page's own scripts, so they see the overridden
    // visibility and frame calls from their first line.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The overrides must be visible to the page's own scripts, which an isolated world would keep
    // them from.
    script.setWorldId(QWebEngineScript::MainWorld);
    // Each subframe has its own window and document, so each needs its own copy of the overrides.
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);
}
