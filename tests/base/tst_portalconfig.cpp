// Portal addresses and the domain from portal.ini, and which hosts are the
// portal's.
#include "base/PortalConfig.h"
#include "base/StringTable.h"

#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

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

    void portalHosts_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("portal");

        const QString ip = QStringLiteral("127.0.0.1");
        QTest::newRow("the host") << ip << "http://127.0.0.1:18080/lobby/?client" << true;
        // Cookies do not tell ports apart, nor does the portal's domain.
        QTest::newRow("another port") << ip << "http://127.0.0.1:9/" << true;
        QTest::newRow("https") << ip << "https://127.0.0.1/" << true;
        QTest::newRow("word in the query") << ip << "http://localhost:18080/third-party/?127.0.0.1" << false;
        QTest::newRow("word in the path") << ip << "http://evil.test/127.0.0.1/logout" << false;
        QTest::newRow("word as user name") << ip << "http://127.0.0.1@evil.test/" << false;
        QTest::newRow("word and port as user info") << ip << "http://127.0.0.1:18080@evil.test/" << false;
        QTest::newRow("word inside a label") << ip << "http://evil127.0.0.1.com/" << false;
        QTest::newRow("word as the first labels") << ip << "http://127.0.0.1.evil.com/" << false;
        QTest::newRow("a name under an address") << ip << "http://x.127.0.0.1/" << false;
        QTest::newRow("script") << ip << "javascript:location='http://127.0.0.1/'" << false;
        QTest::newRow("no host") << ip << "/lobby/?client" << false;

        const QString named = QStringLiteral("Kelmo.test");
        QTest::newRow("named domain") << named << "http://kelmo.test/" << true;
        QTest::newRow("name under it, other case") << named << "https://WWW.Kelmo.TEST/pay/" << true;
        QTest::newRow("leading dot in the file") << ".kelmo.test" << "http://p.kelmo.test/" << true;
        QTest::newRow("longer last label") << named << "http://evilkelmo.test/" << false;
        QTest::newRow("domain then another") << named << "http://kelmo.test.evil.com/" << false;
        QTest::newRow("a file on the host") << named << "file://kelmo.test/lobby.html" << false;
        QTest::newRow("no domain") << QString() << "http://kelmo.test/" << false;
    }

    void portalHosts()
    {
        QFETCH(QString, domain);
        QFETCH(QString, address);
        QTEST(PortalConfig::IsPortalHost(QUrl(address), domain), "portal");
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
