#pragma once

#include "core/clock.h"
#include "secrets/keychain.h"

#include <QHash>

#include <optional>

namespace bw::test {

// A keychain in memory. Unavailable, every request fails as on a system without one; `failWith`
// makes the next requests fail with that text as a refusal of an existing keychain.
class FakeKeychain final : public Keychain {
public:
    QHash<QString, QByteArray> secrets;
    bool available = true;
    std::optional<QString> failWith;
    int reads = 0;
    int writes = 0;
    // Answers come on a later turn of the event loop (the system keychain's are never at once).
    bool answerLater = false;

    QCoro::Task<std::optional<QByteArray>> readSecret(QString key) override
    {
        ++reads;
        if (answerLater)
            co_await bw::delay(0);
        check();
        if (!secrets.contains(key))
            co_return std::nullopt;
        co_return secrets.value(key);
    }
    QCoro::Task<void> writeSecret(QString key, QByteArray secret) override
    {
        ++writes;
        if (answerLater)
            co_await bw::delay(0);
        check();
        secrets.insert(key, secret);
        co_return;
    }

private:
    void check() const
    {
        if (!available)
            throw KeychainError(KeychainError::Kind::unavailable, QStringLiteral("No keychain backend is available"));
        if (failWith)
            throw KeychainError(KeychainError::Kind::failed, *failWith);
    }
};

// Installs a keychain as the process-wide one for its lifetime.
class ScopedKeychain {
public:
    explicit ScopedKeychain(Keychain &keychain) { Keychain::setInstance(&keychain); }
    ~ScopedKeychain() { Keychain::setInstance(nullptr); }
};

} // namespace bw::test
