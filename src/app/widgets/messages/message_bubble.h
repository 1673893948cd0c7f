#pragma once

#include "models/contact.h"
#include "models/message.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

// The actions a user takes on one message card of the messages tab: the options sheet of a long
// press (reply, copy, share a SAR position, the drawing actions, delete) and the manual retry of
// the Retry chip. `context` is the widget the card is drawn in (the message list); the holders
// are found in the scope above it, and a card whose list has gone counts as no longer shown.
// Every result is reported through ToastLogger, so it shows in the list itself.
class MessageBubble {
public:
    MessageBubble(QWidget *context, Message message, std::function<void()> onNavigateToMap);

    void _showMessageOptions();
    void _showReplySheet();
    void _shareLocation();
    void _navigateToDrawing();
    void _copyDrawingCoordinates();
    void _hideDrawingFromMap();
    void _showDeleteConfirmation();
    // Sends a copy of a failed message under the id + "_retry".
    static QCoro::Task<> _retryFailedMessage(QPointer<QWidget> context, Message message);

    // What the share sheet gets for a SAR message: the type's emoji and the notes, the position
    // with 6 decimals and a web-map search link.
    static QString shareLocationText(const Message &message, const AppLocalizations &l10n);
    // The first contact whose key starts with the message's 6-byte sender prefix, or none.
    static std::optional<Contact> replyContact(const Message &message, const QList<Contact> &contacts);

    // Which entries the options sheet offers, in order (the values the sheet closes with).
    QStringList optionEntries() const;

private:
    bool isOwn() const;
    bool contextShown() const;
    void runOption(const QString &entry);

    QPointer<QWidget> m_context;
    Message m_message;
    std::function<void()> m_onNavigateToMap;
};
