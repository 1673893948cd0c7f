#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

enum class PacketDirection { rx, tx };

// One packet of the radio link as the frame layer saw it. Secrets inside a packet (a room password,
// the pairing PIN) are masked in `data` before the entry is made.
struct BlePacketLog {
    QDateTime timestamp;
    PacketDirection direction = PacketDirection::rx;
    QByteArray data;                 // the frame as sent or received (masked where it carries a secret)
    std::optional<int> responseCode; // the frame's command, response or push code
    QString opcodeName;              // readable name of that code
    QString description;             // short human-readable summary of the payload
};
