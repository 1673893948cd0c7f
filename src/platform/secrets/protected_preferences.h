#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace bw {

// A sealed value that cannot be opened: the key that sealed it is no longer in the keychain, or
// the stored text has been changed.
class SealedValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text values of the preference store kept in sealed form (secrets/sealed_text.h) under one
// per-user key that lives in the keychain. The key is made at the first write and kept in memory
// for the rest of the process once read.
class ProtectedPreferences {
public:
    // The name of the sealing key in the keychain.
    static constexpr QLatin1StringView sealingKeyName{"preference_sealing_key"};

    ProtectedPreferences() = delete;

    // The value under `key`: opened when it is sealed, as stored when it is not (a value kept in
    // plain text before values were sealed); nullopt when nothing is stored. Throws
    // SealedValueError, KeychainError (a sealed value while the keychain cannot be used) or
    // PreferenceError.
    static QCoro::Task<std::optional<QString>> read(QString key);

    // Seals `value` and stores it under `key`, replacing a plain value. Writes nothing when the
    // keychain cannot be used: throws KeychainError (or PreferenceError).
    static QCoro::Task<void> write(QString key, QString value);

    // Drops the key kept in memory (the keychain was replaced).
    static void forgetSealingKey();
};

} // namespace bw
