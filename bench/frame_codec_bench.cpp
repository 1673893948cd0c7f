/*
 * Measures the throughput of the frame codec: encoding, decoding a packetised stream, decoding
 * noise and the checksum alone. Inputs are built before the timed loops from a fixed byte pattern,
 * so runs are comparable. Each benchmark reports bytes processed, and DoNotOptimize keeps the
 * compiler from dropping results that nothing else reads.
 */
#include "ble/frame_codec.h"

#include <benchmark/benchmark.h>

using namespace bw::frame;

namespace {

QByteArray payloadOf(int size)
{
    // Uninitialized is fine because the loop writes each byte. The values wrap at 256 (i = 8 gives
    // 255, i = 9 gives 30) and repeat only after 256 bytes.
    QByteArray payload(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        payload[i] = static_cast<char>(i * 31 + 7);
    return payload;
}

// A stream of 64 frames of the given payload size.
QByteArray streamOf(int payloadSize)
{
    // Sequences run from 1 to 64, within quint8. The payload size must be one encode() accepts, as
    // its result is dereferenced directly.
    QByteArray stream;
    for (int i = 0; i < 64; ++i)
        stream.append(*encode(Frame{.code = 0x07, .sequence = static_cast<quint8>(i + 1), .payload = payloadOf(payloadSize)}));
    return stream;
}

void BM_Encode(benchmark::State &state)
{
    const Frame frame{.code = 0x07, .sequence = 1, .payload = payloadOf(static_cast<int>(state.range(0)))};
    // Sums encoded sizes, not payload sizes.
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto encoded = encode(frame);
        benchmark::DoNotOptimize(encoded);
        bytes += encoded->size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(64)->Arg(512);

// Decoding as the link sees it: the stream cut into notification packets.
void BM_DecodePackets(benchmark::State &state)
{
    const QByteArray stream = streamOf(static_cast<int>(state.range(0)));
    const QList<QByteArray> packets = splitIntoPackets(stream, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // A new decoder per round, so no state carries over from the previous pass.
        FrameDecoder decoder;
        int frames = 0;
        for (const QByteArray &packet : packets)
            frames += static_cast<int>(decoder.feed(packet).size());
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
// Each pair is payload size, then packet size.
BENCHMARK(BM_DecodePackets)->Args({64, 20})->Args({64, 244})->Args({512, 20})->Args({512, 514});

// The worst case for resynchronisation: noise full of start markers with plausible lengths.
void BM_DecodeHostileNoise(benchmark::State &state)
{
    // 4096 copies of four bytes: 16384 bytes per round.
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise.append(QByteArray::fromHex("b57e0002"));
    for (auto _ : state) {
        FrameDecoder decoder;
        benchmark::DoNotOptimize(decoder.feed(noise).size());
        benchmark::DoNotOptimize(decoder.flushStale().size());
    }
    state.SetBytesProcessed(state.iterations() * noise.size());
}
BENCHMARK(BM_DecodeHostileNoise);

void BM_Crc16(benchmark::State &state)
{
    const QByteArray data = payloadOf(514);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc16(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Crc16);

} // namespace

// The library's own main is enough, since nothing here needs an application object or event loop.
BENCHMARK_MAIN();
