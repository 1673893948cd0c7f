#pragma once

#include "models/contact.h"
#include "models/map_drawing.h"
#include "models/message.h"
#include "models/sar_marker.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;
class DrawingProvider;

// What the cards of the message list are drawn from besides the messages: the radio's own key,
// the contacts (sender and recipient names), the drawings and the catalogue. Made once for each
// rebuild of the list; it indexes the contacts by key prefix so that a card's look-ups do not scan
// the whole list.
class CardContext {
public:
    CardContext(QByteArray ownKey, QList<Contact> contacts, const DrawingProvider *drawings,
                const AppLocalizations &l10n);

    const QByteArray &ownKey() const { return m_ownKey; }
    const QList<Contact> &contacts() const { return m_contacts; }
    const DrawingProvider *drawings() const { return m_drawings; }
    const AppLocalizations &l10n() const { return *m_l10n; }

    // The first contact whose key hex starts with the hex of the first 6 bytes of `key` (all of
    // them when it is shorter); nullptr when none does or `key` is empty.
    const Contact *contactByPrefix(const QByteArray &key) const;

private:
    QByteArray m_ownKey;
    QList<Contact> m_contacts;
    QHash<QByteArray, qsizetype> m_byPrefix; // first 6 key bytes -> first contact with them
    const DrawingProvider *m_drawings;
    const AppLocalizations *m_l10n;
};

// One entry of the message list as it is drawn: the message and everything its card shows,
// derived once when the list is rebuilt (never while painting).
struct MessageCard {
    enum class Kind { message, system };
    enum class Body { text, sar, drawing };

    Message message;
    Kind kind = Kind::message;
    bool own = false;
    bool unread = false;
    QString age;

    // Header of a message card (not shown on SAR and drawing cards).
    QString senderName;
    std::optional<QString> recipientName;
    QString headerIcon;
    QString badgeText; // "SAR ALERT" or "Map Drawing" in place of the sender

    // SAR colours follow the marker type; none for a SAR message without a type.
    std::optional<SarMarkerType> sarType;
    Body body = Body::text;
    QString text; // the body text, or the SAR title, or the drawing's kind
    QString sarEmoji;
    QString sarCoordinates;
    std::optional<MapDrawing> drawing;
    QString drawingPreviewKey; // the drawing's id and shape: a new look, a new preview
    QString drawingColorName;
    std::optional<QString> drawingSender;

    // Status line of a message sent from here.
    bool showStatus = false;
    QString statusText;

    // System card: the level in lower case.
    QString level;

    bool isSar() const { return kind == Kind::message && message.isSarMarker; }
    bool isDrawingMessage() const { return kind == Kind::message && message.isDrawing; }
    bool showRetry() const { return showStatus && message.deliveryStatus == MessageDeliveryStatus::failed; }
    // Whether a tap on the card does something (a SAR position or a drawing to show on the map).
    bool hasTapAction() const;
    // Everything that is drawn, compared: a rebuild repaints only cards whose look changed.
    bool sameLook(const MessageCard &other) const;
};

MessageCard buildMessageCard(const Message &message, const CardContext &context);

// The debug lines that building a message card writes: the sent-message check, the recipient
// look-up and the SAR and drawing renderings.
void logCardDiagnostics(const MessageCard &card, const CardContext &context);
