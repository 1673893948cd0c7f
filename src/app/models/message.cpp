/*
 * Derives everything a message shows or hands on from its stored fields: patched copies, sender
 * names, the SAR marker and a diagnostic text. Nothing here changes the message itself. The
 * display name falls back step by step through the sender fields, and the marker conversion and
 * the diagnostic text both rely on the same lookup of the marker type.
 */
#include "models/message.h"

#include "core/logging.h"
#include "core/text_format.h"
#include "models/contact.h"
#include "models/record_patch.h"

namespace {

// The three lengths count different things: bytes of a key, hex digits of its text form, and
// characters of message text.
constexpr qsizetype prefixLength = 6;
constexpr qsizetype shortSenderLength = 8;
constexpr qsizetype diagnosticTextLength = 30;

QString quotedOrNull(const std::optional<QString> &text)
{
    return QLatin1Char('"') + text.value_or(QStringLiteral("null")) + QLatin1Char('"');
}

} // namespace

// Starts from a whole copy, so fields that a patch lacks, such as text and receivedAt, carry over.
// A field added to MessagePatch has no effect until it gets a line here. As equality compares ids
// only, the copy equals the original unless the id is patched.
Message Message::copyWith(const MessagePatch &patch) const
{
    Message copy = *this;
    patchField(copy.id, patch.id);
    patchField(copy.senderPublicKeyPrefix, patch.senderPublicKeyPrefix);
    patchField(copy.isSarMarker, patch.isSarMarker);
    patchField(copy.sarGpsCoordinates, patch.sarGpsCoordinates);
    patchField(copy.sarNotes, patch.sarNotes);
    patchField(copy.sarCustomEmoji, patch.sarCustomEmoji);
    patchField(copy.sarColorIndex, patch.sarColorIndex);
    patchField(copy.deliveryStatus, patch.deliveryStatus);
    patchField(copy.expectedAckTag, patch.expectedAckTag);
    patchField(copy.suggestedTimeoutMs, patch.suggestedTimeoutMs);
    patchField(copy.roundTripTimeMs, patch.roundTripTimeMs);
    patchField(copy.deliveredAt, patch.deliveredAt);
    patchField(copy.retryAttempt, patch.retryAttempt);
    patchField(copy.lastRetryAt, patch.lastRetryAt);
    patchField(copy.usedFloodFallback, patch.usedFloodFallback);
    patchField(copy.isRead, patch.isRead);
    patchField(copy.echoCount, patch.echoCount);
    patchField(copy.firstEchoAt, patch.firstEchoAt);
    patchField(copy.isDrawing, patch.isDrawing);
    patchField(copy.drawingId, patch.drawingId);
    return copy;
}

std::optional<QString> Message::senderKeyShort() const
{
    if (senderPublicKeyPrefix.isEmpty())
        return std::nullopt;
    return bw::toHex(senderPublicKeyPrefix);
}

QString Message::displaySender() const
{
    if (senderName && !senderName->isEmpty())
        return *senderName;
    // Eight hex digits stand for the first 4 bytes of the prefix.
    if (auto key = senderKeyShort())
        return key->left(shortSenderLength);
    if (messageType == MessageType::channel && channelIdx)
        return QStringLiteral("Channel ") + QString::number(*channelIdx);
    return QStringLiteral("Unknown");
}

QString Message::getRichDisplayName(const Contact *contact) const
{
    if (!contact)
        return displaySender();
    if (auto emoji = contact->roleEmoji())
        return *emoji + QLatin1Char(' ') + contact->displayName();
    return contact->displayName();
}

bool Message::isFromSelf(const QByteArray &key) const
{
    // The sizes are tested first because first() requires that many bytes to be present. An empty
    // prefix therefore matches no key, and a whole key can be compared with a bare prefix.
    return key.size() >= prefixLength && senderPublicKeyPrefix.size() >= prefixLength
        && key.first(prefixLength) == senderPublicKeyPrefix.first(prefixLength);
}

std::optional<SarMarkerType> Message::sarMarkerType() const
{
    if (!isSarMarker)
        return std::nullopt;
    // A non-empty custom emoji decides alone; the text is then not looked at.
    if (sarCustomEmoji && !sarCustomEmoji->isEmpty())
        return SarMarkerType::fromEmoji(*sarCustomEmoji);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QStringLiteral("S:"))) {
        const QStringList parts = trimmed.split(QLatin1Char(':'));
        // "S:x:rest" splits into "S", "x" and "rest", and part 1 is the emoji. "S:x" has only two
        // parts and gives no type.
        if (parts.size() >= 3)
            return SarMarkerType::fromEmoji(parts.at(1));
    }
    return std::nullopt;
}

std::optional<SarMarker> Message::toSarMarker() const
{
    const auto type = sarMarkerType();
    if (!isSarMarker || !type || !sarGpsCoordinates)
        return std::nullopt;
    bw::logDebug(QStringLiteral("📍 [Message.toSarMarker] Converting to marker:"));
    bw::logDebug(QStringLiteral("   message.text: \"") + text + QLatin1Char('"'));
    bw::logDebug(QStringLiteral("   message.sarNotes: ") + quotedOrNull(sarNotes));
    bw::logDebug(QStringLiteral("   message.sarMarkerType: SarMarkerType.") + type->name());
    bw::logDebug(QStringLiteral("   message.sarCustomEmoji: ") + quotedOrNull(sarCustomEmoji));
    // The marker takes over the message's id and the sender's time, which is in seconds, not the
    // time of receipt.
    return SarMarker{
        .id = id,
        .type = *type,
        .location = *sarGpsCoordinates,
        .timestamp = QDateTime::fromSecsSinceEpoch(senderTimestamp),
        .senderName = senderName,
        .notes = sarNotes,
        .customEmoji = sarCustomEmoji,
    };
}

QString Message::toString() const
{
    if (isSarMarker) {
        const auto type = sarMarkerType();
        return QStringLiteral("Message(SAR: ") + (type ? type->displayName() : QStringLiteral("null"))
            + QStringLiteral(", from: ") + displaySender() + QLatin1Char(')');
    }
    // Text of exactly 30 characters is shown whole; from 31 on it is cut to 30 and the dots are
    // added.
    const QString shown = text.size() > diagnosticTextLength ? text.left(diagnosticTextLength) + QStringLiteral("...") : text;
    return QStringLiteral("Message(from: ") + displaySender() + QStringLiteral(", text: ") + shown + QLatin1Char(')');
}
