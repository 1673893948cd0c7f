#pragma once

#include "app/screens/screen_fixture.h"
#include "core/logging.h"
#include "mapview/tile_provider.h"
#include "providers/app_provider.h"
#include "providers/contacts_provider.h"
#include "providers/messages_provider.h"
#include "support/fake_keychain.h"
#include "ui/bottom_sheet.h"
#include "screens/contacts_tab.h"
#include "widgets/contacts/contact_tile.h"
#include "widgets/contacts/direct_message_sheet.h"

#include <QLabel>
#include <QTimer>

namespace contacts_test {

// A map preview that never reaches the network: every tile is "not found".
class NoTiles final : public bw::map::TileProvider {
public:
    quint64 requestTile(const bw::map::TileRequest &, Callback done) override
    {
        const quint64 ticket = ++m_next;
        QTimer::singleShot(0, [done] { done(bw::map::TileResult{.status = bw::map::TileStatus::notFound}); });
        return ticket;
    }
    void cancel(quint64) override {}

private:
    quint64 m_next = 0;
};

// The screen fixture with the contacts holder at hand, a keychain in memory and a map preview
// kept off the network.
class ContactsFixture : public screens_test::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        DirectMessageSheet::setPreviewTileProvider(std::make_shared<NoTiles>());
        // The coordinator is what the shell has made by the time a tab is shown.
        scope.read<AppProvider>();
        flush();
    }
    void TearDown() override
    {
        ScreenFixture::TearDown();
        DirectMessageSheet::setPreviewTileProvider(nullptr);
    }

    ContactsProvider &contacts() { return scope.read<ContactsProvider>(); }
    MessagesProvider &messages() { return scope.read<MessagesProvider>(); }
    AppProvider &appProvider() { return scope.read<AppProvider>(); }
    QWidget *page() const { return navigator->currentPage(); }

    // A contact whose 32-byte key is `keyByte` repeated, last heard now.
    Contact makeContact(const QString &name, ContactType type, quint8 keyByte,
                        std::optional<LatLng> position = std::nullopt) const
    {
        Contact contact{.publicKey = QByteArray(32, char(keyByte)),
                        .type = type,
                        .advName = name,
                        .lastAdvert = clock.nowMs() / 1000};
        if (position) {
            contact.advLat = int(std::lround(position->latitude * 1e6));
            contact.advLon = int(std::lround(position->longitude * 1e6));
        }
        return contact;
    }
    Contact add(const Contact &contact)
    {
        contacts().addOrUpdateContact(contact);
        flush();
        return contact;
    }
    void setSimpleMode(bool on)
    {
        auto toggled = bw::test::probe(appProvider().toggleSimpleMode(on));
        settle(50);
    }

    // The contacts tab as a page of its own; `onNavigateToMap` counts its calls in mapSwitches.
    ContactsTab *showTab()
    {
        auto *tab = new ContactsTab([this] { ++mapSwitches; }, navigator);
        push(tab);
        settle(50);
        return tab;
    }
    ContactTile *tileOf(ContactsTab *tab, const Contact &contact) const
    {
        for (ContactTile *tile : tab->tiles()) {
            if (tile->contact().publicKey == contact.publicKey)
                return tile;
        }
        return nullptr;
    }
    // The text of the child label named `name`, empty when there is none.
    static QString labelText(const QWidget *parent, const QString &name)
    {
        const auto *label = parent->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    // The content of the open sheet, if it is a W.
    template <class W>
    W *openSheet() const
    {
        bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::current(navigator);
        return sheet ? qobject_cast<W *>(sheet->content()) : nullptr;
    }
    // The system messages of `level`, oldest first.
    QStringList systemMessages(const QString &level)
    {
        QStringList texts;
        for (const Message &message : messages().messages()) {
            if (message.messageType == MessageType::system && message.senderName == level)
                texts.append(message.text);
        }
        return texts;
    }

    int mapSwitches = 0;
    bw::test::FakeKeychain keychain;
    bw::test::ScopedKeychain scopedKeychain{keychain};
};

} // namespace contacts_test
