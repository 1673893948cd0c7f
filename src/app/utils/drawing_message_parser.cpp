#include "utils/drawing_message_parser.h"

#include "core/text_format.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

const QString prefix = QStringLiteral("D:");

// Compact JSON text of the network form with our own number format: nlohmann's own writer would
// put 0.00001 as 1e-05.
QString compactText(const nlohmann::ordered_json &value)
{
    if (value.is_number_float())
        return bw::formatDoublePlain(value.get<double>());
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

// nlohmann reads an integer that does not fit in 64 bits as a floating-point number, or refuses
// the whole text when it passes the double range. Such a token is still a JSON integer: it is
// pinned to the 64-bit limit on its side, so a colour index stays an integer out of range (red)
// and a coordinate written that way stays refused. Tokens inside strings are left alone.
std::string pinOversizedIntegers(std::string json)
{
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9'))
            continue;
        const std::size_t end = json.find_first_not_of("0123456789+-.eE", i);
        const std::string_view token = std::string_view(json).substr(i, end == std::string::npos ? std::string::npos : end - i);
        const bool negative = token.front() == '-';
        const std::string_view digits = token.substr(negative ? 1 : 0);
        const bool integerToken = !digits.empty() && digits.front() != '0'
            && digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (integerToken) {
            std::int64_t signedValue = 0;
            std::uint64_t unsignedValue = 0;
            const auto fits = negative
                ? std::from_chars(token.data(), token.data() + token.size(), signedValue).ec == std::errc()
                : std::from_chars(digits.data(), digits.data() + digits.size(), unsignedValue).ec == std::errc();
            if (!fits) {
                const std::string pinned = negative ? std::to_string(std::numeric_limits<std::int64_t>::min())
                                                    : std::to_string(std::numeric_limits<std::uint64_t>::max());
                json.replace(i, token.size(), pinned);
                i += pinned.size() - 1;
                continue;
            }
        }
        i += token.size() - 1;
    }
    return json;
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
        const auto json = nlohmann::json::parse(pinOversizedIntegers(QStringView(text).sliced(prefix.size()).toUtf8().toStdString()),
                                                nullptr, /*allow_exceptions=*/false);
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
