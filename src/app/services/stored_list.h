#pragma once

#include "core/stored_json.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <string>
#include <optional>
#include <type_traits>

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
                 const std::function<void(const bw::stored_json::Json &element)> &each);

// Builds the text of one stored list from records written one after another, so the whole list
// never exists as one JSON tree and each record is written while it is still in cache.
class ListTextWriter {
public:
    explicit ListTextWriter(qsizetype expectedRecords);
    ListTextWriter(const ListTextWriter &) = delete;
    ListTextWriter &operator=(const ListTextWriter &) = delete;

    // A record held as a JSON object.
    void add(const bw::stored_json::Json &object) { m_writer.json(object); }
    // Where a record writes its object straight from its fields.
    bw::stored_json::TextWriter &writer() { return m_writer; }
    // Stores the list under `key`, replacing the old value, and writes the preference file; throws
    // when the store or the file write fails (the value then stays pending in the store).
    void store(const QString &key);

private:
    std::string m_text;
    bw::stored_json::TextWriter m_writer{m_text};
};

// Stores the last `limit` records, in order, as the list under `key`, replacing the old value,
// and writes the preference file; older records are not even converted. `write` either gives a
// record's JSON object or writes it itself (write(TextWriter &, record)). Gives the number stored;
// throws when the store or the file write fails.
template <typename Record, typename Write>
qsizetype writeLast(const QString &key, const QList<Record> &records, qsizetype limit, Write write)
{
    const qsizetype first = std::max<qsizetype>(0, records.size() - limit);
    ListTextWriter list(records.size() - first);
    for (qsizetype i = first; i < records.size(); ++i) {
        if constexpr (std::is_invocable_v<Write, bw::stored_json::TextWriter &, const Record &>)
            write(list.writer(), records.at(i));
        else
            list.add(write(records.at(i)));
    }
    list.store(key);
    return records.size() - first;
}

// A stored list that cannot be read as a whole loads as an empty or default list, and the
// holder's next save would then overwrite the only copy of a team's data. Its loader calls this
// first: the raw text is copied under "<key>_unreadable_<epoch ms>" (an existing copy of the same
// text is reused) and a line is logged. Gives the key the text is kept under, or nothing when the
// store refused (logged too). Never throws. `read` calls it itself; the drawing holder's loader
// and any other reader of a stored list call it when they give up on a text.
std::optional<QString> keepUnreadable(const QString &key, const QString &text);

} // namespace stored_list
