/*
 * Builds MBTiles files for tests in two ways. writeMbtiles fills a database directly with the rows
 * it is given, and gzipped can prepare tile bytes for it. makeTilemakerMap instead runs an OSM
 * extract through osmium and then tilemaker, which must be installed. Its result is a path, a
 * reason to skip, or neither when a test failure has been recorded.
 */
#pragma once

#include "sqlite/database.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <utility>
#include <vector>

namespace bw::test {

// gzip framing around `data` (the encoding MBTiles vector tiles use).
inline QByteArray gzipped(const QByteArray &data)
{
    // Zeroed fields select zlib's default allocators.
    z_stream stream{};
    // 15 is the largest window size, and adding 16 makes zlib write a gzip header and trailer
    // instead of its own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single Z_FINISH call can take the whole input
    // without a loop that grows the buffer.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes really produced, as the rest is uninitialised.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A small MBTiles file written by the test: `metadata` rows as given, tiles as (z, x, flipped row,
// bytes), and any extra SQL (views, triggers) a crafted file carries.
inline void writeMbtiles(const QString &path, const std::vector<std::pair<QString, QString>> &metadata,
                         const std::vector<std::tuple<int, int, int, QByteArray>> &tiles = {},
                         const char *extraSql = nullptr)
{
    // A file left from an earlier call would already have these tables, and CREATE TABLE would
    // fail on it.
    QFile::remove(path);
    sqlite::Database db(path, sqlite::Database::Mode::readWriteCreate);
    db.exec("CREATE TABLE metadata (name TEXT, value TEXT);"
            "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
            "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row)");
    sqlite::Statement row = db.prepare("INSERT INTO metadata VALUES (?, ?)");
    for (const auto &[name, value] : metadata) {
        // SQLite takes new bindings only on a statement that has been reset since it last ran.
        row.reset();
        row.bind(1, name).bind(2, value).run();
    }
    sqlite::Statement tile = db.prepare("INSERT INTO tiles VALUES (?, ?, ?, ?)");
    // Here row is the tile's row number and hides the metadata statement of the same name. It is
    // stored as given, so the caller does the flip: MBTiles counts rows from the south, and at
    // zoom 2 the row 1 from the north is stored as 4 - 1 - 1 = 2.
    for (const auto &[z, x, row, bytes] : tiles) {
        tile.reset();
        tile.bind(1, qint64(z)).bind(2, qint64(x)).bind(3, qint64(row)).bindBlob(4, bytes).run();
    }
    // Runs last, so it can refer to both tables, and its triggers do not fire for the rows
    // inserted above.
    if (extraSql)
        db.exec(extraSql);
}

// A real MBTiles file made by tilemaker (OpenMapTiles schema, gzip-compressed vector tiles) from
// a small OSM extract written here (a road, a building and a village near 46.05 N, 14.5 E), or from
// the extract given. Empty with `skipReason` set when the tools are missing.
struct TilemakerMap {
    QString path;
    QString skipReason;
};

// The folder must already exist, since the extract and both outputs are written into it under
// fixed names. A second call with the same folder therefore replaces the first extract.
inline TilemakerMap makeTilemakerMap(const QString &folder, const QByteArray &osmExtract = {})
{
    TilemakerMap map;
    const QString tilemaker = QStandardPaths::findExecutable(QStringLiteral("tilemaker"));
    const QString osmium = QStandardPaths::findExecutable(QStringLiteral("osmium"));
    const QString examples = QStringLiteral("/usr/share/doc/tilemaker/examples");
    if (tilemaker.isEmpty() || osmium.isEmpty() || !QFile::exists(examples + "/config-openmaptiles.json")) {
        map.skipReason = QStringLiteral("tilemaker and osmium-tool are not installed (scripts/install-deps installs them)");
        return map;
    }
    const QDir dir(folder);
    QFile xml(dir.filePath(QStringLiteral("extract.osm")));
    if (!xml.open(QIODevice::WriteOnly)) {
        map.skipReason = QStringLiteral("cannot write the OSM extract");
        return map;
    }
    if (!osmExtract.isEmpty())
        xml.write(osmExtract);
    else
        xml.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="brimwave-test">
  <bounds minlat="46.04" minlon="14.49" maxlat="46.06" maxlon="14.52"/>
  <node id="1" version="1" lat="46.050" lon="14.500"/>
  <node id="2" version="1" lat="46.052" lon="14.505"/>
  <node id="3" version="1" lat="46.055" lon="14.510"/>
  <node id="4" version="1" lat="46.051" lon="14.501"/>
  <node id="5" version="1" lat="46.051" lon="14.502"/>
  <node id="6" version="1" lat="46.0515" lon="14.502"/>
  <node id="7" version="1" lat="46.0515" lon="14.501"/>
  <node id="8" version="1" lat="46.053" lon="14.507"><tag k="place" v="village"/><tag k="name" v="Testna vas"/></node>
  <way id="10" version="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/><tag k="highway" v="primary"/><tag k="name" v="Glavna cesta"/></way>
  <way id="11" version="1"><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="4"/><tag k="building" v="yes"/></way>
</osm>
)");
    // Closing flushes the buffered text to disk before osmium, a separate process, reads it.
    xml.close();
    // Returns an empty text on success. A program that cannot start, runs longer than 60 seconds,
    // crashes or exits with a non-zero code gives a message with its error output.
    const auto run = [&](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString::fromUtf8(program.toUtf8() + " failed: " + process.readAllStandardError());
        return QString();
    };
    const QString pbf = dir.filePath(QStringLiteral("extract.osm.pbf"));
    const QString out = dir.filePath(QStringLiteral("extract.mbtiles"));
    // Converts the XML to PBF, the form handed to tilemaker below; the overwrite option allows a
    // folder to be used again.
    QString failure = run(osmium, {QStringLiteral("cat"), xml.fileName(), QStringLiteral("-o"), pbf, QStringLiteral("--overwrite")});
    // Skipped when the conversion failed, so the first error is the one reported.
    if (failure.isEmpty())
        failure = run(tilemaker, {QStringLiteral("--input"), pbf, QStringLiteral("--output"), out, QStringLiteral("--config"),
                                  examples + "/config-openmaptiles.json", QStringLiteral("--process"),
                                  examples + "/process-openmaptiles.lua"});
    if (!failure.isEmpty()) {
        // Installed but broken is a failure of the set-up, not a reason to skip.
        map.path.clear();
        map.skipReason.clear();
        // ADD_FAILURE does not leave the function, unlike the ASSERT macros, which cannot be used
        // where a value is returned. The caller gets both fields empty and has to stop by itself.
        ADD_FAILURE() << failure.toStdString();
        return map;
    }
    map.path = out;
    return map;
}

} // namespace bw::test
