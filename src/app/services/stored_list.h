#pragma once

#include "utils/stored_json.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

// The stored lists of the preference store (contacts, messages, templates, drawings): each one JSON
// text holding an array of record objects.
namespace stored_list {

enum class ReadOutcome {
    absent,     // no value, or the empty text
    read,       // every element went to the callback
    unreadable, // logged; the text (when there was one) is kept aside
};

// What read() logs: `absentLine` when nothing is stored, `errorPrefix` + the error text when the
// list cannot be read.
struct ReadTexts {
    QString absentLine;
    QString errorPrefix;
};

// Reads the list under `key` and hands each element of the array to `each`, in order. When the
// store fails, the text is not a JSON array or `each` throws, the error line is logged and the
// text is kept aside (keepUnreadable) before the outcome is given. Never throws.
ReadOutcome read(const QString &key, const ReadTexts &texts,
                 const std::function<void(const stored_json::Json &element)> &each);

// Stores `array` as the list under `key`, replacing the old value; throws when the store fails.
void write(const QString &key, const stored_json::Json &array);

// The objects of the last `limit` records of `records`, in order; older ones are not converted.
template <typename Record, typename ToJson>
stored_json::Json lastAsArray(const QList<Record> &records, qsizetype limit, ToJson toJson)
{
    const qsizetype first = std::max<qsizetype>(0, records.size() - limit);
    stored_json::Json array = stored_json::Json::array();
    auto &items = array.get_ref<stored_json::Json::array_t &>();
    items.reserve(static_cast<size_t>(records.size() - first));
    for (qsizetype i = first; i < records.size(); ++i)
        items.push_back(toJson(records.at(i)));
    return array;
}

// A stored list that cannot be read as a whole loads as an empty or default list, and the
// holder's next save would then overwrite the only copy of a team's data. Its loader calls this
// first: the raw text is copied under "<key>_unreadable_<epoch ms>" (an existing copy of the same
// text is reused) and a line is logged. Gives the key the text is kept under, or nothing when the
// store refused (logged too). Never throws. `read` calls it itself; the drawing holder's loader
// and any other reader of a stored list call it when they give up on a text.
std::optional<QString> keepUnreadable(const QString &key, const QString &text);

} // namespace stored_list
