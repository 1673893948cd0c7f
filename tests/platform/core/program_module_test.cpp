/*
 * Covers loading a factory from a shared library at run time: where the file is expected, what a
 * successful load gives, and which error text each kind of failure leaves. The factories are only
 * compared with null and are not called. A probe library built for the tests stands for a good
 * module, and a temporary folder holds the missing and the damaged one. In each failing case
 * factory() returns null first and error() is read afterwards.
 */
#include "core/program_module.h"

#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using bw::ProgramModule;

TEST(ProgramModule, LivesInTheDataFolderBesideTheProgram)
{
#if defined(_WIN32)
    const QString file = QStringLiteral("/data/qt_ble_central.dll");
#else
    const QString file = QStringLiteral("/data/qt_ble_central.so");
#endif
    EXPECT_EQ(ProgramModule::inProgramFolder(QStringLiteral("qt_ble_central")), QCoreApplication::applicationDirPath() + file);
}

TEST(ProgramModule, LoadsAtTheFirstCallAndGivesItsFactory)
{
    ProgramModule module(QStringLiteral(BW_PROBE_APP_PATH), "brimwave_app_main");
    // The factory is asked for before error(), because the load happens in that call; an earlier
    // look at the error would say nothing about it.
    EXPECT_NE(module.factory<void (*)()>(), nullptr) << module.error().toStdString();
    EXPECT_TRUE(module.error().isEmpty());

    // The same good file with an unknown symbol: the library loads, so the error names the factory
    // and not the file.
    ProgramModule other(QStringLiteral(BW_PROBE_APP_PATH), "no_such_factory");
    EXPECT_EQ(other.factory<void (*)()>(), nullptr);
    EXPECT_EQ(other.error(), QStringLiteral("Program module ") + QStringLiteral(BW_PROBE_APP_PATH) +
                                 QStringLiteral(" has no factory no_such_factory"));
}

TEST(ProgramModule, AMissingOrBrokenFileIsAReasonNotACrash)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.so"));
    ProgramModule absent(missing, "brimwave_app_main");
    EXPECT_EQ(absent.factory<void (*)()>(), nullptr);
    EXPECT_EQ(absent.error(), QStringLiteral("Program module not found: ") + missing);

    QFile library(QStringLiteral(BW_PROBE_APP_PATH));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath(QStringLiteral("cut.so"));
    QFile copy(cut);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    // Only the first 40 bytes are copied, so the file exists but is no complete library. That
    // separates "Cannot load" from "not found".
    ASSERT_EQ(copy.write(library.read(40)), 40);
    // Closing flushes the buffered bytes to disk before the loader reads the file.
    copy.close();
    ProgramModule broken(cut, "brimwave_app_main");
    EXPECT_EQ(broken.factory<void (*)()>(), nullptr);
    EXPECT_TRUE(broken.error().startsWith(QStringLiteral("Cannot load program module ") + cut + QStringLiteral(" is truncated")))
        << broken.error().toStdString();

    // Once the file is there, the next call loads it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(BW_PROBE_APP_PATH), missing));
    // The same object failed above, so this holds only while a failed load is not remembered as
    // final.
    EXPECT_NE(absent.factory<void (*)()>(), nullptr) << absent.error().toStdString();
}

TEST(ProgramModule, ANamedModuleIsLookedForBesideTheProgramUnlessAFileIsGiven)
{
    const auto beside = ProgramModule::named("no_such_module", "brimwave_app_main");
    EXPECT_EQ(beside->factory<void (*)()>(), nullptr);
    EXPECT_EQ(beside->error(), QStringLiteral("Program module not found: ") +
                                   ProgramModule::inProgramFolder(QStringLiteral("no_such_module")));

    // The name still matches no module, so a factory here can come only from the given path.
    const auto given = ProgramModule::named("no_such_module", "brimwave_app_main", QStringLiteral(BW_PROBE_APP_PATH));
    EXPECT_NE(given->factory<void (*)()>(), nullptr) << given->error().toStdString();
}
