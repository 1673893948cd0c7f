/*
 * Classifies an MBTiles file by its format text and renders its size for display, choosing the
 * largest binary unit that the size reaches.
 */
#include "models/mbtiles_metadata.h"

namespace {
// size / unit with `decimals` decimals, a tie rounded up, in exact integer arithmetic.
QString scaled(qint64 size, qint64 unit, int decimals)
{
    const qint64 factor = decimals == 1 ? 10 : 100;
    // Adding half a unit before dividing rounds to nearest: 1536 bytes in KB give (15360 + 512) /
    // 1024 = 15, shown as "1.5".
    const qint64 units = (size * factor + unit / 2) / unit;
    QString fraction = QString::number(units % factor);
    // Restores leading zeros lost in the number: a remainder of 5 with two decimals becomes "05".
    while (fraction.size() < decimals)
        fraction.prepend(u'0');
    return QString::number(units / factor) + u'.' + fraction;
}
} // namespace

bool MbtilesMetadata::isVector() const { return format == QLatin1String("pbf") || format == QLatin1String("mvt"); }

QString MbtilesMetadata::fileSizeFormatted() const
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = kib * 1024;
    constexpr qint64 gib = mib * 1024;
    if (fileSize < kib)
        return QString::number(fileSize) + QStringLiteral(" B");
    if (fileSize < mib)
        return scaled(fileSize, kib, 1) + QStringLiteral(" KB");
    if (fileSize < gib)
        return scaled(fileSize, mib, 1) + QStringLiteral(" MB");
    return scaled(fileSize, gib, 2) + QStringLiteral(" GB");
}
