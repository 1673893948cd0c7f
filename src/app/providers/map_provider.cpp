/*
 * Holds what the map should show beyond the drawings: a navigation target with its zoom, the
 * contacts whose paths are visible, and the current trail. Navigating to a drawing works out a
 * zoom from its size and then goes through navigateToLocation() like any other target. The state
 * lives in memory only, and the setters notify the listeners.
 */
#include "providers/map_provider.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "providers/drawing_provider.h"
#include "core/unique_epoch_ms.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

MapProvider::MapProvider(QObject *parent) : bw::ChangeNotifier(parent) {}

void MapProvider::navigateToLocation(const LatLng &position, double zoom)
{
    _navigationTarget = position;
    _navigationZoom = zoom;
    notifyListeners();
}

void MapProvider::navigateToDrawing(const QString &drawingId, const DrawingProvider &drawingProvider)
{
    // Only what the map shows: a received drawing is not a target while received ones are hidden.
    const QList<MapDrawing> drawings = drawingProvider.drawings();
    bw::logDebug(QStringLiteral("🗺️ [MapProvider] navigateToDrawing called with ID: ") + drawingId);
    bw::logDebug(QStringLiteral("🗺️ [MapProvider] Total drawings in provider: ") + QString::number(drawings.size()));
    const auto found = std::find_if(drawings.cbegin(), drawings.cend(),
                                    [&](const MapDrawing &drawing) { return drawing.id == drawingId; });
    // An unknown or hidden drawing leaves the previous target as it was; the ids are logged to
    // help find the cause.
    if (found == drawings.cend()) {
        QStringList ids;
        for (const MapDrawing &drawing : drawings)
            ids.append(drawing.id);
        bw::logDebug(QStringLiteral("⚠️ [MapProvider] Drawing ") + drawingId + QStringLiteral(" not found"));
        bw::logDebug(QStringLiteral("⚠️ [MapProvider] Available drawing IDs: [") + ids.join(QStringLiteral(", "))
                     + QLatin1Char(']'));
        return;
    }
    const LatLngBounds bounds = found->getBounds();
    // The larger of the two spans in degrees decides, so the whole drawing counts. A drawing 0.02
    // high and 0.004 wide has size 0.02 and gets zoom 13.
    const double size =
        std::max(std::abs(bounds.north() - bounds.south()), std::abs(bounds.east() - bounds.west()));
    const double zoom = zoomForSpan(size);
    bw::logDebug(QStringLiteral("🗺️ [MapProvider] Navigating to drawing: ")
                 + (found->line() ? QStringLiteral("line") : QStringLiteral("rectangle")) + QStringLiteral(", zoom: ")
                 + bw::formatDouble(zoom));
    navigateToLocation(found->getCenter(), zoom);
}

void MapProvider::clearNavigation()
{
    // The target stays set until this is called. Clearing it sends no notification, unlike setting
    // it.
    _navigationTarget.reset();
    _navigationZoom.reset();
}

void MapProvider::toggleContactPath(const QString &publicKeyHex)
{
    // remove() tells whether the key was there, so one lookup both hides a visible path and
    // detects one that must be shown.
    if (!_visibleContactPaths.remove(publicKeyHex))
        _visibleContactPaths.insert(publicKeyHex);
    notifyListeners();
}

void MapProvider::addTrailPoint(const LatLng &position, double accuracy, double speed)
{
    auto &clock = bw::Clock::instance();
    // The first point creates the trail; no separate start call is needed. After
    // clearCurrentTrail() the next point begins a new trail with a new id.
    if (!_currentTrail) {
        _currentTrail = LocationTrail{
            .id = QString::number(bw::uniqueEpochMs()),
            .startTime = clock.now(),
            .isActive = true,
        };
        // A new trail is shown even if the user had hidden the one before; later points leave the
        // switch alone.
        _isTrailVisible = true;
        notifyListeners();
    }
    _currentTrail->points.append(
        TrailPoint{.position = position, .timestamp = clock.now(), .accuracy = accuracy, .speed = speed});
    notifyListeners();
}

void MapProvider::clearCurrentTrail()
{
    if (!_currentTrail)
        return;
    _currentTrail.reset();
    notifyListeners();
}

void MapProvider::toggleTrailVisibility()
{
    _isTrailVisible = !_isTrailVisible;
    notifyListeners();
}

std::chrono::milliseconds MapProvider::trailDuration() const
{
    // Without a trail the duration is zero, as is the distance below, so callers need no check of
    // their own.
    return _currentTrail ? _currentTrail->duration() : std::chrono::milliseconds::zero();
}

double MapProvider::totalTrailDistance() const { return _currentTrail ? _currentTrail->totalDistance() : 0.0; }

double MapProvider::zoomForSpan(double degrees)
{
    // The limits are exclusive and tested from small to large: 0.005 falls through to 15, and 0.1
    // or more gives 10. A span of zero gets the closest zoom, 17.
    if (degrees < 0.001)
        return 17;
    if (degrees < 0.005)
        return 16;
    if (degrees < 0.01)
        return 15;
    if (degrees < 0.05)
        return 13;
    if (degrees < 0.1)
        return 12;
    return 10;
}
