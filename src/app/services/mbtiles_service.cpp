/*
 * Keeps a folder of MBTiles maps under the user's documents: finds, describes, imports and deletes
 * them. readMetadata does the checking for both reading and importing, and reports a bad file by
 * throwing. getMetadata and importMbtilesFile catch that, log it and return an empty optional, so
 * one bad file does not stop getAllMetadata. A failure to find or create the folder does leave
 * getMbtilesDirectory as an exception, and listMbtilesFiles and getAllMetadata pass it on to their
 * caller.
 */
#include "services/mbtiles_service.h"

#include "core/logging.h"
#include "core/text_format.h"
#include "tilestore/file_copy.h"
#include "tilestore/mbtiles_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

using bw::logDebug;

namespace {

constexpr char16_t folderName[] = u"offline_maps";
constexpr char16_t extension[] = u".mbtiles";

// Throws a std::exception type on purpose: the handlers in getMetadata and importMbtilesFile catch
// by that base and turn the reason into a log line.
[[noreturn]] void fail(const QString &reason) { throw std::runtime_error(reason.toStdString()); }

std::optional<double> readNumber(const QString &text) { return bw::parseDouble(QStringView(text).trimmed()); }

double requireNumber(const QHash<QString, QString> &values, const QString &key)
{
    const std::optional<double> number = readNumber(values.value(key));
    if (!number)
        fail(QStringLiteral("The metadata value \"") + key + QStringLiteral("\" is not a number: ") + values.value(key));
    return *number;
}

// A missing key is fine and gives an empty optional; a present one must be a number. Fractions are
// cut off, so 14.0 gives 14 and 3.7 gives 3. The range is checked before the cast, because
// converting a double that does not fit an int is undefined.
std::optional<int> zoomValue(const QHash<QString, QString> &values, const QString &key)
{
    if (!values.contains(key))
        return std::nullopt;
    const double value = std::trunc(requireNumber(values, key));
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail(QStringLiteral("The metadata value \"") + key + QStringLiteral("\" is out of range: ") + values.value(key));
    return int(value);
}

} // namespace

// Opens path but records file in the result. The two differ during an import, where the temporary
// copy is read and the final name is recorded.
MbtilesMetadata MbtilesService::readMetadata(const QString &path, const QString &file, qint64 fileSize)
{
    // If a name occurs in several rows, the last one wins. The reader lives only in the inner
    // block, so it is gone before the checks start and before an import renames the file.
    QHash<QString, QString> values;
    {
        bw::tiles::MbtilesReader reader(path);
        for (const auto &[name, value] : reader.metadataRows())
            values.insert(name, value);
    }

    std::optional<QString> bounds;
    if (values.contains(QStringLiteral("bounds"))) {
        // A value without exactly four parts is ignored and leaves the bounds empty, while four
        // parts that are not all numbers reject the file. For 13.4,45.4,16.6,46.9 the output order
        // is 45.4, 13.4, 46.9, 16.6: latitude before longitude, south-west corner first.
        const QStringList parts = values.value(QStringLiteral("bounds")).split(u',');
        if (parts.size() == 4) {
            double edges[4];
            for (int i = 0; i < 4; ++i) {
                const std::optional<double> number = readNumber(parts[i]);
                if (!number)
                    fail(QStringLiteral("The metadata value \"bounds\" is not four numbers: ")
                         + values.value(QStringLiteral("bounds")));
                edges[i] = *number;
            }
            // Stored west, south, east, north; shown as the bounds record prints itself.
            bounds = QStringLiteral("LatLngBounds(") + bw::formatDouble(edges[1]) + QStringLiteral(", ")
                     + bw::formatDouble(edges[0]) + QStringLiteral(", ") + bw::formatDouble(edges[3])
                     + QStringLiteral(", ") + bw::formatDouble(edges[2]) + u')';
        }
    }
    // Checked but not kept: a centre of three parts must be all numbers, or the file is rejected.
    if (values.contains(QStringLiteral("center"))) {
        const QStringList parts = values.value(QStringLiteral("center")).split(u',');
        if (parts.size() == 3) {
            for (const QString &part : parts) {
                if (!readNumber(part))
                    fail(QStringLiteral("The metadata value \"center\" is not three numbers: ")
                         + values.value(QStringLiteral("center")));
            }
        }
    }
    if (!values.contains(QStringLiteral("name")))
        fail(QStringLiteral("The MBTiles file has no \"name\" in its metadata"));
    if (!values.contains(QStringLiteral("format")))
        fail(QStringLiteral("The MBTiles file has no \"format\" in its metadata"));
    if (values.contains(QStringLiteral("type"))) {
        const QString type = values.value(QStringLiteral("type"));
        if (type != QLatin1String("baselayer") && type != QLatin1String("overlay"))
            fail(QStringLiteral("The MBTiles file contains an unsupported tile layer type: ") + type);
    }
    const std::optional<int> minZoom = zoomValue(values, QStringLiteral("minzoom"));
    const std::optional<int> maxZoom = zoomValue(values, QStringLiteral("maxzoom"));
    if (values.contains(QStringLiteral("version")))
        requireNumber(values, QStringLiteral("version"));

    return MbtilesMetadata{
        .name = values.value(QStringLiteral("name")),
        .description = values.contains(QStringLiteral("description"))
                           ? std::optional<QString>(values.value(QStringLiteral("description")))
                           : std::nullopt,
        .bounds = bounds,
        .minZoom = minZoom,
        .maxZoom = maxZoom,
        .format = values.value(QStringLiteral("format")),
        .file = file,
        .fileSize = fileSize,
    };
}

QCoro::Task<QString> MbtilesService::getMbtilesDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        fail(QStringLiteral("No documents folder"));
    const QString path = documents + u'/' + QString::fromUtf16(folderName);
    // mkpath also succeeds when the folder already exists, so this serves the first call and later
    // ones alike.
    if (!QDir().mkpath(path))
        fail(QStringLiteral("Cannot create the folder ") + path);
    co_return path;
}

QCoro::Task<QList<QString>> MbtilesService::listMbtilesFiles()
{
    const QString directory = co_await getMbtilesDirectory();
    QList<QString> files;
    const QDir dir(directory);
    // An unreadable folder is logged and gives an empty list, not an exception.
    if (!dir.isReadable()) {
        logDebug(QStringLiteral("Error listing MBTiles files: Cannot read the folder ") + directory);
        co_return files;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // The case-sensitive ending matches the test in importMbtilesFile, so what that accepts is
        // also listed here. It also keeps out the temporary copies, which end in .part.
        if (entry.isFile() && entry.filePath().endsWith(QString::fromUtf16(extension), Qt::CaseSensitive))
            files.append(entry.filePath());
    }
    co_return files;
}

QCoro::Task<std::optional<MbtilesMetadata>> MbtilesService::getMetadata(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists()) {
        logDebug(QStringLiteral("MBTiles file does not exist: ") + file);
        co_return std::nullopt;
    }
    try {
        co_return readMetadata(file, file, info.size());
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error reading MBTiles metadata from ") + file + QStringLiteral(": ") + bw::errorText(error));
        co_return std::nullopt;
    }
}

QCoro::Task<QList<MbtilesMetadata>> MbtilesService::getAllMetadata()
{
    const QList<QString> files = co_await listMbtilesFiles();
    QList<MbtilesMetadata> records;
    for (const QString &file : files) {
        if (std::optional<MbtilesMetadata> metadata = co_await getMetadata(file))
            records.append(*metadata);
    }
    co_return records;
}

// Returns the path of the map in the folder, or an empty optional after logging the reason.
// sourcePath is a reference used across the awaits, so the caller's string must live until the
// task is done.
QCoro::Task<std::optional<QString>> MbtilesService::importMbtilesFile(const QString &sourcePath)
{
    if (!QFileInfo::exists(sourcePath)) {
        logDebug(QStringLiteral("Source file does not exist: ") + sourcePath);
        co_return std::nullopt;
    }
    // Declared outside the try so that the handler can see it. Not being empty means that a
    // temporary copy may exist and has to be removed.
    QString partial;
    try {
        const QString directory = co_await getMbtilesDirectory();
        // The name after the last separator of either kind; nothing that could leave the folder.
        const qsizetype cut = std::max(sourcePath.lastIndexOf(u'\\'), sourcePath.lastIndexOf(u'/'));
        const QString name = sourcePath.mid(cut + 1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            fail(QStringLiteral("Not a file name: ") + sourcePath);
        if (!name.endsWith(QString::fromUtf16(extension)))
            fail(QStringLiteral("The file name does not end in .mbtiles: ") + name);
        const QString target = directory + u'/' + name;
        const QFileInfo sourceInfo(sourcePath);
        if (!sourceInfo.isFile())
            fail(QStringLiteral("Not a file: ") + sourcePath);

        // A map already in the folder stays as it is; copying it onto itself would empty it.
        const QFileInfo targetInfo(target);
        // Canonical paths resolve symbolic links, so the same file is recognised under another
        // path. A missing file has an empty canonical path, hence the test for existence first.
        if (targetInfo.exists() && targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath()) {
            // Called only for its checks. If it throws, partial is still empty, so the handler
            // removes nothing and the existing map stays.
            readMetadata(target, target, targetInfo.size());
            logDebug(QStringLiteral("Imported MBTiles file to: ") + target);
            co_return target;
        }

        // Copied under a name that is never listed, checked, and only then put in place, so a
        // failed or wrong import leaves the old file of that name untouched.
        partial = directory + QStringLiteral("/.") + name + QStringLiteral(".part");
        co_await bw::tiles::copyFileInBackground(sourcePath, partial);
        try {
            readMetadata(partial, target, QFileInfo(partial).size());
        } catch (const std::exception &error) {
            // Thrown from inside a handler, this goes on to the outer catch, which removes the
            // copy and logs the longer message.
            fail(QStringLiteral("Not an MBTiles map: ") + bw::errorText(error));
        }
        std::error_code code;
        // Replaces the old file in one step where the file system allows it.
        std::filesystem::rename(std::filesystem::path(partial.toStdU16String()), std::filesystem::path(target.toStdU16String()), code);
        if (code)
            fail(QStringLiteral("Cannot replace ") + target + QStringLiteral(": ") + QString::fromStdString(code.message()));
        // The copy now bears its final name, so the handler has nothing left to remove.
        partial.clear();
        logDebug(QStringLiteral("Imported MBTiles file to: ") + target);
        co_return target;
    } catch (const std::exception &error) {
        if (!partial.isEmpty())
            QFile::remove(partial);
        logDebug(QStringLiteral("Error importing MBTiles file: ") + bw::errorText(error));
        co_return std::nullopt;
    }
}

// False covers both a file that was not there, which is not logged, and one that could not be
// removed, which is.
QCoro::Task<bool> MbtilesService::deleteMbtilesFile(const QString &file)
{
    if (!QFileInfo::exists(file))
        co_return false;
    QFile handle(file);
    if (!handle.remove()) {
        logDebug(QStringLiteral("Error deleting MBTiles file: ") + handle.errorString());
        co_return false;
    }
    logDebug(QStringLiteral("Deleted MBTiles file: ") + file);
    co_return true;
}

std::optional<QString> MbtilesService::getVectorSchema(const MbtilesMetadata &metadata) const
{
    if (!metadata.description)
        return std::nullopt;
    // Lower case makes the search ignore capitals, so OpenMapTiles is found. The order of the
    // tests matters: a description naming both schemas gives shortbread.
    const QString description = metadata.description->toLower();
    if (description.contains(QLatin1String("shortbread")))
        return QStringLiteral("shortbread");
    if (description.contains(QLatin1String("openmaptiles")))
        return QStringLiteral("openmaptiles");
    return std::nullopt;
}
