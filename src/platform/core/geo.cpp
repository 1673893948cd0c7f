/*
 * Computes distances and bearings between two positions given in degrees, each function converting
 * to radians first. The haversine distance treats the earth as a sphere and has a closed form, so
 * it gives a number at once. The Vincenty distance works on the ellipsoid by iteration and may end
 * without an answer, which callers must handle. The functions share no state and can be called in
 * any order.
 */
#include "core/geo.h"

#include <algorithm>
#include <numbers>

namespace bw::geo {

namespace {
constexpr double toRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
} // namespace

double haversineDistance(const LatLng &a, const LatLng &b)
{
    const double phi1 = toRadians(a.latitude);
    const double phi2 = toRadians(b.latitude);
    const double dPhi = toRadians(b.latitude - a.latitude);
    // The difference needs no wrapping at the 180th meridian, because only the square of the half
    // angle's sine is used: longitudes 179 and -179 differ by 358 degrees, and sin²(179°) equals
    // sin²(1°), as for points 2 degrees apart.
    const double dLambda = toRadians(b.longitude - a.longitude);
    const double sinPhi = std::sin(dPhi / 2);
    const double sinLambda = std::sin(dLambda / 2);
    // Rounding can push h just past 1 for nearly antipodal points, and sqrt(1 - h) would be NaN.
    const double h =
        std::clamp(sinPhi * sinPhi + std::cos(phi1) * std::cos(phi2) * sinLambda * sinLambda, 0.0, 1.0);
    return 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h)) * earthRadiusMeters;
}

std::optional<double> vincentyDistance(const LatLng &p1, const LatLng &p2)
{
    // Without this check a NaN would run through all 200 rounds, as neither exit test in the loop
    // can hold for it.
    if (!std::isfinite(p1.latitude) || !std::isfinite(p1.longitude) || !std::isfinite(p2.latitude) ||
        !std::isfinite(p2.longitude))
        return std::nullopt;
    constexpr double a = 6'378'137.0;
    constexpr double f = 1 / 298.257223563;
    constexpr double b = a * (1 - f);

    const double L = toRadians(p2.longitude - p1.longitude);
    // U1 and U2 are the reduced latitudes, which carry the points from the ellipsoid to an
    // auxiliary sphere.
    const double U1 = std::atan((1 - f) * std::tan(toRadians(p1.latitude)));
    const double U2 = std::atan((1 - f) * std::tan(toRadians(p2.latitude)));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

    // Lambda is the longitude difference on that sphere; it starts at the real one and each round
    // corrects it from L again.
    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    for (int round = 0; round < 200; ++round) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double t1 = cosU2 * sinLambda;
        const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        if (sinSigma == 0)
            return 0.0; // coincident points
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1 - sinAlpha * sinAlpha;
        // Both points on the equator: cos2SigmaM is not defined and counts 0.
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0;
        const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
        const double previous = lambda;
        lambda = L + (1 - C) * f * sinAlpha *
                         (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        // The limit is in radians, about 6 micrometres along the equator. Only a settled lambda is
        // turned into metres.
        if (std::fabs(lambda - previous) <= 1e-12) {
            const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
            const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
            const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
            const double deltaSigma =
                B * sinSigma *
                (cos2SigmaM + B / 4 *
                                  (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                                   B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
            return b * A * (sigma - deltaSigma);
        }
    }
    return std::nullopt;
}

double initialBearing(const LatLng &a, const LatLng &b)
{
    const double phi1 = toRadians(a.latitude);
    const double phi2 = toRadians(b.latitude);
    const double dLambda = toRadians(b.longitude - a.longitude);
    const double y = std::sin(dLambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
    const double degrees = std::atan2(y, x) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180 degrees; the shift and remainder bring that to 0 up to but excluding
    // 360: -90 becomes 270, while 90 becomes 450 and then 90 again.
    return std::fmod(degrees + 360.0, 360.0);
}

} // namespace bw::geo
