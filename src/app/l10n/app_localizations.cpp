/*
 * Gives each language a full table of texts, filled with English first and then overlaid with the
 * language's own entries, so a missing translation shows in English. Text templates are filled in
 * by format, and plural choices follow per-language rules. Language codes are first reduced to a
 * bare canonical language. The lookup functions then construct the matching catalogue or throw for
 * an unsupported language, while resolveLanguageCode falls back to English instead.
 */
#include "l10n/app_localizations.h"

#include "l10n/catalogue_tables.h"

#include <QRegularExpression>

#include <array>
#include <cstdlib>

namespace {

// The enum value is the index into the text tables and into catalogueKeyInfo(), so the order of
// the keys and of that list must agree.
constexpr int keyIndex(CatalogueKey key) { return static_cast<int>(key); }

// Built once, on first use, and then copied into the table of each catalogue. A key without an
// English entry would hold an empty string.
const std::array<QString, catalogueKeyCount> &englishTexts()
{
    static const auto texts = [] {
        std::array<QString, catalogueKeyCount> out;
        for (const CatalogueEntry &entry : englishCatalogue())
            out[keyIndex(entry.key)] = QString::fromUtf16(entry.text);
        return out;
    }();
    return texts;
}

// Cuts the code at the first hyphen or underscore and lowers its case: "de-AT" is cut at 2 and
// gives "de".
QString baseLanguage(const QString &code)
{
    const qsizetype cut = code.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    const QString language = (cut < 0 ? code : code.left(cut)).toLower();
    // The platform's canonical code (for example "iw" becomes "he").
    const QLocale locale(language);
    // A language the platform does not know comes back as the C locale; the text is then returned
    // as it is, so that callers can reject it.
    return locale.language() == QLocale::C ? language : QLocale::languageToCode(locale.language());
}

} // namespace

// The texts cover every key, whatever their source; the flags mark the keys the language supplied
// itself.
struct AppLocalizations::Table {
    std::array<QString, catalogueKeyCount> texts;
    std::array<bool, catalogueKeyCount> own{};
};

// English goes in first and the language's entries overwrite it, so the order matters. If a key is
// listed twice, the later entry wins.
AppLocalizations::AppLocalizations(QString locale, std::span<const CatalogueEntry> ownTexts)
    : canonicalLocale(std::move(locale))
{
    auto table = std::make_shared<Table>();
    table->texts = englishTexts();
    for (const CatalogueEntry &entry : ownTexts) {
        table->texts[keyIndex(entry.key)] = QString::fromUtf16(entry.text);
        table->own[keyIndex(entry.key)] = true;
    }
    m_table = std::move(table);
}

// Placeholders are left as they stand; format is what replaces them.
QString AppLocalizations::text(CatalogueKey key) const { return m_table->texts[keyIndex(key)]; }

// English is constructed with no entries of its own, so its flags are all false and it has to be
// recognised by its name.
bool AppLocalizations::hasOwnText(CatalogueKey key) const
{
    return canonicalLocale == QLatin1String("en") || m_table->own[keyIndex(key)];
}

QString AppLocalizations::englishText(CatalogueKey key) { return englishTexts()[keyIndex(key)]; }

QString AppLocalizations::keyName(CatalogueKey key)
{
    return QString::fromUtf16(catalogueKeyInfo()[keyIndex(key)].name);
}

// The order of these names is the order in which format expects its arguments.
QStringList AppLocalizations::keyParameters(CatalogueKey key)
{
    QStringList out;
    for (const char16_t *name : catalogueKeyInfo()[keyIndex(key)].parameters)
        out.append(QString::fromUtf16(name));
    return out;
}

// Arguments belong to the parameter names by position, not to their place in the template, so a
// translation may reorder them. With parameters a and b and arguments "3" and "7", the template
// "{b} of {a}" gives "7 of 3".
QString AppLocalizations::format(CatalogueKey key, std::initializer_list<QString> arguments) const
{
    // One pass over the template, so a parameter's own text is never read as a placeholder.
    const QString &pattern = m_table->texts[keyIndex(key)];
    const auto &names = catalogueKeyInfo()[keyIndex(key)].parameters;
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('{')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
            // A brace that is never closed gives -1 here and is copied as ordinary text.
            if (close > i) {
                const QStringView name = QStringView(pattern).mid(i + 1, close - i - 1);
                int index = 0;
                bool found = false;
                for (const char16_t *candidate : names) {
                    if (name == QStringView(candidate)) {
                        found = true;
                        break;
                    }
                    ++index;
                }
                // An unknown name, or one with no argument passed for it, falls through to the
                // plain copy below, so the placeholder stays visible in the result.
                if (found && index < static_cast<int>(arguments.size())) {
                    out.append(*(arguments.begin() + index));
                    i = close + 1;
                    continue;
                }
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

bool AppLocalizations::isPluralOne(int count) const
{
    // The rules read the absolute value; widened first, since the lowest int has no positive int.
    const qint64 n = std::abs(static_cast<qint64>(count));
    // French uses the singular for 0 as well as 1.
    if (canonicalLocale == QLatin1String("fr"))
        return n == 0 || n == 1;
    // Croatian goes by the last digit except for numbers ending in 11: 21 and 101 count as one, 11
    // and 111 do not.
    if (canonicalLocale == QLatin1String("hr"))
        return n % 10 == 1 && n % 100 != 11;
    // Slovenian looks at the last two digits: 101 counts as one, 21 does not.
    if (canonicalLocale == QLatin1String("sl"))
        return n % 100 == 1;
    return n == 1;
}

// The one form names the real count: French "one" covers 0 as well, and "Exported 1 template"
// for nothing exported would be a false report.
QString AppLocalizations::templatesExported(int count) const
{
    const QString number = QString::number(count);
    if (count == 1 || isPluralOne(count))
        return QStringLiteral("Exported ") + number + QStringLiteral(" template to clipboard");
    return QStringLiteral("Exported ") + number + QStringLiteral(" templates to clipboard");
}

QString AppLocalizations::templatesImported(int count) const
{
    // Zero is handled first because French counts it as one and would otherwise report "Imported 0
    // template".
    if (count == 0)
        return QStringLiteral("No templates imported");
    const QString number = QString::number(count);
    if (count == 1 || isPluralOne(count))
        return QStringLiteral("Imported ") + number + QStringLiteral(" template");
    return QStringLiteral("Imported ") + number + QStringLiteral(" templates");
}

AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(QStringLiteral("en"), {}) {}

// Regional codes work too, since only the base language is compared. An unsupported language
// throws, and the message quotes the code as it was passed in.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &languageCode)
{
    const QString code = baseLanguage(languageCode);
    if (code == QLatin1String("de"))
        return std::make_unique<AppLocalizationsDe>();
    if (code == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (code == QLatin1String("es"))
        return std::make_unique<AppLocalizationsEs>();
    if (code == QLatin1String("fr"))
        return std::make_unique<AppLocalizationsFr>();
    if (code == QLatin1String("hr"))
        return std::make_unique<AppLocalizationsHr>();
    if (code == QLatin1String("it"))
        return std::make_unique<AppLocalizationsIt>();
    if (code == QLatin1String("sl"))
        return std::make_unique<AppLocalizationsSl>();
    throw LocalizationError(("AppLocalizations.delegate failed to load unsupported locale \"" + languageCode + "\".")
                                .toStdString());
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)
{
    const QString code = QLocale::languageToCode(locale.language());
    // Checked here, ahead of the other overload, so that the message names the full locale and not
    // just its language.
    if (!AppLocalizationsDelegate::isSupported(code))
        throw LocalizationError(
            ("AppLocalizations.delegate failed to load unsupported locale \"" + locale.name() + "\".").toStdString());
    return lookupAppLocalizations(code);
}

// Each code listed here needs a branch in lookupAppLocalizations, or a language reported as
// supported would still throw there.
QStringList AppLocalizationsDelegate::supportedLanguageCodes()
{
    return {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"),
            QStringLiteral("hr"), QStringLiteral("it"), QStringLiteral("sl")};
}

bool AppLocalizationsDelegate::isSupported(const QString &languageCode)
{
    return supportedLanguageCodes().contains(baseLanguage(languageCode));
}

bool AppLocalizationsDelegate::isSupported(const QLocale &locale)
{
    return isSupported(QLocale::languageToCode(locale.language()));
}

// The same seven codes as supportedLanguageCodes in a different order. resolveLanguageCode can
// return any of them, so a new language has to be added to both lists and to the lookup.
QStringList applicationLanguageCodes()
{
    return {QStringLiteral("en"), QStringLiteral("sl"), QStringLiteral("hr"), QStringLiteral("de"),
            QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("it")};
}

QString resolveLanguageCode(const QString &chosenLanguageCode, const QStringList &systemLanguages)
{
    // An explicit choice is final: if it is unsupported the result is English, and the system's
    // languages are not consulted.
    if (!chosenLanguageCode.isEmpty()) {
        const QString code = baseLanguage(chosenLanguageCode);
        return applicationLanguageCodes().contains(code) ? code : QStringLiteral("en");
    }
    // The first supported entry wins, so the list's order counts: "pt-BR", "de-AT", "fr" gives
    // "de".
    for (const QString &language : systemLanguages) {
        const QString code = baseLanguage(language);
        if (applicationLanguageCodes().contains(code))
            return code;
    }
    return QStringLiteral("en");
}
