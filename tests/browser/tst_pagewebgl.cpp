// WebGL in the hall's pages on every machine that can draw it, software GL
// included: a page gets a WebGL context and draws frames with it, through
// the engine set up as the hall sets it up; the renderer the about box names
// is the one pages draw with.
#include "PageScript.h"
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "browser/HalvoView.h"
#include "browser/PageGraphics.h"
#include "browser/PageProfile.h"

#include <QApplication>
#include <QTest>

namespace {
// Draws a changing clear colour every animation frame and counts the frames.
constexpr char kWebGlPage[] = R"(<canvas id=c width=200 height=200></canvas><script>
window.frames_ = 0;
var gl = document.getElementById('c').getContext('webgl2') || document.getElementById('c').getContext('webgl');
window.hasGl = !!gl;
if (gl) {
  var info = gl.getExtension('WEBGL_debug_renderer_info');
  window.renderer = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  (function draw() {
    gl.clearColor(window.frames_ % 2, 0.5, 0.2, 1); gl.clear(gl.COLOR_BUFFER_BIT);
    window.frames_++; requestAnimationFrame(draw);
  })();
}
</script>)";
} // namespace

class TestPageWebGl : public QObject
{
    Q_OBJECT
    TempDataHome m_home;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
    }

    void cleanupTestCase() { DestroySharedPageProfile(); }

    void pagesDrawWithWebGl()
    {
        auto *view = new CHalvoView(SharedPageProfile(), nullptr);
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->setHtml(QString::fromLatin1(kWebGlPage), QUrl(QStringLiteral("http://127.0.0.1/webgl")));
        QTRY_VERIFY_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("window.hasGl === true")).toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(RunPageScript(view, QStringLiteral("window.frames_")).toInt() > 10, 20000);
        const QString renderer = RunPageScript(view, QStringLiteral("window.renderer")).toString();
        qInfo("WebGL renderer: %s", qPrintable(renderer));
        QVERIFY(!renderer.isEmpty());
        // What the about box shows is the renderer the pages draw with.
        QString asked;
        bool answered = false;
        QObject context;
        AskPageGraphics(view->page(), &context, [&](const QString &name) {
            asked = name;
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QCOMPARE(asked, renderer);
        delete view;
    }
};

int main(int argc, char **argv)
{
    // The engine flags the hall starts with, the GPU list override among them.
    CHalvoApp::PrepareProcess();
    QApplication app(argc, argv);
    TestPageWebGl test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pagewebgl.moc"
