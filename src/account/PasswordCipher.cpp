/*
 * Turns a password into hex text and back. Encipher applies Rc4::Transform under Key() to the
 * password's UTF-8 bytes and hex-encodes the result. Decipher checks the text, undoes the hex and
 * applies the same transform.
 */
#include "account/PasswordCipher.h"

#include "account/Rc4.h"

#include <QCryptographicHash>
#include <QStringDecoder>

QByteArray PasswordCipher::Key()
{
    return QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5);
}

QString PasswordCipher::Encipher(const QString &password)
{
    return QString::fromLatin1(Rc4::Transform(Key(), password.toUtf8()).toHex());
}

std::optional<QString> PasswordCipher::Decipher(const QString &hexText)
{
    // An odd length or any non-hex character rejects the text before anything is transformed; both
    // letter cases pass, though Encipher writes lower case.
    if (hexText.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : hexText) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return std::nullopt;
    }
    QByteArray plain = Rc4::Transform(Key(), QByteArray::fromHex(hexText.toLatin1()));
    // Bytes from the first zero byte on are dropped before decoding.
    const qsizetype zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    // A leading U+FEFF is part of the password, not a byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(plain);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
