#pragma once

#include "l10n/app_localizations.h"

#include <QObject>
#include <QString>

// Where pages find the message catalogue: an object (the shell's root, or a test's window) carries
// the catalogue in force, and AppLocalizations::of walks up the object tree from a page to the
// nearest one. Catalogues come from catalogueFor, which makes each language once and keeps it for
// the rest of the process, so a pointer a page took stays valid after a language change.
class LocalizationScope {
public:
    LocalizationScope() = delete;

    // Makes `catalogue` the one found at `owner` and below it (nullptr removes it).
    static void attach(QObject *owner, const AppLocalizations *catalogue);
    // The nearest catalogue at `from` or above it; nullptr when there is none.
    static const AppLocalizations *find(const QObject *from);
    // The nearest catalogue, or the English one outside any scope (a page drawn on its own).
    static const AppLocalizations &catalogueOf(const QObject *from);

    // The catalogue of one of the seven languages; any other code gives the English one.
    static const AppLocalizations &catalogueFor(const QString &languageCode);
};
