// The real Update program under the X server, its buttons pressed with
// xdotool: it clears the slot of a hall that has ended, installs a signed
// cabinet into its own folder with the update.ini programs before and after,
// deletes the package and ends with 2; a tampered package changes nothing;
// a program package runs only once its private copy checks out.
#include "base/InstanceBlock.h"
#include "update/PackageSignature.h"
#include "update/UpdateDescription.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/mman.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray treeHash(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &name : files) {
        QFile file(name);
        file.open(QIODevice::ReadOnly);
        hash.addData(name.toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result();
}

void copyChars(char16_t *field, int capacity, const QString &text)
{
    const int n = std::min<int>(int(text.size()), capacity - 1);
    for (int i = 0; i < n; ++i)
        field[i] = text.at(i).unicode();
    field[n] = 0;
}

// Focuses the updater's current window (there is no window manager) and
// presses Enter on its default button.
bool pressEnter(qint64 pid)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("自动更新")});
        search.waitForFinished(5000);
        const QList<QByteArray> windows = search.readAllStandardOutput().trimmed().split('\n');
        for (const QByteArray &id : windows) {
            if (id.isEmpty())
                continue;
            // Only the updater's own windows.
            QProcess owner;
            owner.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), QString::fromLatin1(id)});
            owner.waitForFinished(5000);
            if (owner.readAllStandardOutput().trimmed().toLongLong() != pid)
                continue;
            const QString window = QString::fromLatin1(id);
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window});
            QTest::qWait(300);
            return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}) == 0;
        }
        QTest::qWait(200);
    }
    return false;
}

} // namespace

class TestUpdateProgram : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_blockName;
    QString m_program;  // the program folder the updater lives in
    QString m_package;
    QString m_marks;
    // The hall that started the updater keeps the block open; so does the
    // test while the updater runs.
    InstanceBlock m_held;

    bool makePackage(bool tamper)
    {
        const QString payload = m_dir.filePath(QStringLiteral("payload"));
        QDir().mkpath(payload);
        m_marks = m_dir.filePath(QStringLiteral("marks"));
        QDir().mkpath(m_marks);
        if (!writeFile(payload + QStringLiteral("/readme.txt"), "Kelmo 1.1\n")
            || !writeFile(payload + QStringLiteral("/before.sh"), "#!/bin/sh\ntouch \"$1/before\"\n", true)
            || !writeFile(payload + QStringLiteral("/after.sh"), "#!/bin/sh\ntouch \"$1/after\"\n", true)
            || !writeFile(payload + QStringLiteral("/update.ini"),
                          QStringLiteral("[UpdateBefore]\nRun=before.sh %1\n[UpdateAfter]\nRun=after.sh %1\n")
                              .arg(m_marks)
                              .toUtf8()))
            return false;
        m_package = m_dir.filePath(QStringLiteral("KelmoPlazor-1.1.cab"));
        QFile::remove(m_package);
        QProcess gcab;
        gcab.setWorkingDirectory(payload);
        gcab.start(QStringLiteral("gcab"), {QStringLiteral("-c"), m_package, QStringLiteral("readme.txt"),
                                            QStringLiteral("update.ini"), QStringLiteral("before.sh"),
                                            QStringLiteral("after.sh")});
        if (!gcab.waitForFinished(20000) || gcab.exitCode() != 0)
            return false;
        // What the hall writes beside the package once the portal's
        // signature checked out.
        QFile keyFile(QStringLiteral(KELMO_SOURCE_DIR "/resources/update-test-key.pem"));
        if (!keyFile.open(QIODevice::ReadOnly))
            return false;
        const QByteArray digest = CPackageSignature::FileSha256(m_package, qint64(1) << 30);
        const QByteArray signature = CPackageSignature::Sign(digest, UpdateVersion{1, 1}, keyFile.readAll());
        if (!writeFile(m_package + QStringLiteral(".sig"), digest.toHex() + '\n' + signature.toBase64() + '\n'))
            return false;
        if (tamper) {
            QFile package(m_package);
            package.open(QIODevice::ReadWrite);
            QByteArray bytes = package.readAll();
            bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x20);
            package.seek(0);
            package.write(bytes);
        }
        return true;
    }

    bool prepareBlock()
    {
        CloseInstanceBlock(m_held);
        if (!OpenInstanceBlock(m_held, true))
            return false;
        InstanceBlockLayout *layout = m_held.layout();
        layout->updateMajor = 1;
        layout->updateMinor = 1;
        copyChars(layout->packagePath, 260, m_package);
        copyChars(layout->versionText, 64, QStringLiteral("1.1"));
        copyChars(layout->changeLog, 976, QStringLiteral("Kelmo游戏大厅 1.1 版"));
        // A hall that has ended long ago: its slot goes without a question.
        layout->windowSlots[0] = 0x7FFFFFF0;
        return true;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (scripts/test runs the suite under xvfb-run)");
        QVERIFY(m_dir.isValid());
        m_blockName = "/kelmo-test-updater-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        qputenv("KELMO_INSTANCE_BLOCK", m_blockName);
    }
    void cleanupTestCase()
    {
        CloseInstanceBlock(m_held);
        ::shm_unlink(m_blockName.constData());
        ::shm_unlink((m_blockName + ".lock").constData());
    }

    void init()
    {
        m_program = m_dir.filePath(QStringLiteral("program"));
        QDir(m_program).removeRecursively();
        QDir(m_dir.filePath(QStringLiteral("marks"))).removeRecursively();
        QDir().mkpath(m_program);
        QVERIFY(QFile::copy(QStringLiteral(KELMO_BIN_DIR "/Update"), m_program + QStringLiteral("/Update")));
        QVERIFY(writeFile(m_program + QStringLiteral("/readme.txt"), "Kelmo 1.0\n"));
    }

    void signedCabinetInstalls()
    {
        // Stands in for the hall the updater starts again when it is done.
        QVERIFY(writeFile(m_program + QStringLiteral("/KelmoPlazor"),
                          QStringLiteral("#!/bin/sh\ntouch \"%1/restarted\"\n").arg(m_dir.path()).toUtf8(), true));
        QVERIFY(makePackage(false));
        QVERIFY(prepareBlock());
        QProcess updater;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMO_UPDATER_ANSWER"), QStringLiteral("ok"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        updater.setProcessEnvironment(env);
        updater.start(m_program + QStringLiteral("/Update"), {});
        QVERIFY(updater.waitForStarted());
        QVERIFY(pressEnter(updater.processId())); // 下一步 on the notice
        // The install runs, then the completion dialog waits for 完成.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marks + QStringLiteral("/after")), 30000);
        // The package goes just before the completion dialog shows.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_package), 30000);
        QTest::qWait(500);
        QVERIFY(pressEnter(updater.processId()));
        QVERIFY(updater.waitForFinished(20000));
        QCOMPARE(updater.exitCode(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath(QStringLiteral("restarted"))), 10000);

        QFile installed(m_program + QStringLiteral("/readme.txt"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), QByteArray("Kelmo 1.1\n"));
        QVERIFY(QFile::exists(m_marks + QStringLiteral("/before")));
        QVERIFY(!QFile::exists(m_package));
        InstanceBlock block;
        QVERIFY(OpenInstanceBlock(block, false));
        QCOMPARE(block.layout()->windowSlots[0], 0u);
        CloseInstanceBlock(block);
    }

    // A hall still running holds the install back until it ends.
    void waitsForRunningHalls()
    {
        QVERIFY(makePackage(false));
        QVERIFY(prepareBlock());
        // Stands in for a hall: a process whose program is named like one.
        const QString fakeHall = m_dir.filePath(QStringLiteral("KelmoPlazor"));
        QFile::remove(fakeHall);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), fakeHall));
        QFile::setPermissions(fakeHall, QFile::permissions(fakeHall) | QFileDevice::ExeOwner);
        QProcess hall;
        hall.start(fakeHall, {QStringLiteral("4")});
        QVERIFY(hall.waitForStarted());
        m_held.layout()->windowSlots[5] = std::uint32_t(hall.processId());

        QProcess updater;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMO_UPDATER_ANSWER"), QStringLiteral("ok"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        updater.setProcessEnvironment(env);
        updater.start(m_program + QStringLiteral("/Update"), {});
        QVERIFY(updater.waitForStarted());
        QVERIFY(pressEnter(updater.processId()));
        QTest::qWait(1500);
        // Still waiting: nothing installed while the hall runs.
        QVERIFY(hall.state() == QProcess::Running);
        QVERIFY(!QFile::exists(m_marks + QStringLiteral("/before")));
        QVERIFY(hall.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marks + QStringLiteral("/after")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_package), 30000);
        QTest::qWait(500);
        QVERIFY(pressEnter(updater.processId()));
        QVERIFY(updater.waitForFinished(20000));
        QCOMPARE(m_held.layout()->windowSlots[5], 0u);
    }

    // A program package runs only when its private copy carries the proof
    // the hall wrote: the digest, and a signature by the trusted key over the
    // version the block names, which must be above the running one. The copy
    // runs from a folder of its own that is gone once the program ends.
    void programPackages_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("runs");
        QTest::newRow("signed") << QString() << true;
        QTest::newRow("no proof") << QStringLiteral("no proof") << false;
        QTest::newRow("changed after signing") << QStringLiteral("tampered") << false;
        QTest::newRow("block names another version") << QStringLiteral("other version") << false;
        QTest::newRow("signed as the running version") << QStringLiteral("not newer") << false;
        QTest::newRow("signed with another key") << QStringLiteral("other key") << false;
    }

    void programPackages()
    {
        QFETCH(QString, fault);
        QFETCH(bool, runs);
        const QString mark = m_dir.filePath(QStringLiteral("selfinstall"));
        QFile::remove(mark);
        QTemporaryDir temp; // the updater's temporary folder
        QVERIFY(temp.isValid());
        m_package = m_dir.filePath(QStringLiteral("KelmoSetup.exe"));
        QFile::remove(m_package + QStringLiteral(".sig"));
        QVERIFY(writeFile(m_package,
                          QStringLiteral("#!/bin/sh\necho \"$0\" > \"%1.part\"\n"
                                         "stat -c %a \"$(dirname \"$0\")\" >> \"%1.part\"\nmv \"%1.part\" \"%1\"\n")
                              .arg(mark)
                              .toUtf8(),
                          true));
        const UpdateVersion signedAs = fault == u"not newer" ? CUpdateDescription::RunningVersion : UpdateVersion{1, 1};
        QByteArray key = readFile(QStringLiteral(KELMO_SOURCE_DIR "/resources/update-test-key.pem"));
        if (fault == u"other key") {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519")});
            QVERIFY(openssl.waitForFinished(10000));
            key = openssl.readAllStandardOutput();
        }
        const QByteArray digest = CPackageSignature::FileSha256(m_package, qint64(1) << 30);
        const QByteArray signature = CPackageSignature::Sign(digest, signedAs, key);
        QVERIFY(!signature.isEmpty());
        if (fault != u"no proof")
            QVERIFY(writeFile(m_package + QStringLiteral(".sig"), digest.toHex() + '\n' + signature.toBase64() + '\n'));
        if (fault == u"tampered") {
            QFile package(m_package);
            QVERIFY(package.open(QIODevice::Append));
            package.write("rm -rf \"$HOME\"\n");
        }
        QVERIFY(prepareBlock());
        m_held.layout()->updateMajor = std::uint16_t(signedAs.major);
        m_held.layout()->updateMinor = std::uint16_t(fault == u"other version" ? 2 : signedAs.minor);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMO_UPDATER_ANSWER"), QStringLiteral("ok"));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess updater;
        updater.setProcessEnvironment(env);
        updater.start(m_program + QStringLiteral("/Update"), {});
        QVERIFY(updater.waitForStarted());
        QVERIFY(pressEnter(updater.processId()));
        const QDir tempDir(temp.path());
        const QStringList privateFolders{QStringLiteral("KelmoUpdate.*")};
        if (runs) {
            QVERIFY(updater.waitForFinished(20000));
            QCOMPARE(updater.exitCode(), 2);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 10000);
            const QStringList ran = QString::fromUtf8(readFile(mark)).split(u'\n');
            QVERIFY(ran.size() >= 2);
            // The copy ran from a folder of its own, open to its owner only,
            // and the folder goes when the program has ended.
            QVERIFY(ran[0].startsWith(temp.path() + QStringLiteral("/KelmoUpdate.")));
            QVERIFY(ran[0].endsWith(QStringLiteral("/KelmoUpdate")));
            QCOMPARE(ran[1].trimmed(), QStringLiteral("700"));
            QTRY_VERIFY_WITH_TIMEOUT(tempDir.entryList(privateFolders, QDir::Dirs).isEmpty(), 10000);
            return;
        }
        // Refused with the cabinet's words; nothing ran, nothing is left, and
        // the notice stays.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += updater.readAllStandardError(),
                                  said.contains("未安装任何文件") || said.contains("未更改任何文件")),
                                 20000);
        QCOMPARE(updater.state(), QProcess::Running);
        QVERIFY(!QFile::exists(mark));
        QVERIFY(tempDir.entryList(privateFolders, QDir::Dirs).isEmpty());
        updater.kill();
        updater.waitForFinished(5000);
    }

    // An installer package has nothing to run it here and changes nothing.
    void installerPackageChangesNothing()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMO_UPDATER_ANSWER"), QStringLiteral("ok"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const QByteArray before = treeHash(m_program);
        m_package = m_dir.filePath(QStringLiteral("KelmoSetup.msi"));
        QVERIFY(writeFile(m_package, "not an installer here"));
        QVERIFY(prepareBlock());
        QProcess updater;
        updater.setProcessEnvironment(env);
        updater.start(m_program + QStringLiteral("/Update"), {});
        QVERIFY(updater.waitForStarted());
        QVERIFY(pressEnter(updater.processId()));
        // The notice stays with its message; nothing was changed.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += updater.readAllStandardError(), said.contains("Windows")), 20000);
        QCOMPARE(updater.state(), QProcess::Running);
        QCOMPARE(treeHash(m_program), before);
        updater.kill();
        updater.waitForFinished(5000);
    }

    void tamperedCabinetChangesNothing()
    {
        QVERIFY(makePackage(true));
        QVERIFY(prepareBlock());
        const QByteArray before = treeHash(m_program);
        QProcess updater;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMO_UPDATER_ANSWER"), QStringLiteral("ok"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        updater.setProcessEnvironment(env);
        updater.start(m_program + QStringLiteral("/Update"), {});
        QVERIFY(updater.waitForStarted());
        QVERIFY(pressEnter(updater.processId()));
        // The progress dialog stays with its failure; nothing was written.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += updater.readAllStandardError(), said.contains("未更改任何文件")), 20000);
        QCOMPARE(updater.state(), QProcess::Running);
        QCOMPARE(treeHash(m_program), before);
        QVERIFY(!QFile::exists(m_marks + QStringLiteral("/before")));
        updater.kill();
        updater.waitForFinished(5000);
    }
};

QTEST_MAIN(TestUpdateProgram)
#include "tst_updateprogram.moc"
