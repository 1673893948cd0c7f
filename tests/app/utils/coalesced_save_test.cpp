#include "utils/coalesced_save.h"

#include "support/temp_preference_store.h"

#include <QCoreApplication>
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
