// Runs script in a page and waits for its result: how the tests of pages
// read what a page did. Header-only, for tests that link the web engine.
#pragma once

#include <QDeadlineTimer>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

inline QVariant RunPageScript(QWebEngineView *view, const QString &script, int timeoutMs = 10000)
{
    // The answer may come after the wait gave up (a dead renderer answers
    // only when its page is destroyed): it must not land on this stack frame.
    struct Answer
    {
        QVariant result;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript(script, [answer](const QVariant &v) {
        answer->result = v;
        answer->done = true;
    });
    QDeadlineTimer deadline(timeoutMs);
    while (!answer->done && !deadline.hasExpired())
        QTest::qWait(10);
    return answer->result;
}
