/*
 * Compares the German and French texts with the English ones, key by key, against lists of the
 * keys where equality is expected. The lists work both ways: a translation that is missing fails,
 * and so does a list entry that no longer holds. A second test pins how a caller's plural suffix
 * is joined to the noun. Whoever adds or translates a key may have to change a list here as well.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

bool isAmong(CatalogueKey key, std::initializer_list<CatalogueKey> keys)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Only these fall back to English in German and French; a key missing from a table would
// otherwise go unnoticed, since its English text passes every check of shape.
const std::initializer_list<CatalogueKey> englishEverywhere = {
    CatalogueKey::appTitle,        CatalogueKey::ok,
    CatalogueKey::openStreetMap,   CatalogueKey::openTopoMap,
    CatalogueKey::noTemplates,     CatalogueKey::tapAddToCreate,
    CatalogueKey::templateAdded,   CatalogueKey::templateUpdated,
    CatalogueKey::templateDeleted, CatalogueKey::templateEmoji,
    CatalogueKey::templateColor,   CatalogueKey::templateDescription,
    CatalogueKey::templateDescriptionHint,
    CatalogueKey::previewFormat,   CatalogueKey::deleteTemplateConfirmation,
    CatalogueKey::importFailed,    CatalogueKey::exportFailed,
    CatalogueKey::templatesExported,
    CatalogueKey::templatesImported,
};

// Own texts that rightly read as in English (a shared word, a name, a fixed form).
const std::initializer_list<CatalogueKey> germanAsEnglish = {
    CatalogueKey::firmware, CatalogueKey::templateNameHint, CatalogueKey::lat, CatalogueKey::lon,
    CatalogueKey::latLonFormat, CatalogueKey::maxPowerDbm, CatalogueKey::maxZoom, CatalogueKey::minZoom,
    CatalogueKey::repeater, CatalogueKey::version, CatalogueKey::admin, CatalogueKey::googleHybrid,
    CatalogueKey::schema, CatalogueKey::west, CatalogueKey::sampleDeltaNavigator,
};
// Kept apart from the German list since the shared words differ: distance reads as in English in
// French but must differ in German.
const std::initializer_list<CatalogueKey> frenchAsEnglish = {
    CatalogueKey::templateNameHint, CatalogueKey::lat, CatalogueKey::lon, CatalogueKey::typeNumber,
    CatalogueKey::distance, CatalogueKey::type, CatalogueKey::contactsTabLabel, CatalogueKey::contactsFilter,
    CatalogueKey::messages, CatalogueKey::version, CatalogueKey::admin, CatalogueKey::direct,
    CatalogueKey::points, CatalogueKey::direction, CatalogueKey::esriSatellite, CatalogueKey::rectangle,
    CatalogueKey::channelCoordination,
};

} // namespace

TEST(TranslationsDeFr, EveryKeyButTheEnglishOnesIsTranslated)
{
    // Copying an initializer_list copies only a view; the keys stay in the arrays of the lists
    // above, which live as long as the program.
    const std::pair<const char *, std::initializer_list<CatalogueKey>> languages[] = {
        {"de", germanAsEnglish}, {"fr", frenchAsEnglish}};
    for (const auto &[code, asEnglish] : languages) {
        const auto l10n = lookupAppLocalizations(QString::fromLatin1(code));
        for (int i = 0; i < catalogueKeyCount; ++i) {
            const auto key = static_cast<CatalogueKey>(i);
            // The checks below compare plain booleans, so the trace is what names the language and
            // key in a failure.
            SCOPED_TRACE(std::string(code) + " " + AppLocalizations::keyName(key).toStdString());
            const bool english = isAmong(key, englishEverywhere);
            EXPECT_EQ(l10n->hasOwnText(key), !english);
            if (!english) {
                // Equal text is demanded for listed keys and forbidden for the others. Keys that
                // fall back are left out, as their text is the English one anyway.
                EXPECT_EQ(l10n->text(key) == AppLocalizations::englishText(key), isAmong(key, asEnglish));
            }
        }
    }
}

// The caller's suffix is "s" from two drawings on, in every language, and lands unchanged behind
// the language's own singular noun.
TEST(TranslationsDeFr, PluralSuffixFollowsTheNoun)
{
    const auto de = lookupAppLocalizations(QStringLiteral("de"));
    const auto fr = lookupAppLocalizations(QStringLiteral("fr"));
    EXPECT_EQ(de->shareDrawingsCount(1, QString()).toStdString(), "1 Zeichnung teilen");
    // The German noun is Zeichnung, and the suffix s is set behind it as it stands.
    EXPECT_EQ(de->removeAllDrawings(3, QStringLiteral("s")).toStdString(), "Alle 3 Zeichnungs entfernen");
    EXPECT_EQ(fr->deleteAllDrawingsConfirm(2, QStringLiteral("s")).toStdString(), "Supprimer tous les 2 dessins de la carte ?");
    EXPECT_EQ(fr->broadcastDrawingsToTeam(1, QString()).toStdString(), "Diffuser 1 dessin à l'équipe");
}
