#pragma once

#include "models/ble_packet_log.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The packet-log page's texts: how an entry reads in the list, which entries a search matches, and
// the two export forms (a CSV file and a text report). Pure functions; writing and sharing the
// files is the page's business.
namespace PacketLogExport {

inline const QString csvHeader = QStringLiteral("Timestamp,Direction,Size (bytes),Opcode Name,Code,Hex Data,Description");
inline const QString reportTitle = QStringLiteral("Brimwave BLE Packet Logs");
inline const QString shareSubject = QStringLiteral("Brimwave BLE Packet Logs");

// "RX" or "TX".
QString directionText(PacketDirection direction);
// Local time, ISO 8601 with milliseconds and no zone ("2025-03-12T14:03:05.123").
QString timeText(const QDateTime &time);
// "0x05", or "" without a code.
QString codeText(const std::optional<int> &code);
// Lower-case bytes separated by blanks ("b5 7e 02 00").
QString hexText(const QByteArray &data);

// The entries of `direction` (all when none) that match `query`: a case-insensitive substring of
// the opcode name, the description, the code, the direction or the hex data (with or without the
// blanks between bytes). An empty query matches everything. The order is kept.
QList<BlePacketLog> filter(const QList<BlePacketLog> &logs, const std::optional<PacketDirection> &direction,
                           const QString &query);

// One RFC 4180 field, always quoted: quotes doubled, commas and line breaks kept inside.
QString csvField(const QString &value);
// The header line and one line per entry, each ending in a line feed.
QString toCsv(const QList<BlePacketLog> &logs);
// The six head lines ("Exported: " with `exportedAt`), then one block per entry.
QString toTextReport(const QList<BlePacketLog> &logs, const QDateTime &exportedAt);

// "ble_packets_" + epoch milliseconds + extension (".csv" or ".txt").
QString fileName(qint64 epochMs, const QString &extension);
// "Exported " + count + " BLE packets from Brimwave SAR app".
QString shareText(qsizetype count);

// Writes `text` as UTF-8 to `path` atomically (a file of that name is replaced only when the whole
// text has been written), readable by its owner only. Throws std::runtime_error with the file
// system's reason.
void writeFile(const QString &path, const QString &text);
} // namespace PacketLogExport
