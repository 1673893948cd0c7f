/*
 * Tests a location service that puts its questions to a component over a messenger and reads the
 * answers as variants. A handler with one fixed answer plays the component, so each test decides
 * what comes back. Whatever goes wrong, be it an unreadable value, an error reply, no handler or a
 * destroyed messenger, must surface as a LocationError and never as a made-up position. The last
 * test leaves the service out and checks only the conversion to and from variants.
 */
#include "engine/messenger.h"
#include "location/channel_location_service.h"
#include "location/location_channel.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using bw::engine::Messenger;
namespace ch = bw::location_channel;

namespace {

// A location component that answers every method with `answer`.
std::shared_ptr<Messenger> answering(Messenger::Reply answer)
{
    auto messenger = std::make_shared<Messenger>();
    // The answer is captured by value, since the handler outlives this function and may be called
    // several times.
    messenger->setMethodHandler(ch::methods, [answer](const QString &, const QVariant &, auto reply) { reply(answer); });
    return messenger;
}

// Gives the text of the LocationError, or an empty string when the task succeeds. Other exception
// types pass through and fail the test.
QString failureOf(QCoro::Task<bw::Position> task)
{
    try {
        bw::test::awaitTask(std::move(task));
    } catch (const bw::LocationError &error) {
        return error.text();
    }
    return {};
}

} // namespace

TEST(ChannelLocationService, AnswersItCannotReadAreErrorsNotGuesses)
{
    const QVariantMap noLatitude{{QStringLiteral("longitude"), 14.5}, {QStringLiteral("timestamp"), qint64(1)}};
    // A latitude of 91 has the right type but lies outside the range of -90 to 90, so types alone
    // are not enough to accept a position.
    QVariantMap outOfRange = ch::toVariant(bw::Position{.latitude = 91});
    QVariantMap textLatitude = ch::toVariant(bw::Position{});
    // The number arrives as text. It could be converted to 46, but the service must refuse it.
    textLatitude[QStringLiteral("latitude")] = QStringLiteral("46");
    for (const QVariant &value : {QVariant(noLatitude), QVariant(outOfRange), QVariant(textLatitude), QVariant(5)}) {
        auto messenger = answering(Messenger::success(value));
        bw::ChannelLocationService service(messenger);
        EXPECT_EQ(failureOf(service.getCurrentPosition(100)), QStringLiteral("The location component sent an unreadable position"));
    }
    // A string is no answer to a yes/no question, and "yes" is not the name of a permission
    // either. Neither call may fall back to false or denied.
    auto wrongKind = answering(Messenger::success(QStringLiteral("yes")));
    bw::ChannelLocationService service(wrongKind);
    EXPECT_THROW(bw::test::awaitTask(service.isLocationServiceEnabled()), bw::LocationError);
    EXPECT_THROW(bw::test::awaitTask(service.checkPermission()), bw::LocationError);
}

TEST(ChannelLocationService, AnErrorAnswerCarriesTheComponentsText)
{
    auto messenger = answering(Messenger::error(ch::locationError, QStringLiteral("TimeoutException after 100 ms")));
    bw::ChannelLocationService service(messenger);
    EXPECT_EQ(failureOf(service.getCurrentPosition(100)), QStringLiteral("TimeoutException after 100 ms"));
    auto silent = std::make_shared<Messenger>(); // no component at all
    bw::ChannelLocationService unserved(silent);
    EXPECT_FALSE(failureOf(unserved.getCurrentPosition(100)).isEmpty());
    // The stream fails in the call itself, not through its error callback, which is empty here.
    EXPECT_THROW(unserved.positionStream(0, {}, {}), bw::LocationError);
}

TEST(ChannelLocationService, AnEngineThatHasGoneIsAnErrorNotACrash)
{
    auto messenger = answering(Messenger::success(true));
    bw::ChannelLocationService service(messenger);
    // The service must not keep the messenger alive. The handler would have answered true, so the
    // exception from isLocationServiceEnabled below can only mean that the messenger has gone.
    messenger.reset();
    EXPECT_FALSE(failureOf(service.getCurrentPosition(100)).isEmpty());
    EXPECT_THROW(bw::test::awaitTask(service.isLocationServiceEnabled()), bw::LocationError);
    EXPECT_THROW(service.positionStream(0, {}, {}), bw::LocationError);
}

TEST(LocationChannel, APositionCrossesTheChannelUnchanged)
{
    // The values are chosen to show losses: negative and fractional numbers, a heading of -1, a
    // timestamp with 456 ms that rounding to seconds would drop, and a flag that is not false.
    bw::Position fix{.latitude = -33.5, .longitude = 151.25, .timestamp = QDateTime::fromMSecsSinceEpoch(1700000000456),
                     .altitude = 12.5, .accuracy = 4, .heading = -1, .headingAccuracy = 0, .speed = 2.5,
                     .speedAccuracy = 0.5, .isMocked = true};
    const auto back = ch::positionFromVariant(ch::toVariant(fix));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->latitude, fix.latitude);
    EXPECT_EQ(back->longitude, fix.longitude);
    EXPECT_EQ(back->timestamp, fix.timestamp);
    EXPECT_EQ(back->altitude, fix.altitude);
    EXPECT_EQ(back->heading, -1);
    EXPECT_EQ(back->speed, fix.speed);
    EXPECT_EQ(back->speedAccuracy, fix.speedAccuracy);
    EXPECT_TRUE(back->isMocked);
    for (auto permission : {bw::LocationPermission::denied, bw::LocationPermission::deniedForever,
                            bw::LocationPermission::whileInUse, bw::LocationPermission::always,
                            bw::LocationPermission::unableToDetermine})
        EXPECT_EQ(ch::permissionFromName(ch::permissionName(permission)), permission);
    // A name outside the known set gives nullopt, not a default permission.
    EXPECT_EQ(ch::permissionFromName(QStringLiteral("granted")), std::nullopt);
}
