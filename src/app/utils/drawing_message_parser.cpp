#include "utils/drawing_message_parser.h"

#include "core/text_format.h"

#include <charconv>
#include <cmath>

namespace {

const QString prefix = QStringLiteral("D:");

// Coordinates of the network form are rounded to 5 decimals, so any non-zero one is at least 1e-5
// in size and formatDouble writes it without an exponent. Only magnitudes from 1e21, whole numbers
// by then, need their shortest digits spelled out in fixed notation.
QString networkNumber(double value)
{
    if (std::fabs(value) < 1e21)
        return bw::formatDouble(value);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer) + QStringLiteral(".0");
}

// Compact JSON text of the network form with our own number format; nlohmann's own writer would
// put 0.00001 as 1e-05.
QString compactText(const nlohmann::ordered_json &value)
{
    if (value.is_number_float())
        return networkNumber(value.get<double>());
    if (value.is_array()) {
        QString text = QStringLiteral("[");
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                text += QLatin1Char(',');
            first = false;
            text += compactText(element);
        }
        return text + QLatin1Char(']');
    }
    if (value.is_object()) {
        QString text = QStringLiteral("{");
        bool first = true;
        for (const auto &[key, element] : value.items()) {
            if (!first)
                text += QLatin1Char(',');
            first = false;
            text += QString::fromStdString(nlohmann::ordered_json(key).dump()) + QLatin1Char(':') + compactText(element);
        }
        return text + QLatin1Char('}');
    }
    return QString::fromStdString(value.dump());
}

} // namespace

bool DrawingMessageParser::isDrawingMessage(const QString &text) { return text.startsWith(prefix); }

std::optional<MapDrawing> DrawingMessageParser::parseDrawingMessage(const QString &text,
                                                                    const std::optional<QString> &messageId,
                                                                    const std::optional<QString> &senderName)
{
    if (!isDrawingMessage(text) || text.size() > maxTextLength)
        return std::nullopt;
    try {
        const auto json = nlohmann::json::parse(QStringView(text).sliced(prefix.size()).toUtf8().toStdString(), nullptr,
                                                /*allow_exceptions=*/false);
        if (json.is_discarded() || !json.is_object())
            return std::nullopt;
        return MapDrawing::fromNetworkJson(json, messageId, senderName);
    } catch (...) {
        return std::nullopt;
    }
}

QString DrawingMessageParser::createDrawingMessage(const MapDrawing &drawing)
{
    return prefix + compactText(drawing.toNetworkJson());
}
