#pragma once

#include "utils/coalesced_save.h"

#include "core/change_notifier.h"
#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "models/contact.h"
#include "models/map_drawing.h"
#include "models/message.h"
#include "models/sar_marker.h"
#include "providers/helpers/message_retry_manager.h"
#include "services/message_storage_service.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class DrawingProvider;

// The observable holder of the application's messages: everything received from the radio, the
// user's own messages with their delivery states and automatic resends, the system entries of
// the result log, and the SAR markers derived from SAR texts. It is the only owner of the list;
// pages change messages only through it. Every change starts a save of the list (coalesced to one
// per event-loop turn) and notifies the listeners before the operation returns.
class MessagesProvider : public bw::ChangeNotifier {
    Q_OBJECT
public:
    // The arguments of the resend path, given by name: {.contactPublicKey = ..., .text = ...}.
    struct SendMessageArgs {
        QByteArray contactPublicKey; // the recipient's 32-byte key
        QString text;
        QString messageId; // a resend keeps the id, so its reports reach the same list entry
        Contact contact;
        int retryAttempt = 0;
    };
    // True when the radio took the message.
    using SendMessageCallback = std::function<QCoro::Task<bool>(SendMessageArgs args)>;
    // Sender name -> the 12 hex digits of a contact's key prefix, or "" when no contact matches.
    using SenderKeyLookup = std::function<QString(const QString &senderName)>;

    static constexpr qsizetype recentMessagesLimit = 100;
    // Which drawing each stored drawing message shows: message id -> drawing id, as one JSON object.
    // The stored message form has no drawing id, and without this link every restart would give the
    // messages new ids and the drawing restore would add a second copy of each drawing.
    static const QString drawingLinksKey; // "stored_message_drawing_ids"

    explicit MessagesProvider(QObject *parent = nullptr);
    ~MessagesProvider() override;

    // Loads the stored list once; later calls do nothing.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return _isInitialized; }
    // Why the latest save of the list did not reach the file, or nothing. The store keeps the list
    // and writes it with the next change; the user is told through the store's writeFailed().
    std::optional<QString> saveError() const { return _saveError; }

    // --- The list ------------------------------------------------------------------------------
    QList<Message> messages() const { return _messages; }
    // `lookup` is asked for the key of a channel message's sender name.
    void addMessage(const Message &message, const SenderKeyLookup &lookup = {});
    // `contact` (the direct-message sheet only) is remembered for automatic resends.
    void addSentMessage(const Message &message, const std::optional<Contact> &contact = std::nullopt);
    void addMessages(const QList<Message> &messages);
    // A system entry; reaches storage with the next save of the list.
    void logSystemMessage(const QString &level, const QString &message);
    // At most 100, newest sender timestamp first.
    QList<Message> getRecentMessages() const;
    int unreadCount() const;
    void markAllAsRead();
    void deleteMessage(const QString &messageId);
    void clearAll();

    // --- SAR markers, in insertion order -------------------------------------------------------
    QList<SarMarker> sarMarkers() const { return _markers; }
    QList<SarMarker> foundPersonMarkers() const { return markersOfType(SarMarkerType::foundPerson); }
    QList<SarMarker> fireMarkers() const { return markersOfType(SarMarkerType::fire); }
    QList<SarMarker> stagingAreaMarkers() const { return markersOfType(SarMarkerType::stagingArea); }
    QList<SarMarker> objectMarkers() const { return markersOfType(SarMarkerType::object); }

    // --- Scroll request of the messages tab ----------------------------------------------------
    void navigateToMessage(const QString &messageId);
    const std::optional<QString> &navigateToMessageId() const { return _navigateToMessageId; }
    void clearNavigationRequest() { _navigateToMessageId.reset(); }

    // --- Catalogue handed to the notification requests -----------------------------------------
    // Keeps its own copy, so a catalogue the shell drops on a language change is never read.
    void setLocalizations(const AppLocalizations &localizations);
    const AppLocalizations *localizations() const { return _localizations.get(); }

    // --- Delivery tracking and resends ---------------------------------------------------------
    void markMessageSent(const QString &messageId, qint64 ackTag, int timeoutMs);
    void markMessageDelivered(qint64 ackCode, int roundTripMs);
    void markMessageFailed(const QString &messageId);
    void handleMessageEcho(const QString &messageId, int echoCount, int snr, int rssi);
    SendMessageCallback sendMessageCallback;

    QList<qint64> pendingAckTags() const;
    const QHash<QString, Contact> &retryContacts() const { return _retryContacts; }
    const MessageRetryManager &retryManager() const { return _retryManager; }

    // --- Drawing restore -----------------------------------------------------------------------
    // Gives every drawing message whose drawing the drawing holder lacks a received copy under the
    // message's drawing id.
    void syncDrawingsWithProvider(DrawingProvider &drawingProvider);

    // Stops the delivery timers and the scheduled resends, writes a save that is still due, and
    // silences the holder.
    void dispose() override;

private:
    QList<SarMarker> markersOfType(SarMarkerType type) const;
    qsizetype indexOfMessage(const QString &messageId) const;
    bool _isDuplicate(const Message &message) const;
    // The SAR fields and the drawing flag and id derived from the text; `linkedDrawingId` is the
    // stored link of a loaded message.
    Message _withDerivedFields(const Message &message, const std::optional<QString> &linkedDrawingId = {}) const;
    static Message _withDrawingDetected(const Message &message, const std::optional<QString> &linkedDrawingId);
    void _putMarker(const Message &message);
    void _removeMarker(const QString &messageId);
    void _dropAckTracking(const std::optional<qint64> &ackTag);

    void _triggerMessageNotification(const Message &message);
    void _triggerSarNotification(const Message &message, const SarMarker &marker);

    // Schedules one save of the list (CoalescedSave: within the store's flush interval).
    void _persistMessages();
    void _saveNow();
    QHash<QString, QString> _loadDrawingLinks() const;
    void _storeDrawingLinks() const;

    void _onAckTimeout(qint64 ackTag, const QString &messageId);
    void _scheduleRetry(const Message &message);
    QCoro::Task<void> _executeRetry(QString messageId, int attempt);
    void _markAsPermanentlyFailed(const QString &messageId);
    static std::optional<MapDrawing> _createDrawingWithId(const MapDrawing &drawing, const QString &drawingId);

    QList<Message> _messages;
    QList<SarMarker> _markers; // keyed by the marker id, which is its message's id
    MessageStorageService _storage;
    bool _isInitialized = false;
    bool _initializing = false;
    std::shared_ptr<const AppLocalizations> _localizations;
    std::map<qint64, Message> _pendingSentMessages;
    std::map<qint64, std::unique_ptr<bw::OneShotTimer>> _ackTimeoutTimers;
    MessageRetryManager _retryManager;
    QHash<QString, Contact> _retryContacts;
    // One scheduled resend per message id; owned here so that none runs after dispose or after the
    // holder is gone.
    std::map<QString, std::unique_ptr<bw::OneShotTimer>> _retryTimers;
    std::optional<QString> _navigateToMessageId;
    std::optional<QString> _saveError;
    CoalescedSave _save{[this] { _saveNow(); }, [this](const std::optional<QString> &failure) { _saveError = failure; }};
};
