/*
 * Plays back a location platform from public fields that the test sets, and counts or records the
 * requests it receives. One-shot fixes come from a queue, while stream fixes and errors are pushed
 * through the handlers kept in m_streams. A stream stays in that list after it is cancelled or
 * ended, so its active flag alone decides whether it is still served. Failures are thrown as
 * LocationError.
 */
#include "support/fake_location_service.h"

#include "core/clock.h"
#include "support/flag_subscription.h"

#include <cmath>
#include <numbers>

namespace bw::test {

QCoro::Task<LocationPermission> FakeLocationService::checkPermission()
{
    ++permissionChecks;
    if (checkPermissionDelayMs > 0)
        co_await delay(checkPermissionDelayMs);
    // Tested after the delay, so a check can be both slow and failing.
    if (throwOnCheckPermission)
        throw LocationError("Location service unavailable");
    co_return permission;
}

QCoro::Task<LocationPermission> FakeLocationService::requestPermission()
{
    ++permissionRequests;
    // The outcome is stored, so later calls to checkPermission report it too.
    permission = permissionAfterRequest;
    co_return permission;
}

QCoro::Task<Position> FakeLocationService::getCurrentPosition(int timeLimitMs)
{
    // Recorded before the queue is looked at, so requests that fail also show up in the list.
    currentPositionTimeLimits.push_back(timeLimitMs);
    if (currentPositionAnswers.empty())
        throw LocationError("TimeoutException after " + std::to_string(timeLimitMs) + " ms: no position received");
    // Copied out, because pop_front destroys the element that front refers to.
    auto answer = currentPositionAnswers.front();
    currentPositionAnswers.pop_front();
    if (auto *error = std::get_if<QString>(&answer))
        throw LocationError(error->toStdString());
    co_return std::get<Position>(answer);
}

std::unique_ptr<PositionSubscription> FakeLocationService::positionStream(int distanceFilterMeters,
                                                                          PositionHandler onPosition,
                                                                          ErrorHandler onError)
{
    // A refused start leaves its filter here but adds no stream.
    streamFilters.push_back(distanceFilterMeters);
    if (streamStartError)
        throw LocationError(streamStartError->toStdString());
    auto stream = std::make_shared<Stream>();
    stream->onPosition = std::move(onPosition);
    stream->onError = std::move(onError);
    m_streams.push_back(stream);
    // The subscription shares the stream's active flag through an aliasing pointer.
    return std::make_unique<FlagSubscription<PositionSubscription>>(std::shared_ptr<bool>(stream, &stream->active));
}

double FakeLocationService::distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                                            double endLongitude) const
{
    // Haversine distance in metres on a sphere with the WGS 84 equatorial radius. One degree of
    // latitude gives about 0.0174533 * 6378137 = 111319 m.
    constexpr double radius = 6'378'137.0;
    const auto rad = [](double d) { return d * std::numbers::pi / 180.0; };
    const double dLat = rad(endLatitude - startLatitude);
    const double dLon = rad(endLongitude - startLongitude);
    const double a = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(rad(startLatitude)) * std::cos(rad(endLatitude)) * std::pow(std::sin(dLon / 2), 2);
    return radius * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

void FakeLocationService::emitPosition(const Position &position)
{
    const auto streams = m_streams;
    for (const auto &stream : streams) {
        if (stream->active && stream->onPosition)
            stream->onPosition(position);
    }
}

void FakeLocationService::emitStreamError(const QString &error)
{
    const auto streams = m_streams;
    for (const auto &stream : streams) {
        if (stream->active && stream->onError)
            stream->onError(error);
    }
}

void FakeLocationService::endStreams(const QString &error)
{
    // A handler may start a replacement stream from its error callback; working on a copy keeps
    // that new stream from being ended as well.
    const auto streams = m_streams;
    for (const auto &stream : streams) {
        if (!stream->active)
            continue;
        // Cleared before the callback, so the handler already sees this stream as stopped.
        stream->active = false;
        if (stream->onError)
            stream->onError(error);
    }
}

int FakeLocationService::activeStreams() const
{
    int count = 0;
    for (const auto &stream : m_streams)
        count += stream->active ? 1 : 0;
    return count;
}

Position FakeLocationService::at(double latitude, double longitude, double accuracy, double speed)
{
    Position p;
    p.latitude = latitude;
    p.longitude = longitude;
    p.accuracy = accuracy;
    p.speed = speed;
    // Taken from the application clock, so the fix has the same time base as code that measures
    // its age by that clock.
    p.timestamp = Clock::instance().now();
    return p;
}

} // namespace bw::test
