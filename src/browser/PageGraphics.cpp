/*
 * Runs a short script in the hall's own script world of the page to read the WebGL renderer's
 * name, and passes it, cut to 200 characters, to answer unless context is gone by then.
 */
#include "browser/PageGraphics.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>

void AskPageGraphics(QWebEnginePage *page, QObject *context, std::function<void(const QString &renderer)> answer)
{
    // The context is given back at once: a page has only so many.
    static const QString script = QStringLiteral(R"JS((function () {
  try {
    var canvas = document.createElement("canvas");
    var gl = canvas.getContext("webgl2") || canvas.getContext("webgl");
    if (!gl) return "";
    var info = gl.getExtension("WEBGL_debug_renderer_info");
    var name = String(info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER));
    var lose = gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    return name;
  } catch (e) { return ""; }
})())JS");
    // The guard turns null once context is deleted, so a late result is dropped instead of
    // reaching a dead object.
    QPointer<QObject> guard(context);
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [guard, answer = std::move(answer)](const QVariant &result) {
                            if (guard)
                                answer(result.toString().left(200));
                        });
}
