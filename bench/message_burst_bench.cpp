#include "bench_main.h"
#include "prefs/preference_store.h"
#include "providers/app_provider.h"
#include "providers/channels_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/messages_provider.h"
#include "services/location_tracking_service.h"
#include "services/tile_cache_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// A burst of 1000 messages from the radio into the message holder, with the list saved to a
// preference store in a temporary folder. Each message enters through the link facade's
// message-received event, so it takes the connection holder's road (SAR enhancement, the
// application callback) and then the coordinator's: AppProvider's installed callback, its sender-key
// lookup among the contacts for the channel messages, and MessagesProvider::addMessage.
namespace {

constexpr int burstSize = 1000;
// A mesh of this many known contacts; the first twelve carry the senders' names.
constexpr int knownContacts = 100;

QList<Contact> meshContacts()
{
    QList<Contact> contacts;
    for (int i = 0; i < knownContacts; ++i) {
        QByteArray key(32, '\0');
        for (int b = 0; b < key.size(); ++b)
            key[b] = static_cast<char>(i * 31 + b * 7 + 1);
        contacts.append(Contact{
            .publicKey = key,
            .type = ContactType::chat,
            .outPathLen = 1,
            .advName = i < 12 ? QStringLiteral("Member %1").arg(i) : QStringLiteral("Node %1").arg(i),
            .lastAdvert = 1700000000 + i,
        });
    }
    return contacts;
}

Message incoming(int i)
{
    return Message{
        .id = QStringLiteral("burst_") + QString::number(i),
        .messageType = i % 3 == 0 ? MessageType::contact : MessageType::channel,
        .senderPublicKeyPrefix = QByteArray(6, static_cast<char>(i % 7)),
        .channelIdx = i % 3 == 0 ? std::nullopt : std::optional(0),
        .pathLen = i % 4,
        .senderTimestamp = 1700000000 + i,
        .text = QStringLiteral("Team %1 at checkpoint, all well, moving to the next sector").arg(i),
        .receivedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i),
        .senderName = QStringLiteral("Member %1").arg(i % 12),
        .deliveryStatus = MessageDeliveryStatus::received,
    };
}

// One run: a fresh store, the holders joined by the coordinator, and the figures.
class Run {
public:
    explicit Run(int earlierMessages)
        : _store(std::make_unique<bw::PreferenceStore>(_dir.filePath(QStringLiteral("prefs.json"))))
    {
        bw::PreferenceStore::setInstance(_store.get());
        // The set-up's saves reach the file before the burst, which then runs on the store's own
        // flush interval.
        _store->setFlushIntervalMs(0);
        auto load = _messages.initialize();
        _contacts.addContacts(meshContacts());
        _app = std::make_unique<AppProvider>(_channels, _connection, _contacts, _drawings, _messages, _tileCache,
                                             &_tracking);
        QList<Message> earlier;
        for (int i = 0; i < earlierMessages; ++i)
            earlier.append(incoming(burstSize + i));
        if (!earlier.isEmpty())
            _messages.addMessages(earlier);
        turn();
        _store->setFlushIntervalMs(bw::PreferenceStore::defaultFlushIntervalMs);
        _bytesWritten = 0;
        _writesBefore = _store->writeCount();
    }
    ~Run()
    {
        _app->dispose();
        _app.reset();
        _messages.dispose();
        _connection.dispose();
        bw::PreferenceStore::setInstance(nullptr);
    }

    void receive(int i) { _connection.bleService().onMessageReceived(incoming(i)); }

    // Runs the turn's deferred work (the holder's save, the store's file write) and counts the
    // bytes of each file write.
    void turn()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (_store->writeCount() != _lastWriteCount) {
            _lastWriteCount = _store->writeCount();
            _bytesWritten += QFileInfo(_store->filePath()).size();
        }
    }

    // The end of the burst: what is still waiting is saved and written, as when the holder goes.
    void finish()
    {
        _messages.dispose();
        _store->flush();
        turn();
    }

    qint64 bytesWritten() const { return _bytesWritten; }
    int writes() const { return _store->writeCount() - _writesBefore; }

private:
    QTemporaryDir _dir;
    std::unique_ptr<bw::PreferenceStore> _store;
    ConnectionProvider _connection;
    ContactsProvider _contacts;
    MessagesProvider _messages;
    DrawingProvider _drawings;
    ChannelsProvider _channels;
    TileCacheService _tileCache;
    LocationTrackingService _tracking;
    std::unique_ptr<AppProvider> _app;
    qint64 _bytesWritten = 0;
    int _lastWriteCount = 0;
    int _writesBefore = 0;
};

// Each message in its own event-loop turn (as the radio delivers them) or the whole burst in one.
// Arg 0: messages already in the holder before the burst; arg 1: 1 for one turn per message.
void BM_MessageBurst(benchmark::State &state)
{
    const bool turnEach = state.range(1) != 0;
    qint64 bytes = 0;
    int writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<Run>(static_cast<int>(state.range(0)));
        state.ResumeTiming();

        for (int i = 0; i < burstSize; ++i) {
            run->receive(i);
            if (turnEach)
                run->turn();
        }
        run->finish();

        state.PauseTiming();
        bytes += run->bytesWritten();
        writes += run->writes();
        run.reset();
        state.ResumeTiming();
    }
    const double messages = static_cast<double>(state.iterations()) * burstSize;
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    state.counters["per_message"] = benchmark::Counter(messages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_written_per_burst"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["file_writes_per_burst"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MessageBurst)
    ->ArgNames({"earlier", "turnEach"})
    ->Args({0, 1})
    ->Args({1000, 1})
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond);

// Steady traffic on the real clock: a message every `interval` ms for two seconds, each in its own
// event-loop turn. Counter "max_ms_to_disk": the longest time any message waited between its
// arrival and the file write that holds it (one coalescing stage of 250 ms: at most that, plus the
// write itself).
void BM_MessageToDisk(benchmark::State &state)
{
    using SteadyClock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(state.range(0));
    double worstMs = 0;
    double totalMs = 0;
    qint64 counted = 0;
    for (auto _ : state) {
        Run run(0);
        std::vector<SteadyClock::time_point> arrivals;
        int writes = run.writes();
        size_t onDisk = 0;
        const auto settle = [&] {
            run.turn();
            if (run.writes() == writes)
                return;
            // The save writes the list as it stands: every message that arrived is in this write.
            writes = run.writes();
            const auto now = SteadyClock::now();
            for (; onDisk < arrivals.size(); ++onDisk) {
                const double waited = std::chrono::duration<double, std::milli>(now - arrivals[onDisk]).count();
                worstMs = std::max(worstMs, waited);
                totalMs += waited;
                ++counted;
            }
        };
        const auto end = SteadyClock::now() + std::chrono::seconds(2);
        for (int i = 0; SteadyClock::now() < end; ++i) {
            arrivals.push_back(SteadyClock::now());
            run.receive(i);
            const auto next = arrivals.back() + interval;
            while (SteadyClock::now() < next)
                settle();
        }
        while (onDisk < arrivals.size())
            settle();
    }
    state.counters["max_ms_to_disk"] = worstMs;
    state.counters["mean_ms_to_disk"] = counted ? totalMs / double(counted) : 0;
}
BENCHMARK(BM_MessageToDisk)->ArgNames({"interval_ms"})->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The holders log every message; the lines would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("brimwave.debug=false"));
    return bw::bench::runBenchmarks(argc, argv);
}
