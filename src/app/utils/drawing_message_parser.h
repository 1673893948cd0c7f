#pragma once

#include "models/map_drawing.h"

#include <QString>

#include <optional>

// The drawing text that travels inside ordinary messages: "D:" followed by the compact JSON of a
// drawing's network form. Every function is pure apart from the id and time of a decoded drawing,
// and never throws.
class DrawingMessageParser {
public:
    DrawingMessageParser() = delete;

    // A longer text (UTF-16 code units) decodes to no drawing; room for a line of
    // MapDrawing::maxNetworkPoints points.
    static constexpr qsizetype maxTextLength = 131072;

    // The text starts with "D:" (no trimming).
    static bool isDrawingMessage(const QString &text);

    // The received drawing the text carries, or nothing for any text that does not decode.
    static std::optional<MapDrawing> parseDrawingMessage(const QString &text, const std::optional<QString> &messageId,
                                                         const std::optional<QString> &senderName);

    // "D:" + the network form without blanks; every coordinate with a decimal point and no exponent
    // ("46.0" for a whole number), in every locale.
    static QString createDrawingMessage(const MapDrawing &drawing);
};
