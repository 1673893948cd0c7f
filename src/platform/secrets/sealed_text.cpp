/*
 * Turns text into an authenticated, printable form and back with one shared key. The binary body
 * is the nonce, then the authentication tag, then the ciphertext; seal() builds it and adds the
 * prefix, while body() undoes prefix and base64 for both isSealed() and open(). A key of the wrong
 * length throws in seal() but gives nullopt in open().
 */
#include "secrets/sealed_text.h"

#include "core/text_format.h"

#include <sodium.h>

#include <stdexcept>

namespace bw::sealed {

namespace {

// 24 nonce bytes and 16 tag bytes make 40, the body size of a sealed empty text.
constexpr qsizetype headerBytes = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

void initialise()
{
    // sodium_init is safe to call again; below 0 the library cannot give random numbers.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

// Checks the form only: nothing is authenticated without the key, so isSealed() can accept text
// that open() refuses.
std::optional<QByteArray> body(const QString &stored)
{
    if (!stored.startsWith(versionTag))
        return std::nullopt;
    std::optional<QByteArray> bytes = fromBase64(QStringView(stored).sliced(versionTag.size()));
    if (!bytes || bytes->size() < headerBytes)
        return std::nullopt;
    return bytes;
}

const unsigned char *bytesOf(const QByteArray &array) { return reinterpret_cast<const unsigned char *>(array.constData()); }

} // namespace

QByteArray generateKey()
{
    initialise();
    QByteArray key(keyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    return key;
}

QString seal(const QByteArray &key, const QString &plain)
{
    static_assert(keyBytes == crypto_secretbox_KEYBYTES);
    if (key.size() != keyBytes)
        throw std::invalid_argument("a sealing key has 32 bytes");
    initialise();
    // A separate UTF-8 copy, wiped below; the caller's string stays as it is.
    QByteArray message = plain.toUtf8();
    QByteArray out(headerBytes + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // The tag lands right behind the nonce, the ciphertext after it: "hello" gives 40 + 5 = 45
    // bytes.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, bytesOf(message), quint64(message.size()), nonce,
                          bytesOf(key));
    sodium_memzero(message.data(), size_t(message.size()));
    return versionTag + toBase64(out);
}

bool isSealed(const QString &stored) { return body(stored).has_value(); }

std::optional<QString> open(const QByteArray &key, const QString &stored)
{
    const std::optional<QByteArray> sealedBytes = body(stored);
    if (!sealedBytes || key.size() != keyBytes)
        return std::nullopt;
    initialise();
    const auto *nonce = bytesOf(*sealedBytes);
    const qsizetype cipherBytes = sealedBytes->size() - crypto_secretbox_NONCEBYTES;
    QByteArray message(cipherBytes - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(cipherBytes), nonce, bytesOf(key))
        != 0)
        return std::nullopt;
    QString text = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return text;
}

} // namespace bw::sealed
