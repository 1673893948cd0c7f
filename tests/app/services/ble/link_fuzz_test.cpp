#include "link_fixture.h"

#include <QRandomGenerator>

#include <chrono>

using bw::frame::Frame;

// Random and damaged answers and pushes from a connected radio, for a bounded time: every payload
// reader stays within its bytes (run it under the sanitizers), the waiting command always ends,
// and the link stays up.
TEST_F(LinkFixture, RandomFramesFromTheRadioNeverBreakTheLink)
{
    connectRadio();
    const QList<quint8> codes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x8A, 0x8B, 0x8C, 0x7F, 0xFF};
    const QByteArray contact = bw::test::SimulatedRadio::contactRecord(radio.state.contacts[0]);
    std::shared_ptr<bw::test::TaskProbe<qint64>> waiting;
    int sequence = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    quint32 round = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        QRandomGenerator random(++round);
        if (!waiting || waiting->done) {
            radio.ignoreNext(radio::cmd::getDeviceTime);
            waiting = bw::test::probe(service.getDeviceTime());
            sequence = radio.commands.last().sequence;
        }
        QByteArray payload;
        if (random.bounded(3) == 0) {
            // A real contact record with one byte changed or cut short.
            payload = contact;
            if (random.bounded(2))
                payload[random.bounded(static_cast<int>(payload.size()))] = static_cast<char>(random.bounded(256));
            else
                payload.truncate(random.bounded(static_cast<int>(payload.size())));
        } else {
            payload.resize(random.bounded(0, 120));
            for (auto &c : payload)
                c = static_cast<char>(random.bounded(256));
        }
        const quint8 code = codes[random.bounded(static_cast<int>(codes.size()))];
        radio.sendFrame(Frame{.code = code, .sequence = static_cast<quint8>(random.bounded(3) ? 0 : sequence), .payload = payload}, 0);
        clock.advance(0);
        events.clear();
        messages.clear();
        ASSERT_TRUE(service.isConnected()) << "round " << round;
    }
    clock.advance(5000);
    EXPECT_TRUE(waiting->done);
    EXPECT_GT(round, 10u);
}
