#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QProcessEnvironment offscreen()
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

TEST(Program, StartsFromAnyFolderShowsItsWindowAndExitsCleanly)
{
    QTemporaryDir elsewhere;
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.setWorkingDirectory(elsewhere.path()); // the library is found beside the program, not here
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(BW_PROGRAM_PATH), {QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    const bool shown = QTest::qWaitFor(
        [&] {
            output += program.readAll();
            return output.contains("first frame shown") || program.state() == QProcess::NotRunning;
        },
        30000);
    ASSERT_TRUE(shown && output.contains("first frame shown")) << output.toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
}

TEST(Program, ExitsWithOneWhenTheApplicationLibraryIsMissing)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("brimwave_sar_app"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BW_PROGRAM_PATH), copy));
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.start(copy, {});
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 1);
}
