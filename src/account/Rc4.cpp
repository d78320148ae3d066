/*
 * Implements RC4. A key schedule permutes a 256-entry table, then each data byte is XORed with a
 * keystream byte drawn from that table, so enciphering and deciphering are the same call.
 */
#include "account/Rc4.h"

#include <array>
#include <numeric>
#include <utility>

QByteArray Rc4::Transform(const QByteArray &key, const QByteArray &data)
{
    if (key.isEmpty())
        return data;
    std::array<unsigned char, 256> s;
    std::iota(s.begin(), s.end(), 0);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        // Key bytes repeat cyclically: with a 16-byte key, i = 17 uses key[1].
        j = (j + s[i] + static_cast<unsigned char>(key[qsizetype(i % unsigned(key.size()))])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    unsigned a = 0, b = 0;
    for (qsizetype n = 0; n < data.size(); ++n) {
        a = (a + 1) & 0xFF;
        b = (b + s[a]) & 0xFF;
        std::swap(s[a], s[b]);
        out[n] = char(static_cast<unsigned char>(data[n]) ^ s[(s[a] + s[b]) & 0xFF]);
    }
    return out;
}
