// The atomic file writer every data file goes through: what a failed write
// leaves, the mode of a password file, and the temporary files of a process
// that died mid-save.
#include "base/DataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    // Small files sit in Qt's write buffer until the commit flushes them;
    // large ones are written at once. Either way a short write fails the save.
    void shortWriteKeepsOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("ownerOnly");
        for (const bool ownerOnly : {false, true}) {
            const char *mode = ownerOnly ? ", owner only" : "";
            QTest::addRow("small, nothing fits%s", mode) << 300 << 0 << ownerOnly;
            QTest::addRow("small, a few bytes fit%s", mode) << 300 << 7 << ownerOnly;
            QTest::addRow("small, all but the last byte fits%s", mode) << 300 << 299 << ownerOnly;
            QTest::addRow("large, a few bytes fit%s", mode) << 100000 << 7 << ownerOnly;
            QTest::addRow("large, all but the last byte fits%s", mode) << 100000 << 99999 << ownerOnly;
        }
    }
    void shortWriteKeepsOldFile()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        QFETCH(bool, ownerOnly);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("menucache.xml"));
        const QByteArray old("<gamelist/>");
        QVERIFY(writeFile(path, old));
        const QByteArray bytes(size, 'x');

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = rlim_t(limit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ok = SaveFileAtomically(path, bytes,
                                           ownerOnly ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     : QFileDevice::Permissions());
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!ok);
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("menucache.xml")});
    }

    // Asked-for permissions hold from the first byte, whatever the umask and
    // whatever the old file allowed.
    void permissionsFromTheStart_data()
    {
        QTest::addColumn<int>("oldMode"); // -1: no old file
        QTest::newRow("new file") << -1;
        QTest::newRow("old file readable by all") << 0644;
    }
    void permissionsFromTheStart()
    {
        QFETCH(int, oldMode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("account.xml"));
        if (oldMode >= 0) {
            QVERIFY(writeFile(path, "<accounts/>"));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
        }
        const mode_t oldMask = ::umask(0);
        const bool ok = SaveFileAtomically(path, "<accounts><account/></accounts>",
                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ::umask(oldMask);
        QVERIFY(ok);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(readFile(path), QByteArray("<accounts><account/></accounts>"));
    }

    // A process killed mid-save leaves "<name>.XXXXXX" beside the file. An
    // old one goes with the next save of that file; a fresh one may be a save
    // running in another hall and stays, and so does anything else.
    void leftoversOfADeadSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("favor.xml"));
        QVERIFY(writeFile(path, "<mygames/>"));
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
        const auto make = [&dir](const QString &name, const QDateTime &when) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write("<mygames><myg") > 0 && file.flush()
                   && (!when.isValid() || file.setFileTime(when, QFileDevice::FileModificationTime));
        };
        QVERIFY(make(QStringLiteral("favor.xml.a1B2c3"), longAgo));
        QVERIFY(make(QStringLiteral("favor.xml.Zz9Yy8"), {}));
        QVERIFY(make(QStringLiteral("favor.xml.bak"), longAgo)); // not a temporary name
        QVERIFY(make(QStringLiteral("active.xml.a1B2c3"), longAgo)); // another file's

        QVERIFY(SaveFileAtomically(path, "<mygames><mygame id=\"1\"/></mygames>"));
        QCOMPARE(readFile(path), QByteArray("<mygames><mygame id=\"1\"/></mygames>"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("active.xml.a1B2c3"), QStringLiteral("favor.xml"),
                              QStringLiteral("favor.xml.Zz9Yy8"), QStringLiteral("favor.xml.bak")}));
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
