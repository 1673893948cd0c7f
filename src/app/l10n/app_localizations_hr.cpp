#include "l10n/catalogue_tables.h"

namespace {
// Keys missing here fall back to their English text.
const CatalogueEntry ownTexts[] = {
    {CatalogueKey::appTitle, u"Brimwave SAR"},
};
} // namespace

AppLocalizationsHr::AppLocalizationsHr() : AppLocalizations(QStringLiteral("hr"), ownTexts) {}
