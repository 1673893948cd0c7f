#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// The login state of one room server, kept per 6-byte key prefix.
struct RoomLoginState {
    QByteArray publicKeyPrefix; // first 6 bytes of the room's key
    bool isLoggedIn = false;
    bool isAdmin = false;
    int permissions = 0;        // as returned with the login; 0 when logged out
    std::optional<QDateTime> loginTime;
    bool hasPassword = false;   // a password for the room is saved

    // Logged in now (login time from the process clock).
    static RoomLoginState loggedIn(const QByteArray &publicKeyPrefix, bool isAdmin, int permissions, bool hasPassword);
    static RoomLoginState loggedOut(const QByteArray &publicKeyPrefix);

    // Time since the login; empty unless logged in with a login time.
    std::optional<std::chrono::milliseconds> loginDuration() const;
    // "just now", "12m ago", "2h ago", "2h 5m ago", "3d ago"; empty without a duration.
    std::optional<QString> loginDurationFormatted() const;

    // Diagnostic text: "RoomLoginState(prefix: 0a:1b:..., loggedIn: true, admin: false, hasPassword: true)".
    QString toString() const;

    friend bool operator==(const RoomLoginState &, const RoomLoginState &) = default;
};
