#pragma once

#include "l10n/app_localizations.h"
#include "notify/local_notifications.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Turns the message holder's announcement requests (a received message, a received SAR marker)
// into local notifications of the platform. One process-wide instance; each request is shown or
// skipped with a log line, and no request or initialisation ever fails to its caller.
class NotificationService {
public:
    // Mesh texts are untrusted and may be long: a notification shows at most this much of them
    // (user-perceived characters), with "…" where it was cut.
    static constexpr int maxTitleLength = 80;
    static constexpr int maxBodyLength = 240;

    // Uses the platform's process-wide notifications (bw::LocalNotifications::instance()), looked
    // up at each use so that a service a test installs there is the one reached.
    NotificationService() = default;
    // Uses `platform` (not owned) for the life of the service.
    explicit NotificationService(bw::LocalNotifications &platform) : _fixedPlatform(&platform) {}

    // The process-wide instance, created on first use.
    static NotificationService &instance();
    // Installs a service as the process-wide one (not owned; tests); nullptr returns to the default.
    static void setInstance(NotificationService *service);

    // Runs only while not initialised; a failure is logged and leaves the service uninitialised,
    // so a later call tries again.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return _initialized; }
    bool isPermissionGranted() const { return _permissionGranted; }

    // `channelName` is none for a direct message. A missing catalogue means English.
    QCoro::Task<void> showMessageNotification(std::optional<QString> channelName, bool isChannelMessage,
                                              std::shared_ptr<const AppLocalizations> localizations,
                                              QString messageText, QString senderName);
    // `position` is "latitude, longitude" with 5 decimals each.
    QCoro::Task<void> showSarNotification(QString senderName, QString position, std::optional<QString> notes,
                                          std::shared_ptr<const AppLocalizations> localizations);

private:
    QCoro::Task<void> _requestPermissions();
    QCoro::Task<void> _createNotificationChannels();
    void _onNotificationResponse(const QString &payload);
    // Logs why a request is skipped; true when it may be shown.
    bool _mayShow() const;
    void _show(const QString &title, const QString &body, const QString &payload);

    bw::LocalNotifications &_platform() const
    {
        return _fixedPlatform ? *_fixedPlatform : bw::LocalNotifications::instance();
    }

    bw::LocalNotifications *_fixedPlatform = nullptr;
    bool _initialized = false;
    bool _permissionGranted = false;
    int _nextNotificationId = 1;
};
