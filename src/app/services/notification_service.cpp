/*
 * Decides whether an announcement becomes a platform notification and composes its title, body and
 * payload. Until initialize() has completed and permission was granted, requests are dropped and
 * not queued. Both show methods pass the gate _mayShow() and end in _show(), which shortens the
 * texts, numbers the notification and absorbs platform errors.
 */
#include "services/notification_service.h"

#include "core/logging.h"
#include "core/text_format.h"

#include <exception>

namespace {

// Not owned: whoever installs a service has to reset this to nullptr before destroying it, or
// instance() would return a dangling reference.
NotificationService *g_override = nullptr;

// Serves both as the name of a channel message that came without one and as the value that
// showMessageNotification() recognises and translates.
const QString publicChannelName = QStringLiteral("Public");

// Cuts between user-perceived characters, so a combined emoji is not split. The sizes compared are
// UTF-16 units, which is enough to tell whether anything was cut, as the head is a prefix of the
// text. The "…" comes on top of the limit: 100 plain letters with a limit of 80 give 80 letters
// and the "…".
QString capped(const QString &text, int length)
{
    const QString head = bw::leftGraphemes(text, length);
    return head.size() < text.size() ? head + QStringLiteral("…") : head;
}


// The reference is valid only while the caller holds the shared pointer; the show methods do so
// through their by-value parameter.
const AppLocalizations &catalogueOrEnglish(const std::shared_ptr<const AppLocalizations> &localizations)
{
    static const AppLocalizationsEn english;
    return localizations ? *localizations : english;
}

} // namespace

NotificationService &NotificationService::instance()
{
    if (g_override)
        return *g_override;
    static NotificationService service;
    return service;
}

void NotificationService::setInstance(NotificationService *service) { g_override = service; }

QCoro::Task<void> NotificationService::initialize()
{
    if (_initialized)
        co_return;
    try {
        bw::logDebug(QStringLiteral("📬 [NotificationService] Initializing..."));
        // Time zones come from QTimeZone, which needs no database set-up of its own.
        co_await _platform().initialize([this](const QString &payload) { _onNotificationResponse(payload); });
        co_await _requestPermissions();
        co_await _createNotificationChannels();
        // Reached even when permission was refused. The service then counts as initialised,
        // _mayShow() skips requests for lack of permission, and a further initialize() does not
        // ask again.
        _initialized = true;
        bw::logDebug(QStringLiteral("✅ [NotificationService] Initialized successfully"));
        bw::logDebug(QStringLiteral("   Permission granted: ")
                     + (_permissionGranted ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [NotificationService] Initialization error: ") + bw::errorText(error));
    } catch (...) {
        bw::logDebug(QStringLiteral("❌ [NotificationService] Initialization error: unknown error"));
    }
}

QCoro::Task<void> NotificationService::_requestPermissions()
{
    try {
        // Assigned only once the answer is there; a request that throws leaves the previous value,
        // which is false at first.
        _permissionGranted = co_await _platform().requestPermission();
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("⚠️ [NotificationService] Error requesting permissions: ") + bw::errorText(error));
    }
}

QCoro::Task<void> NotificationService::_createNotificationChannels()
{
    // Notification channels exist only on Android; the desktop shows every notification alike.
    co_return;
}

void NotificationService::_onNotificationResponse(const QString &payload)
{
    bw::logDebug(QStringLiteral("🔔 [NotificationService] Notification tapped: ") + payload);
}

bool NotificationService::_mayShow() const
{
    // Checked before the permission, which is still false at that stage and would give a
    // misleading reason in the log.
    if (!_initialized) {
        bw::logDebug(QStringLiteral("⚠️ [NotificationService] Not initialized, skipping notification"));
        return false;
    }
    if (!_permissionGranted) {
        bw::logDebug(QStringLiteral("⚠️ [NotificationService] Permission not granted, skipping notification"));
        return false;
    }
    return true;
}

void NotificationService::_show(const QString &title, const QString &body, const QString &payload)
{
    try {
        // Numbers start at 1, and one used for a show that failed is not given out again.
        _platform().show(_nextNotificationId++, capped(title, maxTitleLength), capped(body, maxBodyLength), payload);
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [NotificationService] Error showing notification: ") + bw::errorText(error));
    }
}

QCoro::Task<void> NotificationService::showMessageNotification(std::optional<QString> channelName,
                                                               bool isChannelMessage,
                                                               std::shared_ptr<const AppLocalizations> localizations,
                                                               QString messageText, QString senderName)
{
    if (!_mayShow())
        co_return;
    const AppLocalizations &l10n = catalogueOrEnglish(localizations);
    QString place;
    if (isChannelMessage) {
        // A channel message without a name counts as the public channel. Exactly "Public" is
        // replaced by the translated name, while "Team 4" is shown as it is.
        const QString name = channelName.value_or(publicChannelName);
        place = name == publicChannelName ? l10n.publicChannel() : name;
    } else {
        place = l10n.directMessage();
    }
    _show(senderName + QStringLiteral(" · ") + place, messageText,
          isChannelMessage ? QStringLiteral("channel_message") : QStringLiteral("direct_message"));
}

QCoro::Task<void> NotificationService::showSarNotification(QString senderName, QString position,
                                                           std::optional<QString> notes,
                                                           std::shared_ptr<const AppLocalizations> localizations)
{
    if (!_mayShow())
        co_return;
    const AppLocalizations &l10n = catalogueOrEnglish(localizations);
    QString body = position;
    // The notes follow the position, so when the body exceeds its limit the end of the notes is
    // cut before the coordinates. Empty notes add no line break.
    if (notes && !notes->isEmpty())
        body += QLatin1Char('\n') + *notes;
    _show(l10n.sarAlert() + QStringLiteral(": ") + senderName, body, QStringLiteral("sar_marker"));
}
