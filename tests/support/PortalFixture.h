// Starts the local portal on a free 127.0.0.1 port for one test and stops it
// again; the port comes from the portal's own "listening on" line, so two
// test runs never race for a port.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class PortalFixture final
{
public:
    PortalFixture() = default;
    ~PortalFixture();
    Q_DISABLE_COPY_MOVE(PortalFixture)

    // Extra flags go to the portal as they are (fault injection, update version).
    bool start(const QStringList &extraArgs = {});
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    QString url(const QString &pathAndQuery) const { return baseUrl() + pathAndQuery; }
    QString errorText() const { return m_error; }
    // What the portal logged (started with --log) since the last call.
    QString takeLog();

private:
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
