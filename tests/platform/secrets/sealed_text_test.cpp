/*
 * Seals short texts with a generated key and checks what comes back: the right key returns the
 * text, while a wrong key, a changed character or an unsealed value gives nullopt and no
 * exception. isSealed looks at the form alone and takes no key, so a damaged value can still count
 * as sealed.
 */
#include "secrets/sealed_text.h"

#include <gtest/gtest.h>

namespace {

using namespace bw;

TEST(SealedText, OpensWithItsKeyOnly)
{
    const QByteArray key = sealed::generateKey();
    const QString stored = sealed::seal(key, QStringLiteral("gesloŽ 1"));
    EXPECT_TRUE(stored.startsWith(sealed::versionTag));
    EXPECT_FALSE(stored.contains(QStringLiteral("gesl")));
    EXPECT_TRUE(sealed::isSealed(stored));
    EXPECT_EQ(sealed::open(key, stored), QStringLiteral("gesloŽ 1"));
    EXPECT_EQ(sealed::open(sealed::generateKey(), stored), std::nullopt);
}

TEST(SealedText, EverySealHasItsOwnNonce)
{
    const QByteArray key = sealed::generateKey();
    EXPECT_NE(sealed::seal(key, QStringLiteral("same")), sealed::seal(key, QStringLiteral("same")));
    // An empty text opens to an empty string, which is a result and not the nullopt of a failure.
    EXPECT_EQ(sealed::open(key, sealed::seal(key, QString())), QString());
}

TEST(SealedText, AChangedValueDoesNotOpen)
{
    const QByteArray key = sealed::generateKey();
    QString stored = sealed::seal(key, QStringLiteral("secret"));
    // A character in the middle (the last group's spare bits would decode the same).
    const qsizetype middle = sealed::versionTag.size() + 40;
    // The replacement always differs from what was there and is still valid base64, so the form
    // holds and only opening can notice the change.
    stored[middle] = stored[middle] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_TRUE(sealed::isSealed(stored));
    EXPECT_EQ(sealed::open(key, stored), std::nullopt);
}

TEST(SealedText, PlainValuesAreNotSealed)
{
    const QByteArray key = sealed::generateKey();
    // The last one is proper base64 after the tag but decodes to just three bytes.
    for (const char *plain : {"hunter2", "", "sealed:v1:", "sealed:v1:not base64!", "sealed:v1:AAAA"}) {
        EXPECT_FALSE(sealed::isSealed(QString::fromLatin1(plain))) << plain;
        EXPECT_EQ(sealed::open(key, QString::fromLatin1(plain)), std::nullopt) << plain;
    }
}

} // namespace
