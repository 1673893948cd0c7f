/*
 * Tests the frame format from both sides: encode turns a code, a sequence number and a payload
 * into bytes, and FrameDecoder finds the frames again in a stream cut at any point. Most tests
 * build a stream, cut it with splitIntoPackets, feed the pieces and sort the mixed results into
 * frames and errors. A decoder keeps unfinished bytes between calls, so each stream gets a new
 * one. At the end of a stream flushStale settles what is still held. The last test repeats this on
 * random, damaged streams for about three seconds.
 */
#include "ble/frame_codec.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>

using namespace bw::frame;

namespace {

// Taking ints lets values above 0x7F be written plainly; the cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Keeps the order in which the decoder gave the frames and drops the errors; get_if gives null for
// the other alternative.
QList<Frame> framesOf(const QList<DecodeResult> &results)
{
    QList<Frame> frames;
    for (const auto &result : results) {
        if (const auto *frame = std::get_if<Frame>(&result))
            frames.append(*frame);
    }
    return frames;
}

QList<FrameErrorKind> errorsOf(const QList<DecodeResult> &results)
{
    QList<FrameErrorKind> kinds;
    for (const auto &result : results) {
        if (const auto *error = std::get_if<FrameError>(&result))
            kinds.append(error->kind);
    }
    return kinds;
}

// The result of encode is dereferenced unchecked, so the payload must not exceed maxPayload.
QByteArray encoded(quint8 code, quint8 sequence, const QByteArray &payload)
{
    return *encode(Frame{.code = code, .sequence = sequence, .payload = payload});
}

} // namespace

TEST(FrameCodec, Crc16IsCcittFalse)
{
    EXPECT_EQ(crc16("123456789"), 0x29B1);
    // With no input the checksum is its starting value.
    EXPECT_EQ(crc16(""), 0xFFFF);
}

TEST(FrameCodec, EncodesTheDocumentedLayout)
{
    // CMD_GET_DEVICE_TIME (0x0F), sequence 1, no payload.
    const QByteArray frame = encoded(0x0F, 0x01, {});
    // The checksum covers the length, code and sequence but not the marker 0xB5 0x7E. The length
    // is 2 here, as it counts the code and sequence as well as the payload, low byte first.
    const quint16 crc = crc16(bytes({0x02, 0x00, 0x0F, 0x01}));
    EXPECT_EQ(frame, bytes({0xB5, 0x7E, 0x02, 0x00, 0x0F, 0x01, crc & 0xFF, crc >> 8}));

    const QByteArray withPayload = encoded(0x0D, 0x07, bytes({0xF6}));
    // One payload byte makes the length 3: code, sequence and 0xF6.
    EXPECT_EQ(withPayload.size(), headerSize + 3 + trailerSize);
    EXPECT_EQ(withPayload.mid(2, 5), bytes({0x03, 0x00, 0x0D, 0x07, 0xF6}));
}

TEST(FrameCodec, RefusesOversizedPayloadButTakesTheLargestOne)
{
    // One byte over the limit gives an empty result, not a shortened frame.
    EXPECT_FALSE(encode(Frame{.code = 1, .payload = QByteArray(maxPayload + 1, 'x')}));
    const auto largest = encode(Frame{.code = 1, .sequence = 9, .payload = QByteArray(maxPayload, 'x')});
    ASSERT_TRUE(largest);
    // The largest payload fills maxFrameSize exactly, so the decoder has to hold a frame of that
    // full size.
    EXPECT_EQ(largest->size(), maxFrameSize);
    FrameDecoder decoder;
    const auto frames = framesOf(decoder.feed(*largest));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].payload.size(), maxPayload);
}

TEST(FrameCodec, ReassemblesFramesCutIntoTheSmallestPackets)
{
    QByteArray stream;
    QList<Frame> sent;
    for (int i = 0; i < 5; ++i) {
        // The payloads are 0, 37, 74, 111 and 148 bytes long, so the stream starts with an empty
        // one and frame borders fall inside packets.
        Frame frame{.code = static_cast<quint8>(0x80 + i), .sequence = static_cast<quint8>(i),
                    .payload = QByteArray(37 * i, static_cast<char>('a' + i))};
        sent.append(frame);
        stream.append(*encode(frame));
    }
    FrameDecoder decoder;
    QList<DecodeResult> results;
    for (const QByteArray &packet : splitIntoPackets(stream, minPacketSize)) {
        EXPECT_LE(packet.size(), minPacketSize);
        results.append(decoder.feed(packet));
    }
    EXPECT_EQ(framesOf(results), sent);
    EXPECT_TRUE(errorsOf(results).isEmpty());
    EXPECT_FALSE(decoder.hasPartialFrame());
}

TEST(FrameCodec, ResynchronisesAfterBadFrames)
{
    const QByteArray good1 = encoded(0x05, 3, "self");
    QByteArray corrupt = encoded(0x07, 4, "message text");
    // The payload starts at byte 6, after marker, length, code and sequence, so byte 8 is the "s"
    // of "message", which becomes "3". The length stays right and only the checksum fails.
    corrupt[8] = static_cast<char>(corrupt[8] ^ 0x40);
    // The length reads 0x7FFF, or 32767, which is refused as soon as it is seen instead of being
    // waited for.
    const QByteArray badLength = bytes({0xB5, 0x7E, 0xFF, 0x7F});
    const QByteArray good2 = encoded(0x83, 0, {});

    struct Case {
        const char *name;
        QByteArray stream;
        QList<FrameErrorKind> errors;
    };
    // The noise ends in a lone first marker byte, which must not cost the real marker behind it.
    // The false start claims 0x40, or 64, bytes and so needs 70 with marker, length and checksum.
    // The two good frames take 12 and 8 bytes, and the 60 zeros fill it up; without them the
    // decoder would go on waiting and report nothing.
    const QList<Case> cases = {
        {"noise before", QByteArray("garbage\xB5") + good1 + good2, {}},
        {"bad checksum between", good1 + corrupt + good2, {FrameErrorKind::badChecksum}},
        {"bad length between", good1 + badLength + good2, {FrameErrorKind::badLength}},
        // A false start whose length swallows the real frames: they are found again after it.
        {"false start hides frames", bytes({0xB5, 0x7E, 0x40, 0x00}) + good1 + good2 + QByteArray(60, '\0'),
         {FrameErrorKind::badChecksum}},
    };
    for (const Case &c : cases) {
        // The results must not depend on the cutting: small packets, single bytes, and 1000, which
        // passes each of these streams whole.
        for (int packetSize : {minPacketSize, 1, 1000}) {
            FrameDecoder decoder;
            QList<DecodeResult> results;
            for (const QByteArray &packet : splitIntoPackets(c.stream, packetSize))
                results.append(decoder.feed(packet));
            const auto frames = framesOf(results);
            ASSERT_EQ(frames.size(), 2) << c.name << " packet size " << packetSize;
            EXPECT_EQ(frames[0].payload, QByteArray(frames[0].code == 0x05 ? "self" : ""));
            EXPECT_EQ(frames[1].code, 0x83) << c.name;
            EXPECT_EQ(errorsOf(results), c.errors) << c.name << " packet size " << packetSize;
        }
    }
}

TEST(FrameCodec, FlushStaleGivesUpAPartialFrameAndFindsWhatFollows)
{
    FrameDecoder decoder;
    // A false start claiming 300 bytes, then a real frame, then silence.
    const QByteArray good = encoded(0x0A, 2, "time");
    // Length 0x012C is 300, so the decoder waits for 306 bytes. It has 16, the real frame's 12
    // among them, and can report nothing yet.
    auto results = decoder.feed(bytes({0xB5, 0x7E, 0x2C, 0x01}) + good);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(decoder.hasPartialFrame());
    // Giving up reports the false start as truncated and then searches the bytes behind it, where
    // the real frame lies.
    results = decoder.flushStale();
    EXPECT_EQ(errorsOf(results), QList<FrameErrorKind>{FrameErrorKind::truncated});
    ASSERT_EQ(framesOf(results).size(), 1);
    EXPECT_EQ(framesOf(results)[0].payload, "time");
    EXPECT_FALSE(decoder.hasPartialFrame());
}

TEST(FrameCodec, BufferStaysBoundedWhateverComes)
{
    FrameDecoder decoder;
    // A huge chunk of start markers with a maximal length: each candidate is rejected.
    QByteArray flood;
    // Each group is a marker and the length 0x0202, or 514; 2000 of them make 8000 bytes in one
    // chunk.
    for (int i = 0; i < 2000; ++i)
        flood.append(bytes({0xB5, 0x7E, 0x02, 0x02}));
    decoder.feed(flood);
    EXPECT_LE(decoder.bufferedBytes(), maxFrameSize);
    decoder.feed(QByteArray(100000, 'z'));
    // One byte may be held back, as a stream can end on the first half of a marker.
    EXPECT_LE(decoder.bufferedBytes(), 1);
    EXPECT_GT(decoder.skippedBytes(), 99000);
}

// Random and mutated streams, for a bounded time, each round from its own seed so that a failure
// can be replayed. The decoder never holds more than one frame, yields an untouched stream exactly,
// and after a flipped bit, cut bytes or inserted junk still finds every frame the damage did not
// touch. (A damaged candidate passes CRC-16 with odds of 1 in 65536, so the mutated rounds are
// judged in sum.)
TEST(FrameCodecFuzz, RandomAndMutatedStreams)
{
    // Time sets the limit, so the number of rounds differs between machines.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    quint32 round = 0;
    qint64 intactFrames = 0;
    qint64 recoveredFrames = 0;
    qint64 strayFrames = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // The round number printed on a failure is all that is needed to build the same stream
        // again.
        QRandomGenerator random(++round);
        auto randomBytes = [&](int size) {
            QByteArray out(size, Qt::Uninitialized);
            for (auto &c : out)
                c = static_cast<char>(random.bounded(256));
            return out;
        };
        // The frame's place as a half-open range in the stream before damage, compared later with
        // the damaged range.
        struct Sent {
            Frame frame;
            qsizetype begin;
            qsizetype end;
        };
        QList<Sent> sent;
        QByteArray stream;
        // The upper bound is excluded, so a stream has 1 to 7 frames and is never empty, which the
        // mutations below rely on.
        const int count = random.bounded(1, 8);
        for (int i = 0; i < count; ++i) {
            Frame frame{.code = static_cast<quint8>(random.bounded(256)),
                        .sequence = static_cast<quint8>(random.bounded(256)),
                        .payload = randomBytes(random.bounded(0, maxPayload + 1))};
            const qsizetype begin = stream.size();
            stream.append(*encode(frame));
            sent.append({frame, begin, stream.size()});
            // About one frame in four is followed by up to 39 bytes of junk, even in rounds
            // without a mutation.
            if (random.bounded(4) == 0)
                stream.append(randomBytes(random.bounded(0, 40)));
        }
        // The damaged byte range [damageBegin, damageEnd) of the original stream.
        qsizetype damageBegin = stream.size();
        qsizetype damageEnd = stream.size();
        // 0 leaves the stream alone, 1 flips one bit, 2 cuts bytes out and 3 inserts junk.
        const int mutation = random.bounded(4);
        if (mutation == 1) {
            damageBegin = random.bounded(static_cast<int>(stream.size()));
            damageEnd = damageBegin + 1;
            stream[damageBegin] = static_cast<char>(stream[damageBegin] ^ (1 << random.bounded(8)));
        } else if (mutation == 2) {
            damageBegin = random.bounded(static_cast<int>(stream.size()));
            // Cuts 1 to 30 bytes but never past the end: with 5 bytes left the call is bounded(1,
            // 6), which gives at most 5.
            damageEnd = damageBegin + random.bounded(1, static_cast<int>(std::min<qsizetype>(stream.size() - damageBegin, 30)) + 1);
            stream.remove(damageBegin, damageEnd - damageBegin);
        } else if (mutation == 3) {
            // The added 1 allows an insertion at the very end. The range stays empty, since no
            // original byte is lost.
            damageBegin = random.bounded(static_cast<int>(stream.size()) + 1);
            damageEnd = damageBegin;
            stream.insert(damageBegin, randomBytes(random.bounded(0, 2000)));
        }
        FrameDecoder decoder;
        QList<DecodeResult> results;
        for (const QByteArray &packet : splitIntoPackets(stream, random.bounded(1, 600))) {
            results.append(decoder.feed(packet));
            ASSERT_LE(decoder.bufferedBytes(), maxFrameSize) << "round " << round;
        }
        // Junk can look like a start and hold back the real frames after it until the decoder is
        // told to give up.
        results.append(decoder.flushStale());
        ASSERT_FALSE(decoder.hasPartialFrame()) << "round " << round;
        const auto frames = framesOf(results);
        if (mutation == 0) {
            QList<Frame> expected;
            for (const Sent &s : sent)
                expected.append(s.frame);
            ASSERT_EQ(frames, expected) << "round " << round;
            continue;
        }
        // A copy from which each match is taken once, so two equal frames need two decoded ones.
        QList<Frame> remaining = frames;
        for (const Sent &s : sent) {
            // An insertion harms a frame only strictly inside it: for a frame at [10, 20),
            // position 15 does, 10 and 20 do not. For the others the ranges must overlap, so
            // damage at [20, 25) leaves that frame intact.
            const bool touched = mutation == 3 ? (s.begin < damageBegin && damageBegin < s.end)
                                               : (s.begin < damageEnd && damageBegin < s.end);
            if (touched)
                continue;
            ++intactFrames;
            if (remaining.removeOne(s.frame))
                ++recoveredFrames;
        }
        // A damaged frame may still come out whole, for instance when the cut bytes are replaced
        // by equal ones; only a frame that was never sent counts as stray.
        for (const Frame &frame : remaining) {
            bool wasSent = false;
            for (const Sent &s : sent)
                wasSent = wasSent || s.frame == frame;
            strayFrames += wasSent ? 0 : 1;
        }
    }
    ASSERT_GT(round, 10u);
    // At least 99.9 percent of the untouched frames must be found, reckoned in whole numbers.
    EXPECT_GE(recoveredFrames * 1000, intactFrames * 999) << recoveredFrames << " of " << intactFrames;
    // Allows one stray frame per 1000 rounds, so none at all in a shorter run.
    EXPECT_LE(strayFrames * 1000, qint64(round)) << strayFrames << " stray frames in " << round << " rounds";
}
