#pragma once

#include "services/position_link.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

class BrimwaveBleService;
class LocationTrackingService;

// The map tab's background position broadcaster. With a connected radio it runs the process-wide
// LocationTrackingService, so one position stream and one broadcast rule serve the map tab and the
// settings page alike; broadcasting ends when tracking stops (a stop on the settings page, or the
// coordinator's stop when the radio goes).
class BackgroundLocationService : public QObject {
    Q_OBJECT
public:
    // Without a tracking service the process-wide one is used.
    explicit BackgroundLocationService(LocationTrackingService *tracking = nullptr, QObject *parent = nullptr);

    void initialize(std::shared_ptr<PositionLink> link);
    // The radio-link facade (ConnectionProvider::bleService()); nullptr counts as no link.
    void initialize(BrimwaveBleService *link);
    bool isInitialized() const { return _initialized; }

    // True when tracking runs with a connected radio.
    QCoro::Task<bool> startTracking();

private:
    LocationTrackingService *_tracking;
    std::shared_ptr<PositionLink> _link;
    bool _initialized = false;
};
