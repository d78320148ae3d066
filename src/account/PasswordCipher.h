// How saved passwords are written in account.xml: the UTF-8 bytes, RC4 with
// the MD5 of an empty pass phrase as the key, as lower-case hexadecimal. The
// key is fixed, so this hides passwords from a casual look and no more.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class PasswordCipher final
{
public:
    // The 128-bit RC4 key: the whole 16-byte MD5 digest of zero bytes. The
    // same key serves both ways, so every written password reads back.
    static QByteArray Key();

    static QString Encipher(const QString &password);
    // The password, ending at the first zero byte; nothing when the text is
    // not pairs of hexadecimal digits or the bytes are not UTF-8.
    static std::optional<QString> Decipher(const QString &hexText);
};
