#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace bw {

// A keychain that could not be used. `unavailable`: this system has no keychain the process can
// reach (no backend, no Secret Service on the session bus); `failed`: it exists but refused or
// failed this request (locked, access denied).
class KeychainError : public std::runtime_error {
public:
    enum class Kind { unavailable, failed };
    KeychainError(Kind kind, const QString &text) : std::runtime_error(text.toStdString()), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// The operating system's store of per-user secrets. One process-wide instance; tests install a fake.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The secret kept under `key`, nullopt when there is none. Throws KeychainError.
    virtual QCoro::Task<std::optional<QByteArray>> readSecret(QString key) = 0;
    // Keeps `secret` under `key`, replacing what was there. Throws KeychainError.
    virtual QCoro::Task<void> writeSecret(QString key, QByteArray secret) = 0;

    // The system keychain under the application's name, made at the first call.
    static Keychain &instance();
    // Installs a keychain (not owned); nullptr returns to the system's.
    static void setInstance(Keychain *keychain);
};

// QtKeychain: the Secret Service (through libsecret) on Linux, the credential store on Windows,
// the Keychain on macOS. Entries are kept under `service`.
class SystemKeychain final : public Keychain {
public:
    explicit SystemKeychain(QString service);

    QCoro::Task<std::optional<QByteArray>> readSecret(QString key) override;
    QCoro::Task<void> writeSecret(QString key, QByteArray secret) override;

    const QString &service() const { return m_service; }

private:
    QString m_service;
};

} // namespace bw
