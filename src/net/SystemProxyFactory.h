// The proxy a network worker uses for an address: the one the desktop
// session names, as the pages use it.
#pragma once

#include <QNetworkProxyFactory>

// The system's proxy settings (http_proxy, https_proxy, no_proxy and their
// kin, or the desktop's own), except for addresses on this machine, which a
// proxy could not reach and which the pages never send through one either.
class CSystemProxyFactory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
    // The one proxy to use for an address (NoProxy for none).
    static QNetworkProxy ProxyFor(const QUrl &url);
    static bool IsOwnMachine(const QString &host);
};
