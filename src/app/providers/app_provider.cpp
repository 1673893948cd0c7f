/*
 * Wires the radio connection to the providers that keep contacts, channels, messages and drawings,
 * and runs the start-up steps. Data from the radio arrives through callbacks set on the connection
 * provider and is passed on to the matching provider; resends go the other way through a callback
 * on the messages provider. Link changes stop or resume location tracking. The constructor
 * installs the callbacks before starting any asynchronous work, and _detach takes them out again,
 * so neither side calls into a coordinator that is gone. Coroutines that are started without being
 * awaited catch standard exceptions themselves and log them.
 */
#include "providers/app_provider.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "prefs/preference_store.h"
#include "providers/channels_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "services/location_tracking_service.h"

#include <utility>
#include "services/tile_cache_service.h"
#include "utils/drawing_message_parser.h"
#include "core/stored_json.h"

using bw::logDebug;
using bw::errorText;

const QString AppProvider::simpleModeKey = QStringLiteral("simple_mode");

namespace {

// Two hex digits per byte, so 6 bytes make 12 characters.
constexpr qsizetype keyPrefixHexLength = 12; // the 6-byte key prefix

QString unknownSender() { return QStringLiteral("unknown"); }

// The resend path. A free coroutine with its arguments by value: the function object that starts
// it may be replaced while the send waits for the radio.
QCoro::Task<bool> resend(QPointer<ConnectionProvider> connection, MessagesProvider::SendMessageArgs args)
{
    // A QCoro task starts running at the call, so this test and the start of the send happen
    // before control returns to the caller. A connection that is gone counts as a message not
    // taken.
    if (!connection)
        co_return false;
    // A named local, not a braced temporary in the co_await: g++ 12 mishandles the latter.
    SendTextMessageArgs send{
        .contactPublicKey = args.contactPublicKey,
        .text = args.text,
        .messageId = args.messageId,
        .contact = args.contact,
        .retryAttempt = args.retryAttempt,
    };
    const bool taken = co_await connection->sendTextMessage(std::move(send));
    co_return taken;
}

} // namespace

// Without a tracking service the shared instance is used, so the pointer is set in either case.
// The two guards watch the same objects as the references beside them and turn null when those are
// destroyed, which a reference cannot show.
AppProvider::AppProvider(ChannelsProvider &channelsProvider, ConnectionProvider &connectionProvider,
                         ContactsProvider &contactsProvider, DrawingProvider &drawingProvider,
                         MessagesProvider &messagesProvider, TileCacheService &tileCacheService,
                         LocationTrackingService *locationTrackingService, QObject *parent)
    : bw::ChangeNotifier(parent),
      _connectionProvider(connectionProvider),
      _contactsProvider(contactsProvider),
      _messagesProvider(messagesProvider),
      _drawingProvider(drawingProvider),
      _channelsProvider(channelsProvider),
      _tileCacheService(tileCacheService),
      _connectionGuard(&connectionProvider),
      _messagesGuard(&messagesProvider),
      _locationTrackingService(locationTrackingService ? locationTrackingService : &LocationTrackingService::instance())
{
    // Seeds the edge detection in _onConnectionChanged: a link that is already up at this point is
    // not taken for a new one at the first notification.
    _wasConnected = _isConnected();
    // Synchronously, before anything can raise a link event: from here on none is lost.
    _installCallbacks();

    // Started one after the other; none waits for another.
    _initializeTileCache();
    // The returned task is dropped on purpose; the coroutine runs to its first suspension here and
    // finishes later from the event loop.
    _initializeLocationTracking();
    _loadSimpleMode();
    _pollForStoredMessages(0);
}

// Covers an owner that deletes the coordinator without calling dispose; after a dispose, _detach
// returns at once.
AppProvider::~AppProvider() { _detach(); }

void AppProvider::dispose()
{
    // Detaching comes first, so no callback can reach a notifier that is already disposed.
    _detach();
    bw::ChangeNotifier::dispose();
}

// --- Wiring --------------------------------------------------------------------------------------

void AppProvider::_installCallbacks()
{
    connect(&_connectionProvider, &bw::ChangeNotifier::changed, this, &AppProvider::_onConnectionChanged);

    // Each callback checks that the coordinator is still there: a copy of it may be running in
    // the connection holder when the coordinator goes.
    QPointer<AppProvider> self(this);
    ConnectionProvider &connection = _connectionProvider;

    // Each of these hooks holds one function, and assigning replaces what was there. Two live
    // coordinators on one connection would overwrite each other's hooks, and detaching either
    // would clear them for both.
    connection.onContactReceived = [self](const Contact &contact) {
        if (self && self->_isActive())
            self->_contactsProvider.addOrUpdateContact(contact, self->_radioKey());
    };
    connection.onContactsComplete = [self](const QList<Contact> &contacts) {
        if (!self || !self->_isActive())
            return;
        self->_contactsProvider.addContacts(contacts, self->_radioKey());
        logDebug(QStringLiteral("Received ") + QString::number(contacts.size()) + QStringLiteral(" contacts"));
    };
    connection.onChannelInfoReceived = [self](int index, const QString &name) {
        if (!self || !self->_isActive())
            return;
        self->_channelsProvider.addOrUpdateChannel(index, name);
        logDebug(QStringLiteral("📻 [AppProvider] Channel ") + QString::number(index) + QStringLiteral(": \"") + name
                 + QLatin1Char('"'));
    };
    connection.onMessageReceived = [self](const Message &message) {
        if (self && self->_isActive())
            self->_handleMessageReceived(message);
    };
    connection.onTelemetryReceived = [self](const QByteArray &keyPrefix, const QByteArray &data) {
        if (!self || !self->_isActive())
            return;
        logDebug(QStringLiteral("📊 [AppProvider] Telemetry response (0x8B) received - updating contact"));
        self->_contactsProvider.updateTelemetry(keyPrefix, data);
    };
    // The tag in the middle is ignored: any binary response is handled as telemetry of the contact
    // with that key prefix, the same way as a telemetry response.
    connection.onBinaryResponse = [self](const QByteArray &keyPrefix, qint64, const QByteArray &data) {
        if (!self || !self->_isActive())
            return;
        logDebug(QStringLiteral("📊 [AppProvider] Binary response (0x8C) received - updating contact telemetry"));
        self->_contactsProvider.updateTelemetry(keyPrefix, data);
    };
    // The contact list is not fetched at once but after pathUpdateRefreshMs. Coordinator and link
    // are tested again when the timer fires, since either may have gone during the delay.
    connection.onPathUpdated = [self](const QByteArray &publicKey) {
        if (!self || !self->_isActive())
            return;
        logDebug(QStringLiteral("🔄 [AppProvider] Path updated for contact: ") + bw::toHex(publicKey.left(6), u":")
                 + QStringLiteral("..."));
        // One timer per update: several updates within the delay give several syncs.
        bw::Clock::instance().startTimer(pathUpdateRefreshMs, self, [self] {
            if (self && self->_isActive() && self->_isConnected())
                self->_syncContacts();
        });
    };
    connection.onMessageSent = [self](const QString &messageId, qint64 ackTag, int timeoutMs) {
        if (!self || !self->_isActive())
            return;
        logDebug(QStringLiteral("📤 [AppProvider] Message sent - Message ID: ") + messageId + QStringLiteral(", ACK tag: ")
                 + QString::number(ackTag));
        // Hands over the tag together with the message id. The delivery callback below brings only
        // the tag's number and no id, so the message has to be marked as sent before its delivery
        // can be matched.
        self->_messagesProvider.markMessageSent(messageId, ackTag, timeoutMs);
    };
    connection.onMessageDelivered = [self](qint64 ackCode, int roundTripMs) {
        if (!self || !self->_isActive())
            return;
        logDebug(QStringLiteral("✅ [AppProvider] Message delivered - ACK: ") + QString::number(ackCode)
                 + QStringLiteral(", RTT: ") + QString::number(roundTripMs) + QStringLiteral("ms"));
        self->_messagesProvider.markMessageDelivered(ackCode, roundTripMs);
    };
    connection.onMessageEcho = [self](const QString &messageId, int echoCount, int snr, int rssi) {
        if (!self || !self->_isActive())
            return;
        logDebug(QStringLiteral("🔊 [AppProvider] Echo detected - Message: ") + messageId + QStringLiteral(", Count: ")
                 + QString::number(echoCount));
        self->_messagesProvider.handleMessageEcho(messageId, echoCount, snr, rssi);
    };

    // Captures the connection and not the coordinator, because a resend needs nothing else. The
    // guarded pointer makes a resend after the connection is gone return false.
    _messagesProvider.sendMessageCallback = [link = QPointer<ConnectionProvider>(&connection)](
                                                MessagesProvider::SendMessageArgs args) {
        return resend(link, std::move(args));
    };
}

void AppProvider::_detach()
{
    // Both dispose and the destructor come through here; the second call must not clear hooks that
    // someone else has set in the meantime.
    if (_detached)
        return;
    _detached = true;
    // At shutdown the connection may be destroyed before the coordinator, so it is reached through
    // the guard and skipped when gone. The messages provider and the tracking service get the same
    // treatment below.
    if (ConnectionProvider *connection = _connectionGuard) {
        disconnect(connection, nullptr, this, nullptr);
        // The two login callbacks belong to the room-login sheet and stay.
        connection->onContactReceived = nullptr;
        connection->onContactsComplete = nullptr;
        connection->onChannelInfoReceived = nullptr;
        connection->onMessageReceived = nullptr;
        connection->onTelemetryReceived = nullptr;
        connection->onBinaryResponse = nullptr;
        connection->onPathUpdated = nullptr;
        connection->onMessageSent = nullptr;
        connection->onMessageDelivered = nullptr;
        connection->onMessageEcho = nullptr;
    }
    if (MessagesProvider *messages = _messagesGuard)
        messages->sendMessageCallback = nullptr;
    // Hands back the tokens that set() returned in _initializeLocationTracking.
    if (LocationTrackingService *tracking = _locationTrackingService) {
        tracking->onPositionUpdate.clear(_positionUpdateToken);
        tracking->onPositionBroadcast.clear(_positionBroadcastToken);
        tracking->onTrackingError.clear(_trackingErrorToken);
        tracking->onTrackingStateChanged.clear(_trackingStateToken);
    }
}

// --- Start-up steps ------------------------------------------------------------------------------

QCoro::Task<void> AppProvider::_initializeTileCache()
{
    // No member is touched after the await, so the coordinator may go while the cache is still
    // being set up.
    try {
        co_await _tileCacheService.initialize();
        logDebug(QStringLiteral("Tile cache initialized"));
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error initializing tile cache: ") + errorText(error));
    }
}

QCoro::Task<void> AppProvider::_initializeLocationTracking()
{
    // Both pointers live in the coroutine frame, so they can still be tested after the await, when
    // the coordinator itself may no longer exist.
    QPointer<AppProvider> self(this);
    QPointer<LocationTrackingService> tracking = _locationTrackingService;
    try {
        co_await tracking->initialize(&_connectionProvider.bleService());
        // _detached has to be tested as well: after dispose the object can still exist, and
        // handlers set now would stay, because _detach has already done its clearing.
        if (!self || !tracking || self->_detached)
            co_return;
        // The coordinator's handlers only log; pages that set their own later take the slots over.
        _positionUpdateToken = tracking->onPositionUpdate.set([](const bw::Position &position) {
            logDebug(QStringLiteral("📍 [AppProvider] Position updated: ") + bw::formatDouble(position.latitude)
                     + QStringLiteral(", ") + bw::formatDouble(position.longitude));
        });
        _positionBroadcastToken = tracking->onPositionBroadcast.set([](const bw::Position &) {
            logDebug(QStringLiteral("📡 [AppProvider] Position broadcast to mesh network"));
        });
        _trackingErrorToken = tracking->onTrackingError.set([](const QString &message) {
            logDebug(QStringLiteral("❌ [AppProvider] Location tracking error: ") + message);
        });
        _trackingStateToken = tracking->onTrackingStateChanged.set([](bool started) {
            logDebug(QStringLiteral("🔄 [AppProvider] Location tracking state: ")
                     + (started ? QStringLiteral("started") : QStringLiteral("stopped")));
        });
        logDebug(QStringLiteral("✅ [AppProvider] Location tracking service initialized"));
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("❌ [AppProvider] Error initializing location tracking: ") + errorText(error));
    }
}

void AppProvider::_loadSimpleMode()
{
    // The store answers reads from memory, so the value is in place before any page reads it.
    try {
        // A key that was never stored means simple mode is off.
        _isSimpleMode = bw::PreferenceStore::instance().getBool(simpleModeKey).value_or(false);
        notifyListeners();
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error loading simple mode setting: ") + errorText(error));
    }
}

void AppProvider::_pollForStoredMessages(int polls)
{
    if (!_isActive())
        return;
    // Counts the waits so far, starting at 0. Start-up is held for at most drawingSyncMaxPolls
    // waits of drawingSyncPollMs each; after that the drawings are synced even if the messages
    // have not finished loading.
    if (polls < drawingSyncMaxPolls && !_messagesProvider.isInitialized()) {
        bw::Clock::instance().startTimer(drawingSyncPollMs, this, [this, polls] { _pollForStoredMessages(polls + 1); });
        return;
    }
    // Whether or not the messages came in time.
    bw::Clock::instance().startTimer(drawingSyncSettleMs, this, [this] { _syncDrawings(); });
}

void AppProvider::_syncDrawings()
{
    if (!_isActive())
        return;
    logDebug(QStringLiteral("🔄 [AppProvider] Early sync: syncing drawings from messages..."));
    _messagesProvider.syncDrawingsWithProvider(_drawingProvider);
}

// --- Connection listener and commands ------------------------------------------------------------

bool AppProvider::_isConnected() const
{
    return _connectionProvider.deviceInfo().connectionState == ConnectionState::connected;
}

// Read afresh for each contact callback, so contacts are stored with the key of the radio that is
// linked at that moment. Empty while no key is known.
std::optional<QByteArray> AppProvider::_radioKey() const { return _connectionProvider.deviceInfo().publicKey; }

void AppProvider::_onConnectionChanged()
{
    if (!_isActive())
        return;
    const bool connected = _isConnected();
    // Stores the new state and compares it with the old one in one step. The provider announces
    // other changes too: going from false to true passes once, and later notices with true against
    // true end here.
    if (connected == std::exchange(_wasConnected, connected))
        return;
    LocationTrackingService *tracking = _locationTrackingService;
    if (!tracking)
        return;
    if (!connected && tracking->isTracking()) {
        logDebug(QStringLiteral("🔴 [AppProvider] BLE disconnected - stopping location tracking"));
        // Started without waiting, because a signal handler cannot suspend; errors are handled
        // inside the coroutine.
        _stopTracking();
    } else if (connected && tracking->isPausedByLink()) {
        // Asking for the link pause keeps a new connection from starting tracking that no lost
        // link had interrupted.
        logDebug(QStringLiteral("🟢 [AppProvider] BLE connected - resuming location tracking"));
        _resumeTracking();
    }
}

QCoro::Task<void> AppProvider::_stopTracking()
{
    // A local guarded copy, so nothing is read from the coordinator once the await has suspended.
    QPointer<LocationTrackingService> tracking = _locationTrackingService;
    if (!tracking)
        co_return;
    try {
        // The link went, not the user's choice: it stays stored and tracking resumes with the link.
        co_await tracking->stopTracking(TrackingStopReason::linkLost);
        logDebug(QStringLiteral("✅ [AppProvider] Location tracking stopped"));
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("❌ [AppProvider] Error stopping location tracking: ") + errorText(error));
    }
}

QCoro::Task<void> AppProvider::_resumeTracking()
{
    QPointer<LocationTrackingService> tracking = _locationTrackingService;
    if (!tracking)
        co_return;
    try {
        // A refusal has been reported through the tracking service's error callback.
        if (co_await tracking->startTracking())
            logDebug(QStringLiteral("✅ [AppProvider] Location tracking resumed"));
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("❌ [AppProvider] Error resuming location tracking: ") + errorText(error));
    }
}

QCoro::Task<void> AppProvider::_syncContacts()
{
    // Started without waiting, so nothing may escape it.
    try {
        // The result is not looked at. Contacts reach the contacts provider through the
        // onContactReceived and onContactsComplete hooks.
        co_await _connectionProvider.getContacts();
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("❌ [AppProvider] Contact sync after path update failed: ") + errorText(error));
    }
}

QCoro::Task<void> AppProvider::refresh()
{
    if (!_isConnected())
        co_return;
    // Needed because listeners are notified after the await, and the coordinator may have been
    // destroyed while the radio was answering.
    QPointer<AppProvider> self(this);
    try {
        co_await _connectionProvider.getContacts();
        if (self)
            notifyListeners();
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Refresh error: ") + errorText(error));
    }
}

QCoro::Task<void> AppProvider::toggleSimpleMode(bool value)
{
    _isSimpleMode = value;
    try {
        // The store reports a refusal by returning false; throwing here sends it down the same
        // path as an exception from the store. Nothing in this coroutine awaits, so it has
        // finished by the time the caller gets the task back.
        if (!bw::PreferenceStore::instance().setBool(simpleModeKey, value))
            throw bw::PreferenceError("the preference store refused the value");
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error saving simple mode setting: ") + errorText(error));
        co_return;
    }
    notifyListeners();
}

// --- Received messages ---------------------------------------------------------------------------

void AppProvider::_handleMessageReceived(const Message &message)
{
    if (!DrawingMessageParser::isDrawingMessage(message.text)) {
        // The messages provider gets a way to look up the sender's key instead of the key itself.
        // The guarded pointer lets it keep that function beyond the coordinator's life; the answer
        // is then an empty key.
        _messagesProvider.addMessage(message, [self = QPointer<const AppProvider>(this)](const QString &senderName) {
            return self ? self->_senderKeyFor(senderName) : QString();
        });
        return;
    }

    logDebug(QStringLiteral("🎨 [AppProvider] Drawing message received, parsing..."));
    const auto drawing = DrawingMessageParser::parseDrawingMessage(message.text, message.id,
                                                                   message.senderName.value_or(unknownSender()));
    // Text that looks like a drawing but cannot be parsed is dropped whole: neither a drawing nor
    // a message is added.
    if (!drawing) {
        logDebug(QStringLiteral("⚠️ [AppProvider] Failed to parse drawing message"));
        return;
    }
    logDebug(QStringLiteral("🎨 [AppProvider] Drawing parsed successfully: ") + drawing->type().name()
             + QStringLiteral(" from ") + drawing->senderName.value_or(unknownSender()));
    logDebug(QStringLiteral("   Drawing linked to message ID: ") + message.id);
    // The drawing goes in before the message, so whoever reacts to the new message can already
    // find the drawing its drawingId names.
    _drawingProvider.addReceivedDrawing(*drawing);
    _messagesProvider.addMessage(message.copyWith({.isDrawing = true, .drawingId = drawing->id}),
                                 [](const QString &) { return QString(); });
}

// Finds the key prefix for a sender known only by name. The name must match exactly, and among
// contacts with the same name the first in the list decides. Any failure gives an empty key, so
// the message can still be added.
QString AppProvider::_senderKeyFor(const QString &senderName) const
{
    try {
        const QList<Contact> contacts = _contactsProvider.contacts();
        for (const Contact &contact : contacts) {
            if (contact.advName != senderName)
                continue;
            const QString keyHex = contact.publicKeyHex();
            // Needs at least 12 characters: a 64-character key gives its first 12, one of 10 gives
            // an empty key. The search ends here in both cases and does not try a later contact of
            // the same name.
            return keyHex.size() > keyPrefixHexLength - 1 ? keyHex.left(keyPrefixHexLength) : QString();
        }
    } catch (...) {
    }
    return {};
}
