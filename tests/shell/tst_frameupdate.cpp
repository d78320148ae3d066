// The update check in the real frame against the local portal offering a
// signed package: the first mirror is down, the second serves it, the block
// gets what the updater needs, and the player is asked once. A package signed
// with another key is never offered.
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "app/HalvoApp.h"
#include "base/InstanceBlock.h"
#include "base/PortalConfig.h"
#include "controls/MessageBox.h"
#include "shell/FrameUpdate.h"
#include "shell/MainFrame.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>

#include <sys/mman.h>

class TestFrameUpdate : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    QTemporaryDir m_files;
    QString m_package;
    QStringList m_questions;

    // A real cabinet with one file.
    bool makePackage()
    {
        const QString payload = m_files.filePath(QStringLiteral("readme.txt"));
        QFile file(payload);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("Kelmo 1.1\n");
        file.close();
        m_package = m_files.filePath(QStringLiteral("package.cab"));
        QProcess gcab;
        gcab.setWorkingDirectory(m_files.path());
        gcab.start(QStringLiteral("gcab"), {QStringLiteral("-c"), m_package, QStringLiteral("readme.txt")});
        return gcab.waitForFinished(20000) && gcab.exitCode() == 0 && QFileInfo::exists(m_package);
    }

    // Runs one frame against a portal started with extra flags; returns the
    // frame's update check once the description has had time to arrive.
    struct Run
    {
        PortalFixture portal;
        QTemporaryFile config;
        QByteArray block;
        CHalvoApp *app = nullptr;
        CMainFrame *frame = nullptr;
        ~Run()
        {
            delete frame;
            delete app;
            ::shm_unlink(block.constData());
        }
    };

    bool start(Run &run, const QStringList &portalArgs)
    {
        if (!run.portal.start(portalArgs))
            return false;
        if (!run.config.open())
            return false;
        run.config.write(QStringLiteral("[portal]\nbase=%1\n").arg(run.portal.baseUrl()).toUtf8());
        run.config.close();
        qputenv("KELMO_PORTAL_CONFIG", run.config.fileName().toUtf8());
        run.block = "/kelmo-test-update-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        qputenv("KELMO_INSTANCE_BLOCK", run.block);
        PortalConfig::Reload();
        run.app = new CHalvoApp;
        run.frame = new CMainFrame;
        return run.frame->Create();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY2(makePackage(), "gcab could not make a cabinet");
        SetMessageBoxAnswerer([this](const QString &text, QMessageBox::StandardButtons) {
            m_questions << text;
            return int(QMessageBox::No);
        });
    }
    void cleanupTestCase() { SetMessageBoxAnswerer({}); }

    void signedPackageIsOfferedOnce()
    {
        m_questions.clear();
        Run run;
        QVERIFY(start(run, {QStringLiteral("--update-version"), QStringLiteral("1.1"), QStringLiteral("--update-package"),
                            m_package, QStringLiteral("--update-key"),
                            QStringLiteral(KELMO_SOURCE_DIR "/resources/update-test-key.pem")}));
        QVERIFY(run.frame->UpdateCheck());
        QTRY_VERIFY_WITH_TIMEOUT(run.frame->UpdateCheck()->Asked(), 30000);
        QCOMPARE(m_questions, QStringList{QStringLiteral("已经为您准备好Kelmo游戏大厅更新，是否现在立即安装？")});
        // The package kept its extension (the updater decides its kind by it)
        // and is the portal's, byte for byte.
        const QString downloaded = run.frame->UpdateCheck()->AcceptedPackage();
        QVERIFY(downloaded.endsWith(QStringLiteral(".cab")));
        QFile a(downloaded), b(m_package);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
        // What the updater reads from the shared block.
        InstanceBlock block;
        QVERIFY(OpenInstanceBlock(block, false));
        const InstanceBlockLayout *layout = block.layout();
        QCOMPARE(int(layout->updateMajor), 1);
        QCOMPARE(int(layout->updateMinor), 1);
        QCOMPARE(QString::fromUtf16(layout->packagePath), downloaded);
        QCOMPARE(QString::fromUtf16(layout->versionText), QStringLiteral("1.1"));
        QVERIFY(QString::fromUtf16(layout->changeLog).contains(QStringLiteral("1.1")));
        CloseInstanceBlock(block);
        // Asked once per run, however long the hall runs.
        QTest::qWait(500);
        QCOMPARE(m_questions.size(), 1);
    }

    void packageSignedWithAnotherKeyIsNeverOffered()
    {
        const QString otherKey = m_files.filePath(QStringLiteral("other.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                       QStringLiteral("-out"), otherKey});
        QVERIFY(openssl.waitForFinished(20000) && openssl.exitCode() == 0);
        m_questions.clear();
        Run run;
        QVERIFY(start(run, {QStringLiteral("--update-version"), QStringLiteral("1.1"), QStringLiteral("--update-package"),
                            m_package, QStringLiteral("--update-key"), otherKey}));
        QVERIFY(run.frame->UpdateCheck());
        // Both mirrors are tried (the first is down, the second's package
        // fails its signature) and nothing is asked.
        QTest::qWait(5000);
        QVERIFY(!run.frame->UpdateCheck()->Asked());
        QVERIFY(m_questions.isEmpty());
        QVERIFY(run.frame->UpdateCheck()->AcceptedPackage().isEmpty());
    }

    void currentVersionOffersNothing()
    {
        m_questions.clear();
        Run run;
        QVERIFY(start(run, {QStringLiteral("--update-version"), QStringLiteral("1.0")}));
        QTest::qWait(2000);
        QVERIFY(!run.frame->UpdateCheck()->Asked());
        QVERIFY(m_questions.isEmpty());
    }
};

QTEST_MAIN(TestFrameUpdate)
#include "tst_frameupdate.moc"
