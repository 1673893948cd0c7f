/*
 * Checks that a position broadcast is two radio commands in order: store the position, then
 * advertise it. The calls run through the facade into a simulated radio that records each command,
 * and time moves only when a test advances the clock. A broadcast that cannot happen is a task
 * that succeeds with false, not a failed task.
 */
#include "services/ble_position_link.h"

#include "core/clock.h"
#include "services/ble/radio_protocol.h"
#include "services/brimwave_ble_service.h"
#include "support/simulated_radio.h"
#include "support/task_probe.h"

#include <gtest/gtest.h>

#include <memory>

using bw::test::probe;
using bw::test::SimulatedRadio;

namespace {

// The position broadcast over the real facade against the simulated radio, on virtual time.
class BlePositionLinkTest : public ::testing::Test {
protected:
    // Clears the commands recorded while connecting, so that later checks see only those of the
    // broadcast.
    void connect()
    {
        auto connected = probe(facade->connectToDevice("C0:FF:EE:00:00:01"));
        clock.advance(300);
        ASSERT_TRUE(connected->succeeded());
        radio.commands.clear();
    }

    QList<quint8> commandCodes() const { return radio.commandCodes(); }

    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    SimulatedRadio radio;
    std::unique_ptr<BrimwaveBleService> facade = std::make_unique<BrimwaveBleService>(&radio);
    BlePositionLink link{facade.get()};
};

TEST_F(BlePositionLinkTest, SetsTheAdvertisedPositionThenAdvertises)
{
    connect();
    ASSERT_TRUE(link.isConnected());
    auto sent = probe(link.broadcastPosition(46.5, -14.25));
    clock.advance(1000);
    ASSERT_TRUE(sent->succeeded());
    EXPECT_TRUE(*sent->value);
    EXPECT_EQ(radio.state.advLat, 46'500'000);
    EXPECT_EQ(radio.state.advLon, -14'250'000);
    EXPECT_EQ(commandCodes(), (QList<quint8>{radio::cmd::setAdvertLatLon, radio::cmd::sendSelfAdvert}));
    EXPECT_EQ(radio.commands.last().payload, QByteArray(1, '\x01')); // flooded
}

TEST_F(BlePositionLinkTest, ARefusedPositionIsNoBroadcast)
{
    connect();
    // With the position refused, an advert would announce a stale one, so no second command may
    // follow.
    radio.refuseNext(radio::cmd::setAdvertLatLon, radio::err::illegalArgument);
    auto sent = probe(link.broadcastPosition(46.5, 14.25));
    clock.advance(1000);
    ASSERT_TRUE(sent->succeeded());
    EXPECT_FALSE(*sent->value);
    EXPECT_EQ(commandCodes(), QList<quint8>{radio::cmd::setAdvertLatLon});
}

TEST_F(BlePositionLinkTest, WithoutARadioOrFacadeNothingIsSent)
{
    // The clock is not advanced here: without a connection the task must finish at once.
    auto sent = probe(link.broadcastPosition(46.5, 14.25));
    ASSERT_TRUE(sent->succeeded());
    EXPECT_FALSE(*sent->value);
    EXPECT_TRUE(radio.commands.isEmpty());

    // The link was built with a plain pointer to this facade, so it has to notice the destruction
    // by itself.
    facade.reset();
    EXPECT_FALSE(link.isConnected());
    auto gone = probe(link.broadcastPosition(46.5, 14.25));
    ASSERT_TRUE(gone->succeeded());
    EXPECT_FALSE(*gone->value);
}

} // namespace
