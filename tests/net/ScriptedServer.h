// A scripted HTTP/1.1 server on real sockets for the network tests: what the
// local portal cannot do (answers that never end, connections closed
// unanswered, odd framings, acting as a proxy), with a count of every request.
#pragma once

#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// An HTTP/1.1 server on 127.0.0.1 that answers each request target with a
// script and counts how often each target arrived. It lives on the test's
// thread; the QTRY macros keep its events flowing.
class ScriptedServer final : public QObject
{
public:
    using Script = std::function<void(QTcpSocket *)>;

    ScriptedServer() : m_server(std::make_unique<QTcpServer>()) { start(); }
    // HTTPS with this certificate, at https://localhost:<port>.
    ScriptedServer(const QSslCertificate &certificate, const QSslKey &key)
    {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(tls);
        m_server = std::move(server);
        m_https = true;
        start();
    }

    QString url(const QString &path) const
    {
        return m_https ? QStringLiteral("https://localhost:%1%2").arg(m_server->serverPort()).arg(path)
                       : QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path);
    }
    quint16 port() const { return m_server->serverPort(); }
    void on(const QByteArray &target, Script script) { m_scripts.insert(target, std::move(script)); }
    int count(const QByteArray &target) const { return m_counts.value(target); }
    QList<QByteArray> requestLines() const { return m_lines; }
    // Each request's head (request line and header lines) and body.
    QList<QByteArray> requestHeads() const { return m_heads; }
    QList<QByteArray> requestBodies() const { return m_bodies; }

    static void answer(QTcpSocket *socket, const QByteArray &body, const QByteArray &head = "HTTP/1.1 200 OK")
    {
        socket->write(head + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    // A body with no length that never ends: chunk bytes every everyMs.
    static void endless(QTcpSocket *socket, int chunk, int everyMs)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<gamelist>");
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket, chunk] { socket->write(QByteArray(chunk, 'x')); });
        timer->start(everyMs);
    }

private:
    void readRequests(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end + 2);
            qsizetype length = 0;
            for (const QByteArray &field : head.split('\n')) {
                if (field.toLower().startsWith("content-length:"))
                    length = field.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < end + 4 + length)
                return; // the body is still coming
            const QByteArray body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            const QByteArray line = head.left(head.indexOf("\r\n"));
            m_lines.append(line);
            m_heads.append(head);
            m_bodies.append(body);
            const QByteArray target = line.split(' ').value(1);
            ++m_counts[target];
            const auto it = m_scripts.constFind(target);
            if (it != m_scripts.cend())
                (*it)(socket);
            else
                answer(socket, "<missing/>", "HTTP/1.1 404 Not Found");
        }
    }

    void start()
    {
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
            }
        });
        m_server->listen(QHostAddress::LocalHost);
    }

    std::unique_ptr<QTcpServer> m_server;
    bool m_https = false;
    QHash<QByteArray, Script> m_scripts;
    QHash<QByteArray, int> m_counts;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QByteArray> m_lines;
    QList<QByteArray> m_heads;
    QList<QByteArray> m_bodies;
};
