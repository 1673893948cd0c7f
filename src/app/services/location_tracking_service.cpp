/*
 * Turns the platform's fixes into position broadcasts over the radio link. initialize must come
 * before startTracking, which asks for permission, saves the thresholds and opens the stream. Each
 * fix then enters _handlePositionUpdate, which hands the first of a run to _setInitialPosition and
 * later ones to the rule in _checkAndBroadcast; both end in _broadcastPosition. That rule measures
 * from the last position and time that went out, and _broadcastInFlight keeps broadcasts from
 * overlapping. The service may be destroyed while a coroutine waits, so members are touched after
 * a wait only once a QPointer has shown that it still exists.
 */
#include "services/location_tracking_service.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "prefs/preference_store.h"
#include "services/ble_position_link.h"
#include "core/stored_json.h"

#include <QPointer>

#include <cmath>
#include <exception>
#include <limits>

namespace {

// These strings are the names in the store: after changing one, the value saved under the old name
// is no longer found and the default applies.
const QString minDistanceKey = QStringLiteral("map_gps_min_distance");
const QString maxDistanceKey = QStringLiteral("map_gps_max_distance");
const QString minTimeIntervalKey = QStringLiteral("map_gps_min_time_interval");
const QString updateDistanceKey = QStringLiteral("map_gps_update_distance");
// loadSettings does not read this key, so initialize never resumes tracking by itself.
const QString trackingEnabledKey = QStringLiteral("background_tracking_enabled");
const QString lastLatitudeKey = QStringLiteral("background_last_lat");
const QString lastLongitudeKey = QStringLiteral("background_last_lon");


void logIgnoredSetting(const QString &key, const QString &reason, const QString &fallback)
{
    bw::logDebug(QStringLiteral("⚠️ [LocationTracking] Ignoring stored \"") + key + QStringLiteral("\" (") + reason
                 + QStringLiteral("), using ") + fallback);
}

// A stored value within [minimum, maximum]; the default for an absent, mistyped or out-of-range
// value (the last two logged), so a bad entry can never stop tracking from starting.
template <typename Value, typename Read, typename Format>
Value storedSetting(const QString &key, Value fallback, Value minimum, Value maximum, Read read, Format format)
{
    // The value keeps the type the reader returns until the range check has passed. The cast to
    // Value comes last, so narrowing cannot turn an out-of-range number into one that looks
    // acceptable.
    decltype(read()) value;
    try {
        value = read();
    } catch (const std::exception &error) {
        logIgnoredSetting(key, bw::errorText(error), format(fallback));
        return fallback;
    }
    if (!value)
        return fallback;
    // Written so that NaN is out of range too.
    if (!(*value >= minimum && *value <= maximum)) {
        logIgnoredSetting(key, QStringLiteral("out of range: ") + format(*value), format(fallback));
        return fallback;
    }
    return static_cast<Value>(*value);
}

// The fallback itself is not checked against the range; loadSettings relies on this to pass NaN as
// its mark for "no usable value".
double storedDouble(const QString &key, double fallback, double minimum, double maximum)
{
    return storedSetting(
        key, fallback, minimum, maximum, [&] { return bw::PreferenceStore::instance().getDouble(key); },
        [](double value) { return bw::formatDouble(value); });
}

int storedInt(const QString &key, int fallback, int minimum, int maximum)
{
    return storedSetting(
        key, fallback, minimum, maximum, [&] { return bw::PreferenceStore::instance().getInt(key); },
        [](qint64 value) { return QString::number(value); });
}

// Turns a write the store reports as refused into an exception, so a series of writes stops at the
// first refusal. Values written before it stay written.
void storeOrThrow(bool stored, const QString &key)
{
    if (!stored)
        throw bw::PreferenceError("The preference store refused the value of \"" + key.toStdString() + "\"");
}

QString latLonText(const bw::Position &position)
{
    return bw::formatDouble(position.latitude) + QStringLiteral(", ") + bw::formatDouble(position.longitude);
}

} // namespace

LocationTrackingService::LocationTrackingService(QObject *parent) : QObject(parent) {}

LocationTrackingService::~LocationTrackingService() = default;

LocationTrackingService &LocationTrackingService::instance()
{
    // Never destroyed: a running position stream must not be torn down after the application object
    // has gone at exit.
    static auto *service = new LocationTrackingService;
    return *service;
}

QCoro::Task<bool> LocationTrackingService::initialize(std::shared_ptr<PositionLink> link)
{
    // A null link is accepted: _linkConnected then answers false, so tracking can run and report
    // fixes but broadcasts nothing.
    _link = std::move(link);
    _initialized = true;
    QPointer<LocationTrackingService> self(this);
    co_await loadSettings();
    if (!self)
        co_return true;
    bw::logDebug(QStringLiteral("✅ [LocationTracking] Service initialized"));
    co_return true;
}

QCoro::Task<bool> LocationTrackingService::initialize(BrimwaveBleService *link)
{
    // The conditional has the type std::shared_ptr<BlePositionLink> even for a null service, so
    // this picks the PositionLink overload and does not call itself again.
    return initialize(link ? std::make_shared<BlePositionLink>(link) : nullptr);
}

QCoro::Task<> LocationTrackingService::loadSettings()
{
    // Each setting is checked on its own, so one bad entry falls back to its default without
    // touching the others. A second load overwrites values that were set on the members but not
    // saved.
    minDistance = storedDouble(minDistanceKey, defaultMinDistance, 0, maxStoredDistance);
    maxDistance = storedDouble(maxDistanceKey, defaultMaxDistance, 0, maxStoredDistance);
    minTimeInterval = storedInt(minTimeIntervalKey, defaultMinTimeInterval, 0, maxStoredTimeInterval);
    distanceThreshold = storedDouble(updateDistanceKey, defaultDistanceThreshold, 0, maxStoredDistance);

    // NaN marks an absent or unusable coordinate; the last position counts only with both.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double latitude = storedDouble(lastLatitudeKey, nan, -90, 90);
    const double longitude = storedDouble(lastLongitudeKey, nan, -180, 180);
    if (!std::isnan(latitude) && !std::isnan(longitude)) {
        bw::Position last;
        last.latitude = latitude;
        last.longitude = longitude;
        // The store keeps no time for the position, so it gets the time of loading.
        // _lastBroadcastTime is left alone; in a new service it is empty, which makes
        // _checkAndBroadcast skip the comparison and send.
        last.timestamp = bw::Clock::instance().now();
        _lastBroadcastPosition = last;
    }

    bw::logDebug(QStringLiteral("✅ [LocationTracking] Settings loaded"));
    bw::logDebug(QStringLiteral("    Min distance: ") + bw::formatDouble(minDistance) + QStringLiteral("m"));
    bw::logDebug(QStringLiteral("    Max distance: ") + bw::formatDouble(maxDistance) + QStringLiteral("m"));
    bw::logDebug(QStringLiteral("    Min time interval: ") + QString::number(minTimeInterval) + QStringLiteral("s"));
    bw::logDebug(QStringLiteral("    GPS update distance: ") + bw::formatDouble(distanceThreshold)
                 + QStringLiteral("m"));
    co_return;
}

// Leaves the tracking flag out, because startTracking saves the thresholds before it knows whether
// the stream will open.
void LocationTrackingService::_saveThresholds()
{
    auto &store = bw::PreferenceStore::instance();
    storeOrThrow(store.setDouble(minDistanceKey, minDistance), minDistanceKey);
    storeOrThrow(store.setDouble(maxDistanceKey, maxDistance), maxDistanceKey);
    storeOrThrow(store.setInt(minTimeIntervalKey, minTimeInterval), minTimeIntervalKey);
    storeOrThrow(store.setDouble(updateDistanceKey, distanceThreshold), updateDistanceKey);
}

QCoro::Task<> LocationTrackingService::saveSettings()
{
    _saveThresholds();
    // A paused run counts as switched on: the stop for a lost link has cleared _isTracking, and
    // saving a threshold during the pause must not record that the user turned tracking off.
    storeOrThrow(bw::PreferenceStore::instance().setBool(trackingEnabledKey, _isTracking || _pausedByLink),
                 trackingEnabledKey);
    bw::logDebug(QStringLiteral("✅ [LocationTracking] Settings saved"));
    co_return;
}

// Unlike saveSettings, this only logs a failed write, so starting or stopping still completes when
// the choice cannot be stored.
void LocationTrackingService::_storeTrackingChoice(bool enabled)
{
    try {
        storeOrThrow(bw::PreferenceStore::instance().setBool(trackingEnabledKey, enabled), trackingEnabledKey);
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Error saving settings: ") + bw::errorText(error));
    }
}

QCoro::Task<bool> LocationTrackingService::startTracking(StartOptions options)
{
    if (!_initialized) {
        bw::logDebug(QStringLiteral("⚠️ [LocationTracking] Service not initialized"));
        onTrackingError(QStringLiteral("Location tracking service not initialized"));
        co_return false;
    }
    // A missing link does not prevent a start. Fixes still reach onPositionUpdate, and the first
    // one handled once the link is connected goes out as the initial position.
    if (!_linkConnected())
        bw::logDebug(QStringLiteral("ℹ️ [LocationTracking] Starting GPS tracking without BLE connection (broadcasts disabled)"));

    QPointer<LocationTrackingService> self(this);
    // requestPermissions has already told the user the reason for a refusal, so nothing more is
    // reported here.
    const bool permitted = co_await requestPermissions();
    if (!self || !permitted)
        co_return false;

    // A threshold given in the options also replaces the member, so with 25 passed and 10 held,
    // the stream opens with 25, and 25 is saved and used by later starts without the option.
    const double threshold = options.distanceThreshold.value_or(distanceThreshold);
    distanceThreshold = threshold;
    try {
        // The tracking flag is stored once the stream runs: a start that fails keeps the choice.
        _saveThresholds();
        bw::logDebug(QStringLiteral("✅ [LocationTracking] Settings saved"));
    } catch (const std::exception &error) {
        // Tracking does not depend on the stored copy of the settings.
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Error saving settings: ") + bw::errorText(error));
    }
    if (!self)
        co_return false;

    // Deliberately not awaited: the task runs up to its first wait and continues after its handle
    // is dropped, so a slow first fix does not hold up the opening of the stream.
    _acquireInitialPosition();

    try {
        // Starting while a stream is held replaces it. The old one is cancelled first, so that two
        // streams do not feed _handlePositionUpdate at once.
        if (_positionSubscription) {
            _positionSubscription->cancel();
            _positionSubscription.reset();
        }
        // The task returned by _handlePositionUpdate is dropped by the handler, so nobody waits
        // for a fix to be processed and its errors have to be dealt with inside that method.
        _positionSubscription = getPositionStream(
            threshold, [this](const bw::Position &fix) { _handlePositionUpdate(fix); },
            [this](const QString &error) { _handleStreamError(error); });
        _isTracking = true;
        _pausedByLink = false;
        _storeTrackingChoice(true);
        onTrackingStateChanged(true);
        bw::logDebug(QStringLiteral("✅ [LocationTracking] Tracking started with ") + bw::formatDouble(threshold)
                     + QStringLiteral("m threshold"));
        bw::logDebug(QStringLiteral("📡 [LocationTracking] Waiting for GPS signal..."));
        co_return true;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Failed to start tracking: ") + bw::errorText(error));
        onTrackingError(QStringLiteral("Failed to start GPS tracking: ") + bw::errorText(error));
        co_return false;
    }
}

QCoro::Task<> LocationTrackingService::stopTracking(TrackingStopReason reason)
{
    bw::logDebug(QStringLiteral("🛑 [LocationTracking] Stopping tracking"));
    if (_positionSubscription) {
        _positionSubscription->cancel();
        _positionSubscription.reset();
    }
    // Read before the flag is cleared, because only a run that was going can be paused. A second
    // stop for a lost link finds false here and leaves the mark set by the first one in place.
    const bool wasTracking = _isTracking;
    _isTracking = false;
    onTrackingStateChanged(false);
    // Makes the first fix of the next run go out without being measured against the thresholds.
    _initialPositionSent = false;
    // A restart matches neither branch: the stored choice and the pause mark stay as they are,
    // since a start follows.
    if (reason == TrackingStopReason::user) {
        _pausedByLink = false;
        _storeTrackingChoice(false);
    } else if (reason == TrackingStopReason::linkLost && wasTracking) {
        _pausedByLink = true;
        bw::logDebug(QStringLiteral("⏸️ [LocationTracking] Paused until the radio is connected again"));
    }
    bw::logDebug(QStringLiteral("✅ [LocationTracking] Tracking stopped"));
    co_return;
}

void LocationTrackingService::_handleStreamError(const QString &error)
{
    // An error counts as passing while the subscription is active, and also when none is held, as
    // when the handler is called before getPositionStream has returned. It is then reported
    // without changing any tracking state.
    if (!_positionSubscription || _positionSubscription->isActive()) {
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Position stream error: ") + error);
        onTrackingError(QStringLiteral("GPS stream error. Retrying..."));
        return;
    }
    // The platform ended the stream (access withdrawn): nothing will come, so tracking is not
    // running, whatever the start said. The choice stays stored; it was not the user's stop.
    bw::logDebug(QStringLiteral("❌ [LocationTracking] Position stream ended: ") + error);
    _positionSubscription.reset();
    _isTracking = false;
    _initialPositionSent = false;
    onTrackingStateChanged(false);
    onTrackingError(QStringLiteral("Failed to start GPS tracking: ") + error);
}

QCoro::Task<> LocationTrackingService::updateDistanceThreshold(double metres)
{
    distanceThreshold = metres;
    QPointer<LocationTrackingService> self(this);
    // A refused write throws from here to the caller, before any restart. distanceThreshold
    // already has the new value by then, while the running stream keeps its old filter.
    co_await saveSettings();
    if (!self)
        co_return;
    bw::logDebug(QStringLiteral("📏 [LocationTracking] Distance threshold updated to ") + bw::formatDouble(metres)
                 + QStringLiteral("m"));
    if (!_isTracking)
        co_return;
    // The filter is fixed when a stream is opened, so a new one takes a full stop and start.
    // Listeners see tracking go off and on again, and the first fix afterwards is sent as an
    // initial position.
    co_await stopTracking(TrackingStopReason::restart);
    if (!self)
        co_return;
    co_await startTracking({.distanceThreshold = metres});
}

QCoro::Task<std::optional<bw::Position>> LocationTrackingService::getCurrentPosition(CurrentPositionOptions options)
{
    QPointer<LocationTrackingService> self(this);
    // retryCount leaves out the first attempt: 2 allows three attempts in all. A negative count
    // runs none and returns nothing, without a report.
    for (int attempt = 0; attempt <= options.retryCount; ++attempt) {
        if (attempt > 0) {
            bw::logDebug(QStringLiteral("🔄 [LocationTracking] Retry attempt ") + QString::number(attempt)
                         + QLatin1Char('/') + QString::number(options.retryCount));
            // The wait doubles: 1000 << 1 is 2000 ms before the first retry and 1000 << 2 is 4000
            // ms before the second. Capping the exponent at 20 keeps the shift valid for large
            // counts and limits a wait to 1,048,576,000 ms.
            co_await bw::delay(qint64(1000) << std::min(attempt, 20));
            if (!self)
                co_return std::nullopt;
        }
        QString error;
        try {
            const bw::Position position = co_await bw::LocationService::instance().getCurrentPosition(options.timeLimitMs);
            if (!self)
                co_return std::nullopt;
            // Only currentPosition() changes here. onPositionUpdate and the broadcast rule are fed
            // by the stream alone, so a fix fetched this way is not sent to the mesh.
            _currentPosition = position;
            if (attempt > 0)
                bw::logDebug(QStringLiteral("✅ [LocationTracking] Position acquired after ") + QString::number(attempt)
                             + QStringLiteral(" retries"));
            co_return position;
        } catch (const std::exception &failure) {
            error = bw::errorText(failure);
        }
        // The failure may have arrived after the service was destroyed, and both the next attempt
        // and the final report need its members.
        if (!self)
            co_return std::nullopt;
        if (attempt < options.retryCount) {
            bw::logDebug(QStringLiteral("⚠️ [LocationTracking] Position attempt ") + QString::number(attempt)
                         + QStringLiteral(" failed: ") + error);
            continue;
        }
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Failed to get position after ")
                     + QString::number(options.retryCount) + QStringLiteral(" retries: ") + error);
        // A timeout is recognised only by this word in the error text. If the text changes, a weak
        // signal is reported with the general message instead.
        onTrackingError(error.contains(QStringLiteral("TimeoutException"))
                            ? QStringLiteral("GPS signal weak. Position stream will continue trying...")
                            : QStringLiteral("Failed to get GPS position. Check device settings."));
    }
    co_return std::nullopt;
}

std::unique_ptr<bw::PositionSubscription>
LocationTrackingService::getPositionStream(double metres, bw::LocationService::PositionHandler onPosition,
                                           bw::LocationService::ErrorHandler onError)
{
    return bw::LocationService::instance().positionStream(streamDistanceFilter(metres), std::move(onPosition),
                                                          std::move(onError));
}

QCoro::Task<bool> LocationTrackingService::requestPermissions()
{
    QPointer<LocationTrackingService> self(this);
    const QString granted = QStringLiteral("✅ [LocationTracking] Location permissions granted");
    try {
        auto &location = bw::LocationService::instance();
        const bool enabled = co_await location.isLocationServiceEnabled();
        if (!self)
            co_return false;
        if (!enabled) {
            onTrackingError(QStringLiteral("Location services are disabled"));
            co_return false;
        }
        bw::LocationPermission permission = co_await location.checkPermission();
        if (!self)
            co_return false;
        // An undetermined permission is treated like a denied one: the user is asked once, and the
        // same two answers after that end the attempt.
        if (permission == bw::LocationPermission::denied || permission == bw::LocationPermission::unableToDetermine) {
            permission = co_await location.requestPermission();
            if (!self)
                co_return false;
            if (permission == bw::LocationPermission::denied
                || permission == bw::LocationPermission::unableToDetermine) {
                onTrackingError(QStringLiteral("Location permission denied"));
                co_return false;
            }
        }
        // Checked after the request, so it covers both a permanent refusal found by
        // checkPermission and one just given in answer to the request. Any value that gets past
        // this point counts as permission.
        if (permission == bw::LocationPermission::deniedForever) {
            onTrackingError(QStringLiteral("Location permission permanently denied. Please enable in settings."));
            co_return false;
        }
        bw::logDebug(granted);
        co_return true;
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        // A location service that cannot tell refuses like a denied permission, with its reason.
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Permission check failed: ") + bw::errorText(error));
        onTrackingError(QStringLiteral("Failed to start GPS tracking: ") + bw::errorText(error));
        co_return false;
    }
}

int LocationTrackingService::streamDistanceFilter(double metres)
{
    // Written as a negation so that NaN gives 0 as well, along with zero and negative values.
    if (!(metres > 0))
        return 0;
    // Converting a double beyond the range of int is undefined behaviour, so large values and
    // infinity are capped before the cast.
    if (metres >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    // The fraction is cut off, not rounded: 10.9 becomes 10, and 0.5 becomes 0, the same filter as
    // for no threshold.
    return static_cast<int>(metres);
}

// The fix is taken by value because the coroutine may still need it after the stream's handler has
// returned and its reference is no longer valid.
QCoro::Task<> LocationTrackingService::_handlePositionUpdate(bw::Position fix)
{
    QPointer<LocationTrackingService> self(this);
    try {
        bw::logDebug(QStringLiteral("📍 [LocationTracking] New position: ") + latLonText(fix));
        _currentPosition = fix;
        onPositionUpdate(fix);
        // The callback just run may have destroyed the service, hence the check. A fix that
        // arrives during a broadcast has been recorded and reported but is not queued; the next
        // fix after the broadcast is judged afresh.
        if (!self || _broadcastInFlight)
            co_return;
        if (_initialPositionSent)
            co_await _checkAndBroadcast(fix);
        else
            co_await _setInitialPosition(fix);
    } catch (const std::exception &error) {
        // A fix arrives from the platform's stream: nothing may be thrown back into it.
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Error handling position: ") + bw::errorText(error));
    }
}

QCoro::Task<> LocationTrackingService::_checkAndBroadcast(bw::Position fix)
{
    // Both values are needed for a comparison. Without a broadcast time, which only a successful
    // broadcast sets, the fix is sent unmeasured. The time survives a stop, so a later run in the
    // same process can still compare.
    if (_lastBroadcastPosition && _lastBroadcastTime) {
        // Division drops the fraction, so 29.9 s counts as 29 and does not yet meet a minimum of
        // 30.
        const qint64 seconds = _lastBroadcastTime->msecsTo(bw::Clock::instance().now()) / 1000;
        const double distance = bw::LocationService::instance().distanceBetween(
            _lastBroadcastPosition->latitude, _lastBroadcastPosition->longitude, fix.latitude, fix.longitude);
        bw::logDebug(QStringLiteral("   Distance from last broadcast: ") + bw::formatFixed(distance, 1)
                     + QStringLiteral("m"));
        bw::logDebug(QStringLiteral("   Time since last broadcast: ") + QString::number(seconds) + QStringLiteral("s"));
        // With the defaults of 5 m, 100 m and 30 s, a fix 120 m away is sent after 3 s, and one 20
        // m away after 31 s. One 20 m away after 10 s is held back, as is one 3 m away after an
        // hour: time alone is never enough. Both distance limits and the time limit are inclusive.
        if (distance >= maxDistance) {
            bw::logDebug(QStringLiteral("   📤 Triggering broadcast: exceeded max distance (")
                         + bw::formatDouble(maxDistance) + QStringLiteral("m)"));
        } else if (seconds >= minTimeInterval && distance >= minDistance) {
            bw::logDebug(QStringLiteral("   📤 Triggering broadcast: exceeded min time (")
                         + QString::number(minTimeInterval) + QStringLiteral("s) and min distance (")
                         + bw::formatDouble(minDistance) + QStringLiteral("m)"));
        } else {
            bw::logDebug(QStringLiteral("   ⏸️ Not broadcasting: thresholds not met"));
            co_return;
        }
    }
    co_await _broadcastPosition(fix);
}

QCoro::Task<> LocationTrackingService::_setInitialPosition(bw::Position fix)
{
    // Returning here leaves _initialPositionSent false, so the next fix tries again as the initial
    // one.
    if (!_linkConnected()) {
        bw::logDebug(QStringLiteral("⚠️ [LocationTracking] Cannot set initial position: BLE not connected"));
        co_return;
    }
    bw::logDebug(QStringLiteral("📍 [LocationTracking] Sending initial position: ") + latLonText(fix));
    QPointer<LocationTrackingService> self(this);
    co_await _broadcastPosition(fix);
    // Sent or not, later fixes go through the rule; one that failed left no broadcast time, so the
    // next fix is sent regardless of the thresholds.
    if (self)
        _initialPositionSent = true;
}

QCoro::Task<bool> LocationTrackingService::_broadcastPosition(bw::Position fix)
{
    // _checkAndBroadcast does not look at the link itself, so a link lost since the last fix is
    // caught here, before the in-flight flag is set.
    if (!_linkConnected()) {
        bw::logDebug(QStringLiteral("⚠️ [LocationTracking] Cannot broadcast: BLE not connected"));
        co_return false;
    }
    QPointer<LocationTrackingService> self(this);
    // The local copy keeps the link alive during the wait, even if initialize replaces _link or
    // the service is destroyed.
    const std::shared_ptr<PositionLink> link = _link;
    // Must be cleared once the wait is over, whether the send worked or not; left set, it would
    // make _handlePositionUpdate drop every later fix. That is why an exception from the link is
    // caught below and treated as a failed send.
    _broadcastInFlight = true;
    bool sent = false;
    try {
        sent = co_await link->broadcastPosition(fix.latitude, fix.longitude);
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Position broadcast error: ") + bw::errorText(error));
    }
    if (!self)
        co_return false;
    _broadcastInFlight = false;
    if (!sent) {
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Position broadcast failed: ") + latLonText(fix));
        co_return false;
    }
    // Only a successful send moves the reference point, so after a failure, distance and time are
    // still measured from the last position that went out. The time is taken when the send has
    // finished, not from the fix.
    _lastBroadcastPosition = fix;
    _lastBroadcastTime = bw::Clock::instance().now();
    // A store failure does not undo the broadcast: the position has gone out, so it is still
    // reported and the result stays true. Only the copy for the next run of the program is
    // affected.
    try {
        auto &store = bw::PreferenceStore::instance();
        storeOrThrow(store.setDouble(lastLatitudeKey, fix.latitude), lastLatitudeKey);
        storeOrThrow(store.setDouble(lastLongitudeKey, fix.longitude), lastLongitudeKey);
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Error saving last broadcast position: ") + bw::errorText(error));
    }
    bw::logDebug(QStringLiteral("📡 [LocationTracking] Position broadcast: ") + latLonText(fix));
    onPositionBroadcast(fix);
    co_return true;
}

QCoro::Task<> LocationTrackingService::_acquireInitialPosition()
{
    QPointer<LocationTrackingService> self(this);
    try {
        // One retry with a limit of 10 s per attempt: at worst about 10 + 2 + 10 = 22 s, counting
        // the wait between them. getCurrentPosition records the fix, so the result here only
        // decides the log line.
        const auto position = co_await getCurrentPosition({.retryCount = 1, .timeLimitMs = 10'000});
        if (self && position)
            bw::logDebug(QStringLiteral("✅ [LocationTracking] Initial position acquired in background"));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("⚠️ [LocationTracking] Background initial position failed: ") + bw::errorText(error));
    }
}

// Asks the link anew on each call, because the connection can come and go during a run.
bool LocationTrackingService::_linkConnected() const { return _link && _link->isConnected(); }
