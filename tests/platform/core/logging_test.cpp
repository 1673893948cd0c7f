/*
 * Checks that a log capture records exact lines from its construction on, and that captures nest:
 * a line logged inside the inner scope reaches both.
 */
#include "core/logging.h"

#include <gtest/gtest.h>

TEST(Logging, CaptureSeesExactLinesWhileAlive)
{
    bw::logDebug(QStringLiteral("before"));
    bw::LogCapture capture;
    bw::logDebug(QStringLiteral("✅ [ContactStorage] Saved 3 contacts to storage"));
    {
        bw::LogCapture inner;
        bw::logDebug(QStringLiteral("   continuation"));
        EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("   continuation")});
    }
    // Two lines: the saved-contacts one and the continuation, which the inner capture did not keep
    // from the outer.
    EXPECT_EQ(capture.lines().size(), 2);
    EXPECT_TRUE(capture.contains(QStringLiteral("✅ [ContactStorage] Saved 3 contacts to storage")));
    EXPECT_TRUE(capture.containsPrefix(QStringLiteral("   cont")));
    EXPECT_FALSE(capture.contains(QStringLiteral("before")));
}
