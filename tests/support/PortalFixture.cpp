/*
 * Runs the portal program as a child process with port 0 and learns the port it really took by
 * scanning its standard output for the listening line. start always stops any earlier run first,
 * and the destructor calls stop, so a portal never outlives its fixture. stop asks the process to
 * end, falls back to killing it, and resets the port. When start fails, errorText holds the
 * reason, with whatever the process printed on both channels.
 */
#include "PortalFixture.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

PortalFixture::~PortalFixture()
{
    stop();
}

bool PortalFixture::start(const QStringList &extraArgs)
{
    stop();
    QStringList args{QStringLiteral("--port"), QStringLiteral("0")};
    args += extraArgs;
    // A run may name another build's portal (the thread-sanitized tests use
    // an uninstrumented one: its HTTP library is not built for the sanitizer).
    m_process.setProgram(qEnvironmentVariable("KELMO_TEST_PORTAL", QStringLiteral(KELMO_BIN_DIR "/kelmo_portal")));
    m_process.setArguments(args);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    QByteArray seen;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // Waits no longer than the deadline has left, but at least 1 ms; a process that closes or
        // dies ends the wait early and leads to the failure path.
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        // Output is collected and matched as a whole, because the listening line may arrive split
        // across several reads.
        seen += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    m_error = QStringLiteral("portal did not report its port: ") + QString::fromUtf8(seen)
              + QString::fromUtf8(m_process.readAllStandardError());
    stop();
    return false;
}

void PortalFixture::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Port 0 marks a stopped fixture, so baseUrl then names port 0.
    m_port = 0;
}

QString PortalFixture::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString PortalFixture::takeLog()
{
    // Gives the portal up to 100 ms to deliver pending log text; reading consumes it, so the next
    // call returns only newer lines.
    m_process.waitForReadyRead(100);
    return QString::fromUtf8(m_process.readAllStandardError());
}
