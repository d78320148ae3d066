// Runs script in a page and waits for its result: how the tests of pages
// read what a page did. Header-only, for tests that link the web engine.
#pragma once

#include <QDeadlineTimer>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

inline QVariant RunPageScript(QWebEngineView *view, const QString &script, int timeoutMs = 10000)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return result;
}
