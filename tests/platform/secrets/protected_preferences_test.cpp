/*
 * Checks how ProtectedPreferences splits a secret between two places: the sealed text in the
 * preference store and the one sealing key in the keychain. Each test works on a temporary store
 * and a fake keychain, and changes either side directly between calls to set up plain leftovers,
 * lost keys and refusals. A test that takes the key away also calls forgetSealingKey, so that the
 * next read or write has to go back to the keychain.
 */
#include "secrets/protected_preferences.h"

#include "secrets/keychain.h"
#include "secrets/sealed_text.h"
#include "support/await_task.h"
#include "support/fake_keychain.h"
#include "support/temp_preference_store.h"

#include <gtest/gtest.h>

namespace {

using namespace bw;

const QString kKey = QStringLiteral("room_password_") + QString(64, QLatin1Char('a'));

class ProtectedPreferencesTest : public ::testing::Test {
protected:
    // Shows the raw text in the store, whereas read() goes through ProtectedPreferences and gives
    // the opened value.
    std::optional<QString> stored() { return prefs->getString(kKey); }
    std::optional<QString> read() { return test::awaitTask(ProtectedPreferences::read(kKey)); }
    void write(const QString &value) { test::awaitTask(ProtectedPreferences::write(kKey, value)); }

    test::TempPreferenceStore prefs;
    test::FakeKeychain keychain;
    // Declared after the keychain it refers to, so it is built later and destroyed first.
    test::ScopedKeychain scopedKeychain{keychain};
};

TEST_F(ProtectedPreferencesTest, StoresTheValueSealedUnderTheKeychainsKey)
{
    write(QStringLiteral("alpine7"));
    ASSERT_TRUE(stored());
    EXPECT_TRUE(sealed::isSealed(*stored()));
    EXPECT_FALSE(stored()->contains(QStringLiteral("alpine7")));
    const QByteArray key = keychain.secrets.value(QString(ProtectedPreferences::sealingKeyName));
    // Opening the text by hand shows that the key filed under sealingKeyName is the one that
    // sealed it.
    EXPECT_EQ(sealed::open(key, *stored()), QStringLiteral("alpine7"));
    EXPECT_EQ(read(), QStringLiteral("alpine7"));
}

TEST_F(ProtectedPreferencesTest, NothingStoredReadsAsNone)
{
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(keychain.reads, 0); // a plain read never needs the keychain
}

TEST_F(ProtectedPreferencesTest, APlainValueIsReadAsItIsAndSealedAtTheNextWrite)
{
    prefs->setString(kKey, QStringLiteral("legacy"));
    // With the keychain off, this read succeeds only if a plain value is returned without asking
    // for a key.
    keychain.available = false;
    EXPECT_EQ(read(), QStringLiteral("legacy"));
    keychain.available = true;
    write(QStringLiteral("legacy"));
    EXPECT_TRUE(sealed::isSealed(*stored()));
    EXPECT_EQ(read(), QStringLiteral("legacy"));
}

TEST_F(ProtectedPreferencesTest, WithoutAKeychainNothingIsWritten)
{
    keychain.available = false;
    prefs->setString(kKey, QStringLiteral("older"));
    try {
        write(QStringLiteral("newer"));
        FAIL() << "the write went through without a keychain";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.kind(), KeychainError::Kind::unavailable);
    }
    // The failed write must leave the earlier value as it was, neither removed nor replaced by
    // plain text.
    EXPECT_EQ(stored(), QStringLiteral("older"));
}

TEST_F(ProtectedPreferencesTest, OneKeyIsMadeAndKeptForEveryValue)
{
    write(QStringLiteral("one"));
    write(QStringLiteral("two"));
    EXPECT_EQ(keychain.writes, 1);
    EXPECT_EQ(keychain.secrets.size(), 1);
    // Two writes started together still make only one key.
    ProtectedPreferences::forgetSealingKey();
    keychain.secrets.clear();
    // Answers now come later, so the second write starts while the first still waits for its key.
    // Both must end up sharing that key.
    keychain.answerLater = true;
    auto first = ProtectedPreferences::write(QStringLiteral("room_password_1"), QStringLiteral("x"));
    auto second = ProtectedPreferences::write(QStringLiteral("room_password_2"), QStringLiteral("y"));
    test::awaitTask(std::move(first));
    test::awaitTask(std::move(second));
    // One write from the first half and one from here; a key for each of the two tasks would make
    // it 3.
    EXPECT_EQ(keychain.writes, 2);
    EXPECT_EQ(keychain.secrets.size(), 1);
    EXPECT_EQ(test::awaitTask(ProtectedPreferences::read(QStringLiteral("room_password_1"))), QStringLiteral("x"));
    EXPECT_EQ(test::awaitTask(ProtectedPreferences::read(QStringLiteral("room_password_2"))), QStringLiteral("y"));
}

TEST_F(ProtectedPreferencesTest, ASealedValueWhoseKeyIsGoneIsNotGuessed)
{
    write(QStringLiteral("secret"));
    ProtectedPreferences::forgetSealingKey();
    keychain.secrets.clear();
    // First the key is missing, then a different one is in its place. Both must throw, since
    // returning nothing would look like a value never stored.
    EXPECT_THROW(read(), SealedValueError);
    keychain.secrets.insert(QString(ProtectedPreferences::sealingKeyName), sealed::generateKey());
    ProtectedPreferences::forgetSealingKey();
    EXPECT_THROW(read(), SealedValueError);
}

TEST_F(ProtectedPreferencesTest, AKeychainRefusalReachesTheCaller)
{
    keychain.failWith = QStringLiteral("The keyring is locked");
    try {
        write(QStringLiteral("secret"));
        FAIL() << "no error";
    } catch (const KeychainError &error) {
        // A keychain that is there but refuses is told apart from one that is unavailable, and its
        // own message is kept.
        EXPECT_EQ(error.kind(), KeychainError::Kind::failed);
        EXPECT_EQ(error.text(), QStringLiteral("The keyring is locked"));
    }
    EXPECT_EQ(stored(), std::nullopt);
}

} // namespace
