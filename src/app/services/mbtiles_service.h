#pragma once

#include "models/mbtiles_metadata.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The offline vector maps: MBTiles files in the folder "offline_maps" of the documents folder.
// Holds no state; every call reads the folder and the files again. Failures of a single file are
// logged and answered with an empty list, none or false.
class MbtilesService {
public:
    // The folder, created with its parents when missing. Throws std::runtime_error when it cannot
    // be had.
    QCoro::Task<QString> getMbtilesDirectory();
    // Paths of the files ending in ".mbtiles" (case matters), in the file system's order.
    QCoro::Task<QList<QString>> listMbtilesFiles();
    QCoro::Task<std::optional<MbtilesMetadata>> getMetadata(const QString &file);
    QCoro::Task<QList<MbtilesMetadata>> getAllMetadata();
    // Copies the file into the folder; the path of the copy, or none.
    QCoro::Task<std::optional<QString>> importMbtilesFile(const QString &sourcePath);
    QCoro::Task<bool> deleteMbtilesFile(const QString &file);
    // "shortbread" or "openmaptiles" when the description names one (the first wins), else none.
    std::optional<QString> getVectorSchema(const MbtilesMetadata &metadata) const;

    // Reads the metadata of the file at `path`, reporting it under `file`; throws with the reason
    // the file is no usable MBTiles file.
    static MbtilesMetadata readMetadata(const QString &path, const QString &file, qint64 fileSize);
};
