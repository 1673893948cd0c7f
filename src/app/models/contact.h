#pragma once

#include "models/advert_location.h"
#include "models/contact_telemetry.h"
#include "models/lat_lng.h"
#include "models/record_enum.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;

enum class ContactTypeMember { none = 0, chat = 1, repeater = 2, room = 3, channel = 99 };

// Kind of mesh node; stored, and reported by the radio, by value.
class ContactType : public RecordEnum<ContactType, ContactTypeMember> {
public:
    using enum ContactTypeMember;
    using RecordEnum::RecordEnum;

    static constexpr std::array<std::pair<Member, const char *>, 5> members{{
        {none, "none"},
        {chat, "chat"},
        {repeater, "repeater"},
        {room, "room"},
        {channel, "channel"},
    }};

    constexpr int value() const { return static_cast<int>(Member(*this)); }
    // `none` for any number that is no member's value.
    static ContactType fromValue(int value) { return memberWithValue(value, none); }
    // The fixed English word: "Chat", "Repeater", "Room", "Channel", "Unknown".
    QString label() const;
};

// The fields that Contact::copyWith may replace; a field left empty keeps its value.
struct ContactPatch {
    std::optional<ContactTelemetry> telemetry;
    std::optional<QList<AdvertLocation>> advertHistory;
    std::optional<bool> isNew;
};

// A node of the mesh as the companion radio reports it, identified by its public key. Equal, and
// hashed, by the key's hex.
struct Contact {
    static constexpr qsizetype maxAdvertHistory = 100;

    QByteArray publicKey; // 32 bytes
    ContactType type = ContactType::none;
    int flags = 0;         // as the radio reports them
    int outPathLen = -1;   // below 0 or above 64: no direct route known
    QByteArray outPath;    // as the radio reports it
    QString advName;       // may begin with a role emoji
    qint64 lastAdvert = 0; // epoch seconds
    int advLat = 0;        // millionths of a degree; advLat and advLon both 0: no position
    int advLon = 0;
    qint64 lastMod = 0; // epoch seconds of the radio's last change
    std::optional<ContactTelemetry> telemetry;
    QList<AdvertLocation> advertHistory; // newest first, at most maxAdvertHistory
    bool isNew = false;

    Contact copyWith(const ContactPatch &patch) const;
    // Puts a new advert position at the front of the history; an advert less than 5 m and less
    // than a minute from the newest entry leaves the contact as it is.
    Contact addAdvertLocation(const LatLng &location, const QDateTime &time) const;

    QString publicKeyHex() const;
    // The first 6 key bytes (the whole key when it is shorter).
    QByteArray publicKeyPrefix() const;
    // Hex of the first 8 key bytes; empty when the key is shorter.
    QString publicKeyShort() const;
    bool isPublicChannel() const;

    // The first user-perceived character of the name when it is a pictograph.
    std::optional<QString> roleEmoji() const;
    // The name without its role emoji, trimmed.
    QString displayName() const;
    QString getLocalizedDisplayName(const AppLocalizations &l10n) const;

    QDateTime lastSeenTime() const;
    // Last seen less than 10 whole minutes ago.
    bool isRecentlySeen() const;
    // "Just now", "5m ago", "3h ago", "2d ago".
    QString timeSinceLastSeen() const;

    std::optional<LatLng> advertLocation() const;
    // Recent telemetry's GPS position, else the advertised one.
    std::optional<LatLng> displayLocation() const;
    // The time of the telemetry's GPS position (recent or not), else of the last advert when there
    // is an advertised position.
    std::optional<QDateTime> locationUpdateTime() const;
    // "Unknown", "Now", "5m", "3h", "2d".
    QString timeSinceLocationUpdate() const;

    // Diagnostic text form.
    QString toString() const;

    friend bool operator==(const Contact &a, const Contact &b) { return a.publicKey == b.publicKey; }
    friend size_t qHash(const Contact &contact, size_t seed = 0) { return qHash(contact.publicKeyHex(), seed); }
};
