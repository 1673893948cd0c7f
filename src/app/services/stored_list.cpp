#include "services/stored_list.h"

#include "core/logging.h"
#include "prefs/preference_store.h"
#include "utils/unique_epoch_ms.h"

#include <exception>

namespace stored_list {

ReadOutcome read(const QString &key, const ReadTexts &texts,
                 const std::function<void(const stored_json::Json &element)> &each)
{
    QString text;
    try {
        text = bw::PreferenceStore::instance().getString(key).value_or(QString());
        if (text.isEmpty()) {
            if (!texts.absentLine.isEmpty())
                bw::logDebug(texts.absentLine);
            return ReadOutcome::absent;
        }
        const stored_json::Json array = stored_json::parseArray(text);
        for (const auto &element : array)
            each(element);
        return ReadOutcome::read;
    } catch (const std::exception &error) {
        bw::logDebug(texts.errorPrefix + stored_json::errorText(error));
    }
    if (!text.isEmpty())
        keepUnreadable(key, text);
    return ReadOutcome::unreadable;
}

void write(const QString &key, const stored_json::Json &array)
{
    if (!bw::PreferenceStore::instance().setString(key, QString::fromStdString(array.dump())))
        throw bw::PreferenceError("The preference store refused the value of \"" + key.toStdString() + "\"");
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
            backupKey = prefix + QString::number(uniqueEpochMs());
        } while (store.containsKey(backupKey));
        if (!store.setString(backupKey, text))
            throw bw::PreferenceError("the store refused the value");
        bw::logDebug(QStringLiteral("⚠️ [StoredList] Kept unreadable \"") + key + QStringLiteral("\" under \"")
                     + backupKey + QLatin1Char('"'));
        return backupKey;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [StoredList] Could not keep unreadable \"") + key + QStringLiteral("\": ")
                     + stored_json::errorText(error));
        return std::nullopt;
    }
}

} // namespace stored_list
