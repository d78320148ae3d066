#include "browser/HalvoView.h"

#include <QContextMenuEvent>
#include <QUrl>

CHalvoPage::CHalvoPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
}

CHalvoView::CHalvoView(QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent)
{
    setPage(new CHalvoPage(profile, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) { emit PageLoaded(this, ok); });
}

void CHalvoView::Navigate(const QString &address)
{
    lastAddress = address;
    load(QUrl::fromUserInput(address));
}

QString CHalvoView::LocationUrl() const
{
    return url().toString();
}

void CHalvoView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}
