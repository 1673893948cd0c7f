/*
 * Maps marker types to and from their emoji and labels, and picks the title of a marker. The
 * English texts sit in a table indexed by the enum value, while localized labels come from the
 * catalogue. A marker's title may also come from the installed resolver, the one piece of state
 * all markers share.
 */
#include "models/sar_marker.h"

#include "l10n/app_localizations.h"
#include "models/record_age.h"

#include <iterator>

namespace {

SarMarker::TemplateNameResolver &templateNameResolver()
{
    // Created on first use, so a resolver can be installed even while other static objects are
    // still being initialised.
    static SarMarker::TemplateNameResolver resolver;
    return resolver;
}

std::optional<QString> templateNameFor(const QString &emoji)
{
    const auto &resolver = templateNameResolver();
    if (!resolver)
        return std::nullopt;
    try {
        return resolver(emoji);
    } catch (...) {
        return std::nullopt;
    }
}

// In member order.
constexpr struct {
    const char16_t *emoji;
    const char16_t *displayName;
} typeTexts[] = {
    {u"🧑", u"Found Person"},
    {u"🔥", u"Fire"},
    {u"\U0001F3D5\uFE0F", u"Staging Area"},
    {u"📦", u"Object"},
    {u"❓", u"Unknown"},
};
// Catches a missing or extra row only. The order must be kept by hand, because the enum value is
// used as the index.
static_assert(std::size(typeTexts) == SarMarkerType::members.size());

} // namespace

QString SarMarkerType::emoji() const { return QString::fromUtf16(typeTexts[static_cast<int>(Member(*this))].emoji); }

QString SarMarkerType::displayName() const
{
    return QString::fromUtf16(typeTexts[static_cast<int>(Member(*this))].displayName);
}

QString SarMarkerType::getLocalizedName(const AppLocalizations &l10n) const
{
    switch (*this) {
    case foundPerson:
        return l10n.sarMarkerFoundPerson();
    case fire:
        return l10n.sarMarkerFire();
    case stagingArea:
        return l10n.sarMarkerStagingArea();
    case object:
        return l10n.sarMarkerObject();
    case unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

SarMarkerType SarMarkerType::fromEmoji(const QString &text)
{
    // Two emojis lead to one type, but emoji() returns only the first, so "👤" read and written
    // back becomes "🧑".
    if (text == QStringLiteral("🧑") || text == QStringLiteral("👤"))
        return foundPerson;
    if (text == QStringLiteral("🔥"))
        return fire;
    if (text == QStringLiteral("\U0001F3D5\uFE0F") || text == QStringLiteral("⛺"))
        return stagingArea;
    if (text == QStringLiteral("📦"))
        return object;
    return unknown;
}

QString SarMarker::displayName() const
{
    if (notes && !notes->isEmpty())
        return *notes;
    if (customEmoji) {
        // No resolver, no match and a throwing resolver all give nothing here, and the type's name
        // is used.
        if (auto name = templateNameFor(*customEmoji))
            return *name;
    }
    return type.displayName();
}

QString SarMarker::timeAgo() const { return RecordAge::since(timestamp).englishAgo(); }

void SarMarker::setTemplateNameResolver(TemplateNameResolver resolver)
{
    templateNameResolver() = std::move(resolver);
}
