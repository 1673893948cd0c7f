#pragma once

#include <QString>

class AppLocalizations;
struct Message;

// The localized texts that the message bubbles show for a message.
namespace MessageLocalization {

// A sent channel message shows how many nodes were heard rebroadcasting it; otherwise the delivery
// state, with the round trip once delivered; a received message shows nothing.
QString getLocalizedDeliveryStatus(const Message &message, const AppLocalizations &l10n);
// The age of the sender time: just now, minutes, hours up to 23, then days.
QString getLocalizedTimeAgo(const Message &message, const AppLocalizations &l10n);

} // namespace MessageLocalization
