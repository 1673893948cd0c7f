#pragma once

#include "core/change_notifier.h"
#include "models/message.h"
#include "providers/messages_provider.h"
#include "utils/owned_callback.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class ChannelsProvider;
class ConnectionProvider;
class ContactsProvider;
class DrawingProvider;
class LocationTrackingService;
class TileCacheService;

// Joins the radio link to the state holders. Its constructor installs the connection holder's ten
// application callbacks and the message holder's resend path, so that every link event from then
// on reaches the holder that keeps its data; it also stops location tracking when the radio goes
// (and resumes it when the radio is back), initialises the app-wide tile cache and
// the location service, keeps the simple-mode flag ("simple_mode") and, once the stored messages
// are in, restores the drawings of stored drawing messages.
//
// It holds references only: the root's scope owns the holders and the tile cache, and disposes
// this coordinator before them. Once disposed or destroyed it has taken its callbacks back, so a
// late event ends in the connection holder instead of reaching a coordinator that has gone; so
// there is one coordinator per connection holder.
class AppProvider : public bw::ChangeNotifier {
    Q_OBJECT
public:
    static const QString simpleModeKey; // "simple_mode"

    // Start-up drawing restore: polls for the stored messages at most this often, then waits once more.
    static constexpr qint64 drawingSyncPollMs = 50;
    static constexpr int drawingSyncMaxPolls = 20;
    static constexpr qint64 drawingSyncSettleMs = 100;
    // A path update is followed by a contact sync this much later.
    static constexpr qint64 pathUpdateRefreshMs = 100;

    // The location service defaults to the process-wide instance; tests hand in their own.
    AppProvider(ChannelsProvider &channelsProvider, ConnectionProvider &connectionProvider,
                ContactsProvider &contactsProvider, DrawingProvider &drawingProvider,
                MessagesProvider &messagesProvider, TileCacheService &tileCacheService,
                LocationTrackingService *locationTrackingService = nullptr, QObject *parent = nullptr);
    ~AppProvider() override;

    ConnectionProvider &connectionProvider() const { return _connectionProvider; }
    TileCacheService &tileCacheService() const { return _tileCacheService; }
    bool isSimpleMode() const { return _isSimpleMode; }

    // With a connected radio: a contact sync, then a notification. Errors are logged, never thrown.
    QCoro::Task<void> refresh();
    // Takes the value at once; notifies only when it could be stored.
    QCoro::Task<void> toggleSimpleMode(bool value);

    // Gives the link callbacks, the resend path and the tracking callbacks back, then goes silent.
    void dispose() override;

private:
    void _installCallbacks();
    void _detach();

    QCoro::Task<void> _initializeTileCache();
    QCoro::Task<void> _initializeLocationTracking();
    void _loadSimpleMode();
    void _pollForStoredMessages(int polls);
    void _syncDrawings();

    void _onConnectionChanged();
    QCoro::Task<void> _stopTracking();
    QCoro::Task<void> _resumeTracking();
    QCoro::Task<void> _syncContacts();

    void _handleMessageReceived(const Message &message);
    QString _senderKeyFor(const QString &senderName) const;
    std::optional<QByteArray> _radioKey() const;
    bool _isConnected() const;
    bool _isActive() const { return !isDisposed(); }

    ConnectionProvider &_connectionProvider;
    ContactsProvider &_contactsProvider;
    MessagesProvider &_messagesProvider;
    DrawingProvider &_drawingProvider;
    ChannelsProvider &_channelsProvider;
    TileCacheService &_tileCacheService;
    bool _isSimpleMode = false;
    // The connection state at the last notification: tracking follows changes of it, not every
    // notification (a scan while no radio is connected leaves GPS-only tracking running).
    bool _wasConnected = false;

    // What detaching may touch: a holder that has already gone is left alone.
    QPointer<ConnectionProvider> _connectionGuard;
    QPointer<MessagesProvider> _messagesGuard;
    // The process-wide service outlives the coordinator; one handed in by a test may not.
    QPointer<LocationTrackingService> _locationTrackingService;
    // The tracking callbacks are the last setter's; these tokens clear only ours.
    OwnedCallback<>::Token _positionUpdateToken = OwnedCallback<>::noOwner;
    OwnedCallback<>::Token _positionBroadcastToken = OwnedCallback<>::noOwner;
    OwnedCallback<>::Token _trackingErrorToken = OwnedCallback<>::noOwner;
    OwnedCallback<>::Token _trackingStateToken = OwnedCallback<>::noOwner;
    bool _detached = false;
};
