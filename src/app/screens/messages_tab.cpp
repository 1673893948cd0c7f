/*
 * Shows the messages of the chosen destination as cards above a composer, and sends what is typed,
 * or a SAR marker, to the channel, a contact or a room. The destination type and the selected
 * recipient are the shared state: they decide the filter, the look of the destination button and
 * where a typed message goes. Whoever changes them calls rebuild, which filters the messages,
 * refills the model, picks the empty view or the list, and redraws the button. A send first adds
 * the message to the messages holder, so its card shows at once, and then waits for the radio to
 * take it. Work that goes on after a wait holds guarded pointers, because the tab may be deleted
 * meanwhile.
 */
#include "screens/messages_tab.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "services/message_destination_preferences.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/typography.h"
#include "utils/toast_logger.h"
#include "widgets/messages/message_bubble.h"
#include "widgets/messages/message_card.h"
#include "widgets/messages/message_composer.h"
#include "widgets/messages/message_list_model.h"
#include "widgets/messages/message_list_view.h"
#include "widgets/messages/outgoing_message.h"
#include "widgets/messages/recipient_selector_sheet.h"
#include "widgets/sar/sar_update_sheet.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These strings are both the values of destinationType and what the preferences store under
// "type", so changing one makes an already stored destination unrecognised. Code that meets
// another value treats it like the channel for the icon, the tooltip and the filter.
const QString kChannel = QStringLiteral("channel");
const QString kContact = QStringLiteral("contact");
const QString kRoom = QStringLiteral("room");

// Keys are compared by this many leading bytes, because a message may carry only a prefix of its
// sender's key.
constexpr qsizetype keyPrefixBytes = 6;

// Compares the first six bytes, so a full key matches its own six-byte prefix. The length checks
// matter: without them two empty arrays would count as equal, and a message without a key could
// match. A five-byte array matches nothing.
bool sharesPrefix(const QByteArray &a, const QByteArray &b)
{
    return a.size() >= keyPrefixBytes && b.size() >= keyPrefixBytes && a.left(keyPrefixBytes) == b.left(keyPrefixBytes);
}

// The view shown without messages: it fills the height and answers the pull gesture.
QWidget *buildEmptyView(const AppLocalizations &l10n, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("messagesEmptyView"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // This stretch and the equal one at the end of the column keep the icon and texts centred
    // vertically at any height.
    column->addStretch(1);
    auto *iconLabel = new QLabel(view);
    iconLabel->setPixmap(bw::ui::iconPixmap(QStringLiteral("message"), bw::ui::withOpacity(bw::ui::scheme().onSurface, 0.38),
                                            64, view->devicePixelRatioF()));
    iconLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(iconLabel);
    bw::ui::PlainLabel *title = bw::ui::makeLabel(l10n.noMessagesYet(), bw::ui::TextStyle::titleLarge, view, false, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    bw::ui::PlainLabel *hint = bw::ui::makeLabel(l10n.pullDownToSync(), bw::ui::TextStyle::bodyMedium, view, false, true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setTextColor(bw::ui::greyText());
    column->addWidget(hint);
    column->addStretch(1);
    return view;
}

} // namespace

// Builds the widgets first, then connects the holders, and only then calls rebuild, which uses the
// model, the empty page and the composer without null checks. The parent has to be given here,
// since the dependency scope and the catalogue are looked up from this widget during construction.
MessagesTab::MessagesTab(std::function<void()> onNavigateToMap, QWidget *parent)
    : QWidget(parent), onNavigateToMap(std::move(onNavigateToMap))
{
    setObjectName(QStringLiteral("messagesTab"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // Without a scope the holders stay null. The tab still builds and shows the empty view, and
    // sending returns early.
    if (bw::DependencyScope *scope = bw::findScope(this)) {
        m_messages = &scope->read<MessagesProvider>();
        m_contacts = &scope->read<ContactsProvider>();
        m_connection = &scope->read<ConnectionProvider>();
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_model = new MessageListModel(this);
    m_empty = buildEmptyView(l10n, m_stack);
    // The empty view needs a pull handler of its own: the list, which reports its own refresh
    // requests, does not exist until there is a message to show.
    new PullToRefresh(
        m_empty, [] { return true; }, [this] { _handleRefresh(); });
    m_stack->addWidget(m_empty);
    layout->addWidget(m_stack, 1);
    m_composer = new MessageComposer(this);
    layout->addWidget(m_composer);

    connect(m_composer, &MessageComposer::textChanged, this, &MessagesTab::_updateCharacterCount);
    connect(m_composer, &MessageComposer::sendRequested, this, [this] { _sendMessage(); });
    connect(m_composer, &MessageComposer::destinationPressed, this, &MessagesTab::_showRecipientSelector);
    connect(m_composer, &MessageComposer::sarPressed, this, &MessagesTab::_showSarDialog);

    if (m_messages)
        connect(m_messages, &bw::ChangeNotifier::changed, this, &MessagesTab::rebuild);
    if (m_contacts) {
        // Settles a saved recipient that could not be looked up while the contacts were still
        // loading. The exchange empties the pending key before it is judged, so the lookup happens
        // once and later contact changes do not repeat it.
        connect(m_contacts, &bw::ChangeNotifier::changed, this, [this] {
            if (m_pendingRecipientKey && m_contacts->isInitialized())
                judgeSavedRecipient(*std::exchange(m_pendingRecipientKey, std::nullopt));
        });
    }
    // The first build uses the default destination, so the tab has content before the stored one
    // is read.
    rebuild();
    // Started without waiting: a QCoro task runs at once up to its first wait, and dropping the
    // returned task does not cancel it.
    _loadSavedDestination();
}

MessagesTab::~MessagesTab() = default;

// The home screen hides a tab before it deletes it; a tab not yet shown counts as shown.
bool MessagesTab::isStillShown() const
{
    // A new widget already has the hidden flag, so that flag alone would make a tab not yet shown
    // count as hidden. New: hidden but not explicit, gives true. After hide(): both flags, gives
    // false. After show(): not hidden, gives true.
    return !(testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden));
}

bool MessagesTab::isShowingEmptyView() const { return m_stack->currentWidget() == m_empty; }

void MessagesTab::showEvent(QShowEvent *event)
{
    // A show event comes each time the tab is shown again; the flag below lets the first-frame
    // work run only for the first one.
    QWidget::showEvent(event);
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    // After the first frame, not from inside the show.
    QTimer::singleShot(0, this, &MessagesTab::onFirstFrame);
}

void MessagesTab::onFirstFrame()
{
    if (!m_messages)
        return;
    // The constructor's rebuild has already filled the model by now, so a pending navigation
    // request can find its row.
    m_messages->markAllAsRead();
    _checkForNavigationRequest();
}

// Looks the holder up on first need and keeps it, so the change connection is made once and not at
// each call. Returns null when there is no scope, and the next call tries again.
DrawingProvider *MessagesTab::drawingProvider()
{
    if (!m_drawings) {
        bw::DependencyScope *scope = bw::findScope(this);
        if (!scope)
            return nullptr;
        m_drawings = &scope->read<DrawingProvider>();
        // The drawing part of a card follows the drawings.
        connect(m_drawings, &bw::ChangeNotifier::changed, this, &MessagesTab::rebuild);
    }
    return m_drawings;
}

// Fetched on first use like the drawings, but without a change connection: the cards are not built
// from the map's state.
MapProvider *MessagesTab::mapProvider()
{
    if (!m_map) {
        if (bw::DependencyScope *scope = bw::findScope(this))
            m_map = &scope->read<MapProvider>();
    }
    return m_map;
}

// The list and its scroll machinery are made when the first message is shown: a start with no
// messages draws only the empty view.
void MessagesTab::ensureListView()
{
    if (m_list)
        return;
    m_list = new MessageListView(m_stack);
    m_list->setMessageModel(m_model);
    m_stack->addWidget(m_list);
    connect(m_list, &MessageListView::refreshRequested, this, [this] { _handleRefresh(); });
    // The list reports only a row number; the message is taken from the model at the moment of the
    // tap. The result of _onCardTapped is not needed here.
    connect(m_list, &MessageListView::tapped, this, [this](int row) { _onCardTapped(m_model->card(row).message); });
    connect(m_list, &MessageListView::longPressed, this, [this](int row) {
        MessageBubble(m_list, m_model->card(row).message, this->onNavigateToMap)._showMessageOptions();
    });
    connect(m_list, &MessageListView::retryPressed, this, [this](int row) {
        MessageBubble::_retryFailedMessage(m_list, m_model->card(row).message);
    });
}

// The one place that brings the view in line with the holders and the destination. It may be
// called at any time after construction and as often as needed; each call filters the messages and
// builds the card context anew.
void MessagesTab::rebuild()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    const QList<Message> messages = m_messages ? _getFilteredMessages(*m_messages) : QList<Message>();
    // The drawing holder is made only once a drawing card needs it.
    if (std::any_of(messages.cbegin(), messages.cend(), [](const Message &message) { return message.isDrawing; }))
        drawingProvider();
    // An unknown own key becomes an empty array, and the drawings pointer is null as long as no
    // drawing card has asked for the holder.
    const CardContext context(ownKey().value_or(QByteArray()), m_contacts ? m_contacts->contacts() : QList<Contact>(), m_drawings.data(), l10n);
    // The list is there before its model changes, so that it follows the change as it always does
    // (it stays at the newest message).
    if (!messages.isEmpty())
        ensureListView();
    m_model->setMessages(messages, context);
    // The list pointer is only used when there are messages, and then ensureListView has just made
    // sure that it is set. The cast gives both branches the same pointer type.
    m_stack->setCurrentWidget(messages.isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
    refreshDestinationButton();
}

// --- Destination ---------------------------------------------------------------------------------

QCoro::Task<> MessagesTab::_loadSavedDestination()
{
    // After the wait below the tab may be gone, so members are reached only through this guarded
    // pointer.
    QPointer<MessagesTab> self(this);
    std::optional<QMap<QString, QString>> stored;
    try {
        stored = co_await MessageDestinationPreferences::getDestination();
    } catch (const std::exception &error) {
        if (self && self->isStillShown())
            ToastLogger::error(self, QStringLiteral("Could not read the saved destination: ") + bw::errorText(error));
        co_return;
    }
    if (!stored || !self || !self->isStillShown())
        co_return;
    // Applied before the recipient is known. For a contact or room the filter shows all messages
    // until the recipient is found, and the tooltip asks to select one.
    self->destinationType = stored->value(QStringLiteral("type"));
    self->rebuild();
    // A stored destination without a key, such as the channel, has no recipient to look up.
    if (!stored->contains(QStringLiteral("publicKey")))
        co_return;
    const QString key = stored->value(QStringLiteral("publicKey"));
    // An empty list while the stored contacts are still loading says nothing about the recipient.
    if (self->m_contacts && !self->m_contacts->isInitialized())
        self->m_pendingRecipientKey = key;
    else
        self->judgeSavedRecipient(key);
}

// Selects the contact whose key has exactly this hex text. If there is none, it goes back to the
// channel and clears the stored destination, so the next start does not look for the same
// recipient again. Call it only once the contacts are loaded, or a valid recipient would be thrown
// away.
void MessagesTab::judgeSavedRecipient(const QString &publicKeyHex)
{
    if (m_contacts) {
        for (const Contact &contact : m_contacts->contacts()) {
            if (contact.publicKeyHex() == publicKeyHex) {
                // This is a copy of the contact; later changes in the contacts list do not alter
                // it.
                selectedRecipient = contact;
                rebuild();
                return;
            }
        }
    }
    bw::logDebug(QStringLiteral("⚠️ [MessagesTab] Saved recipient not found, falling back to public channel"));
    destinationType = kChannel;
    selectedRecipient.reset();
    rebuild();
    // The lambda takes the pointer as a parameter and captures nothing, on purpose: parameters are
    // copied into the coroutine's own frame, while captures would die with this temporary lambda
    // at the end of the statement, before the wait is over.
    [](QPointer<MessagesTab> self) -> QCoro::Task<> {
        try {
            co_await MessageDestinationPreferences::clearDestination();
        } catch (const std::exception &error) {
            if (self && self->isStillShown())
                ToastLogger::error(self, QStringLiteral("Could not clear the saved destination: ") + bw::errorText(error));
        }
    }(this);
}

QList<Message> MessagesTab::_getFilteredMessages(const MessagesProvider &messagesProvider) const
{
    const QList<Message> recent = messagesProvider.getRecentMessages();
    // Everything is shown for the channel, for an unrecognised type, and for a contact or room as
    // long as no recipient is selected. Only a contact or room with a recipient narrows the list.
    if (destinationType == kChannel || (destinationType != kContact && destinationType != kRoom) || !selectedRecipient)
        return recent;
    const QByteArray &key = selectedRecipient->publicKey;
    QList<Message> kept;
    for (const Message &message : recent) {
        // The recipient key finds what was sent to the selected contact or room, the sender prefix
        // what came from it. The order of the recent messages is kept.
        if (sharesPrefix(message.recipientPublicKey, key) || sharesPrefix(message.senderPublicKeyPrefix, key))
            kept.append(message);
    }
    return kept;
}

QString MessagesTab::_getDestinationIcon() const
{
    if (destinationType == kRoom)
        return QStringLiteral("meeting_room");
    if (destinationType == kContact)
        return QStringLiteral("person");
    return QStringLiteral("public");
}

QString MessagesTab::_getDestinationTooltip() const
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    if (destinationType == kRoom || destinationType == kContact) {
        return selectedRecipient ? selectedRecipient->displayName() + QStringLiteral(" (tap to change)")
                                 : QStringLiteral("Select recipient");
    }
    return l10n.publicChannel() + QStringLiteral(" (tap to change)");
}

void MessagesTab::refreshDestinationButton()
{
    const bw::ColorScheme &s = bw::ui::scheme();
    // Contact and room destinations get the secondary container colours, so that a directed
    // message stands out from one to the channel.
    const bool recipient = destinationType == kRoom || destinationType == kContact;
    m_composer->setDestinationLook(_getDestinationIcon(), _getDestinationTooltip(),
                                   recipient ? s.secondaryContainer : s.surfaceContainerHighest,
                                   recipient ? s.onSecondaryContainer : s.onSurface);
}

// Offers chats and rooms as separate lists; contacts of other types cannot be chosen as a
// destination.
void MessagesTab::_showRecipientSelector()
{
    QList<Contact> chats;
    QList<Contact> rooms;
    if (m_contacts) {
        for (const Contact &contact : m_contacts->contacts()) {
            if (contact.type == ContactType::chat)
                chats.append(contact);
            else if (contact.type == ContactType::room)
                rooms.append(contact);
        }
    }
    const std::optional<QString> keyHex =
        selectedRecipient ? std::optional(selectedRecipient->publicKeyHex()) : std::nullopt;
    // The sheet may report a choice after the tab is gone, hence the guarded pointer in the
    // callback.
    RecipientSelectorSheet::open(this, chats, rooms, destinationType, keyHex,
                                 [self = QPointer(this)](const QString &type, const std::optional<Contact> &contact) {
                                     if (self)
                                         self->_onRecipientSelected(type, contact);
                                 });
}

// The arguments are taken by value because the coroutine outlives the callback that passes them.
QCoro::Task<> MessagesTab::_onRecipientSelected(QString type, std::optional<Contact> contact)
{
    QPointer<MessagesTab> self(this);
    // The choice takes effect before it is stored, so it holds for this session even if storing it
    // fails; then only the message about the failure appears.
    destinationType = type;
    selectedRecipient = contact;
    rebuild();
    try {
        const std::optional<QString> keyHex = contact ? std::optional(contact->publicKeyHex()) : std::nullopt;
        co_await MessageDestinationPreferences::setDestination(type, keyHex);
    } catch (const std::exception &error) {
        if (self && self->isStillShown())
            ToastLogger::error(self, QStringLiteral("Could not remember the destination: ") + bw::errorText(error));
    }
}

// --- Scrolling -------------------------------------------------------------------------------------

void MessagesTab::_checkForNavigationRequest()
{
    if (!m_messages)
        return;
    const std::optional<QString> id = m_messages->navigateToMessageId();
    if (!id)
        return;
    _scrollToMessage(*id);
    // Cleared even when the message was not found, so a request is tried once and does not come
    // back later.
    m_messages->clearNavigationRequest();
}

void MessagesTab::_scrollToMessage(const QString &messageId)
{
    // Past this check the list is the current page, which also means that m_list is set and may be
    // used below.
    if (!m_messages || isShowingEmptyView())
        return;
    // The model holds the filtered list: a message it lacks is not in this conversation.
    const int row = m_model->rowOf(messageId);
    if (row < 0)
        return;
    m_list->animateToOffset(m_list->offsetOfRow(row));
    highlightedMessageId = messageId;
    m_model->setHighlightedMessageId(highlightedMessageId);
    // Clears whatever is highlighted when it fires; a later highlight does not cancel it.
    bw::Clock::instance().startTimer(highlightMs, this, [this] {
        if (!isStillShown())
            return;
        highlightedMessageId.reset();
        m_model->setHighlightedMessageId(std::nullopt);
    });
}

QCoro::Task<> MessagesTab::_handleRefresh()
{
    if (m_connection && m_connection->deviceInfo().connectionState == ConnectionState::connected) {
        bw::logDebug(QStringLiteral("🔄 [MessagesTab] Manual refresh triggered - syncing messages"));
        co_return;
    }
    if (isStillShown())
        ToastLogger::warning(this, QStringLiteral("Not connected - cannot sync messages"));
}

// Returns true when the tap led to the map. System messages are turned away first, and a message
// that is both a marker and a drawing is handled as a marker.
bool MessagesTab::_onCardTapped(const Message &message)
{
    if (message.messageType == MessageType::system)
        return false;
    if (message.isSarMarker && message.sarGpsCoordinates) {
        // The target is handed to the map holder before the tab switch, so it is already set when
        // the map comes to the front.
        if (MapProvider *map = mapProvider())
            map->navigateToLocation(*message.sarGpsCoordinates, 15);
        if (onNavigateToMap)
            onNavigateToMap();
        return true;
    }
    if (message.isDrawing && message.drawingId) {
        bw::logDebug(QStringLiteral("🗺️ [MessagesTab] Drawing tapped! ID: ") + *message.drawingId);
        MapProvider *map = mapProvider();
        // Both holders are needed to find the drawing. If one is missing the switch to the map
        // still happens, only without a target.
        if (DrawingProvider *drawings = drawingProvider(); map && drawings)
            map->navigateToDrawing(*message.drawingId, *drawings);
        if (onNavigateToMap)
            onNavigateToMap();
        return true;
    }
    return false;
}

// --- Composer and sending --------------------------------------------------------------------------

void MessagesTab::_updateCharacterCount() { characterCount = m_composer->characterCount(); }

void MessagesTab::_showSarDialog()
{
    // The sheet takes a fix itself and offers a refresh; it waits for the send before it closes.
    SarUpdateSheet::OnSend onSend = [tab = QPointer(this)](QString emoji, QString name, bw::Position position,
                                                            std::optional<QByteArray> roomPublicKey, bool sendToChannel,
                                                            int colorIndex) -> QCoro::Task<> {
        // Awaiting the send here keeps the sheet's own wait going until the send is done. If the
        // tab is gone, the task ends at once and nothing is sent.
        if (tab)
            co_await tab->_sendSarMessage(emoji, name, position, roomPublicKey, sendToChannel, colorIndex);
    };
    SarUpdateSheet::open(this, std::move(onSend), std::nullopt, true);
}

std::optional<QByteArray> MessagesTab::ownKey() const
{
    return m_connection ? m_connection->deviceInfo().publicKey : std::nullopt;
}

QCoro::Task<> MessagesTab::_sendMessage()
{
    // Surrounding white space is not sent, and a text of nothing but white space is ignored
    // without a message.
    const QString text = m_composer->text().trimmed();
    if (text.isEmpty() || !m_connection || !m_messages)
        co_return;
    if (m_connection->deviceInfo().connectionState != ConnectionState::connected) {
        if (isStillShown())
            ToastLogger::error(this, QStringLiteral("Not connected to device"));
        co_return;
    }
    // The holders can go away during a send just as the tab can, so each gets its own guarded
    // pointer in the coroutine's frame.
    QPointer<MessagesTab> self(this);
    QPointer<ConnectionProvider> connection(m_connection);
    QPointer<MessagesProvider> messages(m_messages);
    try {
        if (destinationType == kChannel) {
            co_await _sendToChannel(text, *connection, *messages);
        } else if (!selectedRecipient) {
            // The message goes to the channel, but destinationType stays as it is, so the button
            // still asks for a recipient.
            bw::logDebug(QStringLiteral("⚠️ [MessagesTab] No recipient selected, falling back to channel"));
            co_await _sendToChannel(text, *connection, *messages);
        } else {
            co_await _sendToRecipient(text, *connection, *messages);
        }
        // Reached when the send returned without an exception, also if the radio refused the
        // message: its card then offers Retry. An exception skips this line and leaves the text in
        // the composer.
        if (self)
            self->m_composer->clearAndUnfocus();
    } catch (const std::exception &error) {
        if (self && self->isStillShown())
            ToastLogger::error(self, QStringLiteral("Failed to send: ") + bw::errorText(error));
    }
}

QCoro::Task<> MessagesTab::_sendToChannel(QString text, ConnectionProvider &connectionProvider,
                                          MessagesProvider &messagesProvider)
{
    const Message message = outgoingMessage(QStringLiteral("_channel_sent"), text, ownKey());
    // Has to come before the send, which refers to the message by its id: the message must be in
    // the holder when news about that id arrives.
    messagesProvider.addSentMessage(message);
    // A send that failed shows Failed, with Retry.
    QPointer<MessagesProvider> messages(&messagesProvider);
    // The task starts running in this call and not first in awaitTaken, so nothing that the send
    // relies on may be moved below it.
    QCoro::Task<> sending = connectionProvider.sendChannelMessage(0, text, message.id);
    co_await awaitTaken(messages, message.id, std::move(sending));
}

QCoro::Task<> MessagesTab::_sendToRecipient(QString text, ConnectionProvider &connectionProvider,
                                            MessagesProvider &messagesProvider)
{
    if (!selectedRecipient)
        co_return;
    // A copy, because the user can pick another recipient while the send is waiting; the message,
    // the key and the contact must belong together.
    const Contact recipient = *selectedRecipient;
    const Message message = outgoingMessage(QStringLiteral("_sent"), text, ownKey(), recipient.publicKey);
    messagesProvider.addSentMessage(message);
    SendTextMessageArgs args{.contactPublicKey = recipient.publicKey, .text = text, .messageId = message.id, .contact = recipient};
    QPointer<MessagesProvider> messages(&messagesProvider);
    QCoro::Task<bool> sending = connectionProvider.sendTextMessage(std::move(args));
    // The answer is dropped here: unlike a SAR marker sent to a room, a text shows its outcome
    // only on its card.
    co_await awaitTaken(messages, message.id, std::move(sending));
}

// Sends a SAR marker as a specially formatted text, either to the channel or to one room. The
// destination chosen in the sheet counts here, not the one selected in the tab.
QCoro::Task<> MessagesTab::_sendSarMessage(QString emoji, QString name, bw::Position position,
                                           std::optional<QByteArray> roomPublicKey, bool sendToChannel, int colorIndex)
{
    if (!m_connection || !m_messages || m_connection->deviceInfo().connectionState != ConnectionState::connected) {
        if (isStillShown())
            ToastLogger::error(this, QStringLiteral("Not connected to device"));
        co_return;
    }
    // The channel needs no key. For a room this check is what makes the later uses of
    // *roomPublicKey valid.
    if (!sendToChannel && !roomPublicKey) {
        if (isStillShown())
            ToastLogger::error(this, QStringLiteral("Please select a room to send SAR marker"));
        co_return;
    }
    QPointer<MessagesTab> self(this);
    QPointer<ConnectionProvider> connection(m_connection);
    QPointer<MessagesProvider> messages(m_messages);
    QPointer<ContactsProvider> contacts(m_contacts);
    try {
        // The marker travels as plain text: emoji, colour index, coordinates with five decimals,
        // name. Colour 2 at 46.0569, 14.50513 with the name Camp gives "S:", the emoji, then
        // ":2:46.05690,14.50513:Camp". The name comes last, so a colon inside it does not shift
        // the fields before it.
        const QString text = QStringLiteral("S:") + emoji + QLatin1Char(':') + QString::number(colorIndex)
            + QLatin1Char(':') + bw::formatFixed(position.latitude, 5) + QLatin1Char(',')
            + bw::formatFixed(position.longitude, 5) + QLatin1Char(':') + name;
        // The channel wins if a room key was passed as well. This path ends without a success
        // message.
        if (sendToChannel) {
            co_await _sendToChannel(text, *connection, *messages);
            co_return;
        }
        const Message message = outgoingMessage(QStringLiteral("_sent"), text, ownKey(), *roomPublicKey);
        messages->addSentMessage(message);
        // Stays empty when the room is not among the contacts; the marker is still sent, with the
        // key alone.
        std::optional<Contact> room;
        if (contacts) {
            for (const Contact &contact : contacts->contacts()) {
                if (contact.publicKey == *roomPublicKey) { // same length, same bytes
                    room = contact;
                    break;
                }
            }
        }
        SendTextMessageArgs args{.contactPublicKey = *roomPublicKey, .text = text, .messageId = message.id, .contact = room};
        QCoro::Task<bool> sending = connection->sendTextMessage(std::move(args));
        const bool taken = co_await awaitTaken(messages, message.id, std::move(sending));
        // The send may have taken a while; if the tab is gone or hidden, the result is not
        // announced.
        if (!self || !self->isStillShown())
            co_return;
        // Success only once the radio took it; a refusal leaves the card Failed, with Retry.
        if (taken)
            ToastLogger::success(self, QStringLiteral("SAR marker sent to room"));
        else
            ToastLogger::error(self, QStringLiteral("Failed to send SAR marker: the radio did not take it"));
    } catch (const std::exception &error) {
        if (self && self->isStillShown())
            ToastLogger::error(self, QStringLiteral("Failed to send SAR marker: ") + bw::errorText(error));
    }
}
