/*
 * Runs one share pass as a coroutine: each unshared drawing is claimed for the destination, turned
 * into a message, put in the message list, sent over the radio and flagged as shared. The claims
 * live on the drawing holder, so passes running side by side see each other's. Each wait lets the
 * rest of the application run, so holders and connection are kept in QPointers and tested again
 * before further use. The outcome counts what happened, and the message list gets at most one
 * error line at the end.
 */
#include "widgets/map/drawing_sharing.h"

#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/unique_epoch_ms.h"
#include "l10n/localization_scope.h"
#include "providers/connection_provider.h"
#include "providers/drawing_provider.h"
#include "providers/messages_provider.h"
#include "utils/drawing_message_parser.h"
#include "widgets/map/drawing_summary.h"

#include <QStringList>
#include <QVariant>

#include <exception>

using bw::logDebug;

// Appended to the millisecond time to form a message id, such as
// 1700000000123_channel_drawing_sent, so the id also tells the two kinds of destination apart.
const QString DrawingSharing::channelIdSuffix = QStringLiteral("_channel_drawing_sent");
const QString DrawingSharing::roomIdSuffix = QStringLiteral("_contact_drawing_sent");

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Which drawings went, or are going, to which destination, as destination + "|" + drawing id,
// kept on the drawing holder (and gone with it). A pass claims each drawing before sending it; a
// claim that is already there (a second tap, or a sheet whose list was taken before another pass
// sent the drawing) makes the pass skip the drawing instead of sending it twice. A failed send
// gives its claim back, so the drawing can be shared again.
const char *const claimsProperty = "bwDrawingShareClaims";

// The claims of one pass. The holder's property lists the claimed keys of all passes, while m_open
// lists those of this pass that are neither kept nor released yet. A key such as channel|d1 enters
// both in claim(); keep() takes it out of m_open alone, release() out of both.
class PassClaims {
public:
    explicit PassClaims(DrawingProvider *holder) : m_holder(holder) {}
    ~PassClaims()
    {
        for (const QString &key : std::as_const(m_open))
            release(key);
    }
    PassClaims(const PassClaims &) = delete;
    PassClaims &operator=(const PassClaims &) = delete;

    // False when the key is claimed already.
    bool claim(const QString &key)
    {
        // An unset property reads as an empty list. The list is a copy and has to be written back;
        // nothing waits between reading and writing, so on the holder's thread no other pass can
        // slip in and claim the same key.
        QStringList claims = m_holder->property(claimsProperty).toStringList();
        if (claims.contains(key))
            return false;
        claims.append(key);
        m_holder->setProperty(claimsProperty, claims);
        m_open.append(key);
        return true;
    }
    // The drawing went: the claim stays.
    void keep(const QString &key) { m_open.removeOne(key); }
    void release(const QString &key)
    {
        m_open.removeOne(key);
        // The holder can go while a send is awaited, and the claims went with it.
        if (!m_holder)
            return;
        QStringList claims = m_holder->property(claimsProperty).toStringList();
        claims.removeOne(key);
        m_holder->setProperty(claimsProperty, claims);
    }

private:
    QPointer<DrawingProvider> m_holder;
    QStringList m_open;
};

} // namespace

bool DrawingSharing::isConnected(const ConnectionProvider &connection)
{
    // Both must agree: the state kept in the device info and the link of the BLE service itself.
    return connection.deviceInfo().connectionState == ConnectionState::connected && connection.bleService().isConnected();
}

QString DrawingSharing::senderName(const DeviceInfo &device)
{
    return device.selfName.value_or(QStringLiteral("Unknown"));
}

// A room message has no channel index and carries the room's key; a channel message has index 0
// and an empty recipient. `epochMs` feeds three fields: 1700000000123 gives the start of the id,
// the sender time in whole seconds (1700000000) and the receive time in milliseconds. Two messages
// made with the same value for the same kind of destination would share an id.
Message DrawingSharing::buildMessage(const MapDrawing &drawing, const DeviceInfo &device,
                                     const std::optional<Contact> &room, qint64 epochMs)
{
    return Message{
        .id = QString::number(epochMs) + (room ? roomIdSuffix : channelIdSuffix),
        .messageType = room ? MessageType::contact : MessageType::channel,
        .senderPublicKeyPrefix = device.publicKey ? device.publicKey->left(6) : QByteArray(),
        .channelIdx = room ? std::nullopt : std::optional<int>(0),
        .pathLen = 0,
        .textType = MessageTextType::plain,
        .senderTimestamp = epochMs / 1000,
        .text = DrawingMessageParser::createDrawingMessage(drawing),
        .isSarMarker = false,
        .receivedAt = QDateTime::fromMSecsSinceEpoch(epochMs),
        .deliveryStatus = MessageDeliveryStatus::sending,
        .recipientPublicKey = room ? room->publicKey : QByteArray(),
        .retryAttempt = 0,
        .usedFloodFallback = false,
        .isRead = false,
        .echoCount = 0,
        .isDrawing = true,
        .drawingId = drawing.id,
    };
}

// The arguments come by value because the coroutine runs on after the caller's expression has
// ended. `context` matters only at the start, to find the holders and the catalogue: the sheet or
// toolbar may vanish mid-pass without stopping it as long as the holders live.
QCoro::Task<DrawingSharing::Outcome> DrawingSharing::share(QPointer<QObject> context, QList<MapDrawing> drawings,
                                                           QPointer<ConnectionProvider> connection,
                                                           QString senderName, std::optional<Contact> room)
{
    const QString roomName = room ? room->advName : QString();
    if (room) {
        logDebug(QStringLiteral("📤 [DrawingToolbar] _shareDrawingsToRoom called"));
        logDebug(QStringLiteral("  Room: ") + roomName);
    } else {
        logDebug(QStringLiteral("📤 [DrawingToolbar] _shareDrawingsToChannel called"));
    }
    logDebug(QStringLiteral("  Drawings to share: ") + QString::number(drawings.size()));
    logDebug(QStringLiteral("  Sender name: ") + senderName);
    logDebug(QStringLiteral("  Context mounted: ") + boolText(!context.isNull()));

    Outcome outcome;
    QPointer<DrawingProvider> drawingHolder;
    QPointer<MessagesProvider> messagesHolder;
    if (bw::DependencyScope *scope = context ? bw::findScope(context) : nullptr) {
        // A holder that cannot be read leaves its pointer null, and the check below turns that
        // into an aborted outcome instead of an exception.
        try {
            drawingHolder = &scope->read<DrawingProvider>();
            messagesHolder = &scope->read<MessagesProvider>();
        } catch (const std::exception &error) {
            logDebug(QStringLiteral("❌ [DrawingToolbar] No drawing or message holder: ") + QString::fromUtf8(error.what()));
        }
    }
    if (!context || !drawingHolder || !messagesHolder || !connection) {
        logDebug(QStringLiteral("❌ Context not mounted, aborting"));
        outcome.aborted = true;
        co_return outcome;
    }
    // Catalogues live as long as the process: the pointer outlasts the page.
    const AppLocalizations *l10n = &LocalizationScope::catalogueOf(context);
    // The destination is part of the claim, so a claim for the channel does not block sending the
    // same drawing to a room.
    const QString destination = room ? room->publicKeyHex() : QStringLiteral("channel");
    QString lastError;
    PassClaims claims(drawingHolder);

    for (const MapDrawing &drawing : std::as_const(drawings)) {
        if (drawing.isShared) {
            ++outcome.alreadyShared;
            continue;
        }
        const QString claim = destination + QLatin1Char('|') + drawing.id;
        if (!claims.claim(claim)) {
            logDebug(QStringLiteral("  Drawing ") + drawing.id + QStringLiteral(" has been sent there already, skipping"));
            continue;
        }
        // Checked before each drawing: a radio that went away mid-pass stops it here rather than
        // leaving a string of messages that never left.
        if (!connection || !isConnected(*connection)) {
            logDebug(QStringLiteral("  ❌ Not connected - stopping the share"));
            outcome.linkLost = true;
            break;
        }
        std::optional<QString> messageId;
        bool taken = false;
        try {
            logDebug(QStringLiteral("  Creating message for drawing ") + drawing.id + QStringLiteral("..."));
            const Message message =
                buildMessage(drawing, connection->deviceInfo(), room, bw::uniqueEpochMs());
            logDebug(QStringLiteral("  Message created (") + QString::number(message.text.size()) +
                     QStringLiteral(" chars): ") + message.text.left(100) + QStringLiteral("..."));
            messagesHolder->addSentMessage(message);
            // Set only once the message is in the list: if building or adding it throws, there is
            // no entry to mark as failed.
            messageId = message.id;
            if (room) {
                logDebug(QStringLiteral("  Sending to room ") + roomName + QStringLiteral("..."));
                // Arguments and task are named: g++ 12 mishandles temporaries inside a co_await.
                SendTextMessageArgs args{
                    .contactPublicKey = room->publicKey, .text = message.text, .messageId = message.id, .contact = room};
                QCoro::Task<bool> send = connection->sendTextMessage(std::move(args));
                taken = co_await std::move(send);
            } else {
                logDebug(QStringLiteral("  Sending to channel 0..."));
                QCoro::Task<void> send = connection->sendChannelMessage(0, message.text, message.id);
                co_await std::move(send);
                // sendChannelMessage() returns no verdict, so a send that ends without an
                // exception counts as taken.
                taken = true;
            }
            if (!taken)
                lastError = QStringLiteral("the radio did not take the message");
        } catch (const std::exception &error) {
            lastError = QString::fromUtf8(error.what());
        }
        // The holders may have gone during the wait. Everything below, the error report included,
        // needs them, so the pass ends here with the counts so far.
        if (!drawingHolder || !messagesHolder) {
            logDebug(QStringLiteral("❌ [DrawingToolbar] The holders went away, share stopped"));
            co_return outcome;
        }
        if (!taken) {
            logDebug(QStringLiteral("❌ Failed to share drawing ") + drawing.id +
                     (room ? QStringLiteral(" to ") + roomName : QString()) + QStringLiteral(": ") + lastError);
            claims.release(claim);
            ++outcome.failed;
            if (messageId)
                messagesHolder->markMessageFailed(*messageId);
            continue;
        }
        logDebug(QStringLiteral("  ✅ Sent successfully"));
        claims.keep(claim);
        drawingHolder->markDrawingAsShared(drawing.id);
        ++outcome.sent;
        // The pause follows each sent drawing, the last included: three sent drawings mean at
        // least 600 ms of pauses.
        co_await bw::delay(pauseMs);
        if (!drawingHolder || !messagesHolder) {
            logDebug(QStringLiteral("❌ [DrawingToolbar] The holders went away, share stopped"));
            co_return outcome;
        }
    }
    logDebug(QStringLiteral("  Share complete: ") + QString::number(outcome.sent) + QLatin1Char('/') +
             QString::number(drawings.size()) + QStringLiteral(" sent, ") + QString::number(outcome.alreadyShared) +
             QStringLiteral(" already shared"));
    // The holders are still there, since each wait in the loop is followed by a check. A lost link
    // outranks failures, so a pass with both reports the link alone. Otherwise the line gives the
    // count and the last error: two failures read "Could not share 2 drawings: " and the reason of
    // the second.
    if (outcome.linkLost) {
        messagesHolder->logSystemMessage(QStringLiteral("error"), l10n->notConnectedToDevice());
    } else if (outcome.failed > 0) {
        messagesHolder->logSystemMessage(QStringLiteral("error"),
                                         QStringLiteral("Could not share ") + QString::number(outcome.failed) +
                                             QStringLiteral(" drawing") + drawingPluralSuffix(outcome.failed) +
                                             QStringLiteral(": ") + lastError);
    }
    co_return outcome;
}
