// The saved-password cipher: RC4 against published vectors, the enciphered
// form of known passwords, and texts that are no enciphered password.
#include "account/PasswordCipher.h"
#include "account/Rc4.h"

#include <QTest>

class TestPasswordCipher : public QObject
{
    Q_OBJECT

private slots:
    void rc4PublishedVectors_data();
    void rc4PublishedVectors();
    void keyIsTheWholeMd5OfNothing();
    void knownPasswords_data();
    void knownPasswords();
    void notAPassword_data();
    void notAPassword();
    void readingStopsAtAZeroByte();
};

void TestPasswordCipher::rc4PublishedVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipherHex");
    QTest::newRow("Key") << QByteArray("Key") << QByteArray("Plaintext") << QByteArray("bbf316e8d940af0ad3");
    QTest::newRow("Wiki") << QByteArray("Wiki") << QByteArray("pedia") << QByteArray("1021bf0420");
    QTest::newRow("Secret") << QByteArray("Secret") << QByteArray("Attack at dawn")
                            << QByteArray("45a01f645fc35b383552544b9bf5");
}

void TestPasswordCipher::rc4PublishedVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipherHex);
    QCOMPARE(Rc4::Transform(key, plain).toHex(), cipherHex);
    QCOMPARE(Rc4::Transform(key, QByteArray::fromHex(cipherHex)), plain);
}

void TestPasswordCipher::keyIsTheWholeMd5OfNothing()
{
    // All 16 bytes: a 40-bit key (5 bytes, the rest zero) would write other
    // text, and one side using it is how saved passwords stop reading back.
    QCOMPARE(PasswordCipher::Key().toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    QByteArray fortyBit = PasswordCipher::Key().left(5) + QByteArray(11, '\0');
    QVERIFY(Rc4::Transform(fortyBit, "abc").toHex() !=
            PasswordCipher::Encipher(QStringLiteral("abc")).toLatin1());
}

void TestPasswordCipher::knownPasswords_data()
{
    // Worked out independently with a plain RC4 over the UTF-8 bytes, key
    // MD5("") = d41d8cd98f00b204e9800998ecf8427e.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("hexText");
    QTest::newRow("three letters") << "abc"
                                   << "040eb0";
    QTest::newRow("portal account") << "secret1"
                                    << "1609b009d1ed30";
    QTest::newRow("form specials") << "a&b=c%d+e"
                                   << "044ab146d7bc650f68";
    QTest::newRow("chinese, UTF-8 bytes")
        << QString::fromUtf8("玩家小明mima") << "82e27a9e1a2fe49482799781d4acea3c";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPasswordCipher::knownPasswords()
{
    QFETCH(QString, password);
    QFETCH(QString, hexText);
    QCOMPARE(PasswordCipher::Encipher(password), hexText);
    QCOMPARE(PasswordCipher::Decipher(hexText), std::optional<QString>(password));
    // Upper-case digits read as well (written by hand, say).
    QCOMPARE(PasswordCipher::Decipher(hexText.toUpper()), std::optional<QString>(password));
}

void TestPasswordCipher::notAPassword_data()
{
    QTest::addColumn<QString>("hexText");
    QTest::newRow("odd length") << "040eb";
    QTest::newRow("not hex") << "04zeb0";
    QTest::newRow("spaces") << "04 0e b0";
    QTest::newRow("full-width digits") << QString::fromUtf8("０４０ｅｂ０");
    // Deciphers to the bytes FF FE, which are no UTF-8.
    QTest::newRow("not UTF-8") << QString::fromLatin1(
        Rc4::Transform(PasswordCipher::Key(), "\xff\xfe").toHex());
}

void TestPasswordCipher::notAPassword()
{
    QFETCH(QString, hexText);
    QCOMPARE(PasswordCipher::Decipher(hexText), std::nullopt);
}

void TestPasswordCipher::readingStopsAtAZeroByte()
{
    const QString hexText =
        QString::fromLatin1(Rc4::Transform(PasswordCipher::Key(), QByteArray("ab\0cd", 5)).toHex());
    QCOMPARE(PasswordCipher::Decipher(hexText), std::optional<QString>(QStringLiteral("ab")));
    // A long password keeps every character (and U+FEFF is no byte-order mark).
    const QString longPassword = QChar(0xFEFF) + QString(5000, QChar(0x5BC6));
    QCOMPARE(PasswordCipher::Decipher(PasswordCipher::Encipher(longPassword)),
             std::optional<QString>(longPassword));
}

QTEST_GUILESS_MAIN(TestPasswordCipher)
#include "tst_passwordcipher.moc"
