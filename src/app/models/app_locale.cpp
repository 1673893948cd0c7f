/*
 * Normalises language codes through QLocale's tables on construction, so equality compares
 * canonical codes.
 */
#include "models/app_locale.h"

namespace {

QString canonicalLanguageCode(const QString &code)
{
    const QLocale::Language language = QLocale::codeToLanguage(code);
    // An unknown code comes back as AnyLanguage; converting that would lose the text, so the input
    // is returned.
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return code;
    return QLocale::languageToCode(language);
}

} // namespace

AppLocale::AppLocale(const QString &languageCode, const QString &territoryCode)
    : m_languageCode(canonicalLanguageCode(languageCode)), m_territoryCode(territoryCode)
{
}

AppLocale AppLocale::fromQLocale(const QLocale &locale)
{
    return AppLocale(QLocale::languageToCode(locale.language()), QLocale::territoryToCode(locale.territory()));
}

QLocale AppLocale::toQLocale() const
{
    // Joins both parts as "de_AT"; without a territory the language stands alone.
    return m_territoryCode.isEmpty() ? QLocale(m_languageCode) : QLocale(m_languageCode + u'_' + m_territoryCode);
}
