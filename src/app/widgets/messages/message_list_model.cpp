/*
 * Turns a new message list into the smallest set of row changes it can work out and serves the
 * rows to the view. New cards are built oldest first and compared by message id with the rows
 * already held; where ids repeat or the order changed, the model resets instead. A row's revision
 * moves on when its look does, while the highlight is kept apart as a message id, so it outlives
 * row changes and resets.
 */
#include "widgets/messages/message_list_model.h"

#include <QSet>

#include <algorithm>

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) {}

MessageListModel::Row MessageListModel::makeRow(MessageCard card)
{
    // Numbers are not reused, not even after a reset, so a height stored under an old revision
    // cannot be taken for that of a new row.
    return Row{.card = std::move(card), .revision = m_nextRevision++};
}

void MessageListModel::setMessages(const QList<Message> &newestFirst, const CardContext &context)
{
    emit rebuildStarted();
    applyMessages(newestFirst, context);
    emit rebuildFinished();
}

void MessageListModel::applyMessages(const QList<Message> &newestFirst, const CardContext &context)
{
    QList<MessageCard> cards;
    cards.reserve(newestFirst.size());
    QSet<QString> newIds;
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        cards.append(buildMessageCard(*it, context));
        newIds.insert(it->id);
    }
    QSet<QString> oldIds;
    for (const Row &row : std::as_const(m_rows))
        oldIds.insert(row.card.message.id);

    auto logIfChanged = [&context](const MessageCard &card, const Row *old) {
        // Has to run before the card is moved into a row, since a moved-from card has nothing left
        // to log. Without an old row it logs unconditionally.
        if (!old || !old->card.sameLook(card))
            logCardDiagnostics(card, context);
    };
    auto resetAll = [&] {
        QList<Row> rows;
        rows.reserve(cards.size());
        for (MessageCard &card : cards) {
            logIfChanged(card, nullptr);
            rows.append(makeRow(std::move(card)));
        }
        resetTo(std::move(rows));
    };
    // Ids repeat only in a list this model cannot follow row by row.
    if (newIds.size() != cards.size() || oldIds.size() != m_rows.size()) {
        // Cards with ids a, a give a set of one id for two cards. The second test catches repeats
        // that an earlier reset left in m_rows.
        resetAll();
        return;
    }

    // Walk both lists in order: rows that stay are updated in place, runs of rows that went are
    // removed, runs of messages that came are inserted. A message that moved (its time changed
    // its place) makes the model start afresh.
    qsizetype i = 0;
    qsizetype j = 0;
    // Rows before i already match the cards before j. For example, rows A B C and cards B C D: A
    // is removed at row 0, B and C are matched in place, and D is inserted at row 2.
    while (i < m_rows.size() || j < cards.size()) {
        if (i < m_rows.size() && j < cards.size() && m_rows[i].card.message.id == cards[j].message.id) {
            Row &row = m_rows[i];
            if (!row.card.sameLook(cards[j])) {
                logIfChanged(cards[j], &row);
                row = makeRow(std::move(cards[j]));
                const QModelIndex changed = index(static_cast<int>(i));
                emit dataChanged(changed, changed);
            } else {
                // The revision stays as it is, so heights measured for this row remain valid.
                row.card = std::move(cards[j]); // same look; fields nothing draws may still differ
            }
            ++i;
            ++j;
        } else if (i < m_rows.size() && !newIds.contains(m_rows[i].card.message.id)) {
            qsizetype end = i;
            while (end < m_rows.size() && !newIds.contains(m_rows[end].card.message.id))
                ++end;
            // Qt expects the last row inclusive, while `end` is one past the run.
            beginRemoveRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            m_rows.remove(i, end - i);
            endRemoveRows();
        } else if (j < cards.size() && !oldIds.contains(cards[j].message.id)) {
            qsizetype end = j;
            while (end < cards.size() && !oldIds.contains(cards[end].message.id))
                ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(i + (end - j) - 1));
            for (qsizetype k = j; k < end; ++k) {
                logIfChanged(cards[k], nullptr);
                m_rows.insert(i + (k - j), makeRow(std::move(cards[k])));
            }
            endInsertRows();
            i += end - j;
            j = end;
        } else {
            // Rebuild the cards not yet consumed from the remaining messages.
            cards.clear();
            // Reached when both ids exist in both lists but in another order, as with rows A B and
            // cards B A. Cards before j may have been moved into rows, so the whole set is built
            // again.
            for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
                cards.append(buildMessageCard(*it, context));
            resetAll();
            return;
        }
    }
}

void MessageListModel::resetTo(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.card.message.text;
    case revisionRole:
        return row.revision;
    case highlightedRole:
        return m_highlighted && *m_highlighted == row.card.message.id;
    default:
        return {};
    }
}

int MessageListModel::rowOf(const QString &messageId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].card.message.id == messageId)
            return static_cast<int>(i);
    }
    return -1;
}

void MessageListModel::setHighlightedMessageId(const std::optional<QString> &messageId)
{
    if (m_highlighted == messageId)
        return;
    // The new id is stored before the signals go out, so a view that reads highlightedRole in
    // response sees the new state for both rows. An id without a row is kept and takes effect once
    // its message arrives.
    const std::optional<QString> before = std::exchange(m_highlighted, messageId);
    for (const std::optional<QString> &id : {before, m_highlighted}) {
        if (!id)
            continue;
        if (const int row = rowOf(*id); row >= 0)
            emit dataChanged(index(row), index(row), {highlightedRole});
    }
}
