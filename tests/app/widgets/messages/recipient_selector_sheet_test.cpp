// The recipient selector: marking the destination in force, the search, the empty states and the
// choice that closes the sheet.

#include "messages_fixture.h"

#include "prefs/preference_store.h"
#include "ui/bottom_sheet.h"
#include "ui/list_tile.h"
#include "ui/text_field.h"
#include "widgets/messages/message_composer.h"
#include "widgets/messages/recipient_selector_sheet.h"

#include <QLabel>

using namespace messages_test;

namespace {

// Keys travel as text here, both into the sheet and into the stored preference. toHex() writes
// lower-case digits, two per byte, so expected values have to be spelled the same way.
QString hexOf(quint8 seed) { return QString::fromLatin1(keyOf(seed).toHex()); }

// Opens the sheet directly on a page of its own with two chats and a room, and writes down each
// choice as text, so that its kind, its name and the order of several choices can be compared at
// once.
class RecipientSelectorTest : public MessagesFixture {
protected:
    void SetUp() override
    {
        MessagesFixture::SetUp();
        page = push(new QWidget);
        // The leading emoji matters: tiles show the whole advName, while the search cases below
        // count on displayName() leaving out the emoji and the blank behind it.
        ana = Contact{.publicKey = keyOf(0x11), .type = ContactType::chat, .advName = QString::fromUtf8("🧭 ana scout")};
        bo = Contact{.publicKey = keyOf(0x22), .type = ContactType::chat, .advName = "Bo"};
        ridge = Contact{.publicKey = keyOf(0x33), .type = ContactType::room, .advName = "Ridge base"};
    }

    // The callback stores the type, a colon and the display name, so the room gives "room:Ridge
    // base" and a choice without a contact gives "channel:". The result is null if the sheet's
    // content is of another class, as qobject_cast reports it.
    RecipientSelectorSheet *open(QList<Contact> chats, QList<Contact> rooms, const QString &type,
                                 std::optional<QString> key)
    {
        bw::ui::BottomSheet *sheet = RecipientSelectorSheet::open(
            page, std::move(chats), std::move(rooms), type, std::move(key),
            [this](const QString &chosenType, const std::optional<Contact> &contact) {
                choices << chosenType + QLatin1Char(':') + (contact ? contact->displayName() : QString());
            });
        flush();
        return qobject_cast<RecipientSelectorSheet *>(sheet->content());
    }
    // Lists the tiles from top to bottom and puts a star behind a marked one. A tile without the
    // property reads as unmarked, because an invalid QVariant converts to false.
    static QStringList titles(const RecipientSelectorSheet *sheet)
    {
        QStringList shown;
        for (bw::ui::ListTile *tile : sheet->visibleTiles())
            shown << tile->title() + (tile->property("recipientSelected").toBool() ? "*" : "");
        return shown;
    }
    // isVisibleTo() tells whether the label would show if the sheet did, whatever the state of the
    // window around it. The first label with the text decides, and a text that is not found counts
    // as not shown.
    static bool labelShown(const QWidget *sheet, const QString &text)
    {
        for (const QLabel *label : sheet->findChildren<QLabel *>()) {
            if (label->text() == text)
                return label->isVisibleTo(sheet);
        }
        return false;
    }

    QWidget *page = nullptr;
    Contact ana, bo, ridge;
    QStringList choices;
};

} // namespace

// Type and key must both fit. The fourth row passes the room's key as a contact and the fifth a
// key that no entry has; neither may mark a tile, nor may the mark fall back to the channel.
TEST_F(RecipientSelectorTest, MarksOnlyTheDestinationInForceOfItsOwnType)
{
    const struct {
        const char *type;
        std::optional<QString> key;
        QStringList expected;
    } cases[] = {
        {"channel", std::nullopt, {"Public Channel*", QString::fromUtf8("🧭 ana scout"), "Bo", "Ridge base"}},
        {"contact", hexOf(0x22), {"Public Channel", QString::fromUtf8("🧭 ana scout"), "Bo*", "Ridge base"}},
        {"room", hexOf(0x33), {"Public Channel", QString::fromUtf8("🧭 ana scout"), "Bo", "Ridge base*"}},
        {"contact", hexOf(0x33), {"Public Channel", QString::fromUtf8("🧭 ana scout"), "Bo", "Ridge base"}},
        {"room", QString(64, QLatin1Char('f')), {"Public Channel", QString::fromUtf8("🧭 ana scout"), "Bo", "Ridge base"}},
    };
    for (const auto &c : cases) {
        RecipientSelectorSheet *sheet = open({ana, bo}, {ridge}, c.type, c.key);
        EXPECT_EQ(titles(sheet), c.expected) << c.type;
        bw::ui::BottomSheet::current(page)->closeNow({});
        flush();
    }
}

// The query is used as typed, without trimming: " scout" hits the blank inside "ana scout". The
// channel tile is not filtered and keeps its mark in each row.
TEST_F(RecipientSelectorTest, TheSearchIsACaseInsensitiveSubstringOfTheDisplayName)
{
    RecipientSelectorSheet *sheet = open({ana, bo}, {ridge}, "channel", std::nullopt);
    const struct {
        const char *query;
        QStringList expected;
    } cases[] = {
        {"", {"Public Channel*", QString::fromUtf8("🧭 ana scout"), "Bo", "Ridge base"}},
        {"SCOUT", {"Public Channel*", QString::fromUtf8("🧭 ana scout")}},
        {" scout", {"Public Channel*", QString::fromUtf8("🧭 ana scout")}},
        {" ana", {"Public Channel*"}}, // the display name has no blank before "ana"
        {"🧭", {"Public Channel*"}},  // the role emoji is not part of the display name
        {"base", {"Public Channel*", "Ridge base"}},
    };
    for (const auto &c : cases) {
        sheet->searchField()->setText(QString::fromUtf8(c.query));
        flush();
        EXPECT_EQ(sheet->searchQuery(), QString::fromUtf8(c.query));
        EXPECT_EQ(titles(sheet), c.expected) << c.query;
    }
    // "base" fits the room alone, so the contacts section keeps its heading and shows its own
    // empty text, while the rooms section shows none.
    sheet->searchField()->setText("base");
    flush();
    EXPECT_TRUE(labelShown(sheet, "No contacts found"));
    EXPECT_TRUE(labelShown(sheet, "Contacts"));
    EXPECT_FALSE(labelShown(sheet, "No rooms found"));
    auto *clear = sheet->findChild<QAbstractButton *>("recipientSearchClear");
    ASSERT_TRUE(clear && clear->isVisibleTo(sheet));
    // Clearing must reset the query as well as the field, which brings back the channel, both
    // chats and the room.
    clear->click();
    flush();
    EXPECT_TRUE(sheet->searchQuery().isEmpty());
    EXPECT_EQ(titles(sheet).size(), 4);
}

// With both lists empty the headings go too, unlike a search without hits, where "Contacts" stays
// above its empty text.
TEST_F(RecipientSelectorTest, WithoutContactsAndRoomsOnlyTheChannelAndTheHintShow)
{
    RecipientSelectorSheet *sheet = open({}, {}, "channel", std::nullopt);
    EXPECT_EQ(titles(sheet), QStringList{"Public Channel*"});
    EXPECT_TRUE(labelShown(sheet, "No contacts or rooms available"));
    EXPECT_TRUE(labelShown(sheet, "Messages will be sent to public channel"));
    EXPECT_FALSE(labelShown(sheet, "Contacts"));
    EXPECT_FALSE(labelShown(sheet, "Rooms"));
}

TEST_F(RecipientSelectorTest, ChoosingAnEntryReportsItAndCloses)
{
    RecipientSelectorSheet *sheet = open({ana, bo}, {ridge}, "room", hexOf(0x33));
    // Rooms come after chats, so the last tile is the room. Picking the entry in force still
    // reports it and closes the sheet.
    sheet->visibleTiles().last()->click(); // the room already marked
    flush();
    EXPECT_EQ(choices, QStringList{"room:Ridge base"});
    EXPECT_EQ(bw::ui::BottomSheet::current(page), nullptr);

    sheet = open({ana, bo}, {ridge}, "room", hexOf(0x33));
    // The first tile is the channel, which carries no contact, so nothing follows the colon.
    sheet->visibleTiles().first()->click();
    flush();
    EXPECT_EQ(choices.last(), "channel:");

    open({ana}, {}, "channel", std::nullopt);
    bw::ui::BottomSheet::current(page)->content()->findChild<QAbstractButton *>("recipientSelectorClose")->click();
    flush();
    EXPECT_EQ(choices.size(), 2) << "closing chooses nothing";
}

// Goes through the composer's own button. The repeater is left out, Bo stays ahead of Ana because
// he was added first, and the room comes after both although it was added before Ana.
TEST_F(RecipientSelectorTest, TheComposerOffersChatsAndRoomsInTheHoldersOrder)
{
    addContact(0x22, "Bo");
    addContact(0x44, "Repeater", ContactType::repeater);
    addContact(0x33, "Ridge base", ContactType::room);
    addContact(0x11, "Ana");
    openTab();
    tab->composer()->destinationButton()->click();
    flush();
    auto *sheet = qobject_cast<RecipientSelectorSheet *>(bw::ui::BottomSheet::current(navigator)->content());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(titles(sheet), (QStringList{"Public Channel*", "Bo", "Ana", "Ridge base"}));
    // Index 2 is Ana, after the channel at 0 and Bo at 1. The choice has to reach the tab and the
    // preference store, where the contact is kept as the hex text of its key.
    sheet->visibleTiles()[2]->click();
    settle(50);
    EXPECT_EQ(tab->destinationType, "contact");
    EXPECT_EQ(tab->selectedRecipient->advName, "Ana");
    EXPECT_EQ(bw::PreferenceStore::instance().getString(MessageDestinationPreferences::publicKeyKey),
              hexOf(0x11));
}
