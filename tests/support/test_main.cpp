#include "support/temp_home.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}
