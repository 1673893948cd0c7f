#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A read cursor over untrusted bytes. Every read is bounds-checked: one that would pass the end
// gives nothing and leaves the offset where it was.
class BufferReader {
public:
    explicit BufferReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    std::optional<quint8> readUInt8();
    std::optional<quint16> readUInt16BE(); // high byte first
    std::optional<quint32> readUInt32LE(); // low byte first

    qsizetype length() const { return m_bytes.size(); }
    qsizetype offset() const { return m_offset; }
    qsizetype remaining() const { return m_bytes.size() - m_offset; }

    // "BufferReader(length: 12, offset: 4, remaining: 8)".
    QString toString() const;

    // The text form of the error of a read past the end.
    static QString overflowErrorText();

private:
    // The `size` bytes at the offset, advancing past them; nullptr when fewer remain.
    const unsigned char *take(qsizetype size);

    QByteArray m_bytes;
    qsizetype m_offset = 0;
};
