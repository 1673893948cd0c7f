#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bw::sealed {

// Text sealed with libsodium's secretbox (XSalsa20-Poly1305) under a 32-byte key: the stored form
// is the version tag "sealed:v1:" followed by the base64 of a fresh random nonce and the
// ciphertext with its authentication tag. Only the key's holder can open it, and any change to
// the stored text makes it fail to open instead of giving another value.

inline constexpr int keyBytes = 32;
inline constexpr QLatin1StringView versionTag{"sealed:v1:"};

// A new random key.
QByteArray generateKey();

// `plain` sealed under `key` (keyBytes long); a new nonce every time.
QString seal(const QByteArray &key, const QString &plain);

// Whether `stored` has the sealed form (tag and a body long enough for nonce and tag). Anything
// else is a value stored before values were sealed.
bool isSealed(const QString &stored);

// The plain text, or nullopt when `stored` is not sealed, was sealed under another key or has
// been changed.
std::optional<QString> open(const QByteArray &key, const QString &stored);

} // namespace bw::sealed
