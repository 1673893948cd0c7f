/*
 * Turns a stored message into the finished texts, icons and flags that one row of the message list
 * shows. A context built first holds the contacts with an index over their key prefixes, and the
 * card builder uses it to put names to sender and recipient keys and to fetch drawings. The
 * resulting card is a plain value: the comparison decides whether two cards would look alike, the
 * tap test reads its message, and the diagnostics only log what was resolved. Building must
 * therefore come before all three.
 */
#include "widgets/messages/message_card.h"

#include "core/logging.h"
#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "models/message_localization.h"
#include "providers/drawing_provider.h"

namespace {

// Six bytes give the twelve hex digits that the log lines show, and the length at which the index
// can be used.
constexpr qsizetype prefixBytes = 6;

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString richContactName(const Contact &contact)
{
    const std::optional<QString> emoji = contact.roleEmoji();
    return emoji ? *emoji + QLatin1Char(' ') + contact.displayName() : contact.displayName();
}

// A drawing that is neither a line nor a rectangle gets the general label.
QString drawingKindText(const MapDrawing &drawing, const AppLocalizations &l10n)
{
    if (drawing.line())
        return l10n.lineDrawing();
    if (drawing.rectangle())
        return l10n.rectangleDrawing();
    return l10n.drawing();
}

} // namespace

// Only the address of `l10n` is kept, so the localizations must outlive the context. `drawings`
// may be null; drawing messages then stay plain text cards.
CardContext::CardContext(QByteArray ownKey, QList<Contact> contacts, const DrawingProvider *drawings,
                         const AppLocalizations &l10n)
    : m_ownKey(std::move(ownKey)), m_contacts(std::move(contacts)), m_drawings(drawings), m_l10n(&l10n)
{
    // The index stores positions in `m_contacts`. When two contacts share the first six bytes, the
    // earlier one keeps the entry; a contact with a shorter key is left out and can be found only
    // by the scan for short prefixes.
    for (qsizetype i = 0; i < m_contacts.size(); ++i) {
        const QByteArray prefix = m_contacts[i].publicKey.left(prefixBytes);
        if (prefix.size() == prefixBytes && !m_byPrefix.contains(prefix))
            m_byPrefix.insert(prefix, i);
    }
}

// The result points into `m_contacts`, so it must not be used after the context is gone. Of a key
// longer than six bytes only the first six are compared: a full key and its six-byte prefix find
// the same contact.
const Contact *CardContext::contactByPrefix(const QByteArray &key) const
{
    // Every string starts with the empty string, so without this test the scan below would return
    // the first contact for a missing key.
    if (key.isEmpty())
        return nullptr;
    if (key.size() >= prefixBytes) {
        const auto found = m_byPrefix.constFind(key.left(prefixBytes));
        return found == m_byPrefix.constEnd() ? nullptr : &m_contacts[*found];
    }
    // A short prefix matches the start of a key: rare enough to scan for.
    const QString hex = QString::fromLatin1(key.toHex());
    // The bytes AB CD become "abcd" and match a key whose hex starts that way. `toHex` writes
    // lower-case digits and `startsWith` respects case, so `publicKeyHex` has to be lower case
    // too. The first match in list order wins.
    for (const Contact &contact : m_contacts) {
        if (contact.publicKeyHex().startsWith(hex))
            return &contact;
    }
    return nullptr;
}

// A SAR marker without coordinates has no place to open, but it still falls through to the drawing
// test.
bool MessageCard::hasTapAction() const
{
    if (kind != Kind::message)
        return false;
    if (message.isSarMarker && message.sarGpsCoordinates)
        return true;
    return message.isDrawing && message.drawingId.has_value();
}

// Time counts only through the `age` text, so a card stays the same until that wording changes. A
// field added to the card that affects painting must be added here as well, or a change in it goes
// unnoticed.
bool MessageCard::sameLook(const MessageCard &other) const
{
    const Message &a = message;
    const Message &b = other.message;
    const bool sameMessage = a.id == b.id && a.text == b.text && a.deliveryStatus == b.deliveryStatus
        && a.echoCount == b.echoCount && a.roundTripTimeMs == b.roundTripTimeMs && a.isRead == b.isRead
        && a.isSarMarker == b.isSarMarker && a.isDrawing == b.isDrawing && a.drawingId == b.drawingId;
    // Presence is compared first, so `other.drawing` is dereferenced only when both cards have a
    // drawing.
    const bool sameDrawing = drawing.has_value() == other.drawing.has_value()
        && (!drawing || (drawing->shape == other.drawing->shape && drawing->color == other.drawing->color));
    return sameMessage && sameDrawing && kind == other.kind && own == other.own && unread == other.unread
        && age == other.age && senderName == other.senderName && recipientName == other.recipientName
        && headerIcon == other.headerIcon && badgeText == other.badgeText && sarType == other.sarType && body == other.body && text == other.text
        && sarEmoji == other.sarEmoji && sarCoordinates == other.sarCoordinates
        && drawingColorName == other.drawingColorName && drawingPreviewKey == other.drawingPreviewKey && drawingSender == other.drawingSender
        && showStatus == other.showStatus && statusText == other.statusText && level == other.level;
}

MessageCard buildMessageCard(const Message &message, const CardContext &context)
{
    const AppLocalizations &l10n = context.l10n();
    MessageCard card{.message = message};
    card.age = MessageLocalization::getLocalizedTimeAgo(message, l10n);
    // System messages leave early: owner, unread, names and status keep their defaults.
    if (message.messageType == MessageType::system) {
        card.kind = MessageCard::Kind::system;
        // For system messages the sender name field carries the level: "WARNING" becomes
        // "warning", and a missing one counts as "info".
        card.level = message.senderName.value_or(QStringLiteral("info")).toLower();
        card.text = message.text;
        return card;
    }

    const bool sent = message.deliveryStatus != MessageDeliveryStatus::received;
    // A message with the state `received` can still be our own when its sender key is ours; it
    // then reads as "you" but shows no delivery status, which depends on `sent` alone.
    card.own = sent || message.isFromSelf(context.ownKey());
    card.unread = !sent && !message.isRead;
    if (card.own) {
        card.senderName = l10n.you();
        card.headerIcon = QStringLiteral("account_circle");
    } else {
        const Contact *sender = context.contactByPrefix(message.senderPublicKeyPrefix);
        // `sender` is null when no contact matches, and the display name is then made from the
        // message alone.
        card.senderName = message.getRichDisplayName(sender);
        card.headerIcon = message.messageType == MessageType::channel ? QStringLiteral("tag") : QStringLiteral("person");
    }
    // An unknown recipient leaves `recipientName` unset.
    if (card.own && message.messageType == MessageType::contact) {
        if (const Contact *recipient = context.contactByPrefix(message.recipientPublicKey))
            card.recipientName = richContactName(*recipient);
    }

    // The raw text is the fallback. It stays, under its badge, when the SAR type is unknown or the
    // drawing can't be found.
    card.text = message.text;
    if (message.isSarMarker)
        card.badgeText = l10n.sarAlert();
    else if (message.isDrawing)
        card.badgeText = l10n.mapDrawing();
    // The SAR flag takes precedence: with both flags set, the drawing is not looked up even if the
    // marker type is missing.
    if (message.isSarMarker) {
        card.sarType = message.sarMarkerType();
        if (card.sarType) {
            card.body = MessageCard::Body::sar;
            card.sarEmoji = message.sarCustomEmoji.value_or(card.sarType->emoji());
            // Empty notes count as none, so the card shows the type's name instead of a blank
            // line.
            card.text = message.sarNotes && !message.sarNotes->isEmpty() ? *message.sarNotes
                                                                         : card.sarType->getLocalizedName(l10n);
            if (message.sarGpsCoordinates) {
                card.sarCoordinates = bw::formatFixed(message.sarGpsCoordinates->latitude, 5) + QStringLiteral(", ")
                    + bw::formatFixed(message.sarGpsCoordinates->longitude, 5);
            }
        }
    } else if (message.isDrawing && message.drawingId && context.drawings()) {
        card.drawing = context.drawings()->getDrawingById(*message.drawingId);
        if (card.drawing) {
            card.body = MessageCard::Body::drawing;
            card.text = drawingKindText(*card.drawing, l10n);
            card.drawingColorName = DrawingColors::colorToName(card.drawing->color);
            // The key includes the serialized drawing besides its id, so an edit that changes the
            // JSON gives a new key and an old preview is not reused.
            card.drawingPreviewKey = card.drawing->id + QLatin1Char(':')
                + QString::fromStdString(card.drawing->toNetworkJson().dump());
            if (card.drawing->senderName)
                card.drawingSender = QStringLiteral("From: ") + *card.drawing->senderName;
        }
    }

    card.showStatus = sent;
    if (sent)
        card.statusText = MessageLocalization::getLocalizedDeliveryStatus(message, l10n);
    return card;
}

// Expects the card built from the same context; otherwise the contacts and drawing totals logged
// would not explain its contents.
void logCardDiagnostics(const MessageCard &card, const CardContext &context)
{
    if (card.kind != MessageCard::Kind::message)
        return;
    const Message &message = card.message;
    if (message.deliveryStatus != MessageDeliveryStatus::received) {
        bw::logDebug(QStringLiteral("🔍 [MessageBubble] Sent message check:"));
        bw::logDebug(QStringLiteral("   Message ID: ") + message.id);
        bw::logDebug(QStringLiteral("   Delivery Status: ") + message.deliveryStatus.name());
        bw::logDebug(QStringLiteral("   isSentMessage: true"));
        bw::logDebug(QStringLiteral("   isOwnMessage: ") + boolText(card.own));
        bw::logDebug(QStringLiteral("   Has recipientPublicKey: ") + boolText(!message.recipientPublicKey.isEmpty()));
        if (!message.recipientPublicKey.isEmpty()) {
            bw::logDebug(QStringLiteral("   Recipient key (first 12 hex): ")
                         + QString::fromLatin1(message.recipientPublicKey.left(prefixBytes).toHex()));
        }
    }
    // An empty key is excluded because its empty hex would match every contact in the loop.
    if (card.own && message.messageType == MessageType::contact && !message.recipientPublicKey.isEmpty()) {
        const QString hex = QString::fromLatin1(message.recipientPublicKey.left(prefixBytes).toHex());
        bw::logDebug(QStringLiteral("🔍 [MessageBubble] Looking up recipient:"));
        bw::logDebug(QStringLiteral("   Recipient key hex: ") + hex);
        bw::logDebug(QStringLiteral("   Available contacts: ") + QString::number(context.contacts().size()));
        bool found = false;
        for (const Contact &contact : context.contacts()) {
            const QString keyHex = contact.publicKeyHex();
            const bool matches = keyHex.startsWith(hex);
            bw::logDebug(QStringLiteral("   Contact: ") + contact.displayName());
            bw::logDebug(QStringLiteral("      Key: ") + keyHex);
            bw::logDebug(QStringLiteral("      First 12 chars: ") + keyHex.left(12));
            bw::logDebug(QStringLiteral("      Matches: ") + boolText(matches));
            // Only the first match is announced, but the loop goes on so that the log lists all
            // contacts.
            if (matches && !found) {
                found = true;
                bw::logDebug(QStringLiteral("   ✅ Found match: ") + contact.displayName());
            }
        }
        // This name comes from the card, not from the loop above, so the log shows whether the two
        // lookups agree.
        bw::logDebug(card.recipientName ? QStringLiteral("   Final recipient name: ") + *card.recipientName
                                        : QStringLiteral("   ❌ No recipient contact found"));
    }
    // Tests the text rather than the flag, so a message that starts like a marker but was not
    // recognised as one is logged too, with `isSarMarker: false`.
    if (message.text.startsWith(QLatin1String("S:"))) {
        bw::logDebug(QStringLiteral("🎨 [MessageBubble] Rendering SAR message:"));
        bw::logDebug(QStringLiteral("   Text: ") + message.text);
        bw::logDebug(QStringLiteral("   isSarMarker: ") + boolText(message.isSarMarker));
        bw::logDebug(QStringLiteral("   sarMarkerType: ")
                     + (card.sarType ? card.sarType->name() : QStringLiteral("null")));
    }
    if (message.text.startsWith(QLatin1String("D:"))) {
        bw::logDebug(QStringLiteral("🎨 [MessageBubble] Rendering drawing message:"));
        bw::logDebug(QStringLiteral("   Text: ") + message.text.left(50) + QStringLiteral("..."));
        bw::logDebug(QStringLiteral("   isDrawing: ") + boolText(message.isDrawing));
        bw::logDebug(QStringLiteral("   drawingId: ") + message.drawingId.value_or(QStringLiteral("null")));
        bw::logDebug(QStringLiteral("   onTap is null: ") + boolText(!card.hasTapAction()));
    }
    // Also reached when there is no drawing provider; the total is then logged as 0.
    if (message.isDrawing && message.drawingId && !card.drawing) {
        bw::logDebug(QStringLiteral("⚠️ [MessageBubble] Drawing not found: ") + *message.drawingId);
        bw::logDebug(QStringLiteral("   Total drawings in provider: ")
                     + QString::number(context.drawings() ? context.drawings()->drawings().size() : 0));
    }
}
