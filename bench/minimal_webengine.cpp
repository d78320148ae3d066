// The yardstick for start-up and memory: the least a Qt WebEngine program
// does to show pages. Each address on the command line opens in its own tab
// of one window; "loaded <index> <ms since main>" is printed as each page
// loads. With MINIMAL_EXIT=1 it quits once every page has loaded. With
// MINIMAL_SHOW_EACH=1 each page is the tab shown while it loads, as when a
// player opens pages one after the other, and the first tab is shown again
// once all have loaded.
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTextStream>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTabWidget tabs;
    const QStringList urls = app.arguments().mid(1);
    int pending = int(urls.size());
    const bool exitWhenLoaded = qEnvironmentVariableIntValue("MINIMAL_EXIT") == 1;
    const bool showEach = qEnvironmentVariableIntValue("MINIMAL_SHOW_EACH") == 1;
    for (int i = 0; i < urls.size(); ++i) {
        auto *view = new QWebEngineView(&tabs);
        tabs.addTab(view, urls[i]);
        QObject::connect(view, &QWebEngineView::loadFinished, &app, [&, i](bool) {
            std::printf("loaded %d %lld\n", i, static_cast<long long>(clock.elapsed()));
            std::fflush(stdout);
            if (--pending == 0) {
                if (exitWhenLoaded)
                    QCoreApplication::quit();
                if (showEach)
                    tabs.setCurrentIndex(0);
                return;
            }
            // One page after the other: the next opens once this one loaded.
            if (showEach && i + 1 < urls.size()) {
                auto *next = static_cast<QWebEngineView *>(tabs.widget(i + 1));
                tabs.setCurrentWidget(next);
                next->load(QUrl(urls[i + 1]));
            }
        });
        if (!showEach || i == 0)
            view->load(QUrl(urls[i]));
    }
    tabs.resize(1200, 760);
    tabs.show();
    return QApplication::exec();
}
