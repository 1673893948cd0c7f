/*
 * Stores a catalogue's address as a dynamic property on a QObject and finds it again by climbing
 * the parent chain, nearest carrier first.
 */
#include "screens/page_localizations.h"

#include "l10n/app_localizations.h"

#include <QObject>
#include <QVariant>

namespace {
constexpr const char *kProperty = "bwPageLocalizations";
}

void attachPageLocalizations(QObject *owner, const AppLocalizations *catalogue)
{
    owner->setProperty(kProperty, QVariant::fromValue(reinterpret_cast<quintptr>(catalogue)));
}

const AppLocalizations &pageLocalizations(const QObject *from)
{
    for (const QObject *object = from; object; object = object->parent()) {
        const QVariant value = object->property(kProperty);
        // A null catalogue is stored as 0 and counts as absent, so the climb goes on.
        if (value.isValid() && value.value<quintptr>() != 0)
            return *reinterpret_cast<const AppLocalizations *>(value.value<quintptr>());
    }
    static const AppLocalizationsEn english;
    return english;
}
