#include "support/temp_home.h"

#include "core/unique_epoch_ms.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
// Ids from the process-wide unique clock would otherwise carry over from whichever test ran
// before, so a test's expectations would depend on the order the tests run in.
class FreshUniqueClock : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { bw::resetUniqueEpochMs(); }
};
} // namespace

// Every test program starts a QApplication on the offscreen platform, inside a temporary home, so
// no test touches the user's files or needs a display (test discovery runs at build time too).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bw::test::TempHome home;
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("com.brimwave.sar"));
    QCoreApplication::setApplicationName(QStringLiteral("brimwave_sar_app"));
    if (qEnvironmentVariableIsEmpty("BW_TEST_LOG"))
        QLoggingCategory::setFilterRules(QStringLiteral("brimwave.debug=false"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUniqueClock);
    return RUN_ALL_TESTS();
}
