#pragma once

#include "widgets/messages/message_card.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

// The rows of the messages tab's list: one card per message, the oldest at row 0 and the newest
// at the last row (the view keeps the newest at its bottom edge). A rebuild hands in the new list
// and the model works out what changed: rows that arrived, went or look different are inserted,
// removed or repainted one by one, so a new message never rebuilds the whole list and the view
// keeps its place.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // A number that changes whenever a row's look changes: the delegate keys its measured heights
    // on it.
    static constexpr int revisionRole = Qt::UserRole + 1;
    static constexpr int highlightedRole = Qt::UserRole + 2;

    explicit MessageListModel(QObject *parent = nullptr);

    // `newestFirst` as the tab lists it. Writes the card diagnostics for every card that is new or
    // looks different.
    void setMessages(const QList<Message> &newestFirst, const CardContext &context);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const MessageCard &card(int row) const { return m_rows[row].card; }
    // The row of the message with that id, or -1.
    int rowOf(const QString &messageId) const;

    void setHighlightedMessageId(const std::optional<QString> &messageId);
    const std::optional<QString> &highlightedMessageId() const { return m_highlighted; }

signals:
    // Around the row changes of one setMessages: a view lays itself out once, at the end.
    void rebuildStarted();
    void rebuildFinished();

private:
    struct Row {
        MessageCard card;
        quint64 revision = 0;
    };
    void applyMessages(const QList<Message> &newestFirst, const CardContext &context);
    Row makeRow(MessageCard card);
    void resetTo(QList<Row> rows);

    QList<Row> m_rows;
    std::optional<QString> m_highlighted;
    quint64 m_nextRevision = 1;
};
