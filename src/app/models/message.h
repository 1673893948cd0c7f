#pragma once

#include "models/lat_lng.h"
#include "models/record_enum.h"
#include "models/sar_marker.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct Contact;

enum class MessageTypeMember { contact, channel, system };

// Kind of conversation; stored by member name. A room message is a `contact` message.
class MessageType : public RecordEnum<MessageType, MessageTypeMember> {
public:
    using enum MessageTypeMember;
    using RecordEnum::RecordEnum;

    static constexpr std::array<std::pair<Member, const char *>, 3> members{{
        {contact, "contact"},
        {channel, "channel"},
        {system, "system"},
    }};
};

enum class MessageTextTypeMember { plain = 0, cliData = 1, signedPlain = 2 };

// Kind of text as the radio reports it; stored by value.
class MessageTextType : public RecordEnum<MessageTextType, MessageTextTypeMember> {
public:
    using enum MessageTextTypeMember;
    using RecordEnum::RecordEnum;

    static constexpr std::array<std::pair<Member, const char *>, 3> members{{
        {plain, "plain"},
        {cliData, "cliData"},
        {signedPlain, "signedPlain"},
    }};

    constexpr int value() const { return static_cast<int>(Member(*this)); }
    // `plain` for any number that is no member's value.
    static MessageTextType fromValue(int value) { return memberWithValue(value, plain); }
};

enum class MessageDeliveryStatusMember { sending, sent, delivered, failed, received };

// Delivery state; stored by member name. Incoming messages are `received` and stay so; the other
// four are the states of a sent message.
class MessageDeliveryStatus : public RecordEnum<MessageDeliveryStatus, MessageDeliveryStatusMember> {
public:
    using enum MessageDeliveryStatusMember;
    using RecordEnum::RecordEnum;

    static constexpr std::array<std::pair<Member, const char *>, 5> members{{
        {sending, "sending"},
        {sent, "sent"},
        {delivered, "delivered"},
        {failed, "failed"},
        {received, "received"},
    }};
};

// The fields that Message::copyWith may replace. A field not given, or given empty (empty text or
// bytes, an invalid time), keeps its value: a copy can set a field but never clear it.
struct MessagePatch {
    std::optional<QString> id;
    std::optional<QByteArray> senderPublicKeyPrefix;
    std::optional<bool> isSarMarker;
    std::optional<LatLng> sarGpsCoordinates;
    std::optional<QString> sarNotes;
    std::optional<QString> sarCustomEmoji;
    std::optional<int> sarColorIndex;
    std::optional<MessageDeliveryStatus> deliveryStatus;
    std::optional<qint64> expectedAckTag;
    std::optional<int> suggestedTimeoutMs;
    std::optional<int> roundTripTimeMs;
    std::optional<QDateTime> deliveredAt;
    std::optional<int> retryAttempt;
    std::optional<QDateTime> lastRetryAt;
    std::optional<bool> usedFloodFallback;
    std::optional<bool> isRead;
    std::optional<int> echoCount;
    std::optional<QDateTime> firstEchoAt;
    std::optional<bool> isDrawing;
    std::optional<QString> drawingId;
};

// One entry of the message list: a text received from or sent to the mesh, or an entry the
// application made itself. Equal when the ids are equal.
struct Message {
    QString id; // ids of sent and system messages: epoch milliseconds and a suffix; a resend keeps it
    MessageType messageType = MessageType::contact;
    // First 6 bytes of the sender's key (of the radio's own key for messages sent from here); empty
    // when unknown and for system entries.
    QByteArray senderPublicKeyPrefix;
    std::optional<int> channelIdx; // 0 is the public channel
    int pathLen = 0;
    MessageTextType textType = MessageTextType::plain;
    qint64 senderTimestamp = 0; // epoch seconds: the sender's time, or the creation time here
    QString text;
    bool isSarMarker = false;
    std::optional<LatLng> sarGpsCoordinates;
    std::optional<QString> sarNotes;
    std::optional<QString> sarCustomEmoji; // exactly as written in the text
    std::optional<int> sarColorIndex;      // 0-7; carried along, read by nothing
    QDateTime receivedAt;
    std::optional<QString> senderName; // the advertised name, or a system entry's level
    MessageDeliveryStatus deliveryStatus = MessageDeliveryStatus::received;
    std::optional<qint64> expectedAckTag; // the radio's tag for a sent direct message
    std::optional<int> suggestedTimeoutMs;
    std::optional<int> roundTripTimeMs;
    std::optional<QDateTime> deliveredAt;
    QByteArray recipientPublicKey; // whole key of a sent direct message's addressee; empty otherwise
    int retryAttempt = 0;
    std::optional<QDateTime> lastRetryAt;
    bool usedFloodFallback = false;
    bool isRead = false;
    int echoCount = 0; // heard rebroadcasts of a sent channel message
    std::optional<QDateTime> firstEchoAt;
    bool isDrawing = false;
    std::optional<QString> drawingId;

    Message copyWith(const MessagePatch &patch) const;

    // Lower-case hex of the sender prefix, or nothing without one.
    std::optional<QString> senderKeyShort() const;
    // The sender name; else the first 8 hex digits of the prefix; else "Channel <n>"; else "Unknown".
    QString displaySender() const;
    // With a contact: its role emoji, a blank and its display name (the display name alone without
    // a role emoji); without one: displaySender().
    QString getRichDisplayName(const Contact *contact = nullptr) const;
    // True when `key` and the sender prefix both have at least 6 bytes and share the first 6.
    bool isFromSelf(const QByteArray &key) const;

    // Only for SAR messages: from the custom emoji when there is one, else from the emoji part of
    // an "S:" text; nothing when neither gives an emoji.
    std::optional<SarMarkerType> sarMarkerType() const;
    // The marker of a SAR message with a type and a position.
    std::optional<SarMarker> toSarMarker() const;

    // Diagnostic text form.
    QString toString() const;

    friend bool operator==(const Message &a, const Message &b) { return a.id == b.id; }
};
