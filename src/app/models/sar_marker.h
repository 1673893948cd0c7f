#pragma once

#include "models/lat_lng.h"
#include "models/record_enum.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class AppLocalizations;

enum class SarMarkerTypeMember { foundPerson, fire, stagingArea, object, unknown };

// The kinds of SAR marker, each with its emoji and English name.
class SarMarkerType : public RecordEnum<SarMarkerType, SarMarkerTypeMember> {
public:
    using enum SarMarkerTypeMember;
    using RecordEnum::RecordEnum;

    static constexpr std::array<std::pair<Member, const char *>, 5> members{{
        {foundPerson, "foundPerson"},
        {fire, "fire"},
        {stagingArea, "stagingArea"},
        {object, "object"},
        {unknown, "unknown"},
    }};

    QString emoji() const;
    QString displayName() const;
    // The catalogue's label; `unknown` is always "Unknown".
    QString getLocalizedName(const AppLocalizations &l10n) const;

    // Exact comparison: no trimming, and the variation selector of the staging-area emoji counts.
    // Any other text, the empty text included, is `unknown`.
    static SarMarkerType fromEmoji(const QString &text);
};

// The map-ready view of one SAR message. Equal when the ids are equal.
struct SarMarker {
    QString id; // the id of the message it came from
    SarMarkerType type = SarMarkerType::unknown;
    LatLng location;
    QDateTime timestamp; // the message's sender time
    std::optional<QString> senderName;
    std::optional<QString> notes;
    std::optional<QString> customEmoji; // the emoji as written in the message

    // The notes when there are any; else the name of the first SAR template whose emoji is exactly
    // `customEmoji`; else the type's English name.
    QString displayName() const;
    // Fixed English age: "Just now", "5m ago", "3h ago", "2d ago".
    QString timeAgo() const;

    friend bool operator==(const SarMarker &a, const SarMarker &b) { return a.id == b.id; }

    // The template names live in the SAR template service, which sits above the records. That
    // service installs this lookup: given a custom emoji, the name of the first template in list
    // order whose emoji equals it exactly, or nothing (also while the service has not finished
    // loading). Until a resolver is installed no template matches; an exception thrown by the
    // resolver counts as no match. An empty function uninstalls it. Event-loop thread only.
    using TemplateNameResolver = std::function<std::optional<QString>(const QString &emoji)>;
    static void setTemplateNameResolver(TemplateNameResolver resolver);
};
