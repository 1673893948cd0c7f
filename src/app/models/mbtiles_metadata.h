#pragma once

#include <QString>

#include <optional>

// What one MBTiles file says about itself (its `metadata` table), with the file it came from.
struct MbtilesMetadata {
    QString name;
    std::optional<QString> description;
    std::optional<QString> bounds; // display text, south, west, north, east
    std::optional<int> minZoom;
    std::optional<int> maxZoom;
    QString format; // as stored: "pbf", "mvt", "png", "jpg", ...
    QString file;   // path of the file the record was read from
    qint64 fileSize = 0;

    // "pbf" or "mvt", exactly.
    bool isVector() const;
    // "1023 B", "1.5 KB", "1.0 MB", "1.00 GB"; ties round up.
    QString fileSizeFormatted() const;

    friend bool operator==(const MbtilesMetadata &, const MbtilesMetadata &) = default;
};
