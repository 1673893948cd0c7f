#include "services/tile_cache_service.h"

#include "support/await_task.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(TileCacheService, ConstructionOpensNothingAndInitializeAlwaysCompletes)
{
    const QString root = TileCacheService::storeRootFolder();
    EXPECT_TRUE(root.endsWith(QStringLiteral("/qelt")));
    TileCacheService appWide;
    EXPECT_FALSE(appWide.isInitialized());
    TileCacheService mapTab;
    bw::test::awaitTask(appWide.initialize());
    bw::test::awaitTask(mapTab.initialize());
    bw::test::awaitTask(appWide.initialize());
    EXPECT_TRUE(appWide.isInitialized());
    EXPECT_TRUE(mapTab.isInitialized());
    EXPECT_TRUE(QFileInfo(root).isDir());
}
