/*
 * Turns the message list into one JSON text and back, one object per message. Saving hands
 * _messageToJson to stored_list::writeLast as the writer of a record; loading lets
 * stored_list::read pass each array element to _messageFromJson. The two converters form a pair: a
 * field added to one has to be added to the other under the same name. A bad element costs one
 * message, while a text that cannot be read as a whole gives an empty list.
 */
#include "services/message_storage_service.h"

#include "core/logging.h"
#include "prefs/preference_store.h"
#include "core/stored_json.h"
#include "services/stored_list.h"

using namespace bw::stored_json;

const QString MessageStorageService::storageKey = QStringLiteral("stored_messages");

// The member names are the stored format. Renaming one here and in _messageFromJson makes messages
// saved earlier lose that value, or fail to load when the reader requires it.
void MessageStorageService::_messageToJson(TextWriter &out, const Message &message)
{
    const auto &sar = message.sarGpsCoordinates;
    out.beginObject();
    out.key("id").string(message.id);
    out.key("messageType").memberName(message.messageType);
    out.key("senderPublicKeyPrefix").base64OrNull(message.senderPublicKeyPrefix);
    out.key("channelIdx").intOrNull(message.channelIdx);
    out.key("pathLen").integer(message.pathLen);
    // Stored as a number that the reader turns back with MessageTextType::fromValue, unlike
    // messageType and deliveryStatus, which go through memberName.
    out.key("textType").integer(message.textType.value());
    out.key("senderTimestamp").integer(message.senderTimestamp);
    out.key("text").string(message.text);
    out.key("isSarMarker").boolean(message.isSarMarker);
    // Latitude and longitude come from the same optional, so they are either both present or both
    // absent.
    out.key("sarGpsLat").floatOrNull(sar ? std::optional(sar->latitude) : std::nullopt);
    out.key("sarGpsLon").floatOrNull(sar ? std::optional(sar->longitude) : std::nullopt);
    out.key("receivedAtMillis").integer(message.receivedAt.toMSecsSinceEpoch());
    out.key("senderName").stringOrNull(message.senderName);
    out.key("deliveryStatus").memberName(message.deliveryStatus);
    out.key("expectedAckTag").intOrNull(message.expectedAckTag);
    out.key("suggestedTimeoutMs").intOrNull(message.suggestedTimeoutMs);
    out.key("roundTripTimeMs").intOrNull(message.roundTripTimeMs);
    out.key("deliveredAtMillis").intOrNull(message.deliveredAt ? std::optional(message.deliveredAt->toMSecsSinceEpoch()) : std::nullopt);
    out.key("recipientPublicKey").base64OrNull(message.recipientPublicKey);
    out.key("isRead").boolean(message.isRead);
    out.endObject();
}

// An exception from a require call, or from a value that cannot be converted, ends in the catch
// below and rejects this message as a whole; the caller then goes on with the next element.
std::optional<Message> MessageStorageService::_messageFromJson(const Json &element)
{
    try {
        RecordReader fields(element);
        // Designated initialisers have to follow the order in which Message declares its members,
        // so a new field cannot be put in just anywhere.
        Message message{
            .id = fields.requireString("id"),
            .messageType = fields.memberNamed<MessageType>("messageType", MessageType::contact),
            .senderPublicKeyPrefix = fields.optionalBase64("senderPublicKeyPrefix"),
            .channelIdx = fields.optionalInt("channelIdx"),
            .pathLen = fields.requireInt("pathLen"),
            .textType = MessageTextType::fromValue(fields.requireInt("textType")),
            .senderTimestamp = fields.requireInt64("senderTimestamp"),
            .text = fields.requireString("text"),
            .isSarMarker = fields.optionalBool("isSarMarker"),
        };
        // Unless both members are found the message loads without a position; it is not rejected
        // for that.
        const Json *lat = fields.find("sarGpsLat");
        const Json *lon = fields.find("sarGpsLon");
        if (lat && lon)
            message.sarGpsCoordinates = LatLng{floatValue(*lat, "sarGpsLat"), floatValue(*lon, "sarGpsLon")};
        message.receivedAt = fields.requireTime("receivedAtMillis");
        message.senderName = fields.optionalString("senderName");
        message.deliveryStatus = fields.memberNamed<MessageDeliveryStatus>("deliveryStatus", MessageDeliveryStatus::received);
        message.expectedAckTag = fields.optionalInt64("expectedAckTag");
        message.suggestedTimeoutMs = fields.optionalInt("suggestedTimeoutMs");
        message.roundTripTimeMs = fields.optionalInt("roundTripTimeMs");
        message.deliveredAt = fields.optionalTime("deliveredAtMillis");
        message.recipientPublicKey = fields.optionalBase64("recipientPublicKey");
        message.isRead = fields.optionalBool("isRead");
        return message;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [MessageStorage] Error parsing message from JSON: ") + bw::errorText(error));
        return std::nullopt;
    }
}

QCoro::Task<QList<Message>> MessageStorageService::loadMessages() const
{
    QList<Message> messages;
    const auto outcome = stored_list::read(storageKey,
                                           {.absentLine = QStringLiteral("ℹ️ [MessageStorage] No stored messages found"),
                                            .errorPrefix = QStringLiteral("❌ [MessageStorage] Error loading messages: ")},
                                           [&](const Json &element) {
                                               if (auto message = _messageFromJson(element))
                                                   messages.append(std::move(*message));
                                           });
    // Absent and unreadable are alike to the caller. The read has already logged which of the two
    // it was.
    if (outcome != stored_list::ReadOutcome::read)
        co_return QList<Message>();
    // Counts the messages that were converted, so it can be lower than the number of stored
    // elements.
    bw::logDebug(QStringLiteral("✅ [MessageStorage] Loaded ") + QString::number(messages.size())
                 + QStringLiteral(" messages from storage"));
    co_return messages;
}

QCoro::Task<> MessageStorageService::saveMessages(QList<Message> messages) const
{
    // No co_await stands in this body, so the write is finished when the call returns. Suspending
    // before it would let two saves overlap and an older list win.
    try {
        // With 1200 messages and the limit of 1000, the first 200 are left out of the stored text;
        // the caller's list is untouched.
        const qsizetype stored = stored_list::writeLast(storageKey, messages, maxStoredMessages, &_messageToJson);
        bw::logDebug(QStringLiteral("✅ [MessageStorage] Saved ") + QString::number(stored)
                     + QStringLiteral(" messages to storage"));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [MessageStorage] Error saving messages: ") + bw::errorText(error));
    }
    co_return;
}
