#include "prefs/preference_store.h"
#include "providers/messages_provider.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// A burst of 1000 messages from the radio into the message holder, with the list saved to a
// preference store in a temporary folder. The connection holder is not part of this build yet, so
// the messages go to MessagesProvider::addMessage directly, as the coordinator hands them on.
namespace {

constexpr int burstSize = 1000;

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

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<bw::PreferenceStore> store;
    qint64 bytesWritten = 0;
    int lastWriteCount = 0;

    Store() : store(std::make_unique<bw::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json"))))
    {
        bw::PreferenceStore::setInstance(store.get());
    }
    ~Store() { bw::PreferenceStore::setInstance(nullptr); }

    // Runs the event-loop turn's deferred work (the holder's save, the store's file write) and
    // counts the bytes of each file write.
    void turn()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (store->writeCount() != lastWriteCount) {
            lastWriteCount = store->writeCount();
            bytesWritten += QFileInfo(store->filePath()).size();
        }
    }
};

void report(benchmark::State &state, qint64 bytes, int writes)
{
    const double messages = static_cast<double>(state.iterations()) * burstSize;
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    state.counters["per_message"] =
        benchmark::Counter(messages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_written_per_burst"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["file_writes_per_burst"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
}

// Each message in its own event-loop turn, as the radio delivers them: every turn saves the whole
// list. Arg: messages already in the holder (and in storage) before the burst.
void BM_BurstOneTurnEach(benchmark::State &state)
{
    qint64 bytes = 0;
    int writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        auto provider = std::make_unique<MessagesProvider>();
        auto load = provider->initialize();
        QList<Message> earlier;
        for (int i = 0; i < state.range(0); ++i)
            earlier.append(incoming(burstSize + i));
        if (!earlier.isEmpty())
            provider->addMessages(earlier);
        store->turn();
        store->bytesWritten = 0;
        const int writesBefore = store->store->writeCount();
        state.ResumeTiming();

        for (int i = 0; i < burstSize; ++i) {
            provider->addMessage(incoming(i));
            store->turn();
        }

        state.PauseTiming();
        bytes += store->bytesWritten;
        writes += store->store->writeCount() - writesBefore;
        provider->dispose();
        provider.reset();
        store.reset();
        state.ResumeTiming();
    }
    report(state, bytes, writes);
}
BENCHMARK(BM_BurstOneTurnEach)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

// The whole burst within one turn (a sync of waiting messages): one save at its end.
void BM_BurstSingleTurn(benchmark::State &state)
{
    qint64 bytes = 0;
    int writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        auto provider = std::make_unique<MessagesProvider>();
        auto load = provider->initialize();
        const int writesBefore = store->store->writeCount();
        state.ResumeTiming();

        for (int i = 0; i < burstSize; ++i)
            provider->addMessage(incoming(i));
        store->turn();

        state.PauseTiming();
        bytes += store->bytesWritten;
        writes += store->store->writeCount() - writesBefore;
        provider->dispose();
        provider.reset();
        store.reset();
        state.ResumeTiming();
    }
    report(state, bytes, writes);
}
BENCHMARK(BM_BurstSingleTurn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The holder logs every message; the lines would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("brimwave.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
