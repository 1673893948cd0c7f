#pragma once

#include <QString>

#include <functional>

class AppLocalizations;
class LocationTrackingService;
class QWidget;

namespace bw::ui {
class Dialog;
}

// The working thresholds of the tracking configuration dialog. Stored values outside the sliders'
// ranges (or not finite) are brought inside them when the dialog opens.
struct TrackingThresholds {
    static constexpr double minDistanceLow = 1;
    static constexpr double minDistanceHigh = 50;
    static constexpr double maxDistanceHigh = 500;
    static constexpr int intervalLow = 10;
    static constexpr int intervalHigh = 600;

    double minDistance = 5;   // metres
    double maxDistance = 100; // metres, never below minDistance
    int minTimeInterval = 30; // seconds

    static TrackingThresholds clampedFrom(double minDistance, double maxDistance, int minTimeInterval);
    // The maximum slider runs from the minimum distance to 500 in whole-metre steps.
    int maxDistanceDivisions() const;
};

// Opens the dialog over `context` with the service's thresholds. Cancel (or a tap outside) stores
// nothing; Save writes the working values into the service (the stream filter becomes the minimum
// distance), stores them, restarts the position stream when tracking runs, closes the dialog and
// then calls `onSaved`. A failed save leaves the dialog open. `formatDuration` writes the interval
// (seconds) as the page that opens the dialog writes durations.
bw::ui::Dialog *openTrackingConfigDialog(QWidget *context, LocationTrackingService &service,
                                         const AppLocalizations &l10n, std::function<QString(int)> formatDuration,
                                         std::function<void()> onSaved);
