/*
 * Runs the actions offered for one message: it builds the options sheet, carries out the chosen
 * entry and resends failed messages. optionEntries() decides which entries fit the message, the
 * sheet closes with the chosen entry's string, and runOption() maps that string to a method.
 * Sheets, dialogs and sends finish later, when the list may be gone, so their callbacks work on
 * copies and on a guarded pointer to the list, which they test again. The data holders are looked
 * up from that widget at the moment they are needed.
 */
#include "widgets/messages/message_bubble.h"

#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "share/share_service.h"
#include "ui/bottom_sheet.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/list_tile.h"
#include "ui/typography.h"
#include "utils/toast_logger.h"
#include "widgets/contacts/direct_message_sheet.h"
#include "widgets/messages/outgoing_message.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace {

// These strings are the values the sheet closes with and also end the tiles' object names, as in
// "messageOption_reply". optionEntries(), the tile builder and runOption() must agree on them.
const QString kReply = QStringLiteral("reply");
const QString kCopyText = QStringLiteral("copyText");
const QString kShareLocation = QStringLiteral("shareLocation");
const QString kNavigateToDrawing = QStringLiteral("navigateToDrawing");
const QString kCopyCoordinates = QStringLiteral("copyCoordinates");
const QString kHideFromMap = QStringLiteral("hideFromMap");
const QString kDelete = QStringLiteral("delete");

// The public web map whose search page opens at a position.
constexpr QLatin1StringView webMapSearch{"https://www.google.com/maps/search/?api=1&query="};

// The list exists and nobody hid it (the home screen hides a tab before it deletes it).
bool isShown(const QPointer<QWidget> &context)
{
    // Walks from the list up through its parents. A widget counts as hidden only if hide() was
    // called on it; one that has simply not been shown yet passes, which isVisible() would not
    // allow. A null context skips the loop and ends as not shown.
    for (const QWidget *widget = context; widget; widget = widget->parentWidget()) {
        if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden))
            return false;
    }
    return context != nullptr;
}

// Gives null when the list has gone or no scope lies above it, so callers test the pointer before
// use. The holder belongs to the scope, not to the caller.
template <class Holder>
Holder *holderOf(const QWidget *context)
{
    bw::DependencyScope *scope = context ? bw::findScope(context) : nullptr;
    return scope ? &scope->read<Holder>() : nullptr;
}

// Puts `text` on the clipboard; false when the clipboard did not keep it.
bool copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

} // namespace

MessageBubble::MessageBubble(QWidget *context, Message message, std::function<void()> onNavigateToMap)
    : m_context(context), m_message(std::move(message)), m_onNavigateToMap(std::move(onNavigateToMap))
{
}

bool MessageBubble::contextShown() const { return isShown(m_context); }

// Any status other than received marks a message sent from here. A received one can still be the
// user's own, so its sender is compared with the connected device's public key; with no connection
// holder it counts as someone else's.
bool MessageBubble::isOwn() const
{
    if (m_message.deliveryStatus != MessageDeliveryStatus::received)
        return true;
    auto *connection = holderOf<ConnectionProvider>(m_context);
    return connection && m_message.isFromSelf(connection->deviceInfo().publicKey.value_or(QByteArray()));
}

// Each special entry needs the data its action works on. A received channel message with a SAR
// position gets copyText, shareLocation and delete; copy and delete are there for every message.
QStringList MessageBubble::optionEntries() const
{
    QStringList entries;
    // Reply finds its contact through the sender prefix, so without a prefix there is nobody to
    // offer.
    if (m_message.messageType == MessageType::contact && !isOwn() && !m_message.senderPublicKeyPrefix.isEmpty())
        entries << kReply;
    entries << kCopyText;
    if (m_message.isSarMarker && m_message.sarGpsCoordinates)
        entries << kShareLocation;
    if (m_message.isDrawing && m_message.drawingId)
        entries << kNavigateToDrawing << kCopyCoordinates << kHideFromMap;
    entries << kDelete;
    return entries;
}

void MessageBubble::_showMessageOptions()
{
    if (!contextShown())
        return;
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(m_context);
    auto *content = new QWidget(m_context);
    content->setObjectName(QStringLiteral("messageOptionsSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    for (const QString &entry : optionEntries()) {
        QString title;
        QString iconName;
        QColor color;
        if (entry == kReply) {
            title = QStringLiteral("Reply");
            iconName = QStringLiteral("reply");
        } else if (entry == kCopyText) {
            title = l10n.copyText();
            iconName = QStringLiteral("content_copy");
        } else if (entry == kShareLocation) {
            title = l10n.shareLocation();
            iconName = QStringLiteral("share_location");
        } else if (entry == kNavigateToDrawing) {
            title = l10n.navigateToDrawing();
            iconName = QStringLiteral("map");
        } else if (entry == kCopyCoordinates) {
            title = l10n.copyCoordinates();
            iconName = QStringLiteral("content_copy");
        } else if (entry == kHideFromMap) {
            title = l10n.hideFromMap();
            iconName = QStringLiteral("visibility_off");
        } else {
            // The last branch takes whatever the others did not match. A new entry needs a branch
            // of its own above, or its tile would carry the delete title, icon and colour.
            title = l10n.delete_();
            iconName = QStringLiteral("delete");
            color = bw::ui::errorText();
        }
        auto *tile = new bw::ui::ListTile(title, QString(), content);
        tile->setObjectName(QStringLiteral("messageOption_") + entry);
        tile->setLeadingIcon(iconName, color);
        // Only the delete branch sets a colour; for the other entries it stays invalid and the
        // title keeps its default.
        if (color.isValid())
            tile->titleLabel()->setTextColor(color);
        // The sheet is looked up at the click because the content is not inside one yet while the
        // tiles are built. With content as the connection's context, the handler ends together
        // with it.
        QObject::connect(tile, &QAbstractButton::clicked, content, [content, entry] {
            if (bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::of(content))
                sheet->closeWith(entry);
        });
        column->addWidget(tile);
    }
    // Each action runs once the sheet has gone.
    bw::ui::BottomSheet::open(m_context, content, {}, [bubble = *this](const QVariant &result) mutable {
        // An invalid result carries no entry, so nothing runs. The callback owns a copy of the
        // bubble, since this object may be gone before the sheet closes.
        if (result.isValid())
            bubble.runOption(result.toString());
    });
}

void MessageBubble::runOption(const QString &entry)
{
    // Tested again here because the list can be hidden or destroyed while the sheet is open.
    if (!contextShown())
        return;
    if (entry == kReply) {
        _showReplySheet();
    } else if (entry == kCopyText) {
        if (copyToClipboard(m_message.text))
            ToastLogger::success(m_context, LocalizationScope::catalogueOf(m_context).textCopiedToClipboard());
        else
            ToastLogger::error(m_context, QStringLiteral("Could not copy the text to the clipboard"));
    } else if (entry == kShareLocation) {
        _shareLocation();
    } else if (entry == kNavigateToDrawing) {
        _navigateToDrawing();
    } else if (entry == kCopyCoordinates) {
        _copyDrawingCoordinates();
    } else if (entry == kHideFromMap) {
        _hideDrawingFromMap();
    } else if (entry == kDelete) {
        _showDeleteConfirmation();
    }
}

std::optional<Contact> MessageBubble::replyContact(const Message &message, const QList<Contact> &contacts)
{
    if (message.senderPublicKeyPrefix.isEmpty())
        return std::nullopt;
    // Six bytes become 12 lower-case hex digits: A1 B2 C3 D4 E5 F6 gives "a1b2c3d4e5f6". The
    // comparison is case-sensitive, so it relies on publicKeyHex() being lower case as well. A
    // shorter prefix gives fewer digits and so a looser match.
    const QString hex = QString::fromLatin1(message.senderPublicKeyPrefix.left(6).toHex());
    for (const Contact &contact : contacts) {
        if (contact.publicKeyHex().startsWith(hex))
            return contact;
    }
    return std::nullopt;
}

void MessageBubble::_showReplySheet()
{
    auto *contacts = holderOf<ContactsProvider>(m_context);
    const std::optional<Contact> contact =
        contacts ? replyContact(m_message, contacts->contacts()) : std::optional<Contact>();
    if (!contact) {
        ToastLogger::error(m_context, QStringLiteral("Cannot reply: contact not found"));
        return;
    }
    DirectMessageSheet::open(m_context, *contact);
}

QString MessageBubble::shareLocationText(const Message &message, const AppLocalizations &l10n)
{
    QString marker;
    // Notes are added only behind a known type's emoji; without a type the marker stays empty.
    if (const std::optional<SarMarkerType> type = message.sarMarkerType()) {
        marker = type->emoji();
        if (message.sarNotes && !message.sarNotes->isEmpty())
            marker += QLatin1Char(' ') + *message.sarNotes;
    }
    // A message without a position would give the default LatLng here, so _shareLocation() returns
    // before calling this.
    const LatLng position = message.sarGpsCoordinates.value_or(LatLng{});
    const QString latitude = bw::formatFixed(position.latitude, 6);
    const QString longitude = bw::formatFixed(position.longitude, 6);
    const QString link = webMapSearch + latitude + QLatin1Char(',') + longitude;
    return l10n.shareLocationText(marker, latitude, longitude, link);
}

void MessageBubble::_shareLocation()
{
    if (!m_message.sarGpsCoordinates)
        return;
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(m_context);
    // The share sheet reports nothing the page waits for.
    bw::ShareService::instance().shareText(shareLocationText(m_message, l10n), l10n.sarLocationShare());
}

void MessageBubble::_navigateToDrawing()
{
    auto *map = holderOf<MapProvider>(m_context);
    auto *drawings = holderOf<DrawingProvider>(m_context);
    // The drawing is requested first, so the map already has its target when the callback below
    // runs.
    if (map && drawings && m_message.drawingId)
        map->navigateToDrawing(*m_message.drawingId, *drawings);
    // Runs even when the drawing could not be requested; the callback may be empty.
    if (m_onNavigateToMap)
        m_onNavigateToMap();
}

void MessageBubble::_copyDrawingCoordinates()
{
    auto *drawings = holderOf<DrawingProvider>(m_context);
    std::optional<MapDrawing> drawing;
    if (drawings && m_message.drawingId) {
        for (const MapDrawing &shown : drawings->drawings()) {
            if (shown.id == *m_message.drawingId) {
                drawing = shown;
                break;
            }
        }
    }
    // The message can outlive its drawing: hiding it from the map removes the drawing and leaves
    // the message, whose menu still offers this entry.
    if (!drawing) {
        ToastLogger::error(m_context, QStringLiteral("Drawing not found"));
        return;
    }
    // A line without points has no centre to copy, so it is turned away before getCenter(). Other
    // shapes give a null line and go on.
    if (const LineDrawing *line = drawing->line(); line && line->points.isEmpty()) {
        ToastLogger::error(m_context, QStringLiteral("No coordinates available"));
        return;
    }
    const LatLng center = drawing->getCenter();
    const QString text = bw::formatFixed(center.latitude, 5) + QStringLiteral(", ") + bw::formatFixed(center.longitude, 5);
    if (!copyToClipboard(text)) {
        ToastLogger::error(m_context, QStringLiteral("Could not copy the coordinates to the clipboard"));
        return;
    }
    ToastLogger::success(m_context, LocalizationScope::catalogueOf(m_context).coordinatesCopiedToClipboard());
}

void MessageBubble::_hideDrawingFromMap()
{
    auto *drawings = holderOf<DrawingProvider>(m_context);
    if (!drawings || !m_message.drawingId)
        return;
    // Removes the drawing from the provider altogether, not just from view; the message stays in
    // the list.
    drawings->removeDrawing(*m_message.drawingId);
    ToastLogger::success(m_context, LocalizationScope::catalogueOf(m_context).drawingHidden());
}

void MessageBubble::_showDeleteConfirmation()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(m_context);
    bw::ui::openConfirm(m_context,
                        bw::ui::ConfirmSpec{.title = l10n.deleteMessage(),
                                            .text = l10n.deleteMessageConfirmation(),
                                            .confirmText = l10n.delete_(),
                                            .cancelText = l10n.cancel(),
                                            .destructive = true},
                        [context = m_context, message = m_message](std::optional<bool> answer) {
                            // No answer and a "no" both leave everything as it is. The context is
                            // a QPointer and turns null if the list is destroyed while the dialog
                            // is open; the bubble itself is not captured.
                            if (!answer || !*answer || !context)
                                return;
                            if (auto *messages = holderOf<MessagesProvider>(context))
                                messages->deleteMessage(message.id);
                            // The drawing goes with its message, or it would stay on the map
                            // without a card. The ids are read from the captured copy, which
                            // deleting the message does not touch.
                            if (message.isDrawing && message.drawingId) {
                                if (auto *drawings = holderOf<DrawingProvider>(context))
                                    drawings->removeDrawing(*message.drawingId);
                            }
                        });
}

// Static and with parameters by value: the coroutine keeps its own copies in its frame, so it can
// go on after the caller and the card have gone.
QCoro::Task<> MessageBubble::_retryFailedMessage(QPointer<QWidget> context, Message message)
{
    auto *connection = holderOf<ConnectionProvider>(context);
    auto *messages = holderOf<MessagesProvider>(context);
    if (!connection || !messages)
        co_return;
    if (connection->deviceInfo().connectionState != ConnectionState::connected) {
        ToastLogger::error(context, QStringLiteral("Not connected to device"));
        co_return;
    }
    // The provider can be destroyed while a send is awaited, so the code after that point gets a
    // guarded pointer.
    QPointer<MessagesProvider> list(messages);
    // A second retry adds the suffix again: "m1" becomes "m1_retry" and then "m1_retry_retry",
    // which keeps the ids apart.
    const QString newId = message.id + QStringLiteral("_retry");
    try {
        // The copy enters the list before anything is sent, so that the steps below can report its
        // outcome under the new id.
        messages->addSentMessage(message.copyWith({.id = newId, .deliveryStatus = MessageDeliveryStatus::sending}));
        if (message.messageType == MessageType::contact) {
            // The copy is already listed as sending, so it has to be marked failed before leaving,
            // or it would look as if it were still on its way.
            if (message.recipientPublicKey.isEmpty()) {
                messages->markMessageFailed(newId);
                ToastLogger::error(context, QStringLiteral("Cannot retry: recipient information missing"));
                co_return;
            }
            // Stays empty when no contact has this key; the message is still sent, to the key
            // itself.
            std::optional<Contact> recipient;
            if (auto *contacts = holderOf<ContactsProvider>(context)) {
                for (const Contact &contact : contacts->contacts()) {
                    if (contact.publicKey == message.recipientPublicKey) {
                        recipient = contact;
                        break;
                    }
                }
            }
            SendTextMessageArgs args{.contactPublicKey = message.recipientPublicKey,
                                     .text = message.text,
                                     .messageId = newId,
                                     .contact = recipient,
                                     .retryAttempt = message.retryAttempt};
            // The copy fails even when its card has gone meanwhile; only the report needs the card.
            QCoro::Task<bool> sending = connection->sendTextMessage(std::move(args));
            const bool taken = co_await awaitTaken(list, newId, std::move(sending));
            if (!taken && isShown(context))
                ToastLogger::error(context, QStringLiteral("Failed to resend message"));
        } else if (message.messageType == MessageType::channel) {
            // A message without a channel index goes to channel 0. This task gives no result, so a
            // failure reaches the user only as an exception.
            QCoro::Task<> sending = connection->sendChannelMessage(message.channelIdx.value_or(0), message.text, newId);
            co_await awaitTaken(list, newId, std::move(sending));
        }
    } catch (const std::exception &error) {
        // The send may have been awaited for a while, so the error is shown only if the list is
        // still there and not hidden.
        if (isShown(context))
            ToastLogger::error(context, QStringLiteral("Retry failed: ") + bw::errorText(error));
    }
}
