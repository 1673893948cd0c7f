// Random and damaged payloads for every reader of the radio's frames and for the byte reader, for a
// bounded time with fixed seeds: none may crash or read past its payload, and a contact written by
// contactPayload reads back as it was. Run again under AddressSanitizer by scripts/test.
#include "services/ble/radio_protocol.h"
#include "services/byte_reader.h"

#include "support/fuzz_budget.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <random>

namespace {

// Real time for one runFor call. Each of the three tests makes one, so the number of rounds
// depends on the machine while the seeds stay fixed.
constexpr auto budget = std::chrono::milliseconds(1500);

// Returns the number of rounds run, which the first test uses to check that enough work was done.
int runFor(std::uint64_t seed, const std::function<void(std::mt19937_64 &)> &step)
{
    return bw::test::runFor(seed, budget, step);
}

using bw::test::below;

QByteArray randomBytes(std::mt19937_64 &random, std::size_t maxLength)
{
    // The + 1 lets maxLength itself come up, so lengths run from 0 to maxLength and empty input is
    // covered too.
    QByteArray bytes(static_cast<qsizetype>(below(random, maxLength + 1)), '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// Random bytes, or a real payload cut short, grown or with a byte changed: lengths and counts that
// point past the end are what a reader must catch.
QByteArray damaged(std::mt19937_64 &random, QByteArray payload)
{
    // Case 0 drops the payload altogether, while the others keep most of its structure so that
    // readers get past their first checks. A cut may keep the full length, growth may add nothing,
    // and a changed byte may draw its old value, so an intact payload can also come out.
    switch (below(random, 4)) {
    case 0: return randomBytes(random, 200);
    case 1: return payload.left(static_cast<qsizetype>(below(random, std::size_t(payload.size()) + 1)));
    case 2: return payload + randomBytes(random, 8);
    default:
        // An empty payload has no byte to change, and indexing it would be out of range.
        if (!payload.isEmpty())
            payload[static_cast<qsizetype>(below(random, std::size_t(payload.size())))] = static_cast<char>(random());
        return payload;
    }
}

// Draws values that must survive contactPayload and readContact unchanged, since the round-trip
// test compares every field. Widening a range here needs a payload that can carry it.
Contact randomContact(std::mt19937_64 &random)
{
    QString name;
    // Up to 11 characters from 0x20 to 0x7e, printable ASCII. Spaces may stand at either end, so a
    // reader that trimmed names would fail the round trip.
    for (std::size_t i = below(random, 12); i > 0; --i)
        name += QChar(char16_t(0x20 + below(random, 0x5f)));
    // Initialisers run in the order written, so reordering them changes which contacts a seed
    // yields. Short keys are padded with 0x01 to the full size. outPathLen is drawn apart from the
    // length of outPath, so 5 may go with 40 bytes. Times keep 32 unsigned bits, up to 4294967295,
    // while coordinates reinterpret 32 bits as signed and so can be negative.
    return Contact{
        .publicKey = randomBytes(random, 32).leftJustified(radio::publicKeySize, '\x01'),
        .type = ContactType::fromValue(static_cast<int>(below(random, 4))),
        .flags = static_cast<int>(below(random, 256)),
        .outPathLen = static_cast<int>(below(random, 65)),
        .outPath = randomBytes(random, 64),
        .advName = name,
        .lastAdvert = static_cast<qint64>(random() & 0xffffffffu),
        .advLat = static_cast<int>(static_cast<std::int32_t>(random())),
        .advLon = static_cast<int>(static_cast<std::int32_t>(random())),
        .lastMod = static_cast<qint64>(random() & 0xffffffffu),
    };
}

} // namespace

TEST(RadioPayloadFuzz, RandomAndDamagedPayloadsAreReadOrRefused)
{
    // A fixed UTC time keeps the wall clock and the local time zone out of the results.
    const QDateTime receivedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const int iterations = runFor(0xb1e, [&](std::mt19937_64 &random) {
        // Every reader gets the same bytes although they derive from a contact; to the others they
        // are simply unexpected input. Most results are dropped, because the check is that the
        // call returns.
        const QByteArray payload = damaged(random, radio::contactPayload(randomContact(random)));
        radio::readSent(payload);
        radio::readError(payload);
        radio::readCount(payload);
        // Refusing the payload is a valid outcome, but an accepted contact must have a full key
        // and a path within the limit, however damaged its source.
        if (const auto contact = radio::readContact(payload)) {
            ASSERT_EQ(contact->publicKey.size(), radio::publicKeySize);
            ASSERT_LE(contact->outPath.size(), radio::maxPathBytes);
        }
        radio::readSelfInfo(payload);
        radio::readDeviceInfo(payload);
        radio::readBatteryAndStorage(payload);
        radio::readChannelInfo(payload);
        for (const quint8 code : {radio::resp::contactMessage, radio::resp::channelMessage}) {
            if (const auto message = radio::readMessage(code, payload, QStringLiteral("id"), receivedAt))
                ASSERT_EQ(message->deliveryStatus, MessageDeliveryStatus::received);
        }
        radio::readPublicKey(payload);
        radio::readSendConfirmed(payload);
        radio::readChannelEcho(payload);
        radio::readLoginSuccess(payload);
        radio::readKeyPrefix(payload);
        radio::readNodeData(payload);
        radio::readBinaryResponse(payload);
    });
    // Guards against a pass that tested almost nothing: over 1000 rounds in 1500 ms allows about
    // 1.5 ms for each.
    EXPECT_GT(iterations, 1000);
}

TEST(RadioPayloadFuzz, RandomContactsRoundTripThroughTheirPayload)
{
    runFor(0xc0de, [&](std::mt19937_64 &random) {
        const Contact contact = randomContact(random);
        const auto read = radio::readContact(radio::contactPayload(contact));
        // The payload is undamaged, so refusal is a failure here, and the field checks below
        // dereference the result.
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->publicKey, contact.publicKey);
        ASSERT_EQ(read->type, contact.type);
        ASSERT_EQ(read->flags, contact.flags);
        ASSERT_EQ(read->outPathLen, contact.outPathLen);
        ASSERT_EQ(read->outPath, contact.outPath);
        ASSERT_EQ(read->advName, contact.advName);
        ASSERT_EQ(read->lastAdvert, contact.lastAdvert);
        ASSERT_EQ(read->advLat, contact.advLat);
        ASSERT_EQ(read->advLon, contact.advLon);
        ASSERT_EQ(read->lastMod, contact.lastMod);
    });
}

// Reads of random widths over random buffers: every read inside the buffer succeeds, every read
// past its end gives nothing and moves nowhere.
TEST(ByteReaderFuzz, RandomReadsStayInsideTheBuffer)
{
    // Take a 5-byte buffer: a read of 4 moves the offset to 4, a read of 2 is refused and leaves
    // it at 4, and a read of 1 still succeeds and ends at 5.
    runFor(0xb17e, [&](std::mt19937_64 &random) {
        BufferReader reader(randomBytes(random, 16));
        for (int step = 0; step < 12; ++step) {
            const qsizetype before = reader.offset();
            const qsizetype width = std::array<qsizetype, 3>{1, 2, 4}[below(random, 3)];
            // Worked out before the read, because a successful read changes what remains.
            const bool fits = reader.remaining() >= width;
            const bool read = width == 1 ? reader.readUInt8().has_value()
                            : width == 2 ? reader.readUInt16BE().has_value()
                                         : reader.readUInt32LE().has_value();
            ASSERT_EQ(read, fits);
            ASSERT_EQ(reader.offset(), fits ? before + width : before);
            ASSERT_LE(reader.offset(), reader.length());
        }
    });
}
