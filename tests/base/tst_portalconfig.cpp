// Portal addresses and the domain word from portal.ini.
#include "base/PortalConfig.h"
#include "base/StringTable.h"

#include <QTemporaryFile>
#include <QTest>

class TestPortalConfig : public QObject
{
    Q_OBJECT
private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain");

        QTest::newRow("defaults: lobby") << QString() << 113 << "http://127.0.0.1:18080/lobby/?client"
                                         << "127.0.0.1";
        QTest::newRow("defaults: catalogue") << QString() << 201
                                             << "http://127.0.0.1:18080/pay/?mod=apply&ctl=gamelist"
                                             << "127.0.0.1";
        QTest::newRow("base with slash") << "[portal]\nbase=https://p.example.com/\n" << 101
                                         << "https://p.example.com/login?type=api"
                                         << "p.example.com";
        QTest::newRow("domain word") << "[portal]\nbase=http://10.0.0.1:80\ndomain=kelmo\n" << 103
                                     << "http://10.0.0.1:80/api/get_session.php?sessionId=%1" << "kelmo";
        QTest::newRow("one address overridden")
            << "[portal]\nbase=http://a.test\n[addresses]\n202 = http://static.test/u.xml\n" << 202
            << "http://static.test/u.xml" << "a.test";
        QTest::newRow("others keep the base")
            << "[portal]\nbase=http://a.test\n[addresses]\n202=http://static.test/u.xml\n" << 106
            << "http://a.test/" << "a.test";
        QTest::newRow("comments, junk, unknown keys")
            << "; note\n#x\ngarbage line\n[portal]\nnope=1\n=empty\n[addresses]\nabc=1\n999=http://x\n" << 110
            << "http://127.0.0.1:18080/feedback/" << "127.0.0.1";
        QTest::newRow("not an address id") << QString() << 102 << QString() << "127.0.0.1";
    }

    void addresses()
    {
        QFETCH(QString, ini);
        QFETCH(int, id);
        const PortalConfig config = PortalConfig::FromText(ini);
        QTEST(config.Address(id), "address");
        QTEST(config.DomainWord(), "domain");
    }

    void stringTableReadsTheFile()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("[portal]\nbase=http://portal.test:81\n");
        file.close();
        qputenv("KELMO_PORTAL_CONFIG", file.fileName().toUtf8());
        PortalConfig::Reload();
        QCOMPARE(LoadKelmoString(113), QStringLiteral("http://portal.test:81/lobby/?client"));
        QCOMPARE(LoadKelmoString(102), QStringLiteral("登陆失败，可能用户名或密码错误"));
        QCOMPARE(LoadKelmoString(150).arg(113), QStringLiteral("home_113"));

        qputenv("KELMO_PORTAL_CONFIG", "/nonexistent/portal.ini");
        PortalConfig::Reload();
        QCOMPARE(LoadKelmoString(113), QStringLiteral("http://127.0.0.1:18080/lobby/?client"));
    }
};

QTEST_GUILESS_MAIN(TestPortalConfig)
#include "tst_portalconfig.moc"
