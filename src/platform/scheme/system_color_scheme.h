#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;

namespace bw {

// Whether the desktop prefers dark applications. Qt 6.4 has no colour-scheme hint, so this asks
// the desktop itself: on Linux the settings portal over D-Bus (followed live through its
// SettingChanged signal), on Windows the "AppsUseLightTheme" value of the user's registry (read
// again on every theme or palette change event). Anything else, and every failure, means light.
// Start-up never waits for it: on Linux the portal is asked only after the first window has been
// drawn, the value is light until the desktop's answer arrives, and then changed() is emitted.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    // The process-wide source, parented to the application.
    static SystemColorScheme &instance();

    // Follows the platform's own source.
    explicit SystemColorScheme(QObject *parent = nullptr);
    // Follows the settings portal on this bus only (tests give a private bus).
    explicit SystemColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);

    bool isDark() const { return m_override.value_or(m_platformDark); }

    // Tests and tools pin the value; nullopt goes back to what the platform says.
    void setOverride(std::optional<bool> dark);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void followPortal(QDBusConnection bus);
    void readPortal(QDBusConnection bus, const QString &method);
    void setPlatformDark(bool dark);

    bool m_platformDark = false;
    bool m_sawSettingChange = false;
    bool m_portalPending = false;
    std::optional<bool> m_override;
};

} // namespace bw
