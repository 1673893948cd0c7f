// The SAR marker sheet (from the messages tab with a fix, from the map, with a location error and
// without destinations), the template page (built-in and own templates, empty) and the template
// edit dialog (new, editing, refused input), drawn over a navigator with the contacts holder, the
// catalogue, a preference store of their own and a fake location service.

#ifdef BW_RENDER_WITH_RADIO

#include "navigator_host.h"
#include "page_registry.h"

#include "providers/contacts_provider.h"
#include "screens/sar_template_management_screen.h"
#include "services/sar_template_service.h"
#include "support/await_task.h"
#include "support/compass_samples.h"
#include "support/fake_location_service.h"
#include "support/temp_preference_store.h"
#include "ui/bottom_sheet.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "widgets/sar/sar_template_edit_dialog.h"
#include "widgets/sar/sar_update_sheet.h"

#include <QCoreApplication>

#include <functional>

namespace {

using bw::test::compass::contact;

// Handling one event can post others, such as a layout request after a widget is shown, so one
// pass is not enough. The fixed count also lets this end when something keeps posting events.
void settle()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The templates every page starts from: the built-in ones and two of the user's own.
void resetTemplates(bool withOwn)
{
    // The service is one instance for the whole process and outlives each page's host, so
    // templates added or deleted for one page would otherwise show up in the next. Each step is
    // awaited, so the list is complete before a caller reads it by index.
    SarTemplateService &service = SarTemplateService::instance();
    bw::test::awaitTask(service.initialize());
    bw::test::awaitTask(service.resetToDefaults());
    if (!withOwn)
        return;
    bw::test::awaitTask(service.addTemplate(SarTemplate{.id = QStringLiteral("custom_1"),
                                                        .emoji = QStringLiteral("🚁"),
                                                        .name = QStringLiteral("Landing Zone"),
                                                        .description = QStringLiteral("Flat ground, 30 m clear"),
                                                        .colorHex = QStringLiteral("#2196F3")}));
    // No description is set here, so the pages get one own template with a description and one
    // without.
    bw::test::awaitTask(service.addTemplate(SarTemplate{.id = QStringLiteral("custom_2"),
                                                        .emoji = QStringLiteral("💧"),
                                                        .name = QStringLiteral("Water Source"),
                                                        .colorHex = QStringLiteral("#795548")}));
}

// The navigator host with the contacts holder (a room and a channel in it when asked) and a
// preference store of its own.
class SarHost : public NavigatorHost {
public:
    SarHost(const QString &languageCode, QSize size, bool withRooms) : NavigatorHost(languageCode, size)
    {
        // The base constructor has already attached the scope to the window, so widgets opened
        // later can find the holder by walking up from the root page or the navigator.
        scope.provide<ContactsProvider>([](bw::DependencyScope &) { return std::make_unique<ContactsProvider>(); });
        if (withRooms) {
            // Filled here, before the builder's callback opens a sheet, so the destinations exist
            // from the sheet's first look at them.
            ContactsProvider &contacts = scope.read<ContactsProvider>();
            contacts.addOrUpdateContact(contact(QStringLiteral("🏠 Base Camp Room"), ContactType::room, std::nullopt, 0x44));
            contacts.addOrUpdateContact(contact(QStringLiteral("Team Alpha"), ContactType::channel, std::nullopt, 0x55));
        }
    }
    // The holders write their last saves while the store still exists.
    ~SarHost() override { teardown(); }

private:
    // Members of this class are destroyed before the base destructor runs. That is why ~SarHost()
    // calls teardown() itself: left to the base, it would clear the holders after this store had
    // gone.
    bw::test::TempPreferenceStore m_prefs;
};

// Has to stand above the registrations: they run as static initialisers in the order they are
// written, and they read it.
const QSize kPhone(420, 900);

// Returns a builder and creates nothing yet; a fresh host is made each time the builder is called.
// The size is given twice, here for the host and in registerPage() for the page, so a page that
// departs from kPhone must pass it in both places, as sar_sheet_tall does with 420 by 1300.
PageBuilder hosted(bool withRooms, std::function<void(SarHost &)> then, QSize size = kPhone)
{
    return [withRooms, then = std::move(then), size](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<SarHost>(context.languageCode, size, withRooms);
        // Shown before the callback runs, so sheets and dialogs open over a visible window with
        // its final size. The settle() after the callback handles what that opening has posted,
        // which is why callbacks may end without one.
        host->show();
        then(*host);
        settle();
        return host;
    };
}

// Opens the sheet over the root page and returns its content for further steps. Without an initial
// position the sheet has to ask the location service, so the fake must be set up before this call.
// The send callback finishes at once and delivers nothing. The result is null if the content is of
// another type.
SarUpdateSheet *openSheet(SarHost &host, std::optional<bw::Position> initial, bool allowRefresh)
{
    bw::ui::BottomSheet *sheet = SarUpdateSheet::open(
        host.root, [](QString, QString, bw::Position, std::optional<QByteArray>, bool, int) -> QCoro::Task<> { co_return; },
        std::move(initial), allowRefresh);
    settle();
    return qobject_cast<SarUpdateSheet *>(sheet->content());
}

const bool sheet = registerPage(QStringLiteral("sar_sheet"), kPhone, hosted(true, [](SarHost &host) {
    resetTemplates(true);
    // Queued before the sheet opens, so the fake has an answer ready when the sheet asks for a
    // position.
    host.location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.05691, 14.50579, 7.6));
    SarUpdateSheet *sheet = openSheet(host, std::nullopt, true);
    settle();
    // Index 1 is the second template, so the page shows a choice made after opening and not the
    // sheet's initial state.
    sheet->selectTemplate(SarTemplateService::instance().templates().at(1));
}));

// The whole sheet at once, notes and all.
const bool sheetTall = registerPage(QStringLiteral("sar_sheet_tall"), QSize(420, 1300), hosted(
                                                                                          true,
                                                                                          [](SarHost &host) {
                                                                                              resetTemplates(true);
                                                                                              // Same place as in the page above but with 64 as the
                                                                                              // third value; nothing is selected or sent
                                                                                              // afterwards, so the sheet is drawn as it opens.
                                                                                              host.location.currentPositionAnswers.push_back(
                                                                                                  bw::test::FakeLocationService::at(46.05691, 14.50579, 64));
                                                                                              openSheet(host, std::nullopt, true);
                                                                                          },
                                                                                          QSize(420, 1300)));

const bool sheetLowAccuracy = registerPage(QStringLiteral("sar_sheet_low_accuracy"), kPhone, hosted(true, [](SarHost &host) {
    resetTemplates(false);
    host.location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.05691, 14.50579, 64.5));
    SarUpdateSheet *sheet = openSheet(host, std::nullopt, true);
    settle();
    // Sending is triggered directly, after the position has had time to arrive, so the page shows
    // how the sheet responds to a send with a fix of 64.5.
    sheet->_send();
}));

// The position is handed over and refresh is off, so no answer is queued in the fake. The host is
// made without rooms, which makes this the sheet without destinations.
const bool sheetFromMap = registerPage(QStringLiteral("sar_sheet_from_map"), kPhone, hosted(false, [](SarHost &host) {
    resetTemplates(false);
    openSheet(host, bw::test::FakeLocationService::at(46.2, 14.8, 0), false);
}));

const bool sheetLocationError =
    registerPage(QStringLiteral("sar_sheet_location_error"), kPhone, hosted(true, [](SarHost &host) {
        resetTemplates(false);
        // Set on the host's own fake, which ends with the page, so it needs no resetting. It must
        // come before the sheet opens and asks for a position.
        host.location.permission = bw::LocationPermission::deniedForever;
        openSheet(host, std::nullopt, true);
    }));

// The templates are reset before the screen is constructed, so it starts from the wanted list. The
// optional callback runs once the page has been pushed and settled; an empty one is skipped,
// because calling an empty std::function throws.
PageBuilder templatePage(bool withOwn, std::function<void(SarTemplateManagementScreen *)> then = {})
{
    return hosted(false, [withOwn, then](SarHost &host) {
        resetTemplates(withOwn);
        auto *page = new SarTemplateManagementScreen(host.navigator);
        host.navigator->push(page);
        settle();
        if (then)
            then(page);
    });
}

const bool templates = registerPage(QStringLiteral("sar_templates"), kPhone, templatePage(true));

// The templates are deleted while the page is already open, so it goes from a filled list to the
// empty state, and hosted() settles once more before the drawing.
const bool templatesEmpty =
    registerPage(QStringLiteral("sar_templates_empty"), kPhone, templatePage(false, [](SarTemplateManagementScreen *) {
        SarTemplateService &service = SarTemplateService::instance();
        for (const SarTemplate &sarTemplate : service.templates())
            bw::test::awaitTask(service.deleteTemplate(sarTemplate.id));
    }));

const bool templatesDelete = registerPage(QStringLiteral("sar_templates_delete"), kPhone,
                                          templatePage(true, [](SarTemplateManagementScreen *page) {
                                              // Index 4 is the fifth template, so the list must
                                              // hold at least five. The handler is called
                                              // directly, in place of a press on the row.
                                              page->_deleteTemplate(SarTemplateService::instance().templates().at(4));
                                          }));

const bool editDialog = registerPage(QStringLiteral("sar_template_edit"), kPhone, hosted(false, [](SarHost &host) {
    resetTemplates(true);
    // Passing a template opens the dialog for editing; the two pages below pass std::nullopt to
    // get it for a new one. The save callback ignores its argument, so the service's list is left
    // alone.
    SarTemplateEditDialog::open(host.root, SarTemplateService::instance().templates().at(4), [](SarTemplate) {});
}));

const bool editRefused = registerPage(QStringLiteral("sar_template_edit_refused"), kPhone, hosted(false, [](SarHost &host) {
    resetTemplates(false);
    bw::ui::BottomSheet *sheet = SarTemplateEditDialog::open(host.root, std::nullopt, [](SarTemplate) {});
    auto *dialog = qobject_cast<SarTemplateEditDialog *>(sheet->content());
    // The emoji has a colon and a digit after it and the description has a line break, while the
    // name is left as the dialog starts it. _save() then runs the dialog's own checks on this
    // input.
    dialog->emojiField()->setText(QStringLiteral("🔥:1"));
    dialog->descriptionField()->setText(QStringLiteral("Two\nlines"));
    dialog->_save();
}));

const bool addDialogEmpty = registerPage(QStringLiteral("sar_template_add_errors"), kPhone, hosted(false, [](SarHost &host) {
    resetTemplates(false);
    bw::ui::BottomSheet *sheet = SarTemplateEditDialog::open(host.root, std::nullopt, [](SarTemplate) {});
    // Saved straight after opening with no field touched, so the messages drawn are those for a
    // dialog as it starts.
    qobject_cast<SarTemplateEditDialog *>(sheet->content())->_save();
}));

} // namespace

#endif
