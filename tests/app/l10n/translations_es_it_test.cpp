/*
 * Holds the Spanish and Italian texts to the shape of their English originals: the same
 * parameters, blanks at the edges and number of line breaks. placeholders and edgeBlanks reduce a
 * text to a short string, so that a mismatch prints readably. Further tests keep pairs of keys on
 * one wording and check finished sentences with their arguments put in.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// The position counts: the first set in sameAsEnglish belongs to es and the second to it, so the
// two arrays must keep one order and length.
const char *const codes[] = {"es", "it"};

// English in every language: these fall back and must not appear in a table.
const QSet<QString> englishEverywhere = {
    QStringLiteral("appTitle"), QStringLiteral("ok"), QStringLiteral("openStreetMap"), QStringLiteral("openTopoMap"),
    QStringLiteral("noTemplates"), QStringLiteral("tapAddToCreate"), QStringLiteral("templateAdded"),
    QStringLiteral("templateUpdated"), QStringLiteral("templateDeleted"), QStringLiteral("templateEmoji"),
    QStringLiteral("templateColor"), QStringLiteral("templateDescription"), QStringLiteral("templateDescriptionHint"),
    QStringLiteral("previewFormat"), QStringLiteral("deleteTemplateConfirmation"), QStringLiteral("importFailed"),
    QStringLiteral("exportFailed"), QStringLiteral("templatesExported"), QStringLiteral("templatesImported"),
};

// Own texts that are rightly the same as English; any other equal text is a forgotten translation.
const QSet<QString> sameAsEnglish[] = {
    {QStringLiteral("firmware"), QStringLiteral("templateNameHint"), QStringLiteral("lat"), QStringLiteral("lon"),
     QStringLiteral("latLonFormat"), QStringLiteral("admin"), QStringLiteral("no"), QStringLiteral("general")},
    {QStringLiteral("firmware"), QStringLiteral("templateNameHint"), QStringLiteral("lat"), QStringLiteral("lon"),
     QStringLiteral("latLonFormat"), QStringLiteral("admin"), QStringLiteral("no"), QStringLiteral("password"),
     QStringLiteral("schema"), QStringLiteral("esriSatellite"), QStringLiteral("maxPowerDbm"), QStringLiteral("maxZoom"),
     QStringLiteral("minZoom")},
};

// Sorting lets a translation put its parameters in another order: "{b} of {a}" gives "a,b".
// Repeats are kept, so a parameter used twice does not match one used once.
std::string placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("\\{([^{}]*)\\}"));
    QStringList names;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    names.sort();
    return names.join(QLatin1Char(',')).toStdString();
}

// Gives the leading blanks, a bar and the trailing blanks: " Hi  " becomes " |  ".
std::string edgeBlanks(const QString &text)
{
    const qsizetype lead = std::find_if_not(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }) - text.begin();
    const qsizetype trail = std::find_if_not(text.rbegin(), text.rend(), [](QChar c) { return c.isSpace(); }) - text.rbegin();
    // In an all-blank text both counts cover the whole text; the min leaves the blanks to the
    // leading side, so three blanks give three and then the bar.
    return (text.left(lead) + QLatin1Char('|') + text.right(std::min(trail, text.size() - lead))).toStdString();
}

} // namespace

TEST(TranslationsEsIt, EveryTextKeepsTheShapeOfItsEnglishText)
{
    for (size_t lang = 0; lang < std::size(codes); ++lang) {
        auto l10n = lookupAppLocalizations(QString::fromLatin1(codes[lang]));
        for (int i = 0; i < catalogueKeyCount; ++i) {
            const auto key = static_cast<CatalogueKey>(i);
            const QString name = AppLocalizations::keyName(key);
            const QString text = l10n->text(key);
            const QString english = AppLocalizations::englishText(key);
            SCOPED_TRACE(std::string(codes[lang]) + " " + name.toStdString());
            EXPECT_EQ(l10n->hasOwnText(key), !englishEverywhere.contains(name));
            EXPECT_FALSE(text.trimmed().isEmpty());
            // Sorted and joined as placeholders does it; a key without parameters gives an empty
            // string on both sides.
            QStringList parameters = AppLocalizations::keyParameters(key);
            parameters.sort();
            EXPECT_EQ(placeholders(text), parameters.join(QLatin1Char(',')).toStdString());
            EXPECT_EQ(edgeBlanks(text), edgeBlanks(english));
            // Only the number of breaks is compared, not where they fall.
            EXPECT_EQ(text.count(QLatin1Char('\n')), english.count(QLatin1Char('\n')));
            // A text that falls back is the English one, so equality says something only for own
            // texts.
            if (l10n->hasOwnText(key)) {
                EXPECT_EQ(text == english, sameAsEnglish[lang].contains(name));
            }
        }
    }
}

TEST(TranslationsEsIt, TwinKeysShareOneText)
{
    // The two keys of a pair must read the same within each language, so a new wording goes into
    // both.
    const std::pair<CatalogueKey, CatalogueKey> twins[] = {
        {CatalogueKey::sarMarkerFoundPerson, CatalogueKey::foundPerson},
        {CatalogueKey::sarMarkerStagingArea, CatalogueKey::stagingArea},
        {CatalogueKey::clearAllData, CatalogueKey::clearAllDataConfirmTitle},
        {CatalogueKey::clearMapsConfirmTitle, CatalogueKey::clearAllMaps},
        {CatalogueKey::contactsTabLabel, CatalogueKey::contactsFilter},
        {CatalogueKey::sampleMedic, CatalogueKey::sampleCharlieMedic},
    };
    for (const char *code : codes) {
        auto l10n = lookupAppLocalizations(QString::fromLatin1(code));
        for (const auto &[key, twin] : twins)
            EXPECT_EQ(l10n->text(key), l10n->text(twin)) << code << " " << AppLocalizations::keyName(key).toStdString();
    }
}

TEST(TranslationsEsIt, ParametersLandWhereEachLanguagePutsThem)
{
    auto es = lookupAppLocalizations(QStringLiteral("es"));
    auto it = lookupAppLocalizations(QStringLiteral("it"));
    // Italian puts the number of days first and Spanish after a word. importFailed and
    // templatesImported fall back to English, and the argument is still put into the English text.
    const std::pair<QString, const char *> cases[] = {
        {it->daysAgo(3), "3g fa"},
        {es->daysAgo(3), "Hace 3d"},
        {es->exportSuccess(12), "12 teselas exportadas exitosamente"},
        {it->loggingIn(QStringLiteral("Base")), "Accesso a Base in corso..."},
        {es->shareDrawingsCount(3, QStringLiteral("s")), "Compartir 3 dibujos"},
        {it->shareDrawingsCount(1, QString()), "Condividi 1 disegno"},
        {es->importFailed(QStringLiteral("bad")), "Import failed: bad"},
        {it->templatesImported(0), "No templates imported"},
    };
    for (const auto &[got, want] : cases)
        EXPECT_EQ(got.toStdString(), want);
}
