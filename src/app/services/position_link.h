#pragma once

#include <qcoro/qcorotask.h>

// What the location services need of the radio link: whether a radio is connected, and sending the
// own position to the mesh.
class PositionLink {
public:
    virtual ~PositionLink() = default;

    virtual bool isConnected() const = 0;
    // Sends the position (degrees) to the mesh; false when the radio did not take it. Never throws.
    virtual QCoro::Task<bool> broadcastPosition(double latitude, double longitude) = 0;
};
