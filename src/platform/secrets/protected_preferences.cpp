#include "secrets/protected_preferences.h"

#include "core/completion.h"
#include "prefs/preference_store.h"
#include "secrets/keychain.h"
#include "secrets/sealed_text.h"

namespace bw {

namespace {

// The key of the installed keychain, once read, and the one read that runs: two writes at once
// must not each make a key of their own.
struct SealingKeyState {
    Keychain *keychain = nullptr;
    std::optional<QByteArray> key;
    std::optional<Completion<bool>> loading;
};

SealingKeyState &keyState()
{
    static SealingKeyState state;
    return state;
}

// The sealing key, made and stored when `create` and the keychain has none; nullopt when it has
// none and `create` is false.
QCoro::Task<std::optional<QByteArray>> sealingKey(bool create)
{
    Keychain &keychain = Keychain::instance();
    SealingKeyState &state = keyState();
    if (state.keychain != &keychain)
        state = SealingKeyState{.keychain = &keychain};
    while (state.loading) {
        const Completion<bool> running = *state.loading;
        co_await running;
    }
    if (state.key) {
        // A copy: QCoro's co_return moves from what it is given.
        std::optional<QByteArray> cached = state.key;
        co_return cached;
    }

    Completion<bool> done;
    state.loading = done;
    std::optional<QByteArray> key;
    const QString name(ProtectedPreferences::sealingKeyName);
    try {
        QCoro::Task<std::optional<QByteArray>> reading = keychain.readSecret(name);
        key = co_await reading;
        if (key && key->size() != sealed::keyBytes)
            throw KeychainError(KeychainError::Kind::failed, QStringLiteral("The keychain holds a damaged sealing key"));
        if (!key && create) {
            const QByteArray made = sealed::generateKey();
            QCoro::Task<void> writing = keychain.writeSecret(name, made);
            co_await writing;
            key = made;
        }
    } catch (...) {
        keyState().loading.reset();
        done.complete(false);
        throw;
    }
    SealingKeyState &after = keyState();
    after.loading.reset();
    if (key && after.keychain == &keychain)
        after.key = key;
    done.complete(true);
    co_return key;
}

} // namespace

QCoro::Task<std::optional<QString>> ProtectedPreferences::read(QString key)
{
    const std::optional<QString> stored = PreferenceStore::instance().getString(key);
    if (!stored || !sealed::isSealed(*stored))
        co_return stored;
    QCoro::Task<std::optional<QByteArray>> fetching = sealingKey(false);
    const std::optional<QByteArray> sealingKeyBytes = co_await fetching;
    if (!sealingKeyBytes)
        throw SealedValueError("The key that sealed the value is not in the keychain");
    std::optional<QString> value = sealed::open(*sealingKeyBytes, *stored);
    if (!value)
        throw SealedValueError("The sealed value does not open with the keychain's key");
    co_return value;
}

QCoro::Task<void> ProtectedPreferences::write(QString key, QString value)
{
    QCoro::Task<std::optional<QByteArray>> fetching = sealingKey(true);
    const std::optional<QByteArray> sealingKeyBytes = co_await fetching;
    if (!PreferenceStore::instance().setString(key, sealed::seal(*sealingKeyBytes, value)))
        throw PreferenceError("The preference store refused the value of \"" + key.toStdString() + "\"");
}

void ProtectedPreferences::forgetSealingKey() { keyState() = SealingKeyState{}; }

} // namespace bw
