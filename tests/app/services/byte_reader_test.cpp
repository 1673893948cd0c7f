/*
 * Checks that BufferReader reads big-endian and little-endian integers from one moving offset, and
 * that a read past the end returns an empty optional.
 */
#include "services/byte_reader.h"

#include <gtest/gtest.h>

TEST(BufferReader, ReadsInByteOrder)
{
    BufferReader reader(QByteArray::fromHex("ab0102c4c5be02ff"));
    EXPECT_EQ(reader.readUInt8(), 0xAB);
    EXPECT_EQ(reader.readUInt16BE(), 0x0102);
    EXPECT_EQ(reader.readUInt32LE(), 0x02BEC5C4u);
    // The reads so far took 1 + 2 + 4 = 7 of 8 bytes.
    EXPECT_EQ(reader.toString(), QStringLiteral("BufferReader(length: 8, offset: 7, remaining: 1)"));
    EXPECT_EQ(reader.readUInt8(), 0xFF);
    EXPECT_EQ(reader.remaining(), 0);
}

TEST(BufferReader, ReadPastTheEndFailsAndKeepsTheOffset)
{
    BufferReader reader(QByteArray::fromHex("010203"));
    // A failed read consumes nothing, so a smaller read can still take the bytes that are left, as
    // the last 03 shows below.
    EXPECT_EQ(reader.readUInt32LE(), std::nullopt);
    EXPECT_EQ(reader.offset(), 0);
    EXPECT_EQ(reader.readUInt16BE(), 0x0102);
    EXPECT_EQ(reader.readUInt16BE(), std::nullopt);
    EXPECT_EQ(reader.offset(), 2);
    EXPECT_EQ(reader.readUInt8(), 0x03);
    EXPECT_EQ(reader.readUInt8(), std::nullopt);
    EXPECT_EQ(reader.toString(), QStringLiteral("BufferReader(length: 3, offset: 3, remaining: 0)"));

    BufferReader empty{QByteArray()};
    EXPECT_EQ(empty.readUInt8(), std::nullopt);
    EXPECT_EQ(BufferReader::overflowErrorText(),
              QStringLiteral("Exception: Buffer overflow: attempting to read beyond buffer length"));
}
