#include "services/message_storage_service.h"

#include "core/logging.h"
#include "prefs/preference_store.h"
#include "utils/stored_json.h"
#include "services/stored_list.h"

using namespace stored_json;

const QString MessageStorageService::storageKey = QStringLiteral("stored_messages");

Json MessageStorageService::_messageToJson(const Message &message)
{
    const auto &sar = message.sarGpsCoordinates;
    Json object = Json::object();
    object.get_ref<Json::object_t &>().reserve(20);
    append(object, "id", utf8(message.id));
    append(object, "messageType", utf8(message.messageType.name()));
    append(object, "senderPublicKeyPrefix", base64OrNull(message.senderPublicKeyPrefix));
    append(object, "channelIdx", intOrNull(message.channelIdx));
    append(object, "pathLen", message.pathLen);
    append(object, "textType", message.textType.value());
    append(object, "senderTimestamp", message.senderTimestamp);
    append(object, "text", utf8(message.text));
    append(object, "isSarMarker", message.isSarMarker);
    append(object, "sarGpsLat", floatOrNull(sar ? std::optional(sar->latitude) : std::nullopt));
    append(object, "sarGpsLon", floatOrNull(sar ? std::optional(sar->longitude) : std::nullopt));
    append(object, "receivedAtMillis", message.receivedAt.toMSecsSinceEpoch());
    append(object, "senderName", stringOrNull(message.senderName));
    append(object, "deliveryStatus", utf8(message.deliveryStatus.name()));
    append(object, "expectedAckTag", intOrNull(message.expectedAckTag));
    append(object, "suggestedTimeoutMs", intOrNull(message.suggestedTimeoutMs));
    append(object, "roundTripTimeMs", intOrNull(message.roundTripTimeMs));
    append(object, "deliveredAtMillis",
           message.deliveredAt ? Json(message.deliveredAt->toMSecsSinceEpoch()) : Json(nullptr));
    append(object, "recipientPublicKey", base64OrNull(message.recipientPublicKey));
    append(object, "isRead", message.isRead);
    return object;
}

namespace {

template <typename Enum>
Enum memberNamed(const Json &object, const char *key, Enum fallback)
{
    const Json *value = find(object, key);
    if (!value || !value->is_string())
        return fallback;
    return Enum::fromName(QString::fromStdString(value->get_ref<const std::string &>())).value_or(fallback);
}

} // namespace

std::optional<Message> MessageStorageService::_messageFromJson(const Json &element)
{
    try {
        const Json &object = asObject(element);
        Message message{
            .id = requireString(object, "id"),
            .messageType = memberNamed<MessageType>(object, "messageType", MessageType::contact),
            .senderPublicKeyPrefix = optionalBase64(object, "senderPublicKeyPrefix"),
            .channelIdx = optionalInt(object, "channelIdx"),
            .pathLen = requireInt(object, "pathLen"),
            .textType = MessageTextType::fromValue(requireInt(object, "textType")),
            .senderTimestamp = requireInt64(object, "senderTimestamp"),
            .text = requireString(object, "text"),
            .isSarMarker = optionalBool(object, "isSarMarker"),
            .receivedAt = requireTime(object, "receivedAtMillis"),
            .senderName = optionalString(object, "senderName"),
            .deliveryStatus = memberNamed<MessageDeliveryStatus>(object, "deliveryStatus", MessageDeliveryStatus::received),
            .expectedAckTag = optionalInt64(object, "expectedAckTag"),
            .suggestedTimeoutMs = optionalInt(object, "suggestedTimeoutMs"),
            .roundTripTimeMs = optionalInt(object, "roundTripTimeMs"),
            .deliveredAt = optionalTime(object, "deliveredAtMillis"),
            .recipientPublicKey = optionalBase64(object, "recipientPublicKey"),
            .isRead = optionalBool(object, "isRead"),
        };
        const Json *lat = find(object, "sarGpsLat");
        const Json *lon = find(object, "sarGpsLon");
        if (lat && lon)
            message.sarGpsCoordinates = LatLng{floatValue(*lat, "sarGpsLat"), floatValue(*lon, "sarGpsLon")};
        return message;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [MessageStorage] Error parsing message from JSON: ") + errorText(error));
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
    if (outcome != stored_list::ReadOutcome::read)
        co_return QList<Message>();
    bw::logDebug(QStringLiteral("✅ [MessageStorage] Loaded ") + QString::number(messages.size())
                 + QStringLiteral(" messages from storage"));
    co_return messages;
}

QCoro::Task<> MessageStorageService::saveMessages(QList<Message> messages) const
{
    try {
        const Json array = stored_list::lastAsArray(messages, maxStoredMessages, &_messageToJson);
        stored_list::write(storageKey, array);
        bw::logDebug(QStringLiteral("✅ [MessageStorage] Saved ") + QString::number(array.size())
                     + QStringLiteral(" messages to storage"));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [MessageStorage] Error saving messages: ") + errorText(error));
    }
    co_return;
}
