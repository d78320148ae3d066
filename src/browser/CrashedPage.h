// The page a tab shows when its renderer process died (killed, out of
// memory, crashed): says so in the hall's words and offers to load the
// address again. Nothing reloads by itself, so a page whose renderer keeps
// dying cannot loop.
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class CrashedPage final
{
public:
    // The reason, for the page and for tests.
    static QString Reason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    // The whole page: title, reason and a "重新载入" button that is a plain
    // link to the address (no script, no privileges), so a click arrives as
    // an ordinary navigation the view can recognise.
    static QString Html(const QUrl &address, QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);

    static QString Title();
    static QString ReloadText();
};
