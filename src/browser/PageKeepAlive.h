// Games in background tabs, and in a hidden or minimised hall, keep drawing
// at full rate. A hidden page gets no animation frames from the engine and
// tells its script it is hidden; this script, run in the page's own world
// before the page's, keeps it "visible" and serves its animation frames from
// a timer while the page is really hidden.
#pragma once

#include <QString>

class QWebEnginePage;

class PageKeepAlive final
{
public:
    // Adds the script to the page's scripts (every frame, at document
    // creation); pages created afterwards only.
    static void Install(QWebEnginePage *page);
    static QString Script();
};
