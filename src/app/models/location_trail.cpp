#include "models/location_trail.h"

#include "core/clock.h"
#include "core/geo.h"

#include <cmath>

QList<LatLng> LocationTrail::latLngPoints() const
{
    QList<LatLng> positions;
    positions.reserve(points.size());
    for (const TrailPoint &point : points)
        positions.append(point.position);
    return positions;
}

std::chrono::milliseconds LocationTrail::duration() const
{
    if (points.isEmpty())
        return std::chrono::milliseconds::zero();
    const qint64 endMs = endTime && endTime->isValid() ? endTime->toMSecsSinceEpoch() : bw::Clock::instance().nowMs();
    return std::chrono::milliseconds(endMs - startTime.toMSecsSinceEpoch());
}

double LocationTrail::totalDistance() const
{
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        // A leg that does not converge (nearly antipodal points, a position glitch rather than a
        // walk) counts 0 like a non-finite one instead of adding half the globe to the trail.
        const std::optional<double> leg = bw::geo::vincentyDistance(points[i - 1].position, points[i].position);
        if (leg && std::isfinite(*leg))
            total += std::round(*leg);
    }
    return total;
}
