// The contacts tab in normal and simple mode with a card of each kind, the contact details sheet
// (a team member with telemetry, a logged-in room), the direct-message sheet (with its map preview
// in simple mode, tiles left out) and the room login sheet, over a navigator with the holders on a
// connected simulated radio, a keychain in memory and a fixed own position.

#ifdef BW_RENDER_WITH_RADIO

#include "navigator_host.h"
#include "page_registry.h"

#include "app_scope.h"
#include "core/clock.h"
#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "mapview/tile_provider.h"
#include "prefs/preference_store.h"
#include "providers/app_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "screens/contacts_tab.h"
#include "support/await_task.h"
#include "support/fake_keychain.h"
#include "support/fake_location_service.h"
#include "support/simulated_radio.h"
#include "ui/bottom_sheet.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "widgets/contacts/contact_details_sheet.h"
#include "widgets/contacts/direct_message_sheet.h"
#include "widgets/contacts/room_login_sheet.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>

namespace {

// Registers the contacts pages while static objects are initialised, and builds none of them until
// a stored builder is called. A builder makes a ContactsHost, shows it, pushes the tab, runs an
// optional step that opens a sheet over the tab, and turns the event loop before handing the host
// over as the page widget. The host installs a process-wide preference store, keychain and preview
// tile provider and removes them in its destructor, so one host has to be gone before the next is
// made.
const QSize kPhone(420, 900);

// Work that posts further events needs one turn for each link of the chain, so a single pass would
// stop halfway; turns limits how long a chain is followed.
void settle(int turns = 8)
{
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Answers inside requestTile itself, so no request is ever pending and cancel has nothing to do.
// The callback runs before the caller has its ticket; tickets start at 1.
class NoTiles final : public bw::map::TileProvider {
public:
    quint64 requestTile(const bw::map::TileRequest &, Callback done) override
    {
        done(bw::map::TileResult{.status = bw::map::TileStatus::notFound});
        return ++m_next;
    }
    void cancel(quint64) override {}

private:
    quint64 m_next = 0;
};

// The key is one byte repeated 32 times, so keyByte alone tells the contacts apart and has to
// differ for each of them. The advert time is counted back from the application clock, which keeps
// the age the same whenever the page is drawn.
Contact contact(const QString &name, ContactType type, quint8 keyByte, std::optional<LatLng> position, qint64 heardSecsAgo)
{
    Contact c{.publicKey = QByteArray(32, char(keyByte)),
              .type = type,
              .outPathLen = 2,
              .advName = name,
              .lastAdvert = bw::Clock::instance().nowSecs() - heardSecsAgo};
    // Degrees become whole millionths, 46.0601 giving 46060100. Rounding matters because the
    // product can fall just below the whole number, which a plain cast would cut down by one.
    // Without a position both fields keep their defaults.
    if (position) {
        c.advLat = int(std::lround(position->latitude * 1e6));
        c.advLon = int(std::lround(position->longitude * 1e6));
    }
    return c;
}

// The navigator host with the holders on a connected simulated radio and contacts of each kind.
class ContactsHost : public NavigatorHost {
public:
    // The order counts: store, keychain and tile provider are installed and the simple mode is
    // written before the scope is filled and AppProvider is first read from it. The scan result
    // carries the same device id that connectToDevice is given. A failed connection is swallowed,
    // and the contacts are added either way.
    ContactsHost(const QString &languageCode, bool simpleMode) : NavigatorHost(languageCode, kPhone)
    {
        bw::PreferenceStore::setInstance(&store);
        store.setBool(AppProvider::simpleModeKey, simpleMode);
        bw::Keychain::setInstance(&keychain);
        DirectMessageSheet::setPreviewTileProvider(std::make_shared<NoTiles>());
        for (int i = 0; i < 4; ++i)
            location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.0569, 14.5058));
        provideAppScope(scope, AppScopeOptions{.bleCentral = &radio});
        scope.read<AppProvider>();
        radio.scanBatches = {{bw::BleScanResult{.deviceId = "C0:FF:EE:00:00:01", .name = "Brimwave 01", .rssi = -55}}};
        try {
            bw::test::awaitTask(scope.read<ConnectionProvider>().connectToDevice(QStringLiteral("C0:FF:EE:00:00:01")), 3000);
        } catch (const std::exception &) {
            // Drawn without a radio then.
        }
        addContacts();
    }
    // The radio, store and keychain are members here and die before the base class that has the
    // scope, so teardown must run first, while they still exist. The global pointers are then
    // cleared before the objects behind them go.
    ~ContactsHost() override
    {
        teardown();
        DirectMessageSheet::setPreviewTileProvider(nullptr);
        bw::Keychain::setInstance(nullptr);
        bw::PreferenceStore::setInstance(nullptr);
    }

    // Gives each card different data: Ana has a position and full telemetry, Bojan no position and
    // only a battery value with its time. Ana and the room are also kept in members, for the steps
    // that open sheets on them.
    void addContacts()
    {
        ContactsProvider &contacts = scope.read<ContactsProvider>();
        ana = contact(QStringLiteral("🧑‍🚒 Ana Novak"), ContactType::chat, 0x11, LatLng{46.0601, 14.5102}, 40);
        ana.telemetry = ContactTelemetry{.gpsLocation = LatLng{46.0601, 14.5102},
                                         .batteryPercentage = 87.6,
                                         .batteryMilliVolts = 4150,
                                         .temperature = 18.4,
                                         .timestamp = bw::Clock::instance().now().addSecs(-75),
                                         .humidity = 61,
                                         .pressure = 1008.6};
        Contact bojan = contact(QStringLiteral("Bojan Kralj"), ContactType::chat, 0x22, std::nullopt, 3 * 3600);
        bojan.outPathLen = -1;
        bojan.telemetry = ContactTelemetry{.batteryPercentage = 18, .timestamp = bw::Clock::instance().now().addSecs(-900)};
        const Contact repeater = contact(QStringLiteral("Krim Repeater"), ContactType::repeater, 0x33, LatLng{45.9291, 14.4742}, 600);
        room = contact(QStringLiteral("🏕️ Base Camp Room"), ContactType::room, 0x44, LatLng{46.0712, 14.4821}, 120);
        const Contact otherRoom = contact(QStringLiteral("Logistics"), ContactType::room, 0x55, std::nullopt, 2 * 86400);
        const Contact channel = contact(QStringLiteral("Ops Channel"), ContactType::channel, 0x66, std::nullopt, 3600);
        for (const Contact &c : {ana, bojan, repeater, room, otherRoom, channel})
            contacts.addOrUpdateContact(c);
        // The room is logged in as admin; the other one was never.
        radio.pushLoginSuccess(room.publicKeyPrefix(), 3, true, 7);
        // The pushed login is handled through the event loop. The timed call returns early when
        // nothing is pending, so its 20 rounds take up to about 100 ms rather than a fixed wait.
        for (int i = 0; i < 20; ++i) {
            settle(2);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // The late contact has to come after the first settle; added together with the others it would
    // be marked as viewed like them. Its key byte 0x77 is not used in addContacts, so it is a new
    // entry and not an update.
    ContactsTab *showTab()
    {
        auto *tab = new ContactsTab([] {}, navigator);
        navigator->push(tab);
        settle();
        // The first frame marks the contacts viewed; one heard since keeps its dot.
        scope.read<ContactsProvider>().addOrUpdateContact(
            contact(QStringLiteral("Cene Zupan"), ContactType::chat, 0x77, LatLng{46.0512, 14.5203}, 5));
        settle();
        return tab;
    }

    // Declared before the store, whose path is taken from it; in reverse, the store is destroyed
    // before the folder is removed.
    QTemporaryDir folder;
    bw::PreferenceStore store{folder.filePath(QStringLiteral("prefs.json"))};
    bw::test::FakeKeychain keychain;
    bw::test::SimulatedRadio radio;
    Contact ana;
    Contact room;
};

// The returned builder outlives this call, so it captures its arguments by value. An empty then
// leaves the plain tab. The closing rounds give a sheet opened by then time to lay itself out.
PageBuilder contactsPage(bool simpleMode, std::function<void(ContactsHost &, ContactsTab *)> then)
{
    return [simpleMode, then = std::move(then)](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<ContactsHost>(context.languageCode, simpleMode);
        host->show();
        ContactsTab *tab = host->showTab();
        if (then)
            then(*host, tab);
        for (int i = 0; i < 10; ++i) {
            settle(2);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return host;
    };
}

// These initialisers run before main, in the order written, so kPhone above is already set when
// they use it.
const bool tab = registerPage(QStringLiteral("contacts_tab"), kPhone, contactsPage(false, {}));
const bool simpleTab = registerPage(QStringLiteral("contacts_tab_simple"), kPhone, contactsPage(true, {}));
// Inside the step, the parameter tab hides the constant of that name above.
const bool details = registerPage(QStringLiteral("contact_details"), kPhone,
                                  contactsPage(false, [](ContactsHost &host, ContactsTab *tab) {
                                      ContactDetailsSheet::open(tab, host.ana, [] {});
                                  }));
const bool roomDetails = registerPage(QStringLiteral("contact_details_room"), kPhone,
                                      contactsPage(false, [](ContactsHost &host, ContactsTab *tab) {
                                          ContactDetailsSheet::open(tab, host.room, [] {});
                                      }));
const bool directMessage = registerPage(QStringLiteral("direct_message"), kPhone,
                                        contactsPage(false, [](ContactsHost &host, ContactsTab *tab) {
                                            DirectMessageSheet::open(tab, host.ana);
                                            // The sheet just opened is found again as the content
                                            // of the bottom sheet current for this tab, so this
                                            // lookup has to follow open.
                                            auto *sheet = qobject_cast<DirectMessageSheet *>(
                                                bw::ui::BottomSheet::current(tab)->content());
                                            sheet->messageField()->setText(QString(142, QLatin1Char('x')));
                                        }));
const bool directMessageSimple = registerPage(QStringLiteral("direct_message_simple"), kPhone,
                                              contactsPage(true, [](ContactsHost &host, ContactsTab *tab) {
                                                  DirectMessageSheet::open(tab, host.ana);
                                              }));
const bool roomLogin = registerPage(QStringLiteral("room_login"), kPhone,
                                    contactsPage(false, [](ContactsHost &host, ContactsTab *tab) {
                                        RoomLoginSheet::open(tab, host.room);
                                    }));

} // namespace

#endif
