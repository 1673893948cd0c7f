/*
 * Turns a message's delivery state and age into display text. Sent channel messages are handled
 * first, by their echo count, and the remaining cases go through the state alone. The age is
 * computed by RecordAge and only worded here.
 */
#include "models/message_localization.h"

#include "l10n/app_localizations.h"
#include "models/message.h"
#include "models/record_age.h"

namespace MessageLocalization {

QString getLocalizedDeliveryStatus(const Message &message, const AppLocalizations &l10n)
{
    // The rebroadcast counts are fixed English in every language.
    if (message.messageType == MessageType::channel && message.deliveryStatus == MessageDeliveryStatus::sent) {
        if (message.echoCount == 0)
            return l10n.broadcast();
        if (message.echoCount == 1)
            return QStringLiteral("Rebroadcast by 1 node");
        return QStringLiteral("Rebroadcast by ") + QString::number(message.echoCount) + QStringLiteral(" nodes");
    }
    // Channel messages that are still sending, failed or delivered also arrive here.
    switch (message.deliveryStatus) {
    case MessageDeliveryStatus::sending:
        return l10n.sending();
    case MessageDeliveryStatus::sent:
        return l10n.sent();
    case MessageDeliveryStatus::failed:
        return l10n.failed();
    case MessageDeliveryStatus::delivered:
        // The presence of the round trip is tested, not its value, so a time of 0 ms is still
        // shown.
        return message.roundTripTimeMs ? l10n.deliveredWithTime(*message.roundTripTimeMs) : l10n.delivered();
    case MessageDeliveryStatus::received:
        break;
    }
    // A received message ends here with an empty string.
    return {};
}

QString getLocalizedTimeAgo(const Message &message, const AppLocalizations &l10n)
{
    // Based on the sender's clock: one running ahead of ours gives a future time, shown as just
    // now.
    const RecordAge age = RecordAge::since(QDateTime::fromSecsSinceEpoch(message.senderTimestamp));
    switch (age.unit) {
    case RecordAge::Unit::justNow:
        break;
    case RecordAge::Unit::minutes:
        return l10n.minutesAgo(age.count);
    case RecordAge::Unit::hours:
        return l10n.hoursAgo(age.count);
    case RecordAge::Unit::days:
        return l10n.daysAgo(age.count);
    }
    return l10n.justNow();
}

} // namespace MessageLocalization
