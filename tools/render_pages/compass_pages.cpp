// The compass card at several headings, and the detailed compass dialog with targets, without a
// compass sensor, with its filter dialog and with its location formats sheet, drawn over a
// navigator with the map holder, the catalogue and fake location and heading services.

#ifdef BW_RENDER_WITH_RADIO

#include "navigator_host.h"
#include "page_registry.h"

#include "core/dependency_scope.h"
#include "core/text_format.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "providers/map_provider.h"
#include "support/compass_samples.h"
#include "support/fake_heading_source.h"
#include "support/fake_location_service.h"
#include "ui/bottom_sheet.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "widgets/map/compass/compass_widget.h"
#include "widgets/map/compass/detailed_compass_dialog.h"
#include "widgets/map/compass/location_display.h"
#include "ui/typography.h"
#include "widgets/map/compass/selected_item_detail.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>

namespace {

using namespace bw::test::compass;

void settle()
{
    // Handling one event can queue others, such as layout requests after a show, so a single turn
    // may not be enough. The fixed count still ends when an animation keeps posting events.
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The navigator host with the map holder and its own fake heading source.
class CompassHost : public NavigatorHost {
public:
    // The old source is remembered in the initialiser list, before the body replaces it.
    // Availability is set before the fake is installed, so whoever asks first already gets the
    // right answer.
    CompassHost(const QString &languageCode, QSize size, bool headingSensor)
        : NavigatorHost(languageCode, size), m_previousHeading(&bw::HeadingSource::instance())
    {
        heading.available = headingSensor;
        bw::HeadingSource::setInstance(&heading);
        scope.provide<MapProvider>([](bw::DependencyScope &) { return std::make_unique<MapProvider>(); });
    }
    ~CompassHost() override
    {
        // Must run here and not wait for the base destructor: by then the heading member is gone,
        // and widgets still alive could reach for it.
        teardown();
        bw::HeadingSource::setInstance(m_previousHeading);
    }

    // Opens the sheet on the host's root with the sample contacts and markers, lets it settle and
    // returns the dialog inside. The result is null if the sheet's content is of another type.
    DetailedCompassDialog *openDialog(std::optional<bw::Position> position, std::optional<double> currentHeading,
                                      std::optional<Contact> selected)
    {
        bw::ui::BottomSheet *sheet =
            DetailedCompassDialog::open(root, std::move(position), currentHeading, contacts(), markers(), selected);
        settle();
        return qobject_cast<DetailedCompassDialog *>(sheet->content());
    }

    // Ana has to stay first, as pages select contacts().first(). She alone has telemetry and an
    // advert history, newest entry first and the older one ten minutes back. The list is built
    // anew on each call with times from the clock.
    static QList<Contact> contacts()
    {
        Contact ana = contact(QStringLiteral("🧑‍🚒 Ana Novak"), ContactType::chat, offset(origin, 40, 350), 0x11);
        ana.telemetry = ContactTelemetry{.batteryPercentage = 87.6,
                                         .batteryMilliVolts = 4150,
                                         .timestamp = bw::Clock::instance().now()};
        ana.advertHistory = {AdvertLocation{offset(origin, 40, 350), bw::Clock::instance().now()},
                             AdvertLocation{offset(origin, 45, 420), bw::Clock::instance().now().addSecs(-600)}};
        return {
            ana,
            contact(QStringLiteral("Bojan Kralj"), ContactType::chat, offset(origin, 185, 1240), 0x22),
            contact(QStringLiteral("Krim Repeater"), ContactType::repeater, offset(origin, 220, 5200), 0x33),
            contact(QStringLiteral("🏠 Base Camp Room"), ContactType::room, offset(origin, 275, 800), 0x44),
        };
    }
    static QList<SarMarker> markers()
    {
        return {
            marker(QStringLiteral("m1"), SarMarkerType::foundPerson, offset(origin, 5, 300), QStringLiteral("Hiker, conscious")),
            marker(QStringLiteral("m2"), SarMarkerType::fire, offset(origin, 95, 900)),
            marker(QStringLiteral("m3"), SarMarkerType::stagingArea, offset(origin, 140, 1500), {}, 3600),
            marker(QStringLiteral("m4"), SarMarkerType::object, offset(origin, 265, 200), QStringLiteral("Backpack")),
        };
    }

    bw::test::FakeHeadingSource heading;

private:
    // Not owned; put back on destruction so that the next page does not meet a dead fake.
    bw::HeadingSource *m_previousHeading;
};

// Defined above the page constants because those are initialised in file order and use it.
const QSize kPhone(420, 900);

// Wraps a page's own step into a builder that can be kept. Everything is captured by value, since
// the builder runs after this call has returned. The host is shown before the step, and the last
// settle handles the events that the step leaves behind.
PageBuilder dialogPage(bool headingSensor, std::function<void(CompassHost &)> then, QSize size = kPhone)
{
    return [headingSensor, then = std::move(then), size](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<CompassHost>(context.languageCode, size, headingSensor);
        host->show();
        then(*host);
        settle();
        return host;
    };
}

// The constant exists for its initialiser, which registers the page while static data is set up.
const bool card = registerPage(QStringLiteral("compass_card"), QSize(360, 110), [](const PageContext &context) {
    auto page = std::make_unique<QWidget>();
    // Attached before the children are made, so that the catalogue is in place while they are
    // built.
    LocalizationScope::attach(page.get(), &LocalizationScope::catalogueFor(context.languageCode));
    auto *row = new QHBoxLayout(page.get());
    row->setContentsMargins(16, 16, 16, 16);
    // 359.6 is just short of a full turn; the last entry is the card without a heading, labelled
    // none.
    const std::pair<double, bool> headings[] = {{0, true}, {90, true}, {359.6, true}, {0, false}};
    for (const auto &[heading, has] : headings) {
        auto *column = new QVBoxLayout;
        column->addWidget(new CompassWidget(heading, has, page.get()), 0, Qt::AlignHCenter);
        column->addWidget(bw::ui::makeLabel(has ? bw::formatFixed(heading, 1) : QStringLiteral("none"),
                                            bw::ui::TextStyle::labelSmall, page.get()),
                          0, Qt::AlignHCenter);
        row->addLayout(column);
    }
    return std::unique_ptr<QWidget>(std::move(page));
});

const bool dialog = registerPage(
    QStringLiteral("compass_dialog"), kPhone, dialogPage(true, [](CompassHost &host) {
        // The dialog opens first and the heading follows, so the value arrives through the source
        // as from a live sensor. The selected contact is copied into the argument before the
        // temporary list goes away.
        host.openDialog(fix(origin, 295, 4), 30, CompassHost::contacts().first());
        host.heading.emitHeading(30, 22);
    }));

// The whole dialog at once, lists included.
const bool dialogTall = registerPage(QStringLiteral("compass_dialog_tall"), QSize(420, 1700),
                                     dialogPage(
                                         true,
                                         [](CompassHost &host) {
                                             host.openDialog(fix(origin, 295, 4, 120, 10), std::nullopt, std::nullopt);
                                         },
                                         QSize(420, 1700)));

const bool noSensor = registerPage(
    QStringLiteral("compass_dialog_no_sensor"), kPhone, dialogPage(false, [](CompassHost &host) {
        // A heading of 30 is passed although the source reports no sensor.
        host.openDialog(fix(origin, 295, 4), 30, std::nullopt);
    }));

const bool noPosition = registerPage(
    QStringLiteral("compass_dialog_no_position"), kPhone, dialogPage(true, [](CompassHost &host) {
        // No position and no starting heading, so the heading emitted next is the first one the
        // dialog gets.
        host.openDialog(std::nullopt, std::nullopt, std::nullopt);
        host.heading.emitHeading(200, 45);
    }));

const bool filters = registerPage(
    QStringLiteral("compass_filters"), kPhone, dialogPage(true, [](CompassHost &host) {
        DetailedCompassDialog *dialog = host.openDialog(fix(origin, 295, 4), 0, std::nullopt);
        // Called directly in place of a click. It must return without waiting for an answer, or
        // the page would never be finished.
        dialog->filters()->_showFilterDialog();
    }));

const bool formats = registerPage(
    QStringLiteral("compass_location_formats"), kPhone, dialogPage(true, [](CompassHost &host) {
        DetailedCompassDialog *dialog = host.openDialog(fix(origin, 295, 4), 0, CompassHost::contacts().first());
        settle();
        // Goes through the selected item's detail, so this page passes a contact where the filter
        // page passes none.
        dialog->detail()->locationDisplay()->_showLocationFormats();
    }));

} // namespace

#endif
