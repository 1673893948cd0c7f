/*
 * Builds the record of an outgoing message and settles its fate once the radio command ends. A
 * caller takes the id from the record, lists the record with the provider, then hands the id and
 * the running task to awaitTaken, which marks that id failed on a refusal or an exception.
 */
#include "widgets/messages/outgoing_message.h"

#include "core/clock.h"
#include "core/unique_epoch_ms.h"
#include "providers/messages_provider.h"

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

QCoro::Task<bool> awaitTaken(QPointer<MessagesProvider> messages, QString messageId, QCoro::Task<bool> sending)
{
    bool taken = false;
    try {
        taken = co_await sending;
    } catch (...) {
        // The provider may be destroyed during the wait, hence the check on the QPointer.
        if (messages)
            messages->markMessageFailed(messageId);
        throw;
    }
    if (!taken && messages)
        messages->markMessageFailed(messageId);
    co_return taken;
}

namespace {

QCoro::Task<bool> takenOnceDone(QCoro::Task<void> sending)
{
    co_await sending;
    co_return true;
}

} // namespace

QCoro::Task<bool> awaitTaken(QPointer<MessagesProvider> messages, QString messageId, QCoro::Task<void> sending)
{
    // A void send has no verdict, so reaching its end counts as true and an exception passes
    // through to the shared overload.
    QCoro::Task<bool> done = takenOnceDone(std::move(sending));
    co_return co_await awaitTaken(std::move(messages), std::move(messageId), std::move(done));
}
