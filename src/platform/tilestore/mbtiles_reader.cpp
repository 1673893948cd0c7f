/*
 * Reads metadata rows and single tiles from an MBTiles database under limits on value size and
 * statement work. MbtilesTileSource wraps one reader with a mutex, inflates tiles when asked to,
 * and turns exceptions into a missing tile plus a count. MbtilesReader itself lets errors through
 * to its caller.
 */
#include "tilestore/mbtiles_reader.h"

#include "tilestore/gzip.h"

namespace bw::tiles {

using sqlite::Database;
using sqlite::SqliteError;

namespace {
Database::Limits readerLimits()
{
    Database::Limits limits;
    limits.maxValueBytes = 32 * 1024 * 1024;
    limits.maxStepsPerStatement = 10'000'000;
    return limits;
}
} // namespace

MbtilesReader::MbtilesReader(const QString &path) : m_db(path, Database::Mode::readOnly, readerLimits()) {}

QList<std::pair<QString, QString>> MbtilesReader::metadataRows()
{
    // Columns are found by name, so their order and extra columns do not matter.
    sqlite::Statement statement = m_db.prepare("SELECT * FROM metadata");
    int nameColumn = -1;
    int valueColumn = -1;
    for (int column = 0; column < statement.columnCount(); ++column) {
        const QString name = statement.columnName(column);
        if (name == QLatin1String("name"))
            nameColumn = column;
        else if (name == QLatin1String("value"))
            valueColumn = column;
    }
    if (nameColumn < 0 || valueColumn < 0)
        throw SqliteError(QStringLiteral("the metadata table has no name and value columns"));
    QList<std::pair<QString, QString>> rows;
    while (statement.step()) {
        // Row 10,000 is still taken; one more throws.
        if (rows.size() >= maxMetadataRows)
            throw SqliteError(QStringLiteral("the metadata table has too many rows"));
        rows.append({statement.columnText(nameColumn), statement.columnText(valueColumn)});
    }
    return rows;
}

std::optional<QByteArray> MbtilesReader::tileData(const map::TileCoord &tile)
{
    // z up to 30 keeps 1 << z within an int, so it is tested before the shifts.
    if (tile.z < 0 || tile.z > 30 || tile.x < 0 || tile.y < 0 || tile.x >= (1 << tile.z) || tile.y >= (1 << tile.z))
        return std::nullopt;
    if (!m_tile.isValid())
        m_tile = m_db.prepare("SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ? LIMIT 1");
    // A call that threw may have left the statement in mid-row, and binding needs it reset.
    m_tile.reset();
    // At z 3 there are 8 rows, so y 1 becomes 8 - 1 - 1 = 6.
    const qint64 flippedRow = (qint64(1) << tile.z) - 1 - tile.y;
    m_tile.bind(1, qint64(tile.z)).bind(2, qint64(tile.x)).bind(3, flippedRow);
    std::optional<QByteArray> data;
    if (m_tile.step() && !m_tile.isNull(0))
        data = m_tile.columnBlob(0);
    m_tile.reset();
    return data;
}

MbtilesTileSource::MbtilesTileSource(const QString &path, bool gzipTiles) : m_reader(path), m_gzip(gzipTiles) {}

std::optional<QByteArray> MbtilesTileSource::readTile(const map::TileCoord &tile)
{
    // Held through the inflating too; the reader's one statement and m_failures are shared by the
    // threads.
    std::lock_guard lock(m_mutex);
    try {
        std::optional<QByteArray> data = m_reader.tileData(tile);
        // Tiles stored plain in a file marked gzip pass through unchanged, and an absent tile is
        // not counted as a failure.
        if (!data || !m_gzip || !looksCompressed(*data))
            return data;
        std::optional<QByteArray> inflated = inflateCapped(*data, maxInflatedBytes);
        if (!inflated)
            ++m_failures;
        return inflated;
    } catch (const std::exception &) {
        ++m_failures;
        return std::nullopt;
    }
}

int MbtilesTileSource::failures() const
{
    std::lock_guard lock(m_mutex);
    return m_failures;
}

} // namespace bw::tiles
