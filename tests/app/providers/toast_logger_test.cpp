/*
 * Checks the two destinations of a ToastLogger call: a system message in the MessagesProvider
 * reachable from the context object, or the debug log when there is none. The provider is reached
 * through a DependencyScope attached to a QObject, so the tests build small object trees instead
 * of widgets. The level-dependent tests run once for each of the four levels, and a separate test
 * fixes the time to check that ids stay unique.
 */
#include "utils/toast_logger.h"

#include "core/clock.h"
#include "core/dependency_scope.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "providers/messages_provider.h"
#include "support/temp_preference_store.h"

#include <QObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Pairs a level name with the function that logs at that level. The name also serves as the
// expected sender, the id ending, the log prefix and the test name, so it must match what the
// logger writes.
struct LevelCase {
    const char *level;
    std::function<void(const QObject *, const QString &)> log;
};

class ToastLoggerLevels : public ::testing::TestWithParam<LevelCase> {
protected:
    bw::test::TempPreferenceStore prefs;
    bw::LogCapture log;
};

} // namespace

TEST_P(ToastLoggerLevels, AddsASystemEntryToTheHolderAboveTheContext)
{
    bw::DependencyScope scope;
    // The second function is the scope's clean-up for the provider, which needs dispose() before
    // it is destroyed.
    scope.provide<MessagesProvider>([](bw::DependencyScope &) { return std::make_unique<MessagesProvider>(); },
                                    [](MessagesProvider &provider) { provider.dispose(); });
    QObject root;
    bw::attachScope(&root, &scope);
    // The scope is attached to the parent, so logging with the page works only if the lookup
    // climbs the tree. Declared after root, page is destroyed first and leaves its parent; in the
    // other order root would delete a stack object.
    QObject page(&root);

    GetParam().log(&page, QStringLiteral("Failed to resend message"));

    const QString level = QString::fromLatin1(GetParam().level);
    const QList<Message> messages = scope.read<MessagesProvider>().messages();
    ASSERT_EQ(messages.size(), 1);
    // For the error level the id ends in "_system_error"; the part before it is left open here.
    EXPECT_TRUE(messages[0].id.endsWith(QStringLiteral("_system_") + level));
    EXPECT_EQ(messages[0].senderName, level);
    EXPECT_EQ(messages[0].text, QStringLiteral("Failed to resend message"));
    EXPECT_EQ(messages[0].messageType, MessageType::system);
}

// Two results in the same millisecond are two entries: deleting one leaves the other.
TEST(ToastLogger, ResultsInOneMillisecondGetTheirOwnIds)
{
    bw::test::TempPreferenceStore prefs;
    // The manual clock is not advanced, so both calls below see the same time and an id made from
    // time and level alone would be the same twice.
    bw::ManualClock clock;
    bw::ScopedClock scopedClock(clock);
    bw::DependencyScope scope;
    scope.provide<MessagesProvider>([](bw::DependencyScope &) { return std::make_unique<MessagesProvider>(); },
                                    [](MessagesProvider &provider) { provider.dispose(); });
    QObject root;
    bw::attachScope(&root, &scope);

    ToastLogger::error(&root, QStringLiteral("first"));
    ToastLogger::error(&root, QStringLiteral("second"));
    auto &messages = scope.read<MessagesProvider>();
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_NE(messages.messages().at(0).id, messages.messages().at(1).id);
    // Deletion goes by id, so with equal ids the second entry could be lost along with the first.
    messages.deleteMessage(messages.messages().at(0).id);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().at(0).text, QStringLiteral("second"));
}

TEST_P(ToastLoggerLevels, WithoutAHolderWritesTheDebugLog)
{
    // Three ways to have no provider: an object without a scope, a scope that does not provide the
    // type, and a null context. Each must fall back to the log without failing.
    QObject orphan;
    bw::DependencyScope emptyScope;
    QObject scoped;
    bw::attachScope(&scoped, &emptyScope);

    GetParam().log(&orphan, QStringLiteral("Failed to resend message"));
    GetParam().log(&scoped, QStringLiteral("second"));
    GetParam().log(nullptr, QStringLiteral("third"));

    const QString prefix = QLatin1Char('[') + QString::fromLatin1(GetParam().level) + QStringLiteral("] ");
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("Failed to resend message")));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("second")));
    EXPECT_TRUE(log.contains(prefix + QStringLiteral("third")));
}

// The last argument names each run after its level, as in
// "WithoutAHolderWritesTheDebugLog/warning". GoogleTest needs these names to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Levels, ToastLoggerLevels,
                         ::testing::Values(LevelCase{"success", &ToastLogger::success}, LevelCase{"error", &ToastLogger::error},
                                           LevelCase{"warning", &ToastLogger::warning}, LevelCase{"info", &ToastLogger::info}),
                         [](const auto &info) { return std::string(info.param.level); });
