/*
 * Checks the scaling of a window rectangle from 96 dpi and the choice of a dark title bar from an
 * optional theme value.
 */
#include "host/win32/window_metrics.h"

#include <gtest/gtest.h>

using bw::win32::WindowRect;

TEST(WindowMetrics, TheWindowScalesWithTheMonitorsDpiTruncatingTowardZero)
{
    struct Case {
        unsigned dpi;
        WindowRect expected;
    };
    // At 120 dpi the factor is 1.25: 10 becomes 12.5 and is cut to 12, while 1280 becomes exactly
    // 1600.
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}},
        {168, {17, 17, 2240, 1260}}, // 17.5 truncated
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(bw::win32::ScaleToDpi(10, 10, 1280, 720, c.dpi), c.expected);
    }
}

TEST(WindowMetrics, TheTitleBarIsDarkWhenAppsUseNoLightTheme)
{
    EXPECT_EQ(bw::win32::DarkTitleBarFor(0u), true);
    EXPECT_EQ(bw::win32::DarkTitleBarFor(1u), false);
    EXPECT_EQ(bw::win32::DarkTitleBarFor(std::nullopt), std::nullopt);
}
