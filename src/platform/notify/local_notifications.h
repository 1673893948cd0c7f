#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace bw {

// The platform's local notifications. One process-wide instance; tests install a fake.
class LocalNotifications {
public:
    using TapHandler = std::function<void(const QString &payload)>;

    virtual ~LocalNotifications() = default;

    // Prepares the service; `onTap` receives the payload of a notification the user clicks.
    // Throws std::runtime_error when the platform offers no notification service at all.
    virtual QCoro::Task<void> initialize(TapHandler onTap) = 0;
    // Whether the user allows notifications. Desktop platforms do not ask: always true there.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Title and body are plain text (texts from the mesh among them): nothing in them is markup.
    virtual void show(int id, const QString &title, const QString &body, const QString &payload) = 0;

    static LocalNotifications &instance();
    // Installs a service (not owned); nullptr returns to the platform's.
    static void setInstance(LocalNotifications *service);
};

// The desktop's notification area (QSystemTrayIcon). Where the desktop has no notification area
// the messages are logged instead of shown.
class TrayNotifications final : public LocalNotifications {
public:
    TrayNotifications();
    ~TrayNotifications() override;

    QCoro::Task<void> initialize(TapHandler onTap) override;
    QCoro::Task<bool> requestPermission() override;
    void show(int id, const QString &title, const QString &body, const QString &payload) override;

    // The body as the desktop's notification server gets it. Freedesktop servers read a body as
    // markup (tags, links, images), so there its text is escaped; the summary is plain by the
    // protocol and goes as it is.
    static QString bodyForServer(const QString &body);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace bw
