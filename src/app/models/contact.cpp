/*
 * Derives the values shown for a contact from its raw record: key excerpts, name and role emoji,
 * age, and position. No method alters the contact; addAdvertLocation builds a new history and
 * hands it to copyWith, which returns the changed copy. Ages are worked out through RecordAge from
 * the last advert or the telemetry time at each call, so answers such as isRecentlySeen or
 * displayLocation can change while the record stays the same.
 */
#include "models/contact.h"

#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "models/record_age.h"
#include "core/geo.h"

#include <algorithm>

namespace {

constexpr qsizetype prefixLength = 6;
constexpr qsizetype shortKeyLength = 8;
constexpr qsizetype publicChannelKeyLength = 32;
constexpr double sameAdvertMeters = 5;
constexpr qint64 sameAdvertSeconds = 60;
constexpr qint64 recentlySeenMinutes = 10;
constexpr double microdegrees = 1'000'000.0;

// Both ranges include their ends. U+1F4E1 passes through the first, while U+2B50 lies above 0x27BF
// and below 0x1F300 and is refused.
bool isRoleEmojiStart(char32_t codePoint)
{
    return (codePoint >= 0x1F300 && codePoint <= 0x1F9FF) || (codePoint >= 0x2600 && codePoint <= 0x27BF);
}

// The text must not be empty, because its first unit is read without a test; roleEmoji checks that
// beforehand. A surrogate pair is joined into one code point, so D83D DCE1 gives 0x1F4E1.
char32_t firstCodePoint(const QString &text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

} // namespace

QString ContactType::label() const
{
    switch (Member(*this)) {
    case ContactType::chat:
        return QStringLiteral("Chat");
    case ContactType::repeater:
        return QStringLiteral("Repeater");
    case ContactType::room:
        return QStringLiteral("Room");
    case ContactType::channel:
        return QStringLiteral("Channel");
    case ContactType::none:
        break;
    }
    return QStringLiteral("Unknown");
}

Contact Contact::copyWith(const ContactPatch &patch) const
{
    // A patch can replace telemetry but not remove it, since an empty patch field means no change.
    // A given but empty advert history does clear the list.
    Contact copy = *this;
    if (patch.telemetry)
        copy.telemetry = *patch.telemetry;
    if (patch.advertHistory)
        copy.advertHistory = *patch.advertHistory;
    if (patch.isNew)
        copy.isNew = *patch.isNew;
    return copy;
}

Contact Contact::addAdvertLocation(const LatLng &location, const QDateTime &time) const
{
    if (!advertHistory.isEmpty()) {
        const AdvertLocation &newest = advertHistory.first();
        // Whole seconds, with the rest cut off: 59,999 ms counts as 59 and is still below the
        // limit.
        const qint64 secondsLater = newest.timestamp.msecsTo(time) / 1000;
        if (bw::geo::haversineDistance(newest.location, location) < sameAdvertMeters && secondsLater < sameAdvertSeconds)
            return *this;
    }
    QList<AdvertLocation> history;
    history.reserve(std::min(advertHistory.size() + 1, maxAdvertHistory));
    history.append(AdvertLocation{.location = location, .timestamp = time});
    // At most 99 old entries follow the new one, so a full history of 100 drops its oldest.
    history.append(advertHistory.first(std::min(advertHistory.size(), maxAdvertHistory - 1)));
    return copyWith({.advertHistory = history});
}

QString Contact::publicKeyHex() const { return bw::toHex(publicKey); }

QByteArray Contact::publicKeyPrefix() const { return publicKey.left(prefixLength); }

QString Contact::publicKeyShort() const
{
    // QByteArray::first requires that many bytes to exist, hence the test before it.
    if (publicKey.size() < shortKeyLength)
        return {};
    return bw::toHex(publicKey.first(shortKeyLength));
}

bool Contact::isPublicChannel() const
{
    return publicKey.size() == publicChannelKeyLength && publicKey.count('\0') == publicChannelKeyLength;
}

std::optional<QString> Contact::roleEmoji() const
{
    if (advName.isEmpty())
        return std::nullopt;
    const QString first = bw::firstGrapheme(advName);
    if (first.isEmpty() || !isRoleEmojiStart(firstCodePoint(first)))
        return std::nullopt;
    return first;
}

QString Contact::displayName() const
{
    const auto emoji = roleEmoji();
    if (!emoji)
        return advName;
    // The emoji's size and mid both count UTF-16 units, so a pictograph of two units is cut off
    // whole: U+1F4E1 followed by " Base" gives "Base". A name that is only the emoji gives an
    // empty text.
    return advName.mid(emoji->size()).trimmed();
}

QString Contact::getLocalizedDisplayName(const AppLocalizations &l10n) const
{
    return isPublicChannel() ? l10n.publicChannel() : displayName();
}

QDateTime Contact::lastSeenTime() const { return QDateTime::fromSecsSinceEpoch(lastAdvert); }

bool Contact::isRecentlySeen() const { return RecordAge::wholeMinutesSince(lastSeenTime()) < recentlySeenMinutes; }

QString Contact::timeSinceLastSeen() const { return RecordAge::since(lastSeenTime()).englishAgo(); }

std::optional<LatLng> Contact::advertLocation() const
{
    // A single zero is a real coordinate: advLat 0 with advLon 9000000 gives 0 and 9.0 degrees.
    if (advLat == 0 && advLon == 0)
        return std::nullopt;
    return LatLng{advLat / microdegrees, advLon / microdegrees};
}

std::optional<LatLng> Contact::displayLocation() const
{
    // Once the telemetry is 5 whole minutes old, the advertised position takes over, and the
    // result is empty if there is none.
    if (telemetry && telemetry->gpsLocation && telemetry->isRecent())
        return telemetry->gpsLocation;
    return advertLocation();
}

std::optional<QDateTime> Contact::locationUpdateTime() const
{
    if (telemetry && telemetry->gpsLocation)
        return telemetry->timestamp;
    if (advertLocation())
        return lastSeenTime();
    return std::nullopt;
}

QString Contact::timeSinceLocationUpdate() const
{
    const auto time = locationUpdateTime();
    if (!time)
        return QStringLiteral("Unknown");
    const RecordAge age = RecordAge::since(*time);
    switch (age.unit) {
    case RecordAge::Unit::justNow:
        break;
    case RecordAge::Unit::minutes:
        return QString::number(age.count) + QLatin1Char('m');
    case RecordAge::Unit::hours:
        return QString::number(age.count) + QLatin1Char('h');
    case RecordAge::Unit::days:
        return QString::number(age.count) + QLatin1Char('d');
    }
    return QStringLiteral("Now");
}

QString Contact::toString() const
{
    // A key shorter than 8 bytes appears as empty here, because publicKeyShort gives nothing for
    // it.
    return QStringLiteral("Contact(name: ") + advName + QStringLiteral(", type: ") + type.label()
        + QStringLiteral(", key: ") + publicKeyShort() + QLatin1Char(')');
}
