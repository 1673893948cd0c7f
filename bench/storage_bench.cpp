// Load and save of the stored message and contact lists at their caps, each beside nlohmann's own
// parse and dump of the same JSON text, so that the cost of our conversion shows as the ratio of
// the two (counter "ratio"; the goal is at most 1.5). The preference store is held in memory here,
// so its file write is not part of either figure. Measure with TZ unset, as on a user's desktop:
// a local-time conversion then costs the C library a look at the time zone file each time.
#include "bench_main.h"
#include "prefs/preference_store.h"
#include "services/contact_storage_service.h"
#include "services/message_storage_service.h"

#include "../tests/support/await_task.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QByteArray keyBytes(int seed, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((seed * 31 + i * 7) & 0xff);
    return bytes;
}

// A mixed list as a team builds it: received channel and direct messages, sent ones with their
// delivery fields, and SAR markers.
QList<Message> sampleMessages()
{
    QList<Message> messages;
    for (int i = 0; i < int(MessageStorageService::maxStoredMessages); ++i) {
        const bool sent = i % 4 == 0;
        const bool sar = i % 10 == 0;
        Message m{
            .id = QString::number(1'700'000'000'000 + i) + (sent ? QStringLiteral("_dm_sent") : QString()),
            .messageType = i % 3 == 0 ? MessageType::contact : MessageType::channel,
            .senderPublicKeyPrefix = keyBytes(i, 6),
            .pathLen = i % 5,
            .senderTimestamp = 1'700'000'000 + i,
            .text = sar ? QStringLiteral("S:🔥:0:46.05690,14.50580:Smoke over the north ridge")
                        : QStringLiteral("Team moving to sector %1, ETA 15 minutes, all well").arg(i),
            .isSarMarker = sar,
            .receivedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i * 1000, Qt::UTC),
            .senderName = QStringLiteral("Scout %1").arg(i % 20),
            .deliveryStatus = sent ? MessageDeliveryStatus::delivered : MessageDeliveryStatus::received,
            .isRead = i % 2 == 0,
        };
        if (m.messageType == MessageType::channel)
            m.channelIdx = i % 2;
        if (sar)
            m.sarGpsCoordinates = LatLng{46.0569 + i * 1e-5, 14.5058 - i * 1e-5};
        if (sent) {
            m.expectedAckTag = 305'419'896 + i;
            m.suggestedTimeoutMs = 5000;
            m.roundTripTimeMs = 1200 + i;
            m.deliveredAt = QDateTime::fromMSecsSinceEpoch(1'700'000'001'000 + i * 1000, Qt::UTC);
            m.recipientPublicKey = keyBytes(i, 32);
        }
        messages.append(m);
    }
    return messages;
}

QList<Contact> sampleContacts()
{
    QList<Contact> contacts;
    for (int i = 0; i < int(ContactStorageService::maxStoredContacts); ++i) {
        Contact c{
            .publicKey = keyBytes(i, 32),
            .type = i % 7 == 0 ? ContactType::repeater : ContactType::chat,
            .flags = 0,
            .outPathLen = i % 4,
            .outPath = keyBytes(i, i % 4),
            .advName = QStringLiteral("🧑‍🚒 Firefighter %1").arg(i),
            .lastAdvert = 1'700'000'000 + i,
            .advLat = 46'056'900 + i,
            .advLon = 14'505'800 - i,
            .lastMod = 1'700'000'000 + i,
        };
        if (i % 2 == 0) {
            c.telemetry = ContactTelemetry{
                .gpsLocation = LatLng{46.0569 + i * 1e-5, 14.5058},
                .batteryPercentage = 20.0 + i % 80,
                .batteryMilliVolts = 3000.0 + i,
                .temperature = 21.5,
                .timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i, Qt::UTC),
                .extraSensorData = nlohmann::ordered_json{{"analog_input_2", 3.3}},
            };
        }
        contacts.append(c);
    }
    return contacts;
}

// A store held in memory, installed as the process-wide one: the figures are the conversion's, not
// the disk's (bench/message_burst_bench.cpp measures the way to the file).
struct BenchStore {
    bw::PreferenceStore store{QString()};
    BenchStore() { bw::PreferenceStore::setInstance(&store); }
    ~BenchStore() { bw::PreferenceStore::setInstance(nullptr); }
};

std::string storedText(const QString &key) { return bw::PreferenceStore::instance().getString(key)->toStdString(); }

// Runs `ours` and `raw` alternately, so both meet the same load of the machine, and reports their
// mean times and the ratio of the two.
template <typename Ours, typename Raw>
void compare(benchmark::State &state, Ours ours, Raw raw)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTotal{};
    Clock::duration rawTotal{};
    for (auto _ : state) {
        const auto start = Clock::now();
        ours();
        const auto middle = Clock::now();
        raw();
        const auto end = Clock::now();
        oursTotal += middle - start;
        rawTotal += end - middle;
    }
    const double iterations = double(state.iterations());
    const double oursMs = std::chrono::duration<double, std::milli>(oursTotal).count() / iterations;
    const double rawMs = std::chrono::duration<double, std::milli>(rawTotal).count() / iterations;
    state.counters["ours_ms"] = oursMs;
    state.counters["raw_ms"] = rawMs;
    state.counters["ratio"] = oursMs / rawMs;
}

void BM_MessagesSave(benchmark::State &state)
{
    BenchStore store;
    const QList<Message> messages = sampleMessages();
    bw::test::awaitTask(MessageStorageService().saveMessages(messages));
    const auto json = nlohmann::ordered_json::parse(storedText(MessageStorageService::storageKey));
    compare(
        state, [&] { bw::test::awaitTask(MessageStorageService().saveMessages(messages)); },
        [&] { benchmark::DoNotOptimize(json.dump()); });
}
BENCHMARK(BM_MessagesSave)->Unit(benchmark::kMillisecond);

void BM_MessagesLoad(benchmark::State &state)
{
    BenchStore store;
    bw::test::awaitTask(MessageStorageService().saveMessages(sampleMessages()));
    const std::string text = storedText(MessageStorageService::storageKey);
    compare(
        state,
        [&] {
            if (bw::test::awaitTask(MessageStorageService().loadMessages()).size() != MessageStorageService::maxStoredMessages)
                state.SkipWithError("not every message loaded");
        },
        [&] { benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text)); });
}
BENCHMARK(BM_MessagesLoad)->Unit(benchmark::kMillisecond);

void BM_ContactsSave(benchmark::State &state)
{
    BenchStore store;
    const QList<Contact> contacts = sampleContacts();
    bw::test::awaitTask(ContactStorageService().saveContacts(contacts));
    const auto json = nlohmann::ordered_json::parse(storedText(ContactStorageService::storageKey));
    compare(
        state, [&] { bw::test::awaitTask(ContactStorageService().saveContacts(contacts)); },
        [&] { benchmark::DoNotOptimize(json.dump()); });
}
BENCHMARK(BM_ContactsSave)->Unit(benchmark::kMillisecond);

void BM_ContactsLoad(benchmark::State &state)
{
    BenchStore store;
    bw::test::awaitTask(ContactStorageService().saveContacts(sampleContacts()));
    const std::string text = storedText(ContactStorageService::storageKey);
    compare(
        state,
        [&] {
            if (bw::test::awaitTask(ContactStorageService().loadContacts()).size() != ContactStorageService::maxStoredContacts)
                state.SkipWithError("not every contact loaded");
        },
        [&] { benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text)); });
}
BENCHMARK(BM_ContactsLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The services log a line per load and save; the figures are about the conversion.
    QLoggingCategory::setFilterRules(QStringLiteral("brimwave.debug=false"));
    return bw::bench::runBenchmarks(argc, argv);
}
