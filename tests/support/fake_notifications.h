/*
 * Stands in for the system notification service and keeps each shown notification in a list. A
 * successful initialize stores the tap handler in onTap, which a test can then call with a payload
 * to play a user's tap.
 */
#pragma once

#include "notify/local_notifications.h"

#include <stdexcept>
#include <vector>

namespace bw::test {

// Records shown notifications; can be made to fail its initialisation.
class FakeNotifications final : public LocalNotifications {
public:
    struct Shown {
        int id;
        QString title;
        QString body;
        QString payload;
    };
    std::vector<Shown> shown;
    bool failInitialize = false;
    bool grantPermission = true;
    int initializeCalls = 0;
    TapHandler onTap;

    QCoro::Task<void> initialize(TapHandler handler) override
    {
        // Counted before the failure check, so failed attempts are included; they leave onTap as
        // it was.
        ++initializeCalls;
        if (failInitialize)
            throw std::runtime_error("notification service unavailable");
        onTap = std::move(handler);
        co_return;
    }
    QCoro::Task<bool> requestPermission() override { co_return grantPermission; }
    void show(int id, const QString &title, const QString &body, const QString &payload) override
    {
        shown.push_back({id, title, body, payload});
    }
};

// The service is not owned and must outlive this object.
class ScopedNotifications {
public:
    explicit ScopedNotifications(LocalNotifications &service) { LocalNotifications::setInstance(&service); }
    ~ScopedNotifications() { LocalNotifications::setInstance(nullptr); }
};

} // namespace bw::test
