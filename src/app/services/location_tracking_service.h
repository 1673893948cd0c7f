#pragma once

#include "location/location_service.h"
#include "services/position_link.h"
#include "utils/owned_callback.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class BrimwaveBleService;

struct TrackingStartOptions {
    // Replaces the stored stream distance filter (metres).
    std::optional<double> distanceThreshold;
};

// Why tracking stops: only the user's own stop changes the stored choice.
enum class TrackingStopReason {
    user,     // stores "background_tracking_enabled" = false
    linkLost, // keeps the stored choice; tracking resumes when the radio is connected again
    restart,  // keeps the stored choice; a new start follows at once (a new distance filter)
};

struct CurrentPositionRequest {
    int retryCount = 2;
    int timeLimitMs = 15'000;
};

// Follows the own position with the platform's location service and sends it to the mesh through
// the radio: the first fix of a tracking run at once, later ones after enough movement (at least
// maxDistance), or enough movement and time (minDistance and minTimeInterval). Keeps the thresholds
// and the stream's distance filter in the preference store. One process-wide instance; the four
// callbacks belong to whoever set them last (see OwnedCallback).
class LocationTrackingService : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultMinDistance = 5.0;
    static constexpr double defaultMaxDistance = 100.0;
    static constexpr int defaultMinTimeInterval = 30;
    static constexpr double defaultDistanceThreshold = 10.0;
    // Stored thresholds outside these bounds are taken as unusable.
    static constexpr double maxStoredDistance = 100'000.0;
    static constexpr int maxStoredTimeInterval = 86'400;

    using StartOptions = TrackingStartOptions;
    using CurrentPositionOptions = CurrentPositionRequest;

    explicit LocationTrackingService(QObject *parent = nullptr);
    ~LocationTrackingService() override;

    // The process-wide instance, made on first use.
    static LocationTrackingService &instance();

    // Thresholds of the broadcast rule and the stream filter; the settings page sets them and saves.
    double minDistance = defaultMinDistance;       // metres
    double maxDistance = defaultMaxDistance;       // metres
    int minTimeInterval = defaultMinTimeInterval;  // seconds
    double distanceThreshold = defaultDistanceThreshold; // metres

    OwnedCallback<const bw::Position &> onPositionUpdate;  // every fix
    OwnedCallback<const QString &> onTrackingError;       // a text for the user
    OwnedCallback<const bw::Position &> onPositionBroadcast; // a position went to the mesh
    OwnedCallback<bool> onTrackingStateChanged;           // started (true) or stopped (false)

    const std::optional<bw::Position> &currentPosition() const { return _currentPosition; }
    bool isTracking() const { return _isTracking; }
    bool isInitialized() const { return _initialized; }
    bool hasLink() const { return static_cast<bool>(_link); }
    const std::optional<bw::Position> &lastBroadcastPosition() const { return _lastBroadcastPosition; }
    const std::optional<QDateTime> &lastBroadcastTime() const { return _lastBroadcastTime; }

    // Remembers the link, marks the service initialised and loads the settings; may be called again
    // (every call reloads the settings). Always true.
    QCoro::Task<bool> initialize(std::shared_ptr<PositionLink> link);
    // The radio-link facade (ConnectionProvider::bleService()); the position goes out as the radio's
    // advertised position followed by a self-advert (BlePositionLink).
    QCoro::Task<bool> initialize(BrimwaveBleService *link);
    // A stored value that is absent, of another type or out of range gives the default (the last two
    // with a log line). Never throws.
    QCoro::Task<> loadSettings();
    // Writes the four thresholds and "background_tracking_enabled" = the user's choice (tracking,
    // or paused by a lost link); throws bw::PreferenceError when the store refuses a value.
    QCoro::Task<> saveSettings();
    // True when the position stream runs, and then stores "background_tracking_enabled" = true; a
    // refusal has been reported through onTrackingError and leaves the stored choice as it was.
    QCoro::Task<bool> startTracking(StartOptions options = {});
    // Ends the stream. The user's stop stores "background_tracking_enabled" = false, also when
    // nothing ran; a stop for a lost link keeps it and marks a running tracking as paused.
    QCoro::Task<> stopTracking(TrackingStopReason reason = TrackingStopReason::user);
    // Tracking ran when the link was lost and has not been started or stopped since.
    bool isPausedByLink() const { return _pausedByLink; }
    // Stores the filter and, while tracking, restarts the stream with it.
    QCoro::Task<> updateDistanceThreshold(double metres);
    // One fix of best accuracy, with a wait of 2^i s before retry i; none after the last failure,
    // which is reported through onTrackingError.
    QCoro::Task<std::optional<bw::Position>> getCurrentPosition(CurrentPositionOptions options = {});
    // The platform's stream with best accuracy and the filter `metres` truncated to whole metres.
    std::unique_ptr<bw::PositionSubscription> getPositionStream(double metres,
                                                                bw::LocationService::PositionHandler onPosition,
                                                                bw::LocationService::ErrorHandler onError);
    QCoro::Task<bool> requestPermissions();

    // The stream filter for a threshold: whole metres, 0 for anything not a positive number.
    static int streamDistanceFilter(double metres);

private:
    QCoro::Task<> _handlePositionUpdate(bw::Position fix);
    QCoro::Task<> _checkAndBroadcast(bw::Position fix);
    QCoro::Task<> _setInitialPosition(bw::Position fix);
    QCoro::Task<bool> _broadcastPosition(bw::Position fix);
    QCoro::Task<> _acquireInitialPosition();
    void _handleStreamError(const QString &error);
    void _storeTrackingChoice(bool enabled);
    void _saveThresholds();
    bool _linkConnected() const;

    std::optional<bw::Position> _currentPosition;
    std::optional<bw::Position> _lastBroadcastPosition;
    std::optional<QDateTime> _lastBroadcastTime;
    bool _isTracking = false;
    bool _initialized = false;
    bool _initialPositionSent = false;
    bool _pausedByLink = false;
    // A broadcast waits for the radio; fixes meanwhile do not start another one.
    bool _broadcastInFlight = false;
    std::shared_ptr<PositionLink> _link;
    std::unique_ptr<bw::PositionSubscription> _positionSubscription;
};
