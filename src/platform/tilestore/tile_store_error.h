/*
 * Builds the exceptions that report tile store failures. The named factories return the error by
 * value, so the caller writes the throw itself. Each text opens with a code word and a colon,
 * followed by the sentence for the reader.
 */
#pragma once

#include <QString>

#include <stdexcept>

namespace bw::tiles {

// A refusal or failure of the tile store; the text is what the user is shown.
class TileStoreError : public std::runtime_error {
public:
    // toStdString() encodes the text as UTF-8, so what() has to be read back as UTF-8 for a path
    // with non-ASCII letters to come through intact.
    explicit TileStoreError(const QString &message) : std::runtime_error(message.toStdString()) {}

    static TileStoreError rootUnavailable()
    {
        return TileStoreError(QStringLiteral("RootUnavailable: The requested backend/root was unavailable"));
    }
    static TileStoreError importPathNotExists(const QString &path)
    {
        return TileStoreError(QStringLiteral("ImportPathNotExists: The specified import file (") + path
                              + QStringLiteral(") did not exist."));
    }
    static TileStoreError importPathNotFile()
    {
        return TileStoreError(
            QStringLiteral("ImportPathNotFile: The specified import/export path existed, but was not a file."));
    }
    static TileStoreError notQeltStandard()
    {
        return TileStoreError(QStringLiteral("ImportFileNotQELTStandard: The import file was not of the expected standard."));
    }
    static TileStoreError notBackendCompatible()
    {
        return TileStoreError(QStringLiteral("ImportFileNotBackendCompatible: The import file was exported from a "
                                             "different QELT backend, and is not compatible with the current backend"));
    }
};

} // namespace bw::tiles
