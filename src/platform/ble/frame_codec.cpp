/*
 * Encodes and decodes the radio's framed byte stream. Sending goes through encode, which seals the
 * body with crc16, and splitIntoPackets, which cuts bytes to the link's packet size. Receiving
 * goes through FrameDecoder: feed appends input to m_buffer and drain takes out what is complete,
 * adding frames and errors to one list in stream order. Between calls m_buffer is empty, holds a
 * lone first marker byte, or begins with the marker of an unfinished frame, and flushStale relies
 * on that.
 */
#include "ble/frame_codec.h"

#include <algorithm>
#include <array>

namespace bw::frame {

namespace {

// Entry n is the CRC register after shifting byte n through it from the top bit down. For n = 1
// the register starts at 0x0100, seven plain shifts bring it to 0x8000, and the eighth shifts that
// bit out and leaves 0x1021.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        quint16 crc = static_cast<quint16>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<quint16>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[byte] = crc;
    }
    return table;
}

constexpr auto crcTable = makeCrcTable();

quint8 byteAt(const QByteArray &bytes, qsizetype index) { return static_cast<quint8>(bytes[index]); }

// A first marker byte at the very end is no match, because its partner is still unknown; drain
// decides whether to keep it.
qsizetype findSync(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (byteAt(bytes, i) == syncByte0 && byteAt(bytes, i + 1) == syncByte1)
            return i;
    }
    return -1;
}

} // namespace

quint16 crc16(QByteArrayView data)
{
    quint16 crc = 0xFFFF;
    // The register's high byte combined with the next data byte selects the table entry, which
    // replaces eight single-bit steps. The cast through quint8 keeps a negative char from being
    // sign-extended into the index.
    for (const char c : data)
        crc = static_cast<quint16>((crc << 8) ^ crcTable[((crc >> 8) ^ static_cast<quint8>(c)) & 0xFF]);
    return crc;
}

std::optional<QByteArray> encode(const Frame &frame)
{
    if (frame.payload.size() > maxPayload)
        return std::nullopt;
    const auto bodyLength = static_cast<quint16>(minBodyLength + frame.payload.size());
    QByteArray out;
    out.reserve(headerSize + bodyLength + trailerSize);
    out.append(static_cast<char>(syncByte0));
    out.append(static_cast<char>(syncByte1));
    out.append(static_cast<char>(bodyLength & 0xFF));
    out.append(static_cast<char>(bodyLength >> 8));
    out.append(static_cast<char>(frame.code));
    out.append(static_cast<char>(frame.sequence));
    out.append(frame.payload);
    // The CRC is taken over what has been written so far minus the two marker bytes, so it must be
    // computed before the trailer is appended.
    const quint16 crc = crc16(QByteArrayView(out).sliced(2));
    out.append(static_cast<char>(crc & 0xFF));
    out.append(static_cast<char>(crc >> 8));
    return out;
}

QList<QByteArray> splitIntoPackets(QByteArrayView data, int packetSize)
{
    // A size of zero would divide by zero below and never advance the loop; a negative one would
    // run backwards.
    const qsizetype size = std::max(packetSize, 1);
    QList<QByteArray> packets;
    // The division rounds up: 45 bytes in packets of 20 give (45 + 19) / 20 = 3, namely 20, 20 and
    // 5 bytes. Empty data gives an empty list.
    packets.reserve((data.size() + size - 1) / size);
    for (qsizetype offset = 0; offset < data.size(); offset += size)
        packets.append(data.sliced(offset, std::min(size, data.size() - offset)).toByteArray());
    return packets;
}

const char *errorKindName(FrameErrorKind kind)
{
    switch (kind) {
    case FrameErrorKind::badLength:
        return "bad length";
    case FrameErrorKind::badChecksum:
        return "bad checksum";
    case FrameErrorKind::truncated:
        return "truncated frame";
    }
    return "frame error";
}

QList<DecodeResult> FrameDecoder::feed(QByteArrayView bytes)
{
    QList<DecodeResult> out;
    // Take the input in slices that fit the buffer, so that no chunk, however large, makes the
    // buffer grow beyond one frame.
    while (!bytes.isEmpty()) {
        // Room is at least 1, since drain leaves less than one whole frame behind; otherwise this
        // loop would stand still.
        const qsizetype room = maxFrameSize - m_buffer.size();
        const qsizetype take = std::min(room, bytes.size());
        m_buffer.append(bytes.first(take));
        bytes = bytes.sliced(take);
        drain(out);
    }
    return out;
}

QList<DecodeResult> FrameDecoder::flushStale()
{
    QList<DecodeResult> out;
    while (!m_buffer.isEmpty()) {
        if (m_buffer.size() < 2) {
            // A lone first marker byte: noise, not a frame.
            m_skipped += m_buffer.size();
            m_buffer.clear();
            break;
        }
        // With two or more bytes left, the buffer starts with a full marker. Each pass removes at
        // least one byte, so the loop ends, and drain may still find whole frames behind the false
        // start.
        rejectCandidate(FrameErrorKind::truncated, m_buffer.size(), out);
        drain(out);
    }
    return out;
}

void FrameDecoder::reset()
{
    m_buffer.clear();
    m_skipped = 0;
}

void FrameDecoder::rejectCandidate(FrameErrorKind kind, qsizetype length, QList<DecodeResult> &out)
{
    // The bytes are copied out before the removal below shifts the buffer. The reported length may
    // exceed the single byte that is dropped, so the same bytes can appear again in a later
    // result.
    out.append(FrameError{.kind = kind, .bytes = m_buffer.left(std::min<qsizetype>(length, maxFrameSize))});
    // Resume right after the start marker's first byte: the real frame may begin inside the
    // rejected candidate.
    m_buffer.remove(0, 1);
}

void FrameDecoder::drain(QList<DecodeResult> &out)
{
    for (;;) {
        const qsizetype start = findSync(m_buffer);
        if (start < 0) {
            // Keep a trailing first marker byte: its partner may come with the next packet.
            const bool keepLast = !m_buffer.isEmpty() && byteAt(m_buffer, m_buffer.size() - 1) == syncByte0;
            const qsizetype drop = m_buffer.size() - (keepLast ? 1 : 0);
            m_skipped += drop;
            m_buffer.remove(0, drop);
            return;
        }
        if (start > 0) {
            m_skipped += start;
            m_buffer.remove(0, start);
        }
        if (m_buffer.size() < headerSize)
            return;
        // Length bytes 05 00 give 5: code, sequence and three payload bytes, for a total of 4 + 5
        // + 2 = 11. The range check comes before waiting for the rest, so a nonsense length cannot
        // stall the stream.
        const int bodyLength = byteAt(m_buffer, 2) | (byteAt(m_buffer, 3) << 8);
        if (bodyLength < minBodyLength || bodyLength > maxBodyLength) {
            rejectCandidate(FrameErrorKind::badLength, headerSize, out);
            continue;
        }
        const qsizetype total = headerSize + bodyLength + trailerSize;
        if (m_buffer.size() < total)
            return;
        // The slice starts at the length field, hence two bytes more than the body.
        const quint16 expected = crc16(QByteArrayView(m_buffer).sliced(2, 2 + bodyLength));
        const quint16 stored =
            static_cast<quint16>(byteAt(m_buffer, headerSize + bodyLength) | (byteAt(m_buffer, headerSize + bodyLength + 1) << 8));
        if (expected != stored) {
            rejectCandidate(FrameErrorKind::badChecksum, total, out);
            continue;
        }
        out.append(Frame{.code = byteAt(m_buffer, 4),
                         .sequence = byteAt(m_buffer, 5),
                         .payload = m_buffer.mid(6, bodyLength - minBodyLength)});
        // The loop goes on after a good frame, as one packet may carry the end of one frame and
        // the start of the next.
        m_buffer.remove(0, total);
    }
}

} // namespace bw::frame
