// One page of the hall: a web view on the shared profile that shows no
// context menu and never shows script errors.
#pragma once

#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebEngineProfile;

class CHalvoPage final : public QWebEnginePage
{
    Q_OBJECT
public:
    CHalvoPage(QWebEngineProfile *profile, QObject *parent);

protected:
    // Script errors and console output stay silent, like a quiet browser host.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

class CHalvoView final : public QWebEngineView
{
    Q_OBJECT
public:
    CHalvoView(QWebEngineProfile *profile, QWidget *parent);

    void Navigate(const QString &address);
    QString LocationUrl() const;

    // The address last asked for; pages keyed by address are found by it.
    QString lastAddress;

signals:
    // A document of the page completed (or failed to); the frame stops the
    // tab's loading animation.
    void PageLoaded(CHalvoView *view, bool ok);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
