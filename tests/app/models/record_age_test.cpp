/*
 * Checks the age texts of markers, messages and contacts against one table, with the time taken
 * from a manual clock so that the results do not depend on when the tests run. Each row turns an
 * age into a timestamp counted back from that clock, puts it into the three records and compares
 * what they show. A second test repeats the message age with the German catalogue.
 */
#include "models/contact.h"
#include "models/message.h"
#include "models/message_localization.h"
#include "models/sar_marker.h"

#include "core/clock.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

// Every age display shares the whole-unit rule; each is checked at the same boundaries.
TEST(RecordAge, BoundariesOfEveryAgeDisplay)
{
    struct Case {
        qint64 ageSeconds;
        QString ago;   // marker, contact last seen and localized message age (English catalogue)
        QString short_; // contact location age
    };
    // Units are cut off, not rounded: 3599 s is 59m and 49 h is 2d. Days are the largest unit, so
    // 400 days stay 400d. A negative age is a timestamp in the future and reads as just now, even
    // three days ahead.
    const Case cases[] = {
        {0, QStringLiteral("Just now"), QStringLiteral("Now")},
        {59, QStringLiteral("Just now"), QStringLiteral("Now")},
        {-3600, QStringLiteral("Just now"), QStringLiteral("Now")},
        {-86'400 * 3, QStringLiteral("Just now"), QStringLiteral("Now")},
        {60, QStringLiteral("1m ago"), QStringLiteral("1m")},
        {59 * 60 + 59, QStringLiteral("59m ago"), QStringLiteral("59m")},
        {60 * 60, QStringLiteral("1h ago"), QStringLiteral("1h")},
        {23 * 3600 + 59 * 60, QStringLiteral("23h ago"), QStringLiteral("23h")},
        {24 * 3600, QStringLiteral("1d ago"), QStringLiteral("1d")},
        {49 * 3600, QStringLiteral("2d ago"), QStringLiteral("2d")},
        {400 * 86'400, QStringLiteral("400d ago"), QStringLiteral("400d")},
    };
    bw::ManualClock clock;
    // Declared after clock, so it is destroyed first and does not outlive the clock it was given.
    bw::ScopedClock scoped(clock);
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    const qint64 nowSecs = clock.nowSecs();
    for (const Case &c : cases) {
        const qint64 then = nowSecs - c.ageSeconds;
        const SarMarker marker{.timestamp = QDateTime::fromSecsSinceEpoch(then)};
        const Message message{.senderTimestamp = then};
        const Contact contact{.lastAdvert = then, .advLat = 46'000'000, .advLon = 14'000'000};
        EXPECT_EQ(marker.timeAgo(), c.ago) << c.ageSeconds;
        EXPECT_EQ(MessageLocalization::getLocalizedTimeAgo(message, *en), c.ago) << c.ageSeconds;
        EXPECT_EQ(contact.timeSinceLastSeen(), c.ago) << c.ageSeconds;
        EXPECT_EQ(contact.timeSinceLocationUpdate(), c.short_) << c.ageSeconds;
    }
}

TEST(RecordAge, LocalizedAgeUsesTheCatalogue)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    const auto de = lookupAppLocalizations(QStringLiteral("de"));
    const qint64 now = clock.nowSecs();
    // The expected texts come from the catalogue itself, so the wording is left open and the unit
    // and number are tested: 300 s must give 5 minutes, 7200 s 2 hours.
    EXPECT_EQ(MessageLocalization::getLocalizedTimeAgo(Message{.senderTimestamp = now}, *de), de->justNow());
    EXPECT_EQ(MessageLocalization::getLocalizedTimeAgo(Message{.senderTimestamp = now - 300}, *de), de->minutesAgo(5));
    EXPECT_EQ(MessageLocalization::getLocalizedTimeAgo(Message{.senderTimestamp = now - 7200}, *de), de->hoursAgo(2));
    EXPECT_EQ(MessageLocalization::getLocalizedTimeAgo(Message{.senderTimestamp = now - 3 * 86'400}, *de), de->daysAgo(3));
}
