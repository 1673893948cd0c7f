/*
 * Builds the login records of rooms and words the age of a login in short English. The two
 * factories make a record, loginDuration measures it against the process clock, and
 * loginDurationFormatted turns that result into text. The clock is read again at each call, so the
 * text ages while the record stays unchanged.
 */
#include "models/room_login_state.h"

#include "core/clock.h"
#include "core/text_format.h"

namespace {
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

RoomLoginState RoomLoginState::loggedIn(const QByteArray &publicKeyPrefix, bool isAdmin, int permissions,
                                        bool hasPassword)
{
    return RoomLoginState{.publicKeyPrefix = publicKeyPrefix,
                          .isLoggedIn = true,
                          .isAdmin = isAdmin,
                          .permissions = permissions,
                          .loginTime = bw::Clock::instance().now(),
                          .hasPassword = hasPassword};
}

RoomLoginState RoomLoginState::loggedOut(const QByteArray &publicKeyPrefix)
{
    // The fields not named here take their defaults: not logged in, permissions 0 and no login
    // time, so loginDuration gives nothing for this record.
    return RoomLoginState{.publicKeyPrefix = publicKeyPrefix};
}

std::optional<std::chrono::milliseconds> RoomLoginState::loginDuration() const
{
    if (!isLoggedIn || !loginTime || !loginTime->isValid())
        return std::nullopt;
    // Negative when the login time lies ahead of the clock; loginDurationFormatted shows such a
    // value as "just now".
    return std::chrono::milliseconds(bw::Clock::instance().nowMs() - loginTime->toMSecsSinceEpoch());
}

std::optional<QString> RoomLoginState::loginDurationFormatted() const
{
    const auto duration = loginDuration();
    if (!duration)
        return std::nullopt;
    // Truncation toward zero makes a login time in the future count as just now.
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(*duration).count();
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    // 125 minutes give 2 hours and a rest of 5, "2h 5m ago"; 120 minutes leave no rest and give
    // "2h ago".
    const qint64 hours = minutes / 60;
    if (hours <= 23) {
        const qint64 rest = minutes % 60;
        if (rest == 0)
            return QString::number(hours) + QStringLiteral("h ago");
        return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QStringLiteral("m ago");
    }
    // Reached from 24 hours on, where the odd hours are dropped: 47 hours are "1d ago".
    return QString::number(hours / 24) + QStringLiteral("d ago");
}

QString RoomLoginState::toString() const
{
    return QStringLiteral("RoomLoginState(prefix: ") + bw::toHex(publicKeyPrefix, u":") + QStringLiteral(", loggedIn: ") +
           flag(isLoggedIn) + QStringLiteral(", admin: ") + flag(isAdmin) + QStringLiteral(", hasPassword: ") +
           flag(hasPassword) + QStringLiteral(")");
}
