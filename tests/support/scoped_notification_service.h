#pragma once

#include "services/notification_service.h"

namespace bw::test {

// A notification service of its own on `platform` (usually a FakeNotifications), installed as the
// process-wide one while the guard lives, so no state of an earlier test carries over. For test
// programs that link the application library.
class ScopedNotificationService {
public:
    explicit ScopedNotificationService(LocalNotifications &platform) : service(platform)
    {
        NotificationService::setInstance(&service);
    }
    ~ScopedNotificationService() { NotificationService::setInstance(nullptr); }
    ScopedNotificationService(const ScopedNotificationService &) = delete;
    ScopedNotificationService &operator=(const ScopedNotificationService &) = delete;

    NotificationService service;
};

} // namespace bw::test
