#include "utils/coalesced_save.h"

#include "services/stored_list.h"
#include "support/temp_preference_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(CoalescedSave, ABurstOverManyTurnsSavesOnceWithTheLatestState)
{
    bw::test::TempPreferenceStore prefs;
    prefs->setFlushIntervalMs(100);
    int value = 0;
    std::vector<int> saved;
    CoalescedSave save([&] { saved.push_back(value); });
    for (int i = 1; i <= 20; ++i) {
        value = i;
        save.request();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(saved.empty());
    QTRY_COMPARE(saved.size(), size_t(1));
    EXPECT_EQ(saved.front(), 20);
    EXPECT_FALSE(save.isPending());
}

TEST(CoalescedSave, FlushRunsAWaitingSaveOnlyOnce)
{
    bw::test::TempPreferenceStore prefs;
    prefs->setFlushIntervalMs(60'000);
    int saves = 0;
    CoalescedSave save([&] { ++saves; });
    save.flush();
    EXPECT_EQ(saves, 0);
    save.request();
    save.request();
    save.flush();
    save.flush();
    EXPECT_EQ(saves, 1);
}

// A radio that delivers a message every 50 ms for a second: each change reaches the file at most
// one interval after it was made, however long the traffic lasts. A save that waited for a quiet
// spell (a trailing debounce) would write nothing until the traffic stops.
TEST(CoalescedSave, SteadyTrafficIsSavedEveryIntervalOnTime)
{
    bw::test::TempPreferenceStore prefs;
    prefs->setFlushIntervalMs(250);
    bw::ManualClock clock(0);
    bw::ScopedClock scoped(clock);
    int value = 0;
    std::vector<std::pair<qint64, int>> saved; // when, what
    CoalescedSave save([&] {
        saved.emplace_back(clock.nowMs(), value);
        stored_list::writeLast(QStringLiteral("list"), QList<int>{value}, 1, [](int n) { return bw::stored_json::Json{{"n", n}}; });
    });
    for (int i = 1; i <= 20; ++i) {
        value = i;
        save.request();
        clock.advance(50);
    }
    const std::vector<std::pair<qint64, int>> expected{{250, 5}, {500, 10}, {750, 15}, {1000, 20}};
    EXPECT_EQ(saved, expected);
    // The save wrote the file itself; nothing waits on the store's own timer.
    EXPECT_EQ(bw::PreferenceStore(prefs->filePath()).getString(QStringLiteral("list")), QStringLiteral(R"([{"n":20}])"));
}

TEST(CoalescedSave, TellsTheOwnerWhetherTheFileWasWritten)
{
    QTemporaryDir dir;
    // A path below a regular file can never be written.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto store = std::make_unique<bw::PreferenceStore>(blocker.fileName() + QStringLiteral("/p.json"));
    store->setFlushIntervalMs(0);
    bw::PreferenceStore::setInstance(store.get());
    std::vector<std::optional<QString>> outcomes;
    // As the storage services do, the save itself catches what the store throws.
    const auto save1 = [] {
        try {
            stored_list::writeLast(QStringLiteral("list"), QList<int>{1}, 1, [](int n) { return bw::stored_json::Json{{"n", n}}; });
        } catch (const bw::PreferenceError &) {
        }
    };
    CoalescedSave save(save1, [&](const std::optional<QString> &failure) { outcomes.push_back(failure); });
    save.request();
    save.flush();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes.front().has_value());
    bw::PreferenceStore::setInstance(nullptr);
    store.reset();

    bw::test::TempPreferenceStore prefs;
    save.request();
    QCoreApplication::processEvents();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes.back(), std::nullopt);
}
