#include "services/stored_list.h"

#include "core/logging.h"
#include "prefs/preference_store.h"
#include "core/unique_epoch_ms.h"

#include <exception>

namespace stored_list {

ReadOutcome read(const QString &key, const ReadTexts &texts,
                 const std::function<void(const bw::stored_json::Json &element)> &each)
{
    std::string text;
    try {
        auto &store = bw::PreferenceStore::instance();
        try {
            text = store.getUtf8String(key).value_or(std::string());
        } catch (const bw::PreferenceError &) {
            // Not a text at all: the value is kept aside in its JSON form like any unreadable text,
            // or the next save would overwrite it unseen.
            text = store.getJsonText(key).value_or(std::string());
            throw;
        }
        if (text.empty()) {
            if (!texts.absentLine.isEmpty())
                bw::logDebug(texts.absentLine);
            return ReadOutcome::absent;
        }
        const bw::stored_json::Json array = bw::stored_json::parseArray(text);
        for (const auto &element : array)
            each(element);
        return ReadOutcome::read;
    } catch (const std::exception &error) {
        bw::logDebug(texts.errorPrefix + bw::errorText(error));
    }
    if (!text.empty())
        keepUnreadable(key, QString::fromStdString(text));
    return ReadOutcome::unreadable;
}

ListTextWriter::ListTextWriter(qsizetype expectedRecords)
{
    // Stored records take a few hundred bytes each; growing the text step by step would copy it
    // over and over.
    m_text.reserve(static_cast<size_t>(std::max<qsizetype>(expectedRecords, 1)) * 512);
    m_writer.beginArray();
}

void ListTextWriter::store(const QString &key)
{
    m_writer.endArray();
    auto &store = bw::PreferenceStore::instance();
    if (!store.setUtf8String(key, std::move(m_text)))
        throw bw::PreferenceError("The preference store refused the value of \"" + key.toStdString() + "\"");
    // A list is stored once it is on disk; the store keeps it pending and writes it with the next
    // change when this fails.
    if (!store.flush())
        throw bw::PreferenceError(store.writeError().value_or(QStringLiteral("the file was not written")).toStdString());
}

std::optional<QString> keepUnreadable(const QString &key, const QString &text)
{
    try {
        auto &store = bw::PreferenceStore::instance();
        const QString prefix = key + QStringLiteral("_unreadable_");
        // A list that stays unreadable over several starts is kept once.
        for (const QString &existing : store.keys()) {
            if (existing.startsWith(prefix) && store.getString(existing) == text)
                return existing;
        }
        QString backupKey;
        do {
            backupKey = prefix + QString::number(bw::uniqueEpochMs());
        } while (store.containsKey(backupKey));
        if (!store.setString(backupKey, text))
            throw bw::PreferenceError("the store refused the value");
        bw::logDebug(QStringLiteral("⚠️ [StoredList] Kept unreadable \"") + key + QStringLiteral("\" under \"")
                     + backupKey + QLatin1Char('"'));
        return backupKey;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [StoredList] Could not keep unreadable \"") + key + QStringLiteral("\": ")
                     + bw::errorText(error));
        return std::nullopt;
    }
}

} // namespace stored_list
