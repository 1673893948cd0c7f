/*
 * Publishes a catalogue by storing its bare pointer as a dynamic property on a QObject, and finds
 * it again by climbing the parent chain. The property owns nothing; catalogues made here belong to
 * a static map, filled on first request for each resolved code.
 */
#include "l10n/localization_scope.h"

#include <QVariant>

#include <map>
#include <memory>

namespace {

constexpr const char *catalogueProperty = "bwLocalizations";

} // namespace

void LocalizationScope::attach(QObject *owner, const AppLocalizations *catalogue)
{
    // An invalid QVariant removes the dynamic property, so after a null attach the search in find
    // passes this object and goes on to its parent.
    owner->setProperty(catalogueProperty,
                       catalogue ? QVariant::fromValue(static_cast<void *>(const_cast<AppLocalizations *>(catalogue)))
                                 : QVariant());
}

const AppLocalizations *LocalizationScope::find(const QObject *from)
{
    for (const QObject *object = from; object; object = object->parent()) {
        const QVariant value = object->property(catalogueProperty);
        if (value.isValid())
            return static_cast<const AppLocalizations *>(value.value<void *>());
    }
    return nullptr;
}

const AppLocalizations &LocalizationScope::catalogueOf(const QObject *from)
{
    const AppLocalizations *found = find(from);
    return found ? *found : catalogueFor(QStringLiteral("en"));
}

const AppLocalizations &LocalizationScope::catalogueFor(const QString &languageCode)
{
    static std::map<QString, std::unique_ptr<AppLocalizations>> catalogues;
    const QString code = resolveLanguageCode(languageCode.isEmpty() ? QStringLiteral("en") : languageCode, {});
    // A new code gets an empty slot here; map nodes never move, so references returned earlier
    // survive later insertions.
    auto &slot = catalogues[code];
    if (!slot)
        slot = lookupAppLocalizations(code);
    return *slot;
}

const AppLocalizations *AppLocalizations::of(const QObject *context) { return LocalizationScope::find(context); }
