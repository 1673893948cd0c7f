/*
 * Checks that a widget uses the catalogue attached to itself or its nearest ancestor, and that
 * catalogueFor hands out one object per language, with English for codes it does not have.
 */
#include "l10n/localization_scope.h"

#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(LocalizationScopeTest, PagesFindTheNearestCatalogueAbove)
{
    QWidget root;
    auto *page = new QWidget(&root);
    auto *inner = new QWidget(page);
    // With nothing attached, of gives null while catalogueOf falls back to English, so only the
    // first needs a null check.
    EXPECT_EQ(AppLocalizations::of(inner), nullptr);
    EXPECT_EQ(LocalizationScope::catalogueOf(inner).canonicalLocale, QStringLiteral("en"));

    LocalizationScope::attach(&root, &LocalizationScope::catalogueFor(QStringLiteral("de")));
    ASSERT_NE(AppLocalizations::of(inner), nullptr);
    EXPECT_EQ(AppLocalizations::of(inner)->canonicalLocale, QStringLiteral("de"));

    LocalizationScope::attach(page, &LocalizationScope::catalogueFor(QStringLiteral("fr")));
    EXPECT_EQ(AppLocalizations::of(inner)->canonicalLocale, QStringLiteral("fr"));
    EXPECT_EQ(AppLocalizations::of(&root)->canonicalLocale, QStringLiteral("de"));

    // Attaching null removes the page's own catalogue, so the lookup reaches the root again.
    LocalizationScope::attach(page, nullptr);
    EXPECT_EQ(AppLocalizations::of(inner)->canonicalLocale, QStringLiteral("de"));
}

TEST(LocalizationScopeTest, CataloguesAreMadeOnceAndOthersGiveEnglish)
{
    const AppLocalizations *german = &LocalizationScope::catalogueFor(QStringLiteral("de"));
    // Compared by address: de_AT must give the very object made for de, not an equal copy.
    EXPECT_EQ(&LocalizationScope::catalogueFor(QStringLiteral("de_AT")), german);
    EXPECT_EQ(LocalizationScope::catalogueFor(QStringLiteral("xx")).canonicalLocale, QStringLiteral("en"));
    EXPECT_EQ(LocalizationScope::catalogueFor(QString()).canonicalLocale, QStringLiteral("en"));
    EXPECT_EQ(german->messages(), QStringLiteral("Nachrichten"));
}

} // namespace
