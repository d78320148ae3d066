// Package signatures: what verifies and what must not.
#include "update/PackageSignature.h"

#include <QtTest>

// Signs and verifies with the test key from the source tree. initTestCase runs before the other
// slots and fills both key fields that the tests read.
class TestPackageSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtInKeyIsTheConfiguredKey();
    void genuineSignatureVerifies();
    void tamperedInputsFail_data();
    void tamperedInputsFail();
    void fileDigest();
    void signingToolAgrees();

private:
    // PEM text of the test private key, exactly as read from the file.
    QByteArray m_privatePem;
    // Raw public key derived from m_privatePem.
    QByteArray m_publicKey;
};

void TestPackageSignature::initTestCase()
{
    QFile key(QStringLiteral(KELMO_SOURCE_DIR "/resources/update-test-key.pem"));
    QVERIFY(key.open(QIODevice::ReadOnly));
    m_privatePem = key.readAll();
    m_publicKey = CPackageSignature::PublicKeyFromPem(m_privatePem);
    // A raw Ed25519 public key is 32 bytes; any other size means the key was not read as expected.
    QCOMPARE(m_publicKey.size(), 32);
}

void TestPackageSignature::builtInKeyIsTheConfiguredKey()
{
    QFile pub(QStringLiteral(KELMO_TRUSTED_KEY_FILE));
    QVERIFY(pub.open(QIODevice::ReadOnly));
    const QByteArray trusted = CPackageSignature::PublicKeyFromPem(pub.readAll());
    QCOMPARE(trusted.size(), 32);
    // The key compiled into the build must equal the key read from KELMO_TRUSTED_KEY_FILE.
    QCOMPARE(CPackageSignature::BuiltInPublicKey(), trusted);

    // A build with a real key refuses what the test key signed.
    const QByteArray digest = QCryptographicHash::hash("package", QCryptographicHash::Sha256);
    const QByteArray signature = CPackageSignature::Sign(digest, {1, 2}, m_privatePem);
    // The expected result depends on the build: true only when the trusted key is the test key. A
    // test-key build accepts this signature and a real-key build refuses it.
    QCOMPARE(CPackageSignature::Verify(digest, {1, 2}, signature, CPackageSignature::BuiltInPublicKey()),
             trusted == m_publicKey);

    QFile testPub(QStringLiteral(KELMO_SOURCE_DIR "/resources/update-test-key.pub.pem"));
    QVERIFY(testPub.open(QIODevice::ReadOnly));
    QCOMPARE(CPackageSignature::PublicKeyFromPem(testPub.readAll()), m_publicKey);
}

void TestPackageSignature::genuineSignatureVerifies()
{
    const QByteArray digest = QCryptographicHash::hash("package", QCryptographicHash::Sha256);
    const QByteArray signature = CPackageSignature::Sign(digest, {1, 2}, m_privatePem);
    // Ed25519 signatures are 64 bytes.
    QCOMPARE(signature.size(), 64);
    // The version is part of what is signed, so Verify must be given the same {1, 2}.
    QVERIFY(CPackageSignature::Verify(digest, {1, 2}, signature, m_publicKey));
}

void TestPackageSignature::tamperedInputsFail_data()
{
    QTest::addColumn<int>("what");
    QTest::newRow("digest with a flipped bit") << 0;
    QTest::newRow("signature with a flipped bit") << 1;
    QTest::newRow("other version: old package replayed as new") << 2;
    QTest::newRow("other key") << 3;
    QTest::newRow("no signature") << 4;
    QTest::newRow("short signature") << 5;
    QTest::newRow("no key") << 6;
}

void TestPackageSignature::tamperedInputsFail()
{
    // Each row starts from a valid digest, signature, version and key and spoils exactly one of
    // them, so a passing row shows that this one change alone makes Verify refuse.
    QFETCH(int, what);
    QByteArray digest = QCryptographicHash::hash("package", QCryptographicHash::Sha256);
    QByteArray signature = CPackageSignature::Sign(digest, {1, 2}, m_privatePem);
    UpdateVersion version{1, 2};
    QByteArray key = m_publicKey;
    switch (what) {
    case 0:
        // Flips the lowest bit of byte 7 of the digest.
        digest[7] = char(digest.at(7) ^ 0x01);
        break;
    case 1:
        // Flips the top bit of byte 40 of the 64-byte signature.
        signature[40] = char(signature.at(40) ^ 0x80);
        break;
    case 2:
        // The signature covers {1, 2}; presenting the same package as {2, 0} must fail.
        version = {2, 0};
        break;
    case 3: {
        QProcess openssl;
        // A fresh Ed25519 key is made on each run, and its public half replaces the right key.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519")});
        QVERIFY(openssl.waitForFinished());
        key = CPackageSignature::PublicKeyFromPem(openssl.readAllStandardOutput());
        QCOMPARE(key.size(), 32);
        QVERIFY(key != m_publicKey);
        break;
    }
    case 4:
        signature.clear();
        break;
    case 5:
        // Leaves 63 bytes, one short of a full signature.
        signature.chop(1);
        break;
    case 6:
        key.clear();
        break;
    }
    QVERIFY(!CPackageSignature::Verify(digest, version, signature, key));
}

void TestPackageSignature::fileDigest()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray data(200000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    file.write(data);
    file.close();
    // With the limit equal to the file size, the result matches a hash of the same bytes in
    // memory.
    QCOMPARE(CPackageSignature::FileSha256(path, data.size()),
             QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    // The second argument is a size limit: a file one byte larger than the limit gives an empty
    // result rather than a partial digest.
    QVERIFY(CPackageSignature::FileSha256(path, data.size() - 1).isEmpty());
    // A missing file also gives an empty result.
    QVERIFY(CPackageSignature::FileSha256(dir.filePath(QStringLiteral("missing")), 1000).isEmpty());
}

void TestPackageSignature::signingToolAgrees()
{
    // The portal signs with tools/sign-package; its output, pasted into a
    // download element, must verify here.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.cab"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("package bytes");
    file.close();
    QProcess tool;
    // The tool takes the package path and the version text.
    tool.start(QStringLiteral(KELMO_SOURCE_DIR "/tools/sign-package"), {path, QStringLiteral("1.02")});
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 0);
    // The tool prints attributes for the download element; trimming lets them be spliced into the
    // XML.
    const QByteArray attributes = tool.readAllStandardOutput().trimmed();
    CUpdateDescription description;
    QVERIFY(description.Parse("<u ver=\"1.02\"><downloads><download " + attributes +
                              ">http://x/p.cab</download></downloads></u>"));
    QCOMPARE(description.Packages().size(), 1);
    const UpdatePackage package = description.Packages().first();
    // The limit of 1000 is well above the 13-byte file, so the digest covers the whole file and
    // must match what the tool wrote.
    QCOMPARE(package.sha256, CPackageSignature::FileSha256(path, 1000));
    QVERIFY(CPackageSignature::Verify(package.sha256, description.Version(), package.signature, m_publicKey));
    // The signature is bound to the version that was parsed, so the neighbouring {1, 3} must not
    // verify.
    QVERIFY(!CPackageSignature::Verify(package.sha256, {1, 3}, package.signature, m_publicKey));
}

QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_packagesignature.moc"
