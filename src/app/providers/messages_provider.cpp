/*
 * Keeps the message list, the map markers taken from it and the delivery state of sent messages,
 * and writes the list to storage in bursts. Messages given to addMessage and addSentMessage get
 * their SAR and drawing fields derived, then pass the duplicate check, before they join _messages.
 * A sent message goes on to markMessageSent, then to markMessageDelivered or to a timeout, which
 * leads through markMessageFailed to a retry or to the failed state. _pendingSentMessages and
 * _ackTimeoutTimers share the ACK tag as key, while _retryTimers and _retryContacts use the
 * message id. dispose stops the timers and flushes the pending save.
 */
#include "providers/messages_provider.h"

#include "core/json_depth.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "core/unique_epoch_ms.h"
#include "prefs/preference_store.h"
#include "providers/drawing_provider.h"
#include "services/notification_service.h"
#include "utils/drawing_message_parser.h"
#include "utils/sar_message_parser.h"

#include <QMetaObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

using bw::logDebug;

// Holds a JSON object that maps message ids to drawing ids, kept beside the message list so that a
// reloaded drawing message finds the same drawing again.
const QString MessagesProvider::drawingLinksKey = QStringLiteral("stored_message_drawing_ids");

namespace {

constexpr qsizetype logTextLength = 50;
constexpr qsizetype sentLogTextLength = 30;
// Counted in bytes: the hex form of a prefix has twice as many characters, 12.
constexpr qsizetype keyPrefixLength = 6;
constexpr int diagnosticMessageCount = 5;

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }


// Keeps the low 32 bits and pads to eight digits, so 255 reads 000000ff and -1 reads ffffffff.
QString tagHex(qint64 tag)
{
    return QString::number(static_cast<quint32>(tag), 16).rightJustified(8, QLatin1Char('0'));
}

QString tagList(const std::map<qint64, Message> &pending)
{
    QStringList tags;
    for (const auto &[tag, message] : pending)
        tags.append(QString::number(tag));
    return QLatin1Char('[') + tags.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString markerTypeText(const Message &message)
{
    const auto type = message.sarMarkerType();
    return type ? QStringLiteral("SarMarkerType.") + type->name() : QStringLiteral("null");
}

// One indented log line for the diagnostics of markMessageSent and markMessageDelivered. The ACK
// tag appears only when the message has one.
QString messageSummary(const Message &message)
{
    QString line = QStringLiteral("    ") + message.id + QStringLiteral(": ") + message.deliveryStatus.name();
    if (message.expectedAckTag)
        line += QStringLiteral(" (ACK ") + QString::number(*message.expectedAckTag) + QLatin1Char(')');
    return line;
}

// The sender as notifications name it: the name, else the key prefix in hex, else "Unknown".
QString senderText(const Message &message)
{
    if (message.senderName && !message.senderName->isEmpty())
        return *message.senderName;
    return message.senderKeyShort().value_or(QStringLiteral("Unknown"));
}

} // namespace

MessagesProvider::MessagesProvider(QObject *parent) : bw::ChangeNotifier(parent) {}

// Covers destruction without a prior dispose, so that a requested save is not lost with the
// object.
MessagesProvider::~MessagesProvider() { _save.flush(); }

// --- Loading -------------------------------------------------------------------------------------

QCoro::Task<void> MessagesProvider::initialize()
{
    // The first flag stops calls after a finished load, the second stops a call made while the
    // first load is suspended. Without them the stored messages would be appended twice.
    if (_isInitialized || _initializing)
        co_return;
    _initializing = true;
    // The provider can be destroyed while the load is suspended, so self is tested after the
    // co_await and in the handler before a member is touched.
    QPointer<MessagesProvider> self(this);
    logDebug(QStringLiteral("📦 [MessagesProvider] Loading persisted messages..."));
    try {
        const QList<Message> loaded = co_await _storage.loadMessages();
        if (!self)
            co_return;
        const QHash<QString, QString> links = _loadDrawingLinks();
        for (const Message &stored : loaded) {
            const auto link = links.find(stored.id);
            // The stored link is handed over so that the message keeps the drawing id it had
            // before the restart. Without a link the id comes from parsing the text.
            const Message message =
                _withDerivedFields(stored, link != links.end() ? std::optional(*link) : std::nullopt);
            if (message.isDrawing && !stored.isDrawing)
                logDebug(QStringLiteral("🎨 [MessagesProvider] Detected drawing message during initialization: ")
                         + message.id);
            _messages.append(message);
            // Markers are not loaded from storage here; they are rebuilt from the loaded messages.
            if (message.isSarMarker)
                _putMarker(message);
        }
        _isInitialized = true;
        _initializing = false;
        logDebug(QStringLiteral("✅ [MessagesProvider] Loaded ") + QString::number(loaded.size())
                 + QStringLiteral(" persisted messages"));
        notifyListeners();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        logDebug(QStringLiteral("❌ [MessagesProvider] Error initializing: ") + bw::errorText(error));
        // A failed load also counts as initialized, so a later call does not try again and the
        // provider carries on with the messages it has.
        _isInitialized = true;
        _initializing = false;
    }
}

// A broken preference costs only the links: each failure is logged and whatever was collected so
// far is returned, so the messages themselves still load.
QHash<QString, QString> MessagesProvider::_loadDrawingLinks() const
{
    QHash<QString, QString> links;
    try {
        const auto text = bw::PreferenceStore::instance().getString(drawingLinksKey);
        if (!text || text->isEmpty())
            return links;
        const std::string utf8 = text->toStdString();
        // The depth is checked before parsing, so deeply nested text never reaches the parser.
        // Text that is too deep becomes a null value and malformed text a discarded one, as
        // exceptions are switched off in parse. Neither is an object, so the test below catches
        // both.
        const auto object = bw::jsonDeeperThan(utf8) ? nlohmann::json() : nlohmann::json::parse(utf8, nullptr, false);
        if (!object.is_object()) {
            logDebug(QStringLiteral("⚠️ [MessagesProvider] Stored drawing links are unreadable, ignoring them"));
            return links;
        }
        for (const auto &[messageId, drawingId] : object.items()) {
            // A value of another type is skipped alone and the remaining links are still used.
            if (drawingId.is_string())
                links.insert(QString::fromStdString(messageId),
                             QString::fromStdString(drawingId.get_ref<const std::string &>()));
        }
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] Error loading drawing links: ") + bw::errorText(error));
    }
    return links;
}

// --- Derived fields ------------------------------------------------------------------------------

Message MessagesProvider::_withDrawingDetected(const Message &message, const std::optional<QString> &linkedDrawingId)
{
    // A message already marked as a drawing is returned as it is, including its drawing id, so
    // running the detection again changes nothing.
    if (message.isDrawing || !DrawingMessageParser::isDrawingMessage(message.text))
        return message;
    // With a known link the text is not parsed at all; the linked id wins over one that parsing
    // would give.
    if (linkedDrawingId)
        return message.copyWith({.isDrawing = true, .drawingId = *linkedDrawingId});
    const auto drawing = DrawingMessageParser::parseDrawingMessage(message.text, message.id, message.senderName);
    // Text that looks like a drawing but does not parse is still marked as one, without a drawing
    // id. Such a message is passed over by _storeDrawingLinks and syncDrawingsWithProvider, which
    // both need the id.
    return message.copyWith(
        {.isDrawing = true, .drawingId = drawing ? std::optional(drawing->id) : std::optional<QString>()});
}

// The SAR fields come first and the drawing detection works on that result. The message passed in
// is not changed.
Message MessagesProvider::_withDerivedFields(const Message &message, const std::optional<QString> &linkedDrawingId) const
{
    return _withDrawingDetected(SarMessageParser::enhanceMessage(message), linkedDrawingId);
}

// Scans from the front and gives the first match or -1. Deleting shifts the positions behind it,
// so callers look the index up afresh by id and do not keep it across a timer or a suspended call.
qsizetype MessagesProvider::indexOfMessage(const QString &messageId) const
{
    for (qsizetype i = 0; i < _messages.size(); ++i) {
        if (_messages.at(i).id == messageId)
            return i;
    }
    return -1;
}

// Compares content, not ids: type, sender timestamp and text must match, and then the origin. The
// same text in the same second from two contacts with different key prefixes is therefore kept
// twice, while a second copy from one contact is dropped.
bool MessagesProvider::_isDuplicate(const Message &message) const
{
    // Only messages with the received status can be duplicates. Anything with another status is
    // let through, even with equal text and time.
    if (message.deliveryStatus != MessageDeliveryStatus::received)
        return false;
    return std::any_of(_messages.cbegin(), _messages.cend(), [&](const Message &listed) {
        if (listed.messageType != message.messageType || listed.senderTimestamp != message.senderTimestamp
            || listed.text != message.text)
            return false;
        switch (MessageTypeMember(message.messageType)) {
        case MessageType::contact:
            return listed.senderPublicKeyPrefix == message.senderPublicKeyPrefix;
        case MessageType::channel:
            // For channels the sender plays no part: equal text and time on one channel index
            // count as the same message whoever is named.
            return listed.channelIdx == message.channelIdx;
        case MessageType::system:
            return true;
        }
        return false;
    });
}

// --- Markers -------------------------------------------------------------------------------------

void MessagesProvider::_putMarker(const Message &message)
{
    // A message can be flagged as a marker and still yield none, in which case the marker list
    // stays as it was.
    const auto marker = message.toSarMarker();
    if (!marker)
        return;
    for (SarMarker &listed : _markers) {
        if (listed.id == marker->id) {
            // Replaces in place, so there is one marker for an id and it keeps its position in the
            // list.
            listed = *marker;
            return;
        }
    }
    _markers.append(*marker);
}

void MessagesProvider::_removeMarker(const QString &messageId)
{
    // Matches against the message id that deleteMessage passes in; an id without a marker removes
    // nothing.
    _markers.removeIf([&](const SarMarker &marker) { return marker.id == messageId; });
}

QList<SarMarker> MessagesProvider::markersOfType(SarMarkerType type) const
{
    QList<SarMarker> result;
    for (const SarMarker &marker : _markers) {
        if (marker.type == type)
            result.append(marker);
    }
    return result;
}

// --- Adding --------------------------------------------------------------------------------------

void MessagesProvider::addMessage(const Message &received, const SenderKeyLookup &lookup)
{
    Message message = _withDerivedFields(received);

    // Channel messages name their sender, so the key prefix is looked up by that name. An empty
    // lookup function, a missing name or a failed lookup leaves the message with the prefix it
    // came with.
    if (message.messageType == MessageType::channel && message.senderName && lookup) {
        QString keyHex;
        try {
            keyHex = lookup(*message.senderName);
        } catch (...) {
            // A throwing lookup counts as an unknown sender; the message must still be added.
            keyHex.clear();
        }
        if (!keyHex.isEmpty()) {
            const auto prefix = bw::fromHex(QStringView(keyHex).left(keyPrefixLength * 2));
            // The first 12 hex characters must decode to exactly 6 bytes. A key of 8 characters
            // would give 4 bytes and is ignored, so a shortened prefix never reaches the message.
            if (prefix && prefix->size() == keyPrefixLength)
                message = message.copyWith({.senderPublicKeyPrefix = *prefix});
        }
    }

    if (received.text.startsWith(QStringLiteral("S:"))) {
        logDebug(QStringLiteral("🔍 [MessagesProvider] Processing SAR message: ") + received.text);
        logDebug(QStringLiteral("   isSarMarker: ") + boolText(message.isSarMarker));
        logDebug(QStringLiteral("   sarMarkerType: ") + markerTypeText(message));
    }

    // Checked before anything is stored, so a repeated message gives no second list entry, marker,
    // notification, save or listener call.
    if (_isDuplicate(message)) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] Duplicate message detected, skipping: ") + message.id);
        logDebug(QStringLiteral("   Text: ") + message.text.left(logTextLength) + QStringLiteral("..."));
        return;
    }

    _messages.append(message);
    const bool isReceived = message.deliveryStatus == MessageDeliveryStatus::received;
    // A SAR message takes this branch even when it yields no marker, and then gets no notification
    // at all, not the ordinary one either. Messages that are not in the received state are added
    // without a notification.
    if (message.isSarMarker) {
        if (const auto marker = message.toSarMarker()) {
            _putMarker(message);
            if (isReceived)
                _triggerSarNotification(message, *marker);
        }
    } else if (isReceived && message.messageType != MessageType::system) {
        _triggerMessageNotification(message);
    }
    _persistMessages();
    notifyListeners();
}

void MessagesProvider::addSentMessage(const Message &handedIn, const std::optional<Contact> &contact)
{
    logDebug(QStringLiteral("📝 [MessagesProvider] addSentMessage called"));
    logDebug(QStringLiteral("   ID: ") + handedIn.id);
    logDebug(QStringLiteral("   Type: ") + handedIn.messageType.name());
    logDebug(QStringLiteral("   Initial status: ") + handedIn.deliveryStatus.name());
    logDebug(QStringLiteral("   Text: ") + handedIn.text.left(sentLogTextLength));

    const Message derived = _withDerivedFields(handedIn);
    // The check uses the message as handed in, before its status is set to sending below.
    // _isDuplicate ignores every status but received, so testing the final message would never
    // find a match.
    if (_isDuplicate(handedIn)) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] Duplicate sent message detected, skipping: ") + handedIn.id);
        return;
    }
    // The status handed in is overwritten: the message waits in sending until markMessageSent
    // reports on it. It is marked read because isUnread is about received messages.
    const Message message = derived.copyWith({.deliveryStatus = MessageDeliveryStatus::sending, .isRead = true});
    _messages.append(message);
    // Keeping the contact is what makes a retry possible. Without it markMessageFailed goes
    // straight to the failed state.
    if (contact)
        _retryContacts.insert(message.id, *contact);
    if (message.isSarMarker)
        _putMarker(message);
    _persistMessages();
    notifyListeners();
}

// Adds a batch without notifications, and with one save request and one listener call at the end,
// however many messages were added.
void MessagesProvider::addMessages(const QList<Message> &messages)
{
    int added = 0;
    int skipped = 0;
    for (const Message &given : messages) {
        const Message message = SarMessageParser::enhanceMessage(given);
        // Earlier messages of the same batch are already in the list at this point, so a repeat
        // within the batch is skipped as well.
        if (_isDuplicate(message)) {
            ++skipped;
            continue;
        }
        _messages.append(message);
        if (message.isSarMarker)
            _putMarker(message);
        ++added;
    }
    logDebug(QStringLiteral("📥 [MessagesProvider] Added ") + QString::number(added) + QStringLiteral(" messages, skipped ")
             + QString::number(skipped) + QStringLiteral(" duplicates"));
    _persistMessages();
    notifyListeners();
}

// Puts a log line into the message list, with the level in the place of the sender name. No save
// is requested here; the entry is simply part of the list when another change causes one. The
// system type keeps it out of the unread count.
void MessagesProvider::logSystemMessage(const QString &level, const QString &message)
{
    const auto &clock = bw::Clock::instance();
    _messages.append(Message{
        // Two results in one millisecond must not share an id: deleting one would delete both.
        .id = QString::number(bw::uniqueEpochMs()) + QStringLiteral("_system_") + level,
        .messageType = MessageType::system,
        .pathLen = 0,
        .textType = MessageTextType::plain,
        .senderTimestamp = clock.nowSecs(),
        .text = message,
        .isSarMarker = false,
        .receivedAt = clock.nowUtc(),
        .senderName = level,
        .deliveryStatus = MessageDeliveryStatus::received,
        .retryAttempt = 0,
        .isRead = false,
        .echoCount = 0,
        .isDrawing = false,
    });
    notifyListeners();
}

// --- Reading and simple changes ------------------------------------------------------------------

QList<Message> MessagesProvider::getRecentMessages() const
{
    // Works on a copy, so _messages keeps its order of arrival.
    QList<Message> sorted = _messages;
    // Newest first. Timestamps can be equal, and the stable sort then keeps those messages in list
    // order, so the result does not jump about between calls.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Message &a, const Message &b) { return a.senderTimestamp > b.senderTimestamp; });
    if (sorted.size() > recentMessagesLimit)
        sorted.resize(recentMessagesLimit);
    return sorted;
}

namespace {
// Shared by unreadCount and markAllAsRead, so that after marking, the count is zero. Sent and
// system messages never count as unread.
bool isUnread(const Message &message)
{
    return !message.isRead && message.deliveryStatus == MessageDeliveryStatus::received
        && message.messageType != MessageType::system;
}
} // namespace

int MessagesProvider::unreadCount() const
{
    return static_cast<int>(std::count_if(_messages.cbegin(), _messages.cend(), isUnread));
}

void MessagesProvider::markAllAsRead()
{
    bool changed = false;
    for (Message &message : _messages) {
        if (isUnread(message)) {
            message = message.copyWith({.isRead = true});
            changed = true;
        }
    }
    // Without a change there is neither a save nor a notification, so a listener may call this
    // again without starting an endless round.
    if (!changed)
        return;
    _persistMessages();
    notifyListeners();
}

void MessagesProvider::deleteMessage(const QString &messageId)
{
    const qsizetype index = indexOfMessage(messageId);
    if (index < 0)
        return;
    // The message is moved out of the list first, since its marker flag, id and ACK tag are still
    // needed for the clean-up.
    const Message message = _messages.takeAt(index);
    if (message.isSarMarker)
        _removeMarker(message.id);
    // Stops the timeout of a message that is still waiting for its ACK. A waiting retry timer is
    // not cancelled here; _executeRetry finds the message gone and drops out.
    _dropAckTracking(message.expectedAckTag);
    logDebug(QStringLiteral("🗑️ [MessagesProvider] Message ") + messageId + QStringLiteral(" deleted"));
    _persistMessages();
    notifyListeners();
}

void MessagesProvider::clearAll()
{
    _messages.clear();
    _markers.clear();
    _persistMessages();
    notifyListeners();
}

void MessagesProvider::navigateToMessage(const QString &messageId)
{
    _navigateToMessageId = messageId;
    notifyListeners();
}

void MessagesProvider::setLocalizations(const AppLocalizations &localizations)
{
    // An equal locale keeps the object in use. A different one brings a new constant object, so
    // the old one is never altered under a holder of the shared pointer.
    if (_localizations && _localizations->canonicalLocale == localizations.canonicalLocale)
        return;
    _localizations = std::make_shared<const AppLocalizations>(localizations);
}

// --- Notification requests -----------------------------------------------------------------------

namespace {

// Requests are not awaited; whatever goes wrong is logged under `errorPrefix`.
QCoro::Task<void> guardedRequest(QCoro::Task<void> request, QString errorPrefix)
{
    try {
        co_await std::move(request);
    } catch (const std::exception &error) {
        logDebug(errorPrefix + bw::errorText(error));
    } catch (...) {
        logDebug(errorPrefix + QStringLiteral("unknown error"));
    }
}

// Takes a callable and not a finished task, so that an exception thrown while the request is being
// created is caught here, while one thrown as it runs is caught in guardedRequest. The callable
// runs before this returns, so it may capture the caller's locals by reference.
template <class Start>
void startRequest(Start start, const QString &errorPrefix)
{
    try {
        guardedRequest(start(), errorPrefix);
    } catch (const std::exception &error) {
        logDebug(errorPrefix + bw::errorText(error));
    }
}

} // namespace

void MessagesProvider::_triggerMessageNotification(const Message &message)
{
    const QString sender = senderText(message);
    const bool isChannel = message.messageType == MessageType::channel;
    std::optional<QString> channelName;
    if (isChannel) {
        const int index = message.channelIdx.value_or(0);
        // Channel 0, or a missing index, is called Public, and index 3 gives Channel 3. For a
        // direct message the name stays unset.
        channelName = index == 0 ? QStringLiteral("Public") : QStringLiteral("Channel ") + QString::number(index);
    }
    logDebug(QStringLiteral("🔔 [MessagesProvider] Triggering message notification"));
    logDebug(QStringLiteral("   Sender: ") + sender);
    logDebug(QStringLiteral("   Type: ") + (isChannel ? QStringLiteral("Channel") : QStringLiteral("Direct")));
    logDebug(QStringLiteral("   Message: ") + message.text.left(logTextLength) + QStringLiteral("..."));
    startRequest(
        [&] {
            return NotificationService::instance().showMessageNotification(channelName, isChannel, _localizations,
                                                                           message.text, sender);
        },
        QStringLiteral("❌ [MessagesProvider] Error triggering message notification: "));
}

void MessagesProvider::_triggerSarNotification(const Message &message, const SarMarker &marker)
{
    const QString sender = senderText(message);
    // Five decimals for each value, latitude first: 1.5 and 2.25 give 1.50000, 2.25000.
    const QString position =
        bw::formatFixed(marker.location.latitude, 5) + QStringLiteral(", ") + bw::formatFixed(marker.location.longitude, 5);
    logDebug(QStringLiteral("🔔 [MessagesProvider] Triggering SAR notification for ") + marker.type.displayName());
    logDebug(QStringLiteral("   Sender: ") + sender);
    logDebug(QStringLiteral("   Coordinates: ") + position);
    startRequest(
        [&] {
            return NotificationService::instance().showSarNotification(sender, position, marker.notes, _localizations);
        },
        QStringLiteral("❌ [MessagesProvider] Error triggering SAR notification: "));
}

// --- Saving --------------------------------------------------------------------------------------

void MessagesProvider::_persistMessages()
{
    // Encoding a long list costs far more than one change: a burst is saved once, with the list
    // as it stands when the save runs.
    _save.request();
}

void MessagesProvider::_saveNow()
{
    // The links first, so the list's file write carries them too; a failure there must not keep
    // the list from being saved.
    try {
        _storeDrawingLinks();
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("❌ [MessagesProvider] Error persisting messages: ") + bw::errorText(error));
    }
    // The storage service finishes before it returns and logs its own failures.
    auto save = _storage.saveMessages(_messages);
    Q_UNUSED(save);
}

// Builds the whole object anew for each save, so the links of deleted messages disappear by
// themselves.
void MessagesProvider::_storeDrawingLinks() const
{
    nlohmann::json links = nlohmann::json::object();
    // Covers only the newest messages up to the storage limit. With a limit of 100 and 130
    // messages it starts at index 30; with 20 messages the difference is negative and is raised to
    // 0.
    const qsizetype first = std::max<qsizetype>(0, _messages.size() - MessageStorageService::maxStoredMessages);
    for (qsizetype i = first; i < _messages.size(); ++i) {
        const Message &message = _messages.at(i);
        if (message.isDrawing && message.drawingId)
            links[message.id.toStdString()] = message.drawingId->toStdString();
    }
    bw::PreferenceStore::instance().setString(drawingLinksKey, QString::fromStdString(links.dump()));
}

// --- Delivery ------------------------------------------------------------------------------------

QList<qint64> MessagesProvider::pendingAckTags() const
{
    QList<qint64> tags;
    for (const auto &[tag, message] : _pendingSentMessages)
        tags.append(tag);
    return tags;
}

// Removes the timer and the pending entry together. A timer left behind would later fire for a
// finished message, and an entry left behind would accept an ACK for it. An unset or unknown tag
// does nothing.
void MessagesProvider::_dropAckTracking(const std::optional<qint64> &ackTag)
{
    if (!ackTag)
        return;
    _ackTimeoutTimers.erase(*ackTag);
    _pendingSentMessages.erase(*ackTag);
}

// Records that the message went out and, given a usable tag and timeout, begins to wait for its
// ACK. A retried message comes through here again with the tag of the new attempt.
void MessagesProvider::markMessageSent(const QString &messageId, qint64 ackTag, int timeoutMs)
{
    logDebug(QStringLiteral("📤 [MessagesProvider] markMessageSent called"));
    logDebug(QStringLiteral("  Message ID: ") + messageId);
    logDebug(QStringLiteral("  Expected ACK tag: ") + QString::number(ackTag) + QStringLiteral(" (0x") + tagHex(ackTag)
             + QLatin1Char(')'));
    logDebug(QStringLiteral("  Timeout: ") + QString::number(timeoutMs) + QStringLiteral("ms"));
    logDebug(QStringLiteral("  Pending ACK tags: ") + tagList(_pendingSentMessages));

    const qsizetype index = indexOfMessage(messageId);
    if (index < 0) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] Message not found in list: ") + messageId);
        logDebug(QStringLiteral("  Messages in list: ") + QString::number(_messages.size()));
        for (qsizetype i = 0; i < std::min<qsizetype>(diagnosticMessageCount, _messages.size()); ++i)
            logDebug(messageSummary(_messages.at(i)));
        return;
    }

    // Tag and timeout are set only when they are at least 1; otherwise the patch leaves the values
    // the message already has.
    MessagePatch patch{.deliveryStatus = MessageDeliveryStatus::sent};
    if (ackTag >= 1)
        patch.expectedAckTag = ackTag;
    if (timeoutMs >= 1)
        patch.suggestedTimeoutMs = timeoutMs;
    const Message sent = _messages.at(index).copyWith(patch);
    _messages[index] = sent;

    // Tracking needs both values. Tag 77 with 5000 ms gives a pending entry under 77 and a five
    // second timer, while tag 0, or tag 77 with a timeout of 0, only sets the status to sent.
    if (ackTag < 1 || timeoutMs < 1) {
        logDebug(QStringLiteral("  ℹ️ Channel message (no ACK tracking) - marked as sent immediately"));
    } else {
        // A tag that is already tracked has its entry and timer replaced, so there is at most one
        // of each for a tag.
        _pendingSentMessages.insert_or_assign(ackTag, sent);
        auto timer = std::make_unique<bw::OneShotTimer>();
        // The callback may use this because the provider owns the timer and dispose clears the
        // timers.
        timer->start(timeoutMs, [this, ackTag, messageId] { _onAckTimeout(ackTag, messageId); });
        _ackTimeoutTimers.insert_or_assign(ackTag, std::move(timer));
        logDebug(QStringLiteral("⏱️ [MessagesProvider] Started ") + QString::number(timeoutMs)
                 + QStringLiteral("ms timeout timer for message ") + messageId + QStringLiteral(" (ACK ")
                 + QString::number(ackTag) + QLatin1Char(')'));
    }
    _persistMessages();
    notifyListeners();
}

void MessagesProvider::_onAckTimeout(qint64 ackTag, const QString &messageId)
{
    logDebug(QStringLiteral("⏱️ [MessagesProvider] Timeout for message ") + messageId + QStringLiteral(" (ACK ")
             + QString::number(ackTag) + QLatin1Char(')'));
    // The tag is missing when the message was delivered or deleted in the meantime, and then
    // nothing must change.
    if (_pendingSentMessages.count(ackTag))
        markMessageFailed(messageId);
}

// An ACK carries only its code, so the pending map leads from the code to the message. The entry
// is dropped on delivery, so a repeated ACK ends in the diagnostics below and does not alter the
// message.
void MessagesProvider::markMessageDelivered(qint64 ackCode, int roundTripMs)
{
    logDebug(QStringLiteral("🔍 [MessagesProvider] markMessageDelivered called with ACK: ") + QString::number(ackCode)
             + QStringLiteral(", RTT: ") + QString::number(roundTripMs) + QStringLiteral("ms"));
    logDebug(QStringLiteral("  Pending ACK tags: ") + tagList(_pendingSentMessages));
    logDebug(QStringLiteral("  Messages in list: ") + QString::number(_messages.size()));

    const auto pending = _pendingSentMessages.find(ackCode);
    if (pending == _pendingSentMessages.end()) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] No pending message found for ACK code: ") + QString::number(ackCode));
        logDebug(QStringLiteral("  Pending ACK codes: ") + tagList(_pendingSentMessages));
        logDebug(QStringLiteral("  Possible causes: the message was never marked sent, the confirmed code differs "
                                "from the tag of the sent report, or the message was already delivered or timed out"));
        // From here to the return there is only logging. Listed messages keep their tag after
        // tracking ends, so a delivered or timed out message can still be found by it.
        QList<const Message *> tagged;
        for (const Message &message : _messages) {
            if (message.expectedAckTag == ackCode)
                tagged.append(&message);
        }
        if (!tagged.isEmpty()) {
            for (const Message *message : tagged)
                logDebug(messageSummary(*message));
        } else {
            logDebug(QStringLiteral("  No messages found with ACK tag ") + QString::number(ackCode));
            int shown = 0;
            for (const Message &message : _messages) {
                if (shown == diagnosticMessageCount)
                    break;
                if (message.deliveryStatus != MessageDeliveryStatus::received) {
                    logDebug(messageSummary(message));
                    ++shown;
                }
            }
        }
        return;
    }

    // A copy of the id, since dropping the tracking destroys the pending entry that holds the
    // original.
    const QString messageId = pending->second.id;
    const qsizetype index = indexOfMessage(messageId);
    if (index < 0) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] Message not found in messages list (index=-1)"));
        return;
    }
    // Patches the listed message and not the pending copy, which dates from markMessageSent and
    // lacks later changes such as echoes.
    _messages[index] = _messages.at(index).copyWith({
        .deliveryStatus = MessageDeliveryStatus::delivered,
        .roundTripTimeMs = roundTripMs,
        .deliveredAt = bw::Clock::instance().nowUtc(),
    });
    _dropAckTracking(ackCode);
    // Ends the retry bookkeeping too, so an earlier failed attempt has no effect on a delivered
    // message.
    _retryManager.clearRetry(messageId);
    logDebug(QStringLiteral("✅ [MessagesProvider] Message ") + messageId + QStringLiteral(" delivered in ")
             + QString::number(roundTripMs) + QStringLiteral("ms (ACK ") + QString::number(ackCode) + QLatin1Char(')'));
    _persistMessages();
    notifyListeners();
}

// Decides between another attempt and giving up; it is reached from an ACK timeout and from a
// retry that was not taken or threw. It neither saves nor notifies itself, as both branches do so.
void MessagesProvider::markMessageFailed(const QString &messageId)
{
    const qsizetype index = indexOfMessage(messageId);
    if (index < 0) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] markMessageFailed: Message not found: ") + messageId);
        return;
    }
    // A copy, because the retry path overwrites the list entry while it still reads from this
    // message.
    const Message message = _messages.at(index);
    const auto contact = _retryContacts.constFind(messageId);
    const bool hasContact = contact != _retryContacts.cend();
    logDebug(QStringLiteral("❌ [MessagesProvider] Message ") + messageId + QStringLiteral(" timeout/failed"));
    logDebug(QStringLiteral("   Retries so far: ") + QString::number(message.retryAttempt) + QLatin1Char('/')
             + QString::number(MessageRetryManager::maxRetries));
    logDebug(QStringLiteral("   Direct route: ")
             + (hasContact ? boolText(MessageRetryManager::hasDirectRoute(*contact)) : QStringLiteral("no contact")));
    if (hasContact && _retryManager.canRetry(message, *contact))
        _scheduleRetry(message);
    else
        _markAsPermanentlyFailed(messageId);
}

void MessagesProvider::_scheduleRetry(const Message &message)
{
    const int attempt = message.retryAttempt + 1;
    // The delay is chosen by the count before the increase: after the first failure retryAttempt
    // is 0, so the wait is that of attempt 0 and the send is numbered 1.
    const int delayMs = _retryManager.getTimeoutForAttempt(message.retryAttempt);
    logDebug(QStringLiteral("🔄 [MessagesProvider] Scheduling retry ") + QString::number(attempt) + QLatin1Char('/')
             + QString::number(MessageRetryManager::maxRetries) + QStringLiteral(" for message ") + message.id);
    logDebug(QStringLiteral("   Timeout: ") + QString::number(delayMs) + QStringLiteral("ms"));

    const qsizetype index = indexOfMessage(message.id);
    if (index < 0)
        return;
    const Message current = _messages.at(index);
    _messages[index] = current.copyWith({
        .deliveryStatus = MessageDeliveryStatus::sending,
        .retryAttempt = attempt,
        .lastRetryAt = bw::Clock::instance().now(),
    });
    // The tag of the failed attempt is dropped so that its timer cannot fail the message again
    // while the retry waits. An ACK that arrives late for that tag no longer finds a pending
    // entry.
    _dropAckTracking(current.expectedAckTag);
    _retryManager.trackRetry(message.id, attempt);
    notifyListeners();

    auto timer = std::make_unique<bw::OneShotTimer>();
    const QString messageId = message.id;
    timer->start(delayMs, [this, messageId, attempt] { _executeRetry(messageId, attempt); });
    // One retry timer for each message id; a newer one replaces the older.
    _retryTimers.insert_or_assign(messageId, std::move(timer));
    _persistMessages();
}

// The id is taken by value because erasing the timer below can destroy the callback that holds the
// captured string, and because it is needed again after the send has been awaited.
QCoro::Task<void> MessagesProvider::_executeRetry(QString messageId, int attempt)
{
    QPointer<MessagesProvider> self(this);
    _retryTimers.erase(messageId);
    logDebug(QStringLiteral("⏰ [MessagesProvider] Executing retry ") + QString::number(attempt)
             + QStringLiteral(" for message ") + messageId);
    const qsizetype index = indexOfMessage(messageId);
    const auto contact = _retryContacts.constFind(messageId);
    // The message may have been deleted during the wait, so both lookups are made now and not when
    // the retry is scheduled.
    if (index < 0 || contact == _retryContacts.cend()) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] Message ") + messageId
                 + QStringLiteral(" is no longer in the list, retry dropped"));
        co_return;
    }
    if (!sendMessageCallback) {
        logDebug(QStringLiteral("⚠️ [MessagesProvider] sendMessageCallback not set, cannot retry"));
        co_return;
    }
    // Everything the send needs is copied before the co_await. The list and the contacts can
    // change while it is suspended, which would leave the index and the iterator stale.
    const SendMessageArgs args{
        .contactPublicKey = contact->publicKey,
        .text = _messages.at(index).text,
        .messageId = messageId,
        .contact = *contact,
        .retryAttempt = attempt,
    };
    // A local copy keeps the function alive through the await, even if sendMessageCallback is
    // replaced meanwhile.
    const SendMessageCallback callback = sendMessageCallback;
    bool taken = false;
    try {
        taken = co_await callback(args);
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("❌ [MessagesProvider] Retry ") + QString::number(attempt) + QStringLiteral(" of message ")
                 + messageId + QStringLiteral(" failed: ") + bw::errorText(error));
    } catch (...) {
        logDebug(QStringLiteral("❌ [MessagesProvider] Retry ") + QString::number(attempt) + QStringLiteral(" of message ")
                 + messageId + QStringLiteral(" failed"));
    }
    // The provider may have been destroyed or disposed during the send; a further failure would
    // then start a new timer on it.
    if (!self || self->isDisposed())
        co_return;
    // An exception leaves taken false and so counts as a refusal. The attempt number is already
    // stored in the message, so the next decision sees the raised count. A send that was taken
    // leaves the status to markMessageSent.
    if (!taken)
        markMessageFailed(messageId);
}

// Sets the final state and ends both kinds of tracking, so that no ACK timer brings the message
// back into the retry path.
void MessagesProvider::_markAsPermanentlyFailed(const QString &messageId)
{
    logDebug(QStringLiteral("❌ [MessagesProvider] Message ") + messageId + QStringLiteral(" permanently failed"));
    const qsizetype index = indexOfMessage(messageId);
    if (index < 0)
        return;
    const Message current = _messages.at(index);
    _messages[index] = current.copyWith({.deliveryStatus = MessageDeliveryStatus::failed});
    _dropAckTracking(current.expectedAckTag);
    _retryManager.clearRetry(messageId);
    _persistMessages();
    notifyListeners();
}

void MessagesProvider::handleMessageEcho(const QString &messageId, int echoCount, int snr, int rssi)
{
    // The low byte is read as a signed number of quarter decibels: 244 becomes -12, which is -3.00
    // dB. The RSSI byte below is signed in the same way but not divided, so 166 means -90 dBm.
    // Both values are only logged.
    const double snrDb = static_cast<qint8>(snr & 0xff) / 4.0;
    logDebug(QStringLiteral("🔊 [MessagesProvider] handleMessageEcho called"));
    logDebug(QStringLiteral("  Message ID: ") + messageId);
    logDebug(QStringLiteral("  Echo count: ") + QString::number(echoCount));
    logDebug(QStringLiteral("  SNR: ") + bw::formatFixed(snrDb, 2) + QStringLiteral(" dB"));
    logDebug(QStringLiteral("  RSSI: ") + QString::number(static_cast<qint8>(rssi & 0xff)) + QStringLiteral(" dBm"));
    const qsizetype index = indexOfMessage(messageId);
    if (index < 0) {
        logDebug(QStringLiteral("  ⚠️ Message not found in messages list"));
        return;
    }
    const Message current = _messages.at(index);
    // The count handed in replaces the old one and is not added to it. The time of the first echo
    // is set once and kept for later echoes.
    _messages[index] = current.copyWith({
        .echoCount = echoCount,
        .firstEchoAt = current.firstEchoAt.value_or(bw::Clock::instance().now()),
    });
    _persistMessages();
    notifyListeners();
}

// --- Drawing restore -----------------------------------------------------------------------------

std::optional<MapDrawing> MessagesProvider::_createDrawingWithId(const MapDrawing &drawing, const QString &drawingId)
{
    // Both kinds of drawing carry their shape in the same record, so the copy keeps colour, time,
    // shape, sender, flags and message id and takes the message's id.
    MapDrawing copy = drawing;
    copy.id = drawingId;
    return copy;
}

void MessagesProvider::syncDrawingsWithProvider(DrawingProvider &drawingProvider)
{
    logDebug(QStringLiteral("🔄 [MessagesProvider] Syncing drawings with DrawingProvider..."));
    int restored = 0;
    // The loop runs over a copy, so a change to _messages set off by the drawing provider cannot
    // disturb it.
    const QList<Message> snapshot = _messages;
    for (const Message &message : snapshot) {
        if (!message.isDrawing || !message.drawingId)
            continue;
        const QString &drawingId = *message.drawingId;
        // A drawing the provider already has is left alone; only a missing one is decoded again
        // from its message text.
        if (drawingProvider.getDrawingById(drawingId))
            continue;
        logDebug(QStringLiteral("🔧 [MessagesProvider] Restoring missing drawing: ") + drawingId);
        const auto decoded = DrawingMessageParser::parseDrawingMessage(message.text, message.id, message.senderName);
        if (!decoded) {
            logDebug(QStringLiteral("⚠️ [MessagesProvider] Failed to parse drawing from message ") + message.id);
            continue;
        }
        // The decoded drawing gets the id stored in the message, since that is the id the lookup
        // above uses. With another id the next sync would miss it and add it again.
        const auto drawing = _createDrawingWithId(*decoded, drawingId);
        if (!drawing)
            continue;
        drawingProvider.addReceivedDrawing(*drawing);
        logDebug(QStringLiteral("✅ [MessagesProvider] Restored drawing ") + drawingId);
        ++restored;
    }
    logDebug(QStringLiteral("✅ [MessagesProvider] Sync complete: restored ") + QString::number(restored)
             + QStringLiteral(" drawings"));
}

// --- Shutdown ------------------------------------------------------------------------------------

void MessagesProvider::dispose()
{
    // The timers go first, so that none fires into a provider that is shutting down. The flush
    // comes before the base class is disposed, so changes still waiting for the burst save are
    // written.
    _ackTimeoutTimers.clear();
    _retryManager.clearAll();
    _retryTimers.clear();
    _save.flush();
    bw::ChangeNotifier::dispose();
}
