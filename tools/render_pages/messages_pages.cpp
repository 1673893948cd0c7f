// The messages tab: the channel view with every kind of card and every delivery state, a
// highlighted card, a direct conversation, the empty tab, the composer near its limit, the
// recipient selector and the options of a drawing message; drawn over a navigator with the
// holders of the root's scope (the radio not connected), a preference store of their own and the
// catalogue of the page's language.

#ifdef BW_RENDER_WITH_RADIO

#include "navigator_host.h"
#include "page_registry.h"

#include "app_scope.h"
#include "core/unique_epoch_ms.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/messages_provider.h"
#include "screens/messages_tab.h"
#include "support/simulated_radio.h"
#include "support/temp_preference_store.h"
#include "ui/bottom_sheet.h"
#include "ui/text_field.h"
#include "widgets/messages/message_bubble.h"
#include "widgets/messages/message_composer.h"
#include "widgets/messages/message_list_model.h"
#include "widgets/messages/message_list_view.h"
#include "widgets/messages/recipient_selector_sheet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace {

void settle()
{
    // Handling one event can post others, such as a new layout after a text change, so a single
    // turn may leave work behind. The number of turns is fixed, so a widget that keeps posting
    // cannot hold up the page.
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A key of 32 equal bytes, so one seed stands for one member: keyOf(0x11) is the contact's full
// key and its first six bytes are the prefix in that member's messages.
QByteArray keyOf(quint8 seed) { return QByteArray(32, static_cast<char>(seed)); }

// The seed must differ from those of the contacts (0x11, 0x22, 0x33 and 0x44), or own messages
// would seem to come from one of them.
const QByteArray kOwnPrefix = keyOf(0xA1).left(6);

Contact member(quint8 seed, const QString &name, ContactType type = ContactType::chat)
{
    return Contact{.publicKey = keyOf(seed), .type = type, .advName = name,
                   .lastAdvert = QDateTime::currentSecsSinceEpoch()};
}

// The root's holders over a radio that is not connected, with the tab on the navigator's root.
class MessagesHost : public NavigatorHost {
public:
    // The members are ready before this body runs, so the scope is filled with the radio and the
    // temporary preferences already in place. The four contacts exist on every page here, the
    // empty one included.
    MessagesHost(const QString &languageCode, QSize size) : NavigatorHost(languageCode, size)
    {
        provideAppScope(scope, AppScopeOptions{.bleCentral = &m_radio});
        ContactsProvider &contacts = scope.read<ContactsProvider>();
        contacts.addOrUpdateContact(member(0x11, QString::fromUtf8("🧭 Ana Kovač")));
        contacts.addOrUpdateContact(member(0x22, QStringLiteral("Bo Lindqvist")));
        contacts.addOrUpdateContact(member(0x33, QStringLiteral("Ridge Base"), ContactType::room));
        contacts.addOrUpdateContact(member(0x44, QStringLiteral("Valley Team")));
    }
    // Must happen here and not be left to the base class: m_radio and m_prefs are destroyed before
    // the base, and the scope still refers to the radio.
    ~MessagesHost() override { teardown(); }

    MessagesProvider &messages() { return scope.read<MessagesProvider>(); }
    DrawingProvider &drawings() { return scope.read<DrawingProvider>(); }

    // Call once per host, as the root can take one layout. What is in the providers by then is
    // there when the tab is built; what is added later reaches a tab already showing.
    MessagesTab *openTab()
    {
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        tab = new MessagesTab([] {}, root);
        layout->addWidget(tab);
        settle();
        return tab;
    }

    MessagesTab *tab = nullptr;

private:
    bw::test::TempPreferenceStore m_prefs;
    bw::test::SimulatedRadio m_radio;
};

// Takes a message by value and returns it with an id and times, so a caller who needs to change
// its state later keeps the result. at(190, ...) lies 11,400 seconds back. The id comes from
// uniqueEpochMs() because many messages are made within one millisecond.
Message at(qint64 minutesAgo, Message message)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - minutesAgo * 60;
    message.id = QStringLiteral("render_") + QString::number(bw::uniqueEpochMs());
    message.senderTimestamp = when;
    message.receivedAt = QDateTime::fromSecsSinceEpoch(when);
    return message;
}

// Marked as read, so these cards do not mix with the unread ones that addUnread() brings.
Message channelFrom(const QString &name, const QByteArray &prefix, const QString &text)
{
    return Message{.messageType = MessageType::channel, .senderPublicKeyPrefix = prefix, .channelIdx = 0, .text = text,
                   .senderName = name, .isRead = true};
}

Message directFrom(const QByteArray &prefix, const QString &text, bool read)
{
    return Message{.messageType = MessageType::contact, .senderPublicKeyPrefix = prefix, .text = text, .isRead = read};
}

// The channel index is set for channel messages alone; a direct one has none and names its
// recipient by the full key instead. The status is where the message starts, and
// fillConversation() moves some of them on.
Message sent(MessageType type, const QString &text, MessageDeliveryStatus status, const QByteArray &to = {})
{
    return Message{.messageType = type,
                   .senderPublicKeyPrefix = kOwnPrefix,
                   .channelIdx = type == MessageType::channel ? std::optional(0) : std::nullopt,
                   .text = text,
                   .deliveryStatus = status,
                   .recipientPublicKey = to};
}

// A message that arrives while the tab shows stays unread there.
void addUnread(MessagesHost &host)
{
    // Needs an open tab, so call it after openTab(); before that the messages would be part of the
    // first fill.
    host.messages().addMessage(at(3, directFrom(keyOf(0x22).left(6), QStringLiteral("Copy, on my way"), false)));
    // Carries a drawing in its text and has a sender name but no key prefix, so the name alone
    // tells who sent it.
    host.messages().addMessage(at(2, Message{.messageType = MessageType::channel, .channelIdx = 0,
                                             .text = QStringLiteral("D:{\"t\":1,\"c\":4,\"b\":[46.02,14.48,46.03,14.50]}"),
                                             .senderName = QStringLiteral("Valley Team")}));
    // Adding a message does not by itself complete a drawing here: the sync passes what the texts
    // describe on to the drawing provider, and so has to follow the messages.
    host.messages().syncDrawingsWithProvider(host.drawings());
    settle();
}

// Every kind of card and every delivery state, oldest first.
void fillConversation(MessagesHost &host)
{
    MessagesProvider &messages = host.messages();
    const QByteArray ana = keyOf(0x11).left(6);
    const QByteArray bo = keyOf(0x22).left(6);
    // The last entry is a stress case for the layout: a name of 90 letters and a text of 220,
    // neither with a space to break at, and an empty prefix.
    QList<Message> received{
        at(190, channelFrom(QStringLiteral("Ana"), ana,
                            QStringLiteral("Team 2 reached the ridge. Trail is icy above 1400 m, crampons needed; "
                                           "we continue along the northern edge towards sector C."))),
        at(150, directFrom(bo, QStringLiteral("Can you bring the spare radio battery?"), true)),
        at(95, channelFrom(QStringLiteral("Ana"), ana, QString::fromUtf8("S:🔥:0:46.05690,14.50580:Smoke above the valley"))),
        at(70, channelFrom(QStringLiteral("Valley Team"), keyOf(0x44).left(6),
                           QString::fromUtf8("S:🚑:7:46.04120,14.49010:Ambulance at the car park"))),
        at(40, channelFrom(QStringLiteral("Bo"), bo,
                           QStringLiteral("D:{\"t\":0,\"c\":1,\"p\":[46.050,14.500,46.056,14.512,46.061,14.507]}"))),
        at(1, channelFrom(QString(90, QLatin1Char('W')), {}, QString(220, QLatin1Char('x')))),
    };
    for (const Message &message : received)
        messages.addMessage(message);
    // Runs once after the whole list is in, so the drawing sent by Bo reaches the provider.
    messages.syncDrawingsWithProvider(host.drawings());

    // Kept in a variable because the two calls after it find the message by its id: first it is
    // marked as sent, then an echo is reported for it.
    Message rebroadcast = at(120, sent(MessageType::channel, QStringLiteral("Base camp moving 200 m east"),
                                       MessageDeliveryStatus::sent));
    messages.addSentMessage(rebroadcast);
    messages.markMessageSent(rebroadcast.id, 1, 6000);
    messages.handleMessageEcho(rebroadcast.id, 3, 20, -70);
    // Passes through sending, sent and delivered. The delivery is matched by the number 0x1234 and
    // not by the id, so both calls must use the same number, in this order.
    Message delivered = at(110, sent(MessageType::contact, QStringLiteral("Battery is in the blue bag"),
                                     MessageDeliveryStatus::sending, keyOf(0x22)));
    messages.addSentMessage(delivered);
    messages.markMessageSent(delivered.id, 0x1234, 6000);
    messages.markMessageDelivered(0x1234, 1840);
    // Left in the sending state, as no later call touches it.
    messages.addSentMessage(at(60, sent(MessageType::channel, QString::fromUtf8("S:🧑:2:46.07210,14.52030:Hiker found"),
                                        MessageDeliveryStatus::sending)));
    // The direct message that ends as failed. Its id from at() is the link between adding it and
    // marking it.
    Message failed = at(20, sent(MessageType::contact, QStringLiteral("Where is the second team?"),
                                 MessageDeliveryStatus::sending, keyOf(0x44)));
    messages.addSentMessage(failed);
    messages.markMessageFailed(failed.id);
    messages.addSentMessage(at(2, sent(MessageType::contact, QStringLiteral("Ridge base: status?"),
                                       MessageDeliveryStatus::sending, keyOf(0x33))));
    // One line for each level used here, success, error, warning and info, so that the four looks
    // can be compared.
    messages.logSystemMessage(QStringLiteral("success"), QStringLiteral("SAR marker sent to room"));
    messages.logSystemMessage(QStringLiteral("error"), QStringLiteral("Failed to send: Not connected to device"));
    messages.logSystemMessage(QStringLiteral("warning"), QStringLiteral("Not connected - cannot sync messages"));
    messages.logSystemMessage(QStringLiteral("info"), QStringLiteral("Radio ready"));
}

// Wraps a scene in a builder. The host is shown before the scene runs, so a tab opened in it is
// visible at once and messages added later count as arriving in view. The last settle() lets the
// scene's own events finish.
PageBuilder hosted(QSize size, std::function<void(MessagesHost &)> then)
{
    return [size, then = std::move(then)](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<MessagesHost>(context.languageCode, size);
        host->show();
        then(*host);
        settle();
        return host;
    };
}

const QSize kPhone(420, 900);

// The whole channel view at once.
const bool channel = registerPage(QStringLiteral("messages_tab"), QSize(420, 2400), hosted(QSize(420, 2400), [](MessagesHost &host) {
    // The order makes the difference between read and unread: the conversation is there before the
    // tab opens, and addUnread() follows while it shows.
    fillConversation(host);
    host.openTab();
    addUnread(host);
}));

// The same scene as above in 900 instead of 2400 units of height, so the list has to scroll.
const bool phone = registerPage(QStringLiteral("messages_tab_phone"), kPhone, hosted(kPhone, [](MessagesHost &host) {
    fillConversation(host);
    host.openTab();
    addUnread(host);
}));

const bool highlighted = registerPage(QStringLiteral("messages_tab_highlight"), kPhone, hosted(kPhone, [](MessagesHost &host) {
    fillConversation(host);
    // Index 6 needs at least seven messages. fillConversation() adds six received and five sent
    // ones besides the system lines, so shortening it can put the index out of range.
    const QList<Message> recent = host.messages().getRecentMessages();
    // Asked for before the tab exists, so the tab finds the target waiting when it opens.
    host.messages().navigateToMessage(recent.at(6).id);
    host.openTab();
}));

const bool direct = registerPage(QStringLiteral("messages_tab_direct"), kPhone, hosted(kPhone, [](MessagesHost &host) {
    fillConversation(host);
    MessagesTab *tab = host.openTab();
    // Calls the handler directly, without opening the selector. Index 2 is valid because the host
    // adds four contacts.
    tab->_onRecipientSelected(QStringLiteral("contact"), host.scope.read<ContactsProvider>().contacts().at(2));
    settle();
}));

const bool empty = registerPage(QStringLiteral("messages_tab_empty"), kPhone, hosted(kPhone, [](MessagesHost &host) {
    // No conversation is filled in, so the list is empty while the contacts are still present.
    host.openTab();
}));

const bool counter = registerPage(QStringLiteral("messages_tab_counter"), kPhone, hosted(kPhone, [](MessagesHost &host) {
    MessagesTab *tab = host.openTab();
    // The text has 155 characters, all of them ASCII, so its length is the same in characters and
    // in UTF-8 bytes.
    tab->composer()->setText(QStringLiteral("Sector C cleared, no trace. Moving to sector D along the river; expect "
                                            "weak signal in the gorge for an hour. Next report at 14:30 from the old bridge, over"));
}));

const bool selector = registerPage(QStringLiteral("messages_recipient_selector"), kPhone, hosted(kPhone, [](MessagesHost &host) {
    MessagesTab *tab = host.openTab();
    // A recipient is chosen first, so the selector opens with a choice already made and can mark
    // it.
    tab->_onRecipientSelected(QStringLiteral("contact"), host.scope.read<ContactsProvider>().contacts().at(2));
    settle();
    tab->_showRecipientSelector();
}));

const bool selectorSearch = registerPage(QStringLiteral("messages_recipient_selector_search"), kPhone, hosted(kPhone, [](MessagesHost &host) {
    MessagesTab *tab = host.openTab();
    tab->_showRecipientSelector();
    settle();
    // Works on the open sheet, so it has to follow _showRecipientSelector(); before that there is
    // no current sheet to take the content from.
    auto *sheet = qobject_cast<RecipientSelectorSheet *>(bw::ui::BottomSheet::current(host.root)->content());
    // Lower case, while the contact is called "Ridge Base". Setting the text in the field filters
    // as typing would.
    sheet->searchField()->setText(QStringLiteral("ridge"));
}));

const bool options = registerPage(QStringLiteral("messages_options"), kPhone, hosted(kPhone, [](MessagesHost &host) {
    fillConversation(host);
    MessagesTab *tab = host.openTab();
    MessageListModel *model = tab->listModel();
    // Searches from the last row upwards and stops at the first drawing, so one menu opens at
    // most. Without a drawing the page shows the plain tab; fillConversation() supplies one.
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        if (model->card(row).message.isDrawing) {
            // The bubble is a temporary that is gone at the end of this statement. It serves to
            // start the options, which must not rely on it afterwards.
            MessageBubble(tab->listView(), model->card(row).message, [] {})._showMessageOptions();
            break;
        }
    }
}));

} // namespace

#endif
