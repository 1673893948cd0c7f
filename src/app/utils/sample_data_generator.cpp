/*
 * Builds demonstration contacts, marker messages and channel messages around a centre position.
 * All three generators draw from one process-wide random generator, which has no lock, so they
 * must not run on two threads at once. The message generators take a base number for their ids,
 * let receivedMessage() fill the common fields and then set what is special to their kind. They
 * can be called in any order, since none uses another's result; message senders get fresh keys and
 * are not tied to the sample contacts.
 */
#include "utils/sample_data_generator.h"

#include "core/clock.h"
#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "core/unique_epoch_ms.h"

#include <array>

namespace {

constexpr int publicKeyBytes = 32;
// A message carries only this many leading bytes of its sender's key.
constexpr int prefixBytes = 6;

// Number offsets of the ids of one call; the ids are the call's base time plus the offset, so
// two loads of the sample data never give the same id.
constexpr qint64 firstChannelOffset = 1000;
// Handed to bw::uniqueEpochMs() as the extent of the ids, so it must stay above the largest offset
// in use. The last emergency text has 1000 + 8 + 4 = 1012; another message needs a larger number
// here.
constexpr qint64 channelOffsets = 1013; // 1000 to 1012
constexpr qint64 markerOffsets = 6;     // 1 to 5

QString coordinates(const LatLng &position)
{
    return bw::formatFixed(position.latitude, 5) + QLatin1Char(',') + bw::formatFixed(position.longitude, 5);
}

QDateTime minutesBefore(const QDateTime &now, double minutes)
{
    // Fractions of a minute count: 2.5 minutes is 150000 ms. The cast drops what is left below a
    // millisecond.
    return now.addMSecs(-static_cast<qint64>(minutes * 60'000));
}

// Everything a received sample message shares; the rest is filled in by the caller.
Message receivedMessage(QString id, MessageType type, QByteArray key, const QDateTime &time, QString text,
                        QString senderName)
{
    // The sent and received times come from the same instant, the first cut to whole seconds, so a
    // sample message shows no transit delay.
    return Message{
        .id = std::move(id),
        .messageType = type,
        .senderPublicKeyPrefix = key.left(prefixBytes),
        .pathLen = 1,
        .textType = MessageTextType::plain,
        .senderTimestamp = time.toSecsSinceEpoch(),
        .text = std::move(text),
        .receivedAt = time,
        .senderName = std::move(senderName),
        .deliveryStatus = MessageDeliveryStatus::received,
    };
}

} // namespace

QRandomGenerator &SampleDataGenerator::_random()
{
    // Callers must keep the reference. A copy would leave this generator where it was, and the
    // next call would repeat the same keys and positions.
    static QRandomGenerator random(QRandomGenerator::securelySeeded());
    return random;
}

namespace {

QByteArray randomKey(QRandomGenerator &random)
{
    // The bytes start out undefined; the loop below writes each of them before the key is
    // returned.
    QByteArray key(publicKeyBytes, Qt::Uninitialized);
    for (char &byte : key)
        byte = static_cast<char>(random.bounded(256));
    return key;
}

LatLng jitter(QRandomGenerator &random, const LatLng &centre, double spread)
{
    // Each draw lies from 0 up to but not including 1, so a coordinate moves by at most half the
    // spread. A spread of 0.02 means up to 0.01 degrees either way, about 1.1 km from north to
    // south.
    const double r = random.generateDouble();
    const double rPrime = random.generateDouble();
    return {centre.latitude + (r - 0.5) * spread, centre.longitude + (rPrime - 0.5) * spread};
}

} // namespace

QList<Contact> SampleDataGenerator::generateContacts(const LatLng &centre, const AppLocalizations &l10n)
{
    auto &random = _random();
    const QDateTime now = bw::Clock::instance().now();
    const qint64 nowSecs = now.toSecsSinceEpoch();
    // The firefighter and medic emoji are several code points tied by the joiner U+200D and must
    // stay in this order to show as one sign. No blank is put between emoji and name.
    const std::array<std::pair<QString, QString>, 5> members{{
        {QStringLiteral("👮"), l10n.samplePoliceLead()},
        {QStringLiteral("🚁"), l10n.sampleDroneOperator()},
        {QStringLiteral("\U0001F9D1\U0001F3FB\u200D\U0001F692"), l10n.sampleFirefighterAlpha()},
        {QStringLiteral("\U0001F9D1\u200D\u2695\uFE0F"), l10n.sampleMedic()},
        {QStringLiteral("📡"), l10n.sampleCommandDelta()},
    }};
    QList<Contact> contacts;
    for (const auto &[emoji, name] : members) {
        // One position serves both places: the advert holds it in whole millionths of a degree
        // (46.5 becomes 46500000), the telemetry as doubles.
        const LatLng position = jitter(random, centre, 0.02);
        // A whole percentage from 20 to 100, as bounded(81) gives 0 to 80. The voltage below
        // follows it in a straight line: 50 % gives 3600 mV, 100 % gives 4200 mV.
        const double battery = 20 + random.bounded(81);
        contacts.append(Contact{
            .publicKey = randomKey(random),
            .type = ContactType::chat,
            .flags = 0,
            .outPathLen = 1,
            .outPath = QByteArray(publicKeyBytes, '\0'),
            .advName = emoji + name,
            .lastAdvert = nowSecs,
            .advLat = static_cast<int>(position.latitude * 1'000'000),
            .advLon = static_cast<int>(position.longitude * 1'000'000),
            .lastMod = nowSecs,
            .telemetry =
                ContactTelemetry{
                    .gpsLocation = position,
                    .batteryPercentage = battery,
                    .batteryMilliVolts = battery / 100 * 1200 + 3000,
                    .temperature = 15 + random.generateDouble() * 20,
                    .timestamp = minutesBefore(now, random.bounded(10)),
                },
        });
    }
    const QString roomNames[] = {l10n.general(), l10n.channelEmergency()};
    for (int i = 0; i < 2; ++i) {
        QByteArray path(publicKeyBytes, '\0');
        // The first path byte differs between the two rooms, 0 and 1; the rest stay zero.
        path[0] = static_cast<char>(i);
        contacts.append(Contact{
            .publicKey = randomKey(random),
            .type = ContactType::room,
            .flags = 0,
            .outPathLen = 1,
            .outPath = path,
            .advName = roomNames[i],
            .lastAdvert = nowSecs,
            .lastMod = nowSecs,
        });
    }
    return contacts;
}

QList<Message> SampleDataGenerator::generateSarMarkerMessages(const LatLng &centre, const AppLocalizations &l10n)
{
    auto &random = _random();
    const QDateTime now = bw::Clock::instance().now();
    const qint64 base = bw::uniqueEpochMs(markerOffsets);
    struct Marker {
        const char *idPrefix;
        int minutesAgo;
        QString emoji;
        QString notes;
        QString senderName;
    };
    const Marker markers[] = {
        {"sample_fp_", 10, QStringLiteral("🧑"), QString(), l10n.sampleTeamMember()},
        {"sample_fp_", 15, QStringLiteral("🧑"), QString(), l10n.sampleTeamMember()},
        {"sample_fire_", 20, QStringLiteral("🔥"), QString(), l10n.sampleScout()},
        {"sample_staging_", 30, QStringLiteral("\U0001F3D5\uFE0F"), QString(), l10n.sampleBase()},
        {"sample_object_", 40, QStringLiteral("📦"), l10n.sampleObjectBackpack(), l10n.sampleSearcher()},
    };
    QList<Message> messages;
    // Runs from 1 to 5 and so stays below markerOffsets; a sixth marker needs that constant
    // raised.
    qint64 offset = 1;
    for (const Marker &marker : markers) {
        const LatLng position = jitter(random, centre, 0.015);
        const QDateTime time = minutesBefore(now, marker.minutesAgo);
        // The older layout, without colour index; the notes text begins with its own blank.
        Message message = receivedMessage(QString::fromLatin1(marker.idPrefix) + QString::number(base + offset++),
                                          MessageType::contact, randomKey(random), time,
                                          QStringLiteral("S:") + marker.emoji + QLatin1Char(':') + coordinates(position)
                                              + marker.notes,
                                          marker.senderName);
        // The SAR fields are set directly instead of being parsed from the text, so the
        // coordinates keep full precision while the text has five decimals.
        message.isSarMarker = true;
        message.sarGpsCoordinates = position;
        message.sarCustomEmoji = marker.emoji;
        messages.append(std::move(message));
    }
    return messages;
}

QList<Message> SampleDataGenerator::generateChannelMessages(const LatLng &centre, const AppLocalizations &l10n)
{
    auto &random = _random();
    const QDateTime now = bw::Clock::instance().now();
    const qint64 base = bw::uniqueEpochMs(channelOffsets);
    const QString senders[] = {
        l10n.sampleAlphaTeamLead(), l10n.sampleBravoScout(),  l10n.sampleCharlieMedic(),     l10n.sampleDeltaNavigator(),
        l10n.sampleEchoSupport(),   l10n.sampleBaseCommand(), l10n.sampleFieldCoordinator(), l10n.sampleMedicalTeam(),
    };
    QList<Message> messages;
    // Name and key are drawn separately for each message, so one sender name can appear with
    // different key prefixes. The bound 8 must match the number of senders.
    auto add = [&](const char *idPrefix, qint64 offset, int channel, double minutesAgo, QString text) {
        Message message = receivedMessage(QString::fromLatin1(idPrefix) + QString::number(base + offset),
                                          MessageType::channel, randomKey(random), minutesBefore(now, minutesAgo),
                                          std::move(text), senders[random.bounded(8)]);
        message.channelIdx = channel;
        messages.append(std::move(message));
    };
    const QString general[] = {
        l10n.sampleMsgAllTeamsCheckIn(), l10n.sampleMsgWeatherUpdate(), l10n.sampleMsgBaseCamp(),
        l10n.sampleMsgTeamAlpha(),       l10n.sampleMsgRadioCheck(),    l10n.sampleMsgWaterSupply(),
        l10n.sampleMsgTeamBravo(),       l10n.sampleMsgEtaRallyPoint(),
    };
    // The random part is at most 9 minutes and the step is 15, so the messages stay in time order,
    // oldest first: the first is 111 to 120 minutes old, the last 6 to 15.
    for (int i = 0; i < 8; ++i)
        add("sample_general_", firstChannelOffset + i, 0, 120 - 15 * i - random.bounded(10), general[i]);
    // The two marker texts use fixed offsets from the centre, not random ones, and are in the
    // older layout without a colour digit.
    const QString emergency[] = {
        l10n.sampleMsgUrgentMedical(),
        QStringLiteral("S:🧑:") + coordinates({centre.latitude, centre.longitude + 0.005}) + l10n.sampleMsgAdultMale(),
        l10n.sampleMsgFireSpotted(),
        QStringLiteral("S:🔥:") + coordinates({centre.latitude + 0.008, centre.longitude + 0.003})
            + l10n.sampleMsgSpreadingRapidly(),
        l10n.sampleMsgPriorityHelicopter(),
    };
    // The offsets go on after the eight general messages, 1008 to 1012. Ages run from 56 to 60
    // minutes down to 16 to 20, so the list is in time order within each channel but not across
    // both.
    for (int j = 0; j < 5; ++j)
        add("sample_emergency_", firstChannelOffset + 8 + j, 1, 60 - 10 * j - random.bounded(5), emergency[j]);
    return messages;
}
