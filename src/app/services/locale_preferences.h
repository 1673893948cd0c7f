#pragma once

#include "models/app_locale.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The language of the user interface, kept under "app_locale"; absent means follow the system.
// Nothing is caught: a failure of the preference store reaches the caller.
class LocalePreferences {
public:
    static const QString localeKey; // "app_locale"

    // The stored language code as a locale (language only), or none. The code is not checked
    // against the supported languages.
    static QCoro::Task<std::optional<AppLocale>> getLocale();
    // None removes the key; otherwise only the language code is stored.
    static QCoro::Task<> setLocale(std::optional<AppLocale> locale);

    // "System Default" for none; otherwise as getNativeDisplayName.
    static QString getDisplayName(const std::optional<AppLocale> &locale);
    // The language's own name for the seven languages ("Deutsch"); the code itself for any other.
    static QString getNativeDisplayName(const AppLocale &locale);
};
