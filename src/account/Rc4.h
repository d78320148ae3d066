// The RC4 stream cipher, kept here because OpenSSL 3 offers it only in its
// legacy provider. It serves the saved-password cipher and nothing else.
#pragma once

#include <QByteArray>

class Rc4 final
{
public:
    // Enciphering and deciphering are the same operation. An empty key leaves
    // the data as it is.
    static QByteArray Transform(const QByteArray &key, const QByteArray &data);
};
