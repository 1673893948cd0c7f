#include "widgets/messages/outgoing_message.h"

#include "core/clock.h"
#include "core/unique_epoch_ms.h"

Message outgoingMessage(const QString &idSuffix, const QString &text, const std::optional<QByteArray> &ownKey,
                        const QByteArray &recipientKey)
{
    const QDateTime now = bw::Clock::instance().now();
    const bool direct = !recipientKey.isEmpty();
    return Message{
        .id = QString::number(bw::uniqueEpochMs()) + idSuffix,
        .messageType = direct ? MessageType::contact : MessageType::channel,
        .senderPublicKeyPrefix = ownKey ? ownKey->left(6) : QByteArray(),
        .channelIdx = direct ? std::nullopt : std::optional(0),
        .pathLen = 0,
        .textType = MessageTextType::plain,
        .senderTimestamp = now.toSecsSinceEpoch(),
        .text = text,
        .receivedAt = now,
        .deliveryStatus = MessageDeliveryStatus::sending,
        .recipientPublicKey = recipientKey,
    };
}
