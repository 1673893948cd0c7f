#pragma once

#include "l10n/app_localizations.h"

#include <initializer_list>
#include <span>

// Shared by the language tables; not part of the catalogue's interface.
struct CatalogueKeyInfo {
    const char16_t *name;
    std::initializer_list<const char16_t *> parameters;
};

std::span<const CatalogueEntry> englishCatalogue();
std::span<const CatalogueKeyInfo> catalogueKeyInfo();
