#pragma once

#include "core/stored_json.h"
#include "models/message.h"

#include <QList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

// Keeps the message list between runs: one JSON text under "stored_messages" in the preference
// store, the last maxStoredMessages of the list, oldest first. Holds nothing; neither operation
// ever fails to its caller.
class MessageStorageService {
public:
    static constexpr qsizetype maxStoredMessages = 1000;
    static const QString storageKey; // "stored_messages"

    MessageStorageService() = default;

    // The stored messages in stored order; an empty list when nothing is stored or the stored text
    // cannot be read (that text is then kept aside first, see stored_list::keepUnreadable). An object
    // that cannot be read drops only its own message.
    QCoro::Task<QList<Message>> loadMessages() const;
    // Stores the last maxStoredMessages of `messages`. Takes effect before it returns, so saves
    // started one after another leave the list of the last one stored. A failure is logged and
    // leaves the stored value as it was.
    QCoro::Task<> saveMessages(QList<Message> messages) const;

private:
    // Writes the stored object of one message.
    static void _messageToJson(bw::stored_json::TextWriter &out, const Message &message);
    static std::optional<Message> _messageFromJson(const nlohmann::ordered_json &object);
};
