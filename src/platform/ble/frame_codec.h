#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <optional>
#include <variant>

// The envelope of the companion radio's frame protocol (docs/radio-frame-protocol.md): a byte
// stream of frames, each
//   B5 7E | length (u16 LE) | code | sequence | payload | CRC-16 (u16 LE)
// where length counts code, sequence and payload and the CRC covers length to payload. Everything
// here is pure: no I/O, no clock, so tests and benchmarks drive it directly.
namespace bw::frame {

constexpr quint8 syncByte0 = 0xB5;
constexpr quint8 syncByte1 = 0x7E;
constexpr int headerSize = 4;    // sync (2) + length (2)
constexpr int trailerSize = 2;   // CRC-16
constexpr int maxPayload = 512;
constexpr int minBodyLength = 2; // code + sequence
constexpr int maxBodyLength = minBodyLength + maxPayload;
constexpr int maxFrameSize = headerSize + maxBodyLength + trailerSize;
// Smallest packet a Bluetooth LE link carries (default ATT MTU 23 minus 3).
constexpr int minPacketSize = 20;

struct Frame {
    quint8 code = 0;
    quint8 sequence = 0; // 0: a push of the radio; 1-255: a command and the answers to it
    QByteArray payload;

    friend bool operator==(const Frame &, const Frame &) = default;
};

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no reflection, no final xor).
quint16 crc16(QByteArrayView data);

// The frame's bytes; nullopt when the payload exceeds maxPayload.
std::optional<QByteArray> encode(const Frame &frame);

// Splits `data` into consecutive packets of at most `packetSize` bytes (at least 1).
QList<QByteArray> splitIntoPackets(QByteArrayView data, int packetSize);

enum class FrameErrorKind {
    badLength,   // the length field is below 2 or above maxBodyLength
    badChecksum, // the CRC does not match
    truncated,   // a started frame was given up (flushStale) before its last byte came
};

struct FrameError {
    FrameErrorKind kind = FrameErrorKind::badChecksum;
    QByteArray bytes; // the rejected candidate, at most maxFrameSize bytes

    friend bool operator==(const FrameError &, const FrameError &) = default;
};

using DecodeResult = std::variant<Frame, FrameError>;

const char *errorKindName(FrameErrorKind kind);

// Reassembles frames from a stream of packets cut anywhere. Bytes before a start marker are
// skipped as noise; a candidate frame with a bad length or checksum is reported and decoding
// resumes one byte after its start marker, so a frame hidden behind a false start is still found.
// The buffer never holds more than maxFrameSize bytes.
class FrameDecoder {
public:
    QList<DecodeResult> feed(QByteArrayView bytes);
    // Gives up on a started frame whose remaining bytes never came (the link fell silent): the
    // candidate is reported as truncated and the bytes after its start marker are scanned again.
    QList<DecodeResult> flushStale();
    void reset();

    bool hasPartialFrame() const { return !m_buffer.isEmpty(); }
    qsizetype bufferedBytes() const { return m_buffer.size(); }
    // Bytes dropped while looking for a start marker, since construction or reset.
    qint64 skippedBytes() const { return m_skipped; }

private:
    void drain(QList<DecodeResult> &out);
    void rejectCandidate(FrameErrorKind kind, qsizetype length, QList<DecodeResult> &out);

    QByteArray m_buffer;
    qint64 m_skipped = 0;
};

} // namespace bw::frame
