#pragma once

#include "models/room_login_state.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

// The login state of each room server, keyed by the room's 6-byte key prefix as colon-separated
// hex ("0a:1b:2c:3d:4e:5f").
class RoomLoginManager {
public:
    RoomLoginManager() = default;
    ~RoomLoginManager() { *_alive = false; }
    RoomLoginManager(const RoomLoginManager &) = delete;
    RoomLoginManager &operator=(const RoomLoginManager &) = delete;

    std::optional<RoomLoginState> getRoomLoginState(const QByteArray &keyPrefix) const;
    QCoro::Task<void> handleLoginSuccess(bool isAdmin, int permissions, QByteArray keyPrefix);
    void handleLoginFail(const QByteArray &keyPrefix);
    void clearAll() { _loginStates.clear(); }

    static QString _publicKeyPrefixToHex(const QByteArray &bytes);
    // Whether the room-login sheet saved a password for a room whose key starts with the prefix.
    // Only the presence of the entry is tested, never its value.
    static QCoro::Task<bool> _hasPasswordForRoom(QByteArray keyPrefix);

private:
    std::map<QString, RoomLoginState> _loginStates;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
