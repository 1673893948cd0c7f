#pragma once

#include "models/contact.h"
#include "models/lat_lng.h"
#include "models/message.h"

#include <QList>
#include <QRandomGenerator>

class AppLocalizations;

// Demonstration data around a centre position: team members with telemetry, rooms, received SAR
// marker messages and channel messages. Names and texts come from the given catalogue; emoji and
// marker prefixes are fixed. Every call makes fresh keys, positions, times and ids, so loading the
// data twice gives a second set beside the first. None fails.
class SampleDataGenerator {
public:
    SampleDataGenerator() = delete;

    // 5 team members (chat, with telemetry), then 2 rooms.
    static QList<Contact> generateContacts(const LatLng &centre, const AppLocalizations &localizations);
    // 5 received marker messages in the older layout, 10 to 40 minutes old.
    static QList<Message> generateSarMarkerMessages(const LatLng &centre, const AppLocalizations &localizations);
    // 8 received messages on channel 0, then 5 on channel 1 (two of them marker texts).
    static QList<Message> generateChannelMessages(const LatLng &centre, const AppLocalizations &localizations);

private:
    // Process-wide, seeded once at first use.
    static QRandomGenerator &_random();
};
