/*
 * Reads fixed-size integers from a byte buffer. The typed reads go through take(), which hands out
 * the bytes at the offset and moves past them, or gives nullptr and moves nothing.
 */
#include "services/byte_reader.h"

const unsigned char *BufferReader::take(qsizetype size)
{
    // A negative size would pass the remaining() test and move the offset backwards, so it is
    // refused first.
    if (size < 0 || remaining() < size)
        return nullptr;
    const auto *at = reinterpret_cast<const unsigned char *>(m_bytes.constData()) + m_offset;
    m_offset += size;
    return at;
}

std::optional<quint8> BufferReader::readUInt8()
{
    const unsigned char *at = take(1);
    if (!at)
        return std::nullopt;
    return at[0];
}

std::optional<quint16> BufferReader::readUInt16BE()
{
    const unsigned char *at = take(2);
    if (!at)
        return std::nullopt;
    // The bytes 0x01 0x2C give 0x012C, which is 300.
    return static_cast<quint16>((at[0] << 8) | at[1]);
}

std::optional<quint32> BufferReader::readUInt32LE()
{
    const unsigned char *at = take(4);
    if (!at)
        return std::nullopt;
    // Each byte is widened before its shift, so a high byte of 0x80 or more never lands in the
    // sign bit of an int.
    return static_cast<quint32>(at[0]) | (static_cast<quint32>(at[1]) << 8) | (static_cast<quint32>(at[2]) << 16)
        | (static_cast<quint32>(at[3]) << 24);
}

QString BufferReader::toString() const
{
    return QStringLiteral("BufferReader(length: ") + QString::number(length()) + QStringLiteral(", offset: ")
        + QString::number(offset()) + QStringLiteral(", remaining: ") + QString::number(remaining()) + QLatin1Char(')');
}

QString BufferReader::overflowErrorText()
{
    return QStringLiteral("Exception: Buffer overflow: attempting to read beyond buffer length");
}
