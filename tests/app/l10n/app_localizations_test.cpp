/*
 * Checks the language catalogues from three sides: every key has a text in each of the seven
 * languages, counts and parameters are put into the texts, and a locale or language code leads to
 * the right catalogue. An unsupported language ends in two ways: lookupAppLocalizations throws,
 * while resolveLanguageCode settles on English. A code has to stand in allCodes for the loops to
 * cover its language.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {
std::unique_ptr<AppLocalizations> catalogue(const char *code) { return lookupAppLocalizations(QString::fromLatin1(code)); }
const char *const allCodes[] = {"en", "sl", "hr", "de", "es", "fr", "it"};
} // namespace

TEST(AppLocalizations, EveryKeyHasATextInEveryLanguage)
{
    for (const char *code : allCodes) {
        auto l10n = catalogue(code);
        EXPECT_EQ(l10n->canonicalLocale, QString::fromLatin1(code));
        // Keys are walked by number, which relies on the enum running from 0 to catalogueKeyCount
        // - 1 without gaps.
        for (int i = 0; i < catalogueKeyCount; ++i) {
            const auto key = static_cast<CatalogueKey>(i);
            EXPECT_FALSE(l10n->text(key).isEmpty()) << code << " " << AppLocalizations::keyName(key).toStdString();
        }
    }
    // Adding or removing a key means changing this number too.
    EXPECT_EQ(catalogueKeyCount, 486);
}

TEST(AppLocalizations, ParametersAreInsertedOnceInOrder)
{
    auto en = catalogue("en");
    // The argument itself looks like a placeholder; it must come out as given and not be replaced
    // a second time.
    EXPECT_EQ(en->failedToAdvertise(QStringLiteral("boom {error}")), QStringLiteral("Failed to advertise: boom {error}"));
    EXPECT_EQ(en->loadedSampleData(5, 2, 3, -4),
              QStringLiteral("Loaded 5 team members, 2 channels, 3 SAR markers, -4 messages"));
    EXPECT_EQ(en->shareDrawingsCount(1, QString()), QStringLiteral("Share 1 Drawing"));
    EXPECT_EQ(en->shareDrawingsCount(3, QStringLiteral("s")), QStringLiteral("Share 3 Drawings"));
    EXPECT_EQ(en->daysAgo(3), QStringLiteral("3d ago"));
    EXPECT_EQ(en->importFailed(QStringLiteral("bad file")), QStringLiteral("Import failed: bad file"));
    EXPECT_EQ(en->appTitle(), QStringLiteral("Brimwave SAR"));
}

TEST(AppLocalizations, PluralFormsFollowEachLanguageAndNameTheRealCount)
{
    struct Case {
        const char *code;
        int count;
        const char *exported;
    };
    // The words are English for every code, so only the choice of form differs. French counts 0 as
    // singular; Croatian takes 21 and 101 but not 11 or 111; Slovenian looks at the last two
    // digits, so 101 is singular and 21 is not. The lowest int ends in 48 and is plural, and its
    // absolute value does not fit in an int.
    const Case cases[] = {
        {"en", 0, "Exported 0 templates to clipboard"}, {"fr", 0, "Exported 0 template to clipboard"},
        {"en", 1, "Exported 1 template to clipboard"},  {"hr", 21, "Exported 21 template to clipboard"},
        {"sl", 21, "Exported 21 templates to clipboard"}, {"en", 21, "Exported 21 templates to clipboard"},
        {"sl", 101, "Exported 101 template to clipboard"}, {"hr", 101, "Exported 101 template to clipboard"},
        {"hr", 11, "Exported 11 templates to clipboard"}, {"hr", 111, "Exported 111 templates to clipboard"},
        {"de", 2, "Exported 2 templates to clipboard"},
        // The rules read the absolute value, the lowest int included.
        {"hr", -21, "Exported -21 template to clipboard"}, {"sl", -101, "Exported -101 template to clipboard"},
        {"hr", std::numeric_limits<int>::min(), "Exported -2147483648 templates to clipboard"},
        {"fr", std::numeric_limits<int>::min(), "Exported -2147483648 templates to clipboard"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(catalogue(c.code)->templatesExported(c.count), QString::fromLatin1(c.exported)) << c.code << c.count;
    for (const char *code : allCodes) {
        auto l10n = catalogue(code);
        // Zero has a text of its own here, even in French, where the export text uses the
        // singular.
        EXPECT_EQ(l10n->templatesImported(0), QStringLiteral("No templates imported")) << code;
        EXPECT_EQ(l10n->templatesImported(1), QStringLiteral("Imported 1 template")) << code;
        EXPECT_EQ(l10n->templatesImported(2), QStringLiteral("Imported 2 templates")) << code;
    }
}

TEST(AppLocalizations, LookupIgnoresRegionAndRejectsOtherLanguages)
{
    EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::Croatian, QLocale::Croatia))->canonicalLocale, QStringLiteral("hr"));
    EXPECT_EQ(lookupAppLocalizations(QLocale(QStringLiteral("de_AT")))->canonicalLocale, QStringLiteral("de"));
    // Caught by hand so that the message can be compared as well as the type.
    try {
        lookupAppLocalizations(QLocale(QLocale::Japanese, QLocale::Japan));
        FAIL() << "expected a LocalizationError";
    } catch (const LocalizationError &error) {
        EXPECT_EQ(std::string(error.what()), "AppLocalizations.delegate failed to load unsupported locale \"ja_JP\".");
    }
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("it_CH"))));
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("pt_BR"))));
}

TEST(AppLocalizations, LanguageResolution)
{
    EXPECT_EQ(resolveLanguageCode(QString(), {QStringLiteral("pt-BR")}), QStringLiteral("en"));
    // With an empty first argument the list is tried in order: pt-BR is passed over and de-AT
    // gives de.
    EXPECT_EQ(resolveLanguageCode(QString(), {QStringLiteral("pt-BR"), QStringLiteral("de-AT")}), QStringLiteral("de"));
    EXPECT_EQ(resolveLanguageCode(QStringLiteral("sl"), {QStringLiteral("de")}), QStringLiteral("sl"));
    // An explicit code that is not supported goes straight to English; the de in the list does not
    // win.
    EXPECT_EQ(resolveLanguageCode(QStringLiteral("xx"), {QStringLiteral("de")}), QStringLiteral("en"));
    EXPECT_EQ(resolveLanguageCode(QStringLiteral("??"), {}), QStringLiteral("en"));
    EXPECT_EQ(applicationLanguageCodes().front(), QStringLiteral("en"));
}
