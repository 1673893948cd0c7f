/*
 * Checks how a list is stored as one JSON text under a preference key, and what happens when that
 * text cannot be read. Writing keeps the last elements up to a limit, and reading passes them one
 * by one to a callback and reports whether the list was read, absent or unreadable. An unreadable
 * value is copied to a key of its own, named after the list and the clock, so a later save cannot
 * destroy it. The tests share state through the temporary store, which must exist before the first
 * call, and look for the backups by their key prefix.
 */
#include "services/stored_list.h"

#include "core/clock.h"
#include "core/logging.h"
#include "support/temp_preference_store.h"

#include <gtest/gtest.h>

TEST(StoredList, KeepsEachUnreadableTextOnceUnderItsOwnKey)
{
    bw::test::TempPreferenceStore prefs;
    // The clock stands still, so all the calls below fall in the same millisecond and the time
    // alone cannot tell their keys apart.
    bw::ManualClock clock(1'700'000'000'000);
    bw::ScopedClock scoped(clock);
    bw::LogCapture log;

    const auto first = stored_list::keepUnreadable(QStringLiteral("map_drawings"), QStringLiteral("[{"));
    const auto second = stored_list::keepUnreadable(QStringLiteral("map_drawings"), QStringLiteral("{}"));
    const auto again = stored_list::keepUnreadable(QStringLiteral("map_drawings"), QStringLiteral("[{"));
    ASSERT_TRUE(first && second && again);
    EXPECT_TRUE(first->startsWith(QStringLiteral("map_drawings_unreadable_1700000000")));
    EXPECT_NE(*first, *second); // the same millisecond, yet two keys
    // The same text gets its earlier key back, so reading a bad list repeatedly does not fill the
    // store with copies.
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(prefs->getString(*first), QStringLiteral("[{"));
    EXPECT_EQ(prefs->getString(*second), QStringLiteral("{}"));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [StoredList] Kept unreadable \"map_drawings\" under \"") + *first
                             + QLatin1Char('"')));

    // A store that refuses the write must yield no key, or a caller would believe the text was
    // kept.
    prefs->setFailing(true);
    EXPECT_EQ(stored_list::keepUnreadable(QStringLiteral("map_drawings"), QStringLiteral("x")), std::nullopt);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [StoredList] Could not keep unreadable \"map_drawings\": ")));
}

TEST(StoredList, ReadHandsOverEveryElementAndWriteKeepsTheLast)
{
    bw::test::TempPreferenceStore prefs;
    const QList<int> numbers{1, 2, 3, 4};
    EXPECT_EQ(stored_list::writeLast(QStringLiteral("list"), numbers, 3,
                                     [](int n) { return bw::stored_json::Json{{"n", n}, {"half", n / 2.0}}; }),
              3);
    // With a limit of 3 the first of the four numbers is dropped. Halves stay floating point, so 2
    // / 2.0 is written as 1.0, and "n" stays before "half" as it was set, not sorted.
    EXPECT_EQ(prefs->getString(QStringLiteral("list")),
              QStringLiteral(R"([{"n":2,"half":1.0},{"n":3,"half":1.5},{"n":4,"half":2.0}])"));
    QList<qint64> read;
    EXPECT_EQ(stored_list::read(QStringLiteral("list"), {}, [&](const bw::stored_json::Json &e) { read.append(e["n"].get<qint64>()); }),
              stored_list::ReadOutcome::read);
    EXPECT_EQ(read, (QList<qint64>{2, 3, 4}));
    // A missing key is an outcome of its own, apart from a damaged list.
    EXPECT_EQ(stored_list::read(QStringLiteral("none"), {}, [](const bw::stored_json::Json &) {}), stored_list::ReadOutcome::absent);
    // An element the caller cannot take makes the whole list unreadable, and it is kept aside.
    EXPECT_EQ(stored_list::read(QStringLiteral("list"), {}, [](const bw::stored_json::Json &) { throw bw::stored_json::ReadError("no"); }),
              stored_list::ReadOutcome::unreadable);
    const QStringList backups = prefs->keys().filter(QStringLiteral("list_unreadable_"));
    ASSERT_EQ(backups.size(), 1);
    // The backup is a copy: the list's own key still holds the same text afterwards.
    EXPECT_EQ(prefs->getString(backups.front()), prefs->getString(QStringLiteral("list")));
}

// A list stored as something other than a text (an older or foreign writer) cannot be read, and
// the holder's next save would overwrite it: it is kept aside in its JSON form first.
TEST(StoredList, AValueOfAnotherTypeIsKeptAsideBeforeItCanBeOverwritten)
{
    bw::test::TempPreferenceStore prefs;
    prefs->setStringList(QStringLiteral("stored_contacts"), {QStringLiteral("Alpha"), QStringLiteral("Bravo")});
    bw::LogCapture log;
    EXPECT_EQ(stored_list::read(QStringLiteral("stored_contacts"), {.absentLine = {}, .errorPrefix = QStringLiteral("bad: ")},
                                [](const bw::stored_json::Json &) {}),
              stored_list::ReadOutcome::unreadable);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("bad: ")));
    const QStringList backups = prefs->keys().filter(QStringLiteral("stored_contacts_unreadable_"));
    ASSERT_EQ(backups.size(), 1);
    // The backup is a text even though the original was a list, so it can be read with getString.
    EXPECT_EQ(prefs->getString(backups.front()), QStringLiteral(R"(["Alpha","Bravo"])"));
}

TEST(StoredList, AListNestedTooDeeplyIsUnreadableAndKeptAside)
{
    bw::test::TempPreferenceStore prefs;
    // A contact's telemetry nested a hundred thousand deep would overflow the stack when copied.
    const std::string deep = R"([{"telemetry":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}]";
    // The brackets balance, so this is well-formed JSON and its depth alone must make it
    // unreadable.
    prefs->setUtf8String(QStringLiteral("stored_contacts"), deep);
    bw::LogCapture log;
    // The callback makes the very copy that would recurse, so the depth has to be refused before
    // any element is handed over.
    EXPECT_EQ(stored_list::read(QStringLiteral("stored_contacts"), {.absentLine = {}, .errorPrefix = QStringLiteral("bad: ")},
                                [](const bw::stored_json::Json &element) { bw::stored_json::Json copy = element; }),
              stored_list::ReadOutcome::unreadable);
    EXPECT_TRUE(log.contains(QStringLiteral("bad: the stored value is nested deeper than 64 levels")));
    EXPECT_EQ(prefs->keys().filter(QStringLiteral("stored_contacts_unreadable_")).size(), 1);
}
