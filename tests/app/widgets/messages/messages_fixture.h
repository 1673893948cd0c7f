#pragma once

#include "app/screens/screen_fixture.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "screens/messages_tab.h"
#include "services/ble/radio_protocol.h"
#include "services/message_destination_preferences.h"
#include "support/await_task.h"
#include "ui/button.h"
#include "widgets/messages/message_bubble_delegate.h"
#include "widgets/messages/message_card.h"
#include "widgets/messages/message_composer.h"
#include "widgets/messages/message_list_model.h"
#include "widgets/messages/message_list_view.h"

#include <QVBoxLayout>

namespace messages_test {

inline QByteArray keyOf(quint8 seed) { return QByteArray(32, static_cast<char>(seed)); }

// The messages tab on a page of the shown window, over the root's scope with the simulated
// radio (screens_test::ScreenFixture), with helpers that put contacts and messages into the
// holders and read what the tab shows.
class MessagesFixture : public screens_test::ScreenFixture {
protected:
    ContactsProvider &contacts() { return scope.read<ContactsProvider>(); }
    MessagesProvider &messages() { return scope.read<MessagesProvider>(); }
    DrawingProvider &drawings() { return scope.read<DrawingProvider>(); }
    MapProvider &map() { return scope.read<MapProvider>(); }

    MessagesTab *openTab()
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        push(page);
        tab = new MessagesTab([this] { ++mapSwitches; }, page);
        layout->addWidget(tab);
        settle(50);
        return tab;
    }
    // Leaves the tab as the home screen does when another tab is shown.
    void closeTab()
    {
        tab->hide();
        delete tab;
        tab = nullptr;
        flush();
    }

    Contact addContact(quint8 seed, const QString &name, ContactType type = ContactType::chat)
    {
        const Contact contact{.publicKey = keyOf(seed), .type = type, .advName = name,
                              .lastAdvert = clock.nowMs() / 1000};
        contacts().addOrUpdateContact(contact);
        return contact;
    }

    // A message received from the mesh `ageSeconds` ago.
    Message received(const QString &id, const QString &text, qint64 ageSeconds = 60,
                     MessageType type = MessageType::channel, const QByteArray &senderPrefix = {})
    {
        return Message{.id = id,
                       .messageType = type,
                       .senderPublicKeyPrefix = senderPrefix,
                       .channelIdx = type == MessageType::channel ? std::optional(0) : std::nullopt,
                       .senderTimestamp = clock.nowMs() / 1000 - ageSeconds,
                       .text = text,
                       .receivedAt = clock.now(),
                       .senderName = type == MessageType::channel ? std::optional(QStringLiteral("Ana")) : std::nullopt};
    }

    // The ids the list shows, newest first.
    QStringList listedIds() const
    {
        QStringList ids;
        const MessageListModel *model = tab->listModel();
        for (int row = model->rowCount() - 1; row >= 0; --row)
            ids << model->card(row).message.id;
        return ids;
    }
    const MessageCard *cardOf(const QString &id) const
    {
        const int row = tab->listModel()->rowOf(id);
        return row < 0 ? nullptr : &tab->listModel()->card(row);
    }
    // The list's only card whose id ends with `suffix`.
    const MessageCard *cardEndingWith(const QString &suffix) const
    {
        const MessageCard *found = nullptr;
        for (int row = 0; row < tab->listModel()->rowCount(); ++row) {
            const MessageCard &card = tab->listModel()->card(row);
            if (card.message.id.endsWith(suffix)) {
                EXPECT_EQ(found, nullptr) << "two cards end with " << suffix.toStdString();
                found = &card;
            }
        }
        return found;
    }
    // The texts of the system messages, oldest first.
    QStringList systemTexts()
    {
        QStringList texts;
        for (const Message &message : messages().messages()) {
            if (message.messageType == MessageType::system)
                texts << message.senderName.value_or(QString()) + QStringLiteral(": ") + message.text;
        }
        return texts;
    }
    QList<bw::test::SimulatedRadio::SentText> sentTexts() const { return radio.sentTexts; }

    // Runs a task of the tab against the radio on virtual time until it has finished.
    void run(QCoro::Task<> task, qint64 ms = 300)
    {
        auto running = bw::test::probe(std::move(task));
        settle(ms);
        EXPECT_TRUE(running->done) << "still waiting after " << ms << " ms";
    }

    void typeText(const QString &text)
    {
        tab->composer()->setText(text);
        flush();
    }

    MessagesTab *tab = nullptr;
    int mapSwitches = 0;
};

} // namespace messages_test
