/*
 * Helpers shared by the vector tile tests: they find fixtures, run Node scripts as peers and build
 * small tiles by hand. To make a tile, path turns points into geometry numbers, a TestFeature
 * carries them, writeLayer appends them to a string as a layer, and deflated compresses the result
 * if wanted. The file and process helpers record a test failure and return empty bytes when
 * something goes wrong, so the calling test runs on unless it checks.
 */
#pragma once

#include <protozero/pbf_writer.hpp>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace bw::vt::test {

// The directories come from macros that the build must define as string literals.
inline QString peersDir() { return QStringLiteral(BW_NODE_PEERS_DIR); }
inline QString fixturesDir() { return peersDir() + QStringLiteral("/node_modules/@mapbox/mvt-fixtures"); }
inline QString testDir() { return QStringLiteral(BW_VECTORTILE_TEST_DIR); }

// The peers are part of the test set-up: missing ones fail the test, they never skip it.
inline ::testing::AssertionResult peersInstalled()
{
    // Looks for one directory and one package file only, as a sign that the packages were
    // installed.
    if (QDir(fixturesDir()).exists() && QFile::exists(peersDir() + QStringLiteral("/node_modules/@maplibre/maplibre-gl-style-spec/package.json")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "npm packages missing in " << peersDir().toStdString()
                                         << ": run scripts/install-deps";
}

inline QString nodeProgram()
{
    QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Falls back to the name nodejs; the result is empty when neither is on the path.
    return node.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("nodejs")) : node;
}

// Runs one of the peer scripts and returns what it printed; empty with a test failure otherwise.
inline QByteArray runPeer(const QString &script, const QStringList &arguments, int timeoutMs = 120000)
{
    const QString node = nodeProgram();
    if (node.isEmpty()) {
        ADD_FAILURE() << "node is not installed: run scripts/install-deps";
        return {};
    }
    QProcess process;
    process.setWorkingDirectory(peersDir());
    process.start(node, QStringList{peersDir() + QLatin1Char('/') + script} + arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "node did not start: " << process.errorString().toStdString();
        return {};
    }
    QByteArray out;
    // waitForFinished also returns false when the process has already ended, so the state check
    // below is what leaves the loop then. Without it the loop would count down to a false timeout.
    while (!process.waitForFinished(100)) {
        out += process.readAllStandardOutput();
        if (process.state() == QProcess::NotRunning)
            break;
        // Each slice of 100 ms is taken off the budget, so the default of 120000 allows about 1200
        // slices. Starting the process has its own limit above.
        if ((timeoutMs -= 100) <= 0) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << script.toStdString() << " did not finish in time";
            return {};
        }
    }
    // Picks up what was printed after the last slice.
    out += process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << script.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return out;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

// Every real-world fixture tile, in a stable order.
inline QStringList realWorldTiles()
{
    QStringList files;
    // A missing directory lists as empty, so without the packages this returns no files and
    // reports no failure.
    QDir root(fixturesDir() + QStringLiteral("/real-world"));
    for (const QString &city : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &file : QDir(root.filePath(city)).entryList({QStringLiteral("*.mvt"), QStringLiteral("*.mvt.gz")}, QDir::Files, QDir::Name))
            files << root.filePath(city) + QLatin1Char('/') + file;
    return files;
}

// `data` deflated; windowBits 15: zlib stream, 31: gzip member.
inline QByteArray deflated(const QByteArray &data, int windowBits = 31)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Asked after the initialisation, so the bound takes the chosen wrapper into account. The
    // whole output must fit, because deflate is called once with Z_FINISH and returns Z_STREAM_END
    // only if it had enough room.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size())) + 32), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(::deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts off the tail of the buffer that was never written.
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The low three bits hold the command and the rest its repeat count: a LineTo (2) for 3 points is
// 3 * 8 + 2 = 26.
inline std::uint32_t command(std::uint32_t id, std::uint32_t count) { return (count << 3) | id; }
// Folds the sign into the lowest bit so that small negative steps stay small: 0, -1, 1, -2 become
// 0, 1, 2, 3. The shift by 31 gives all ones for a negative value and zero otherwise.
inline std::uint32_t zigzag(std::int32_t v) { return (std::uint32_t(v) << 1) ^ std::uint32_t(v >> 31); }

// Geometry commands from absolute points: one MoveTo, LineTos, and a ClosePath for rings.
inline std::vector<std::uint32_t> path(std::initializer_list<std::pair<int, int>> points, bool close)
{
    std::vector<std::uint32_t> out;
    // The cursor starts at the origin on each call. In a tile it carries on within a feature, so
    // two results cannot simply be joined into one geometry.
    int x = 0;
    int y = 0;
    std::size_t i = 0;
    for (auto [px, py] : points) {
        if (i == 0)
            out.push_back(command(1, 1));
        else if (i == 1)
            out.push_back(command(2, std::uint32_t(points.size() - 1)));
        // Points are stored as steps from the previous one. The square (0,0), (4096,0),
        // (4096,4096), (0,4096) becomes 9, 0, 0, 26, 8192, 0, 0, 8192, 8191, 0 and, when closed,
        // 15.
        out.push_back(zigzag(px - x));
        out.push_back(zigzag(py - y));
        x = px;
        y = py;
        ++i;
    }
    // ClosePath takes no point and returns to the start by itself, so callers must not repeat the
    // first corner.
    if (close)
        out.push_back(command(7, 1));
    return out;
}

// The type is the format's number: 1 point, 2 line, 3 polygon. The geometry is already encoded, as
// path returns it.
struct TestFeature {
    int type = 1;
    std::vector<std::uint32_t> geometry;
    std::vector<std::pair<std::string, std::string>> properties; // string values
    std::optional<std::uint64_t> id;
};

// Writes a version 2 layer of string-valued features.
inline void writeLayer(std::string &tile, const std::string &name, const std::vector<TestFeature> &features, std::uint32_t extent = 4096)
{
    // The writer appends to the string, so repeated calls with the same one give a tile of several
    // layers.
    protozero::pbf_writer tileWriter{tile};
    // A nested writer fills in its length when it is destroyed, and its parent must not be written
    // to before that. This is why the feature and value writers below live inside their loop
    // bodies.
    protozero::pbf_writer layer{tileWriter, 3};
    layer.add_uint32(15, 2);
    layer.add_string(1, name);
    std::vector<std::string> keys;
    std::vector<std::string> values;
    // Finds the item in the table or appends it, so equal strings share one index. Two features
    // with the same single property both get the tags 0, 0.
    auto indexOf = [](std::vector<std::string> &table, const std::string &item) {
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i] == item)
                return std::uint32_t(i);
        table.push_back(item);
        return std::uint32_t(table.size() - 1);
    };
    for (const TestFeature &f : features) {
        protozero::pbf_writer feature{layer, 2};
        if (f.id)
            feature.add_uint64(1, *f.id);
        std::vector<std::uint32_t> tags;
        for (const auto &[k, v] : f.properties) {
            tags.push_back(indexOf(keys, k));
            tags.push_back(indexOf(values, v));
        }
        feature.add_packed_uint32(2, tags.begin(), tags.end());
        feature.add_enum(3, f.type);
        feature.add_packed_uint32(4, f.geometry.begin(), f.geometry.end());
    }
    // The tables are complete only once all features have been through, so they follow them. Their
    // order must stay as collected, since the tags refer to positions.
    for (const std::string &k : keys)
        layer.add_string(3, k);
    for (const std::string &v : values) {
        protozero::pbf_writer value{layer, 4};
        value.add_string(1, v);
    }
    layer.add_uint32(5, extent);
}

} // namespace bw::vt::test
