// Which GL renderer the pages draw WebGL with, as a page sees it: the about
// box shows it, so a player (or support) can tell software GL from the
// machine's graphics chip, or that pages have no WebGL at all.
#pragma once

#include <QString>

#include <functional>

class QObject;
class QWebEnginePage;

// Asks the page (in the hall's own script world, with a throw-away canvas)
// and calls answer with the renderer's name, or an empty text when pages get
// no WebGL. The answer comes later, on the window thread, and not at all
// once context is gone.
void AskPageGraphics(QWebEnginePage *page, QObject *context, std::function<void(const QString &renderer)> answer);
