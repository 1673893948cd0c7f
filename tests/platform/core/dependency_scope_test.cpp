/*
 * Tests how a DependencyScope creates objects when they are first read and destroys them in
 * reverse, how a ChangeNotifier falls silent, and how a scope is found through the parents of a
 * QObject.
 */
#include "core/change_notifier.h"
#include "core/dependency_scope.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Writes its end to a log owned by the test, which must outlive the scope.
struct First {
    explicit First(std::vector<std::string> *l) : log(l) {}
    ~First() { log->push_back("~First"); }
    std::vector<std::string> *log;
};
struct Second {
    Second(First &f, std::vector<std::string> *l) : first(f), log(l) {}
    ~Second() { log->push_back("~Second"); }
    First &first;
    std::vector<std::string> *log;
};
} // namespace

TEST(DependencyScope, CreatesAtFirstReadAndDisposesInReverse)
{
    std::vector<std::string> log;
    {
        bw::DependencyScope scope;
        // The second function is an optional clean-up step, which runs while the object still
        // exists, just before its destructor.
        scope.provide<First>([&](bw::DependencyScope &) {
            log.push_back("First");
            return std::make_unique<First>(&log);
        }, [&](First &) { log.push_back("dispose First"); });
        scope.provide<Second>([&](bw::DependencyScope &s) {
            log.push_back("Second");
            return std::make_unique<Second>(s.read<First>(), &log);
        });
        EXPECT_FALSE(scope.isCreated<First>());
        // The factory of Second logs its name and only then reads First, which is created inside
        // that call. So the log has Second first, although First is finished earlier and must
        // therefore be destroyed later.
        Second &second = scope.read<Second>();
        EXPECT_EQ(&second.first, &scope.read<First>());
        EXPECT_EQ(&scope.read<Second>(), &second);
        EXPECT_EQ(log, (std::vector<std::string>{"Second", "First"}));
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"~Second", "dispose First", "~First"}));
}

TEST(ChangeNotifier, SilentAfterDispose)
{
    bw::ChangeNotifier notifier;
    QSignalSpy spy(&notifier, &bw::ChangeNotifier::changed);
    notifier.notifyListeners();
    notifier.dispose();
    notifier.notifyListeners();
    // Two notifications were sent, but only the one before dispose counts.
    EXPECT_EQ(spy.count(), 1);
}

#include "core/scope_lookup.h"

TEST(ScopeLookup, FindsTheNearestScopeUpTheTree)
{
    // Declared before the objects they are attached to, so the scopes outlive them.
    bw::DependencyScope outer;
    bw::DependencyScope inner;
    QObject root;
    QObject middle(&root);
    QObject leaf(&middle);
    EXPECT_EQ(bw::findScope(&leaf), nullptr);
    bw::attachScope(&root, &outer);
    EXPECT_EQ(bw::findScope(&leaf), &outer);
    // The nearer scope now hides the outer one from the leaf. The root still finds its own, as the
    // search goes only upwards.
    bw::attachScope(&middle, &inner);
    EXPECT_EQ(bw::findScope(&leaf), &inner);
    EXPECT_EQ(bw::findScope(&root), &outer);
    EXPECT_EQ(bw::findScope(nullptr), nullptr);
}
