// The message log as the hall installs it, in a child process of this test
// (messages, stderr and an abort are process-wide): a damaged PNG's decoder
// complaint and Qt's warnings reach stderr or a file only when KELMO_LOG asks, and a fatal
// message is shown and still ends the process.
#include "app/MessageLog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

constexpr char kChildVariable[] = "TST_MESSAGELOG_CHILD";

// A PNG whose compressed pixels fail their zlib checksum, chunk CRCs intact:
// the decoder reads it with a warning, the way a damaged icon arrives.
QByteArray damagedPng()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const qsizetype idat = png.indexOf("IDAT");
    const quint32 length = qFromBigEndian<quint32>(png.constData() + idat - 4);
    const qsizetype adler = idat + 4 + length - 4; // the zlib stream's last four bytes
    png[adler] = char(png[adler] ^ 0x55);
    const quint32 crc = ~[&] {
        // CRC-32 over chunk type and data, as PNG defines it.
        quint32 c = 0xFFFFFFFFu;
        for (qsizetype i = idat; i < idat + 4 + qsizetype(length); ++i) {
            c ^= quint8(png[i]);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c;
    }();
    qToBigEndian(crc, png.data() + idat + 4 + length);
    return png;
}

// The child: what main does first, then a damaged picture (libpng writes its
// complaint to stderr itself), a Qt warning, and perhaps a fatal message.
int childMain(int argc, char **argv)
{
    InstallMessageLog();
    QCoreApplication app(argc, argv);
    const QByteArray what = qgetenv(kChildVariable);
    QImage image;
    image.loadFromData(damagedPng(), "PNG");
    qWarning("a warning for the test");
    if (what == "fatal")
        qFatal("fatal for the test");
    return 0;
}

} // namespace

class TestMessageLog : public QObject
{
    Q_OBJECT

private slots:
    void libraryWarningsOnlyWhenAsked_data();
    void libraryWarningsOnlyWhenAsked();
    void fatalIsShownAndAborts();

private:
    static QProcess *runChild(const QByteArray &what, const QByteArray &setting, bool set);
};

QProcess *TestMessageLog::runChild(const QByteArray &what, const QByteArray &setting, bool set)
{
    auto *child = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(what));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (set)
        env.insert(QStringLiteral("KELMO_LOG"), QString::fromLocal8Bit(setting));
    else
        env.remove(QStringLiteral("KELMO_LOG"));
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), {});
    child->waitForFinished(30000);
    return child;
}

void TestMessageLog::libraryWarningsOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("setting"); // "<file>" stands for a file in a temporary folder
    QTest::addColumn<bool>("onStderr");
    QTest::addColumn<bool>("inFile");

    QTest::newRow("unset") << false << QByteArray() << false << false;
    QTest::newRow("empty") << true << QByteArray() << false << false;
    QTest::newRow("off") << true << QByteArray("0") << false << false;
    QTest::newRow("stderr") << true << QByteArray("1") << true << false;
    QTest::newRow("file") << true << QByteArray("<file>") << false << true;
}

void TestMessageLog::libraryWarningsOnlyWhenAsked()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, setting);
    QFETCH(bool, onStderr);
    QFETCH(bool, inFile);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kelmo.log"));
    if (setting == "<file>")
        setting = QFile::encodeName(file);
    std::unique_ptr<QProcess> child(runChild("png", setting, set));
    QCOMPARE(child->exitStatus(), QProcess::NormalExit);
    QCOMPARE(child->exitCode(), 0);
    const QByteArray err = child->readAllStandardError();
    QFile log(file);
    const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    for (const char *words : {"libpng", "a warning for the test"}) {
        QCOMPARE(err.contains(words), onStderr);
        QCOMPARE(logged.contains(words), inFile);
    }
    if (!onStderr)
        QVERIFY2(err.isEmpty(), err.constData());
}

void TestMessageLog::fatalIsShownAndAborts()
{
    std::unique_ptr<QProcess> child(runChild("fatal", {}, false));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    const QByteArray err = child->readAllStandardError();
    QVERIFY2(err.contains("fatal for the test"), err.constData());
    QVERIFY(!err.contains("libpng"));
    QVERIFY(!err.contains("a warning for the test"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestMessageLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messagelog.moc"
