/*
 * Stores the interface language as a bare language code in the preference store and turns a code
 * into a label to show. Neither task waits on anything, so the store has been read or changed by
 * the time the call returns.
 */
#include "services/locale_preferences.h"

#include "prefs/preference_store.h"

const QString LocalePreferences::localeKey = QStringLiteral("app_locale");

QCoro::Task<std::optional<AppLocale>> LocalePreferences::getLocale()
{
    const auto code = bw::PreferenceStore::instance().getString(localeKey);
    if (!code)
        co_return std::nullopt;
    co_return AppLocale(*code);
}

QCoro::Task<> LocalePreferences::setLocale(std::optional<AppLocale> locale)
{
    auto &store = bw::PreferenceStore::instance();
    if (!locale)
        store.remove(localeKey);
    else
        store.setString(localeKey, locale->languageCode());
    co_return;
}

QString LocalePreferences::getDisplayName(const std::optional<AppLocale> &locale)
{
    return locale ? getNativeDisplayName(*locale) : QStringLiteral("System Default");
}

QString LocalePreferences::getNativeDisplayName(const AppLocale &locale)
{
    // The names are UTF-16 literals because some hold letters outside Latin-1, such as the č in
    // Slovenščina.
    static const std::pair<const char *, const char16_t *> names[] = {
        {"en", u"English"},  {"sl", u"Slovenščina"}, {"hr", u"Hrvatski"}, {"de", u"Deutsch"},
        {"es", u"Español"}, {"fr", u"Français"},    {"it", u"Italiano"},
    };
    // The match is exact and case-sensitive.
    for (const auto &[code, name] : names) {
        if (locale.languageCode() == QLatin1StringView(code))
            return QString::fromUtf16(name);
    }
    return locale.languageCode();
}
