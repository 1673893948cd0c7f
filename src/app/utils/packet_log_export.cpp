/*
 * Turns captured BLE packets into text for the packet-log page. The small formatters for
 * direction, time, code and bytes feed the CSV and report builders, and all but the time one also
 * feed the search, so a query is compared with the forms the exports show. The builders return the
 * whole export as one string and writeFile() puts such a string on disk. Nothing is kept between
 * calls.
 */
#include "utils/packet_log_export.h"

#include "core/text_format.h"

#include <QSaveFile>

#include <stdexcept>

namespace PacketLogExport {

QString directionText(PacketDirection direction)
{
    return direction == PacketDirection::rx ? QStringLiteral("RX") : QStringLiteral("TX");
}

// The result depends on the machine's time zone, and the hour repeated when summer time ends reads
// the same both times.
QString timeText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString codeText(const std::optional<int> &code)
{
    if (!code)
        return {};
    // Only the low eight bits are shown: 0x105 reads "0x05" and -1 reads "0xFF". The upper-casing
    // applies to the digits, not to the "x".
    return QStringLiteral("0x") + bw::toHex(QByteArray(1, static_cast<char>(*code & 0xFF))).toUpper();
}

QString hexText(const QByteArray &data) { return bw::toHex(data, u" "); }

QList<BlePacketLog> filter(const QList<BlePacketLog> &logs, const std::optional<PacketDirection> &direction,
                           const QString &query)
{
    // The query is not trimmed, so a blank at its end has to match as well.
    const QString needle = query.toLower();
    QList<BlePacketLog> kept;
    for (const BlePacketLog &log : logs) {
        if (direction && log.direction != *direction)
            continue;
        if (!needle.isEmpty()) {
            // An entry without a code gives an empty text here, which no non-empty query matches.
            // In the form without blanks a match may start inside a byte: "57" finds b5 7e.
            const bool found = log.opcodeName.toLower().contains(needle) ||
                               log.description.toLower().contains(needle) ||
                               codeText(log.responseCode).toLower().contains(needle) ||
                               directionText(log.direction).toLower().contains(needle) ||
                               hexText(log.data).contains(needle) || bw::toHex(log.data).contains(needle);
            if (!found)
                continue;
        }
        kept.append(log);
    }
    return kept;
}

QString csvField(const QString &value)
{
    QString quoted = value;
    // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString toCsv(const QList<BlePacketLog> &logs)
{
    QString text = csvHeader + QLatin1Char('\n');
    for (const BlePacketLog &log : logs) {
        // The order must stay that of the columns in csvHeader.
        const QString fields[] = {timeText(log.timestamp),     directionText(log.direction),
                                  QString::number(log.data.size()), log.opcodeName,
                                  codeText(log.responseCode),  hexText(log.data),
                                  log.description};
        QStringList line;
        for (const QString &field : fields)
            line << csvField(field);
        text += line.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

QString toTextReport(const QList<BlePacketLog> &logs, const QDateTime &exportedAt)
{
    const QString rule(80, QLatin1Char('='));
    QString text;
    text += reportTitle + QLatin1Char('\n');
    text += rule + QLatin1Char('\n');
    text += QStringLiteral("Exported: ") + timeText(exportedAt) + QLatin1Char('\n');
    text += QStringLiteral("Total packets: ") + QString::number(logs.size()) + QLatin1Char('\n');
    text += rule + QLatin1Char('\n');
    text += QLatin1Char('\n');
    // Counts positions in the given list, so a filtered list is numbered from 1 again.
    int number = 0;
    for (const BlePacketLog &log : logs) {
        ++number;
        QString head = QLatin1Char('#') + QString::number(number) + QLatin1Char(' ') + timeText(log.timestamp) +
                       QLatin1Char(' ') + directionText(log.direction) + QLatin1Char(' ') + log.opcodeName;
        if (log.responseCode)
            head += QStringLiteral(" (") + codeText(log.responseCode) + QLatin1Char(')');
        text += head + QLatin1Char('\n');
        text += QStringLiteral("  Size: ") + QString::number(log.data.size()) + QStringLiteral(" bytes\n");
        if (!log.description.isEmpty())
            text += QStringLiteral("  Description: ") + log.description + QLatin1Char('\n');
        text += QStringLiteral("  Data: ") + hexText(log.data) + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text;
}

QString fileName(qint64 epochMs, const QString &extension)
{
    return QStringLiteral("ble_packets_") + QString::number(epochMs) + extension;
}

QString shareText(qsizetype count)
{
    return QStringLiteral("Exported ") + QString::number(count) + QStringLiteral(" BLE packets from Brimwave SAR app");
}

} // namespace PacketLogExport


namespace PacketLogExport {

void writeFile(const QString &path, const QString &text)
{
    const auto failed = [&](QSaveFile &file) {
        return std::runtime_error((QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString()).toStdString());
    };
    // The text goes to a temporary file until commit() renames it over `path`. An exception before
    // that leaves an older file of that name as it was.
    QSaveFile file(path);
    // Without the Text flag, line feeds are written unchanged on every platform.
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file);
    // The temporary folder is shared by every user of the machine; the radio traffic is not theirs.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw failed(file);
    }
    const QByteArray bytes = text.toUtf8();
    // Compares UTF-8 bytes, not characters; a short write and the error value -1 both end here.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw failed(file);
    }
    // Buffered data is flushed here, so a full disk may show only now.
    if (!file.commit())
        throw failed(file);
}

} // namespace PacketLogExport
