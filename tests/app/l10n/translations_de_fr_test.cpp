#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <string>

namespace {

const CatalogueKey englishEverywhere[] = {
    CatalogueKey::appTitle,
    CatalogueKey::ok,
    CatalogueKey::openStreetMap,
    CatalogueKey::openTopoMap,
    CatalogueKey::noTemplates,
    CatalogueKey::tapAddToCreate,
    CatalogueKey::templateAdded,
    CatalogueKey::templateUpdated,
    CatalogueKey::templateDeleted,
    CatalogueKey::templateEmoji,
    CatalogueKey::templateColor,
    CatalogueKey::templateDescription,
    CatalogueKey::templateDescriptionHint,
    CatalogueKey::previewFormat,
    CatalogueKey::deleteTemplateConfirmation,
    CatalogueKey::importFailed,
    CatalogueKey::exportFailed,
    CatalogueKey::templatesExported,
    CatalogueKey::templatesImported,
};

// Strings rather than QStrings, so that a failure prints readable text.
std::string placeholders(const QString &text)
{
    QStringList out;
    static const QRegularExpression marker(QStringLiteral("\\{(\\w+)\\}"));
    for (auto it = marker.globalMatch(text); it.hasNext();)
        out.append(it.next().captured(1));
    std::sort(out.begin(), out.end());
    return out.join(QLatin1Char(',')).toStdString();
}

std::string leadingBlanks(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("^\\s*"));
    return blanks.match(text).captured(0).toStdString();
}

std::string trailingBlanks(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s*$"));
    return blanks.match(text).captured(0).toStdString();
}

} // namespace

// A slip in a hand-written table shows up as a lost parameter, a swallowed leading blank that the
// marker parser relies on, or a key that silently falls back to English.
TEST(GermanFrenchTexts, EveryTranslatedKeyKeepsTheShapeOfItsEnglishText)
{
    const std::set<CatalogueKey> english(std::begin(englishEverywhere), std::end(englishEverywhere));
    for (const char *code : {"de", "fr"}) {
        const auto l10n = lookupAppLocalizations(QString::fromLatin1(code));
        for (int i = 0; i < catalogueKeyCount; ++i) {
            const auto key = static_cast<CatalogueKey>(i);
            const QString name = AppLocalizations::keyName(key);
            const QString own = l10n->text(key);
            const QString reference = AppLocalizations::englishText(key);
            SCOPED_TRACE(std::string(code) + " " + name.toStdString());
            if (english.count(key)) {
                EXPECT_FALSE(l10n->hasOwnText(key));
                EXPECT_EQ(own.toStdString(), reference.toStdString());
                continue;
            }
            EXPECT_TRUE(l10n->hasOwnText(key));
            EXPECT_FALSE(own.trimmed().isEmpty());
            EXPECT_EQ(placeholders(own), placeholders(reference));
            EXPECT_EQ(leadingBlanks(own), leadingBlanks(reference));
            EXPECT_EQ(trailingBlanks(own), trailingBlanks(reference));
            EXPECT_EQ(own.count(QLatin1Char('\n')), reference.count(QLatin1Char('\n')));
        }
        const std::pair<CatalogueKey, CatalogueKey> twins[] = {
            {CatalogueKey::sarMarkerFoundPerson, CatalogueKey::foundPerson},
            {CatalogueKey::sarMarkerStagingArea, CatalogueKey::stagingArea},
            {CatalogueKey::clearAllData, CatalogueKey::clearAllDataConfirmTitle},
            {CatalogueKey::clearMapsConfirmTitle, CatalogueKey::clearAllMaps},
            {CatalogueKey::contactsTabLabel, CatalogueKey::contactsFilter},
            {CatalogueKey::sampleMedic, CatalogueKey::sampleCharlieMedic},
        };
        for (const auto &[key, twin] : twins)
            EXPECT_EQ(l10n->text(key).toStdString(), l10n->text(twin).toStdString()) << code << " " << AppLocalizations::keyName(key).toStdString();
    }
}

TEST(GermanFrenchTexts, ParametersLandWhereEachLanguagePutsThem)
{
    const auto de = lookupAppLocalizations(QStringLiteral("de"));
    const auto fr = lookupAppLocalizations(QStringLiteral("fr"));
    const auto text = [](const QString &t) { return t.toStdString(); };
    EXPECT_EQ(text(de->daysAgo(3)), "vor 3d");
    EXPECT_EQ(text(fr->daysAgo(3)), "Il y a 3j");
    EXPECT_EQ(text(de->firmware()), "Firmware");
    EXPECT_EQ(text(fr->firmware()), "Micrologiciel");
    EXPECT_EQ(text(de->templateNameHint()), "e.g. Found Person");
    // The caller's plural suffix goes unchanged behind each language's singular noun.
    EXPECT_EQ(text(de->shareDrawingsCount(1, QString())), "1 Zeichnung teilen");
    EXPECT_EQ(text(fr->removeAllDrawings(3, QStringLiteral("s"))), "Supprimer tous les 3 dessins");
    EXPECT_EQ(text(de->loadedSampleData(5, 2, 5, 13)), "5 Teammitglieder, 2 Kanäle, 5 SAR-Markierungen, 13 Nachrichten geladen");
    EXPECT_EQ(text(de->copiedToClipboardShort(QStringLiteral("Public Key"))), "Public Key in Zwischenablage kopiert");
    EXPECT_EQ(text(fr->deleteContactConfirmation(QStringLiteral("Alpha"))),
              "Êtes-vous sûr de vouloir supprimer \"Alpha\" ?\n\nCela supprimera le contact de l'application et de "
              "l'appareil radio compagnon.");
    EXPECT_EQ(text(fr->importFailed(QStringLiteral("bad file"))), "Import failed: bad file");
}
