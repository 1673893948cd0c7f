#pragma once

#include "core/change_notifier.h"
#include "models/lat_lng.h"
#include "models/location_trail.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

class DrawingProvider;

// Lets pages steer the map tab (one pending target that the map tab consumes), keeps the contacts
// whose advertised route the map draws, and records the trail of own positions. Memory only.
class MapProvider : public bw::ChangeNotifier {
    Q_OBJECT
public:
    static constexpr double defaultNavigationZoom = 15;

    explicit MapProvider(QObject *parent = nullptr);

    const std::optional<LatLng> &navigationTarget() const { return _navigationTarget; }
    const std::optional<double> &navigationZoom() const { return _navigationZoom; }
    // Replaces a target not yet consumed.
    void navigateToLocation(const LatLng &position, double zoom = defaultNavigationZoom);
    // Targets the centre of a drawing the map shows, at a zoom that fits its size; an id that is
    // not among DrawingProvider::drawings() sets nothing.
    void navigateToDrawing(const QString &drawingId, const DrawingProvider &drawingProvider);
    // The map tab has moved there; no notification.
    void clearNavigation();

    const QSet<QString> &visibleContactPaths() const { return _visibleContactPaths; }
    bool isContactPathVisible(const QString &publicKeyHex) const { return _visibleContactPaths.contains(publicKeyHex); }
    void toggleContactPath(const QString &publicKeyHex);

    const std::optional<LocationTrail> &currentTrail() const { return _currentTrail; }
    bool isTrailVisible() const { return _isTrailVisible; }
    // Starts a new trail (and shows the trail again) when there is none.
    void addTrailPoint(const LatLng &position, double accuracy, double speed);
    void clearCurrentTrail();
    void toggleTrailVisibility();
    std::chrono::milliseconds trailDuration() const;
    // Metres, geodesic.
    double totalTrailDistance() const;

    // The zoom that shows a drawing whose larger side spans `degrees`.
    static double zoomForSpan(double degrees);

private:
    std::optional<LatLng> _navigationTarget;
    std::optional<double> _navigationZoom;
    QSet<QString> _visibleContactPaths;
    std::optional<LocationTrail> _currentTrail;
    bool _isTrailVisible = true;
};
