#include "net/SystemProxyFactory.h"

#include <QHostAddress>
#include <QUrl>

bool CSystemProxyFactory::IsOwnMachine(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QList<QNetworkProxy> CSystemProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    if (IsOwnMachine(query.peerHostName()))
        return {QNetworkProxy::NoProxy};
    QList<QNetworkProxy> proxies = systemProxyForQuery(query);
    if (proxies.isEmpty())
        proxies.append(QNetworkProxy::NoProxy);
    return proxies;
}

QNetworkProxy CSystemProxyFactory::ProxyFor(const QUrl &url)
{
    CSystemProxyFactory factory;
    const QList<QNetworkProxy> proxies = factory.queryProxy(QNetworkProxyQuery(url));
    // Qt lists the usable proxies first; a default entry means none.
    QNetworkProxy proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    if (proxy.type() == QNetworkProxy::DefaultProxy)
        proxy.setType(QNetworkProxy::NoProxy);
    // A socket cannot speak to a caching proxy; as a plain one it tunnels.
    if (proxy.type() == QNetworkProxy::HttpCachingProxy)
        proxy.setType(QNetworkProxy::HttpProxy);
    return proxy;
}
