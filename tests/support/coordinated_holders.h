#pragma once

#include "core/clock.h"
#include "core/logging.h"
#include "providers/app_provider.h"
#include "providers/channels_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/messages_provider.h"
#include "services/location_tracking_service.h"
#include "services/tile_cache_service.h"
#include "support/await_task.h"
#include "support/fake_location_service.h"
#include "support/fake_notifications.h"
#include "support/scoped_notification_service.h"
#include "support/simulated_radio.h"
#include "support/task_probe.h"
#include "support/temp_preference_store.h"

#include <gtest/gtest.h>

#include <memory>

namespace bw::test {

// The state holders that the coordinator joins, as the root's scope makes them, over a simulated
// radio on virtual time, with a preference store, notifications (initialised, permission granted)
// and a location tracking service of their own. makeApp() builds the coordinator. For tests that
// link the application library.
struct CoordinatedHolders {
    static constexpr const char *radioId = "C0:FF:EE:00:00:01";

    CoordinatedHolders()
    {
        radio.scanBatches = {{BleScanResult{.deviceId = radioId, .name = "Brimwave 01", .rssi = -55}}};
        awaitTask(notifications.service.initialize());
    }
    ~CoordinatedHolders()
    {
        if (app)
            app->dispose();
        app.reset();
        messages.dispose();
        connection.dispose();
    }
    CoordinatedHolders(const CoordinatedHolders &) = delete;
    CoordinatedHolders &operator=(const CoordinatedHolders &) = delete;

    // One coordinator at a time: a coordinator that goes takes the connection holder's callbacks along.
    AppProvider &makeApp()
    {
        app.reset();
        app = std::make_unique<AppProvider>(channels, connection, contacts, drawings, messages, tileCache, &tracking);
        return *app;
    }

    // Connects to the radio and lets it report itself, its contacts, its channels and its waiting
    // messages.
    void connectRadio()
    {
        auto connected = probe(connection.connectToDevice(radioId));
        clock.advance(300);
        ASSERT_TRUE(connected->succeeded() && *connected->value);
    }

    TempPreferenceStore prefs;
    ManualClock clock;
    ScopedClock scopedClock{clock};
    FakeNotifications platform;
    ScopedNotificationService notifications{platform};
    FakeLocationService location;
    ScopedLocationService scopedLocation{location};
    LogCapture logs;
    SimulatedRadio radio;
    ConnectionProvider connection{&radio};
    ContactsProvider contacts;
    MessagesProvider messages;
    DrawingProvider drawings;
    ChannelsProvider channels;
    TileCacheService tileCache;
    LocationTrackingService tracking;
    std::unique_ptr<AppProvider> app;
};

} // namespace bw::test
