#pragma once

#include "brimwave_sar_app.h"
#include "core/clock.h"
#include "core/logging.h"
#include "platform/ui/ui_fixture.h"
#include "scheme/system_color_scheme.h"
#include "screens/home_screen.h"
#include "support/fake_location_service.h"
#include "support/fake_notifications.h"
#include "support/scoped_notification_service.h"
#include "support/temp_preference_store.h"
#include "ui/motion.h"
#include "ui/navigator.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace shell_test {

using bw::ui::test::flush;

// The root in a shown window, on a fresh preference store, fake location (permission granted) and
// notification services and virtual time; the system is light and animations are off.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bw::ui::setAnimationsEnabled(false);
        bw::SystemColorScheme::instance().setOverride(false);
        scopedLocation.emplace(location);
    }
    void TearDown() override
    {
        delete window;
        flush();
        scopedLocation.reset();
        bw::SystemColorScheme::instance().setOverride(std::nullopt);
        bw::ui::setAnimationsEnabled(true);
    }

    // Makes the root and shows it; start-up runs as far as it can without time passing.
    BrimwaveSarApp *createApp(BrimwaveSarApp::Options options = {})
    {
        window = new QWidget;
        window->resize(480, 800);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new BrimwaveSarApp(std::move(options), window);
        layout->addWidget(app);
        window->show();
        flush();
        return app;
    }
    // Makes the root and waits until its start-up has finished.
    BrimwaveSarApp *startApp(BrimwaveSarApp::Options options = {})
    {
        createApp(std::move(options));
        clock.advance(10'000);
        flush();
        EXPECT_TRUE(app->isInitialized());
        return app;
    }
    HomeScreen *home() const { return app->homeScreen(); }

    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    bw::test::TempPreferenceStore prefs;
    bw::test::FakeLocationService location;
    std::optional<bw::test::ScopedLocationService> scopedLocation;
    bw::test::FakeNotifications notifications;
    bw::test::ScopedNotificationService notificationService{notifications};
    QWidget *window = nullptr;
    QPointer<BrimwaveSarApp> app;
};

} // namespace shell_test
