/*
 * Records the result of each room login under the room's key prefix; a later result for the same
 * room replaces the earlier one. A success first looks through the stored preferences for a saved
 * password, and a failure is recorded at once.
 */
#include "providers/helpers/room_login_manager.h"

#include "core/logging.h"
#include "core/text_format.h"
#include "prefs/preference_store.h"

namespace {

const QString passwordKeyPrefix = QStringLiteral("room_password_");

} // namespace

QString RoomLoginManager::_publicKeyPrefixToHex(const QByteArray &bytes) { return bw::toHex(bytes, u":"); }

std::optional<RoomLoginState> RoomLoginManager::getRoomLoginState(const QByteArray &keyPrefix) const
{
    const auto it = _loginStates.find(_publicKeyPrefixToHex(keyPrefix));
    if (it == _loginStates.end())
        return std::nullopt;
    return it->second;
}

QCoro::Task<void> RoomLoginManager::handleLoginSuccess(bool isAdmin, int permissions, QByteArray keyPrefix)
{
    // The coroutine holds its own share of the flag, which outlives the manager. After the wait it
    // must be tested before any member is touched, as the destructor may have run.
    auto alive = _alive;
    const QString key = _publicKeyPrefixToHex(keyPrefix);
    const bool hasPassword = co_await _hasPasswordForRoom(keyPrefix);
    if (!*alive)
        co_return;
    _loginStates[key] = RoomLoginState::loggedIn(keyPrefix, isAdmin, permissions, hasPassword);
}

void RoomLoginManager::handleLoginFail(const QByteArray &keyPrefix)
{
    _loginStates[_publicKeyPrefixToHex(keyPrefix)] = RoomLoginState::loggedOut(keyPrefix);
}

QCoro::Task<bool> RoomLoginManager::_hasPasswordForRoom(QByteArray keyPrefix)
{
    // Without separators, unlike the keys of _loginStates, because the preference names carry the
    // room key as plain hex.
    const QString prefixHex = bw::toHex(keyPrefix);
    try {
        const QStringList keys = bw::PreferenceStore::instance().keys();
        for (const QString &key : keys) {
            if (!key.startsWith(passwordKeyPrefix))
                continue;
            const QStringView roomKey = QStringView(key).sliced(passwordKeyPrefix.size());
            // A full 32-byte key is 64 hex digits and a 6-byte prefix covers the first 12. The
            // length and hex checks keep out other entries that merely share the name's beginning.
            if (roomKey.size() == 64 && roomKey.startsWith(prefixHex) && bw::fromHex(roomKey))
                co_return true;
        }
    } catch (const std::exception &error) {
        // If the preferences cannot be read, the room counts as having no saved password, and the
        // login is still recorded.
        bw::logDebug(QStringLiteral("Error checking password for room: ") + bw::errorText(error));
    }
    co_return false;
}
