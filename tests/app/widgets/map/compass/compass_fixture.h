/*
 * Prepares the window that a compass dialog test runs in and opens the dialog there. SetUp hangs a
 * map holder and the English catalogue on the window, open() shows the sheet and lets pending work
 * run, and a test then drives the dialog by clicks, direct calls or the fake services. The map
 * holder a test reads through map() comes from the same scope that is attached to the window.
 */
#pragma once

#include "core/clock.h"
#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "platform/ui/ui_fixture.h"
#include "providers/map_provider.h"
#include "support/compass_samples.h"
#include "support/fake_heading_source.h"
#include "support/fake_location_service.h"
#include "support/qt_printers.h"
#include "ui/bottom_sheet.h"
#include "ui/transient_bar.h"
#include "widgets/map/compass/detailed_compass_dialog.h"

#include <QGuiApplication>
#include <QClipboard>

#include <optional>

namespace compass_test {

using namespace bw::test::compass;

// A shown window with a navigator, the map holder in a scope above it, the English catalogue,
// virtual time and fake location and heading services.
class CompassTest : public bw::ui::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        scope.provide<MapProvider>([](bw::DependencyScope &) { return std::make_unique<MapProvider>(); });
        bw::attachScope(window, &scope);
        LocalizationScope::attach(window, &LocalizationScope::catalogueFor(QStringLiteral("en")));
    }
    void TearDown() override
    {
        // The base tears down first, so the map holder outlives whatever the base takes down.
        UiTest::TearDown();
        scope.clear();
    }

    MapProvider &map() { return scope.read<MapProvider>(); }

    DetailedCompassDialog *open(std::optional<bw::Position> position, std::optional<double> heading,
                                QList<Contact> contacts, QList<SarMarker> markers,
                                std::optional<Contact> initial = std::nullopt)
    {
        sheet = DetailedCompassDialog::open(root, std::move(position), heading, std::move(contacts), std::move(markers),
                                            std::move(initial));
        auto *dialog = qobject_cast<DetailedCompassDialog *>(sheet->content());
        // Work put off until after the first frame, such as the zoom for `initial`, has run by the
        // time the caller gets the dialog.
        bw::ui::test::flush();
        return dialog;
    }

    bw::ui::TransientBar *bar() const { return bw::ui::TransientBar::current(navigator); }

    // Each fake is declared before the scoped object that refers to it. Members are destroyed in
    // reverse order, so no scoped object outlives its fake.
    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    bw::test::FakeLocationService location;
    bw::test::ScopedLocationService scopedLocation{location};
    bw::test::FakeHeadingSource heading;
    bw::test::ScopedHeadingSource scopedHeading{heading};
    bw::DependencyScope scope;
    // Becomes null when the sheet is deleted, which lets a test check that closing destroyed it.
    QPointer<bw::ui::BottomSheet> sheet;
};

} // namespace compass_test
