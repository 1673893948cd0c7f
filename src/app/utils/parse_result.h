#pragma once

#include "core/text_format.h"

#include <QString>

#include <concepts>
#include <optional>
#include <utility>

// A parsed value or the reason it could not be parsed; exactly one of the two is set.
template <typename T>
struct ParseResult {
    std::optional<T> value;
    std::optional<QString> error;

    static ParseResult success(T parsed) { return ParseResult{.value = std::move(parsed), .error = std::nullopt}; }
    static ParseResult failure(QString reason) { return ParseResult{.value = std::nullopt, .error = std::move(reason)}; }

    bool isSuccess() const { return value.has_value(); }

    // "Success: <value>" or "Error: <reason>".
    QString toString() const
    {
        if (value)
            return QStringLiteral("Success: ") + valueText(*value);
        return QStringLiteral("Error: ") + error.value_or(QString());
    }

private:
    static QString valueText(const T &v)
    {
        if constexpr (std::floating_point<T>)
            return bw::formatDouble(v);
        else if constexpr (std::integral<T>)
            return QString::number(v);
        else
            return v.toString();
    }
};
