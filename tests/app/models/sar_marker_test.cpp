/*
 * Checks the marker types and the names shown for a marker. A marker's display name is chosen in
 * steps: its notes, then the template name found for its custom emoji, then the name of its type.
 * The template lookup is one function shared by the whole class, so the tests that install one do
 * so through a guard that empties it again at the end of the scope.
 */
#include "models/sar_marker.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Uninstalls the template lookup when a test ends, so no test sees another's templates.
struct ResolverGuard {
    explicit ResolverGuard(SarMarker::TemplateNameResolver resolver) { SarMarker::setTemplateNameResolver(std::move(resolver)); }
    ~ResolverGuard() { SarMarker::setTemplateNameResolver({}); }
};

// Its emoji differs from the staging area's own one, so a lookup that is asked for ⛺ shows that
// the custom emoji is used and not the type's. It is const and shared; tests that need changes
// work on a copy.
const SarMarker tentMarker{
    .id = QStringLiteral("m"),
    .type = SarMarkerType::stagingArea,
    .customEmoji = QStringLiteral("⛺"),
};

} // namespace

TEST(SarMarkerType, EmojiAndNames)
{
    struct Case {
        SarMarkerType type;
        QString emoji;
        QString displayName;
        QString localizedName;
        QString memberName;
    };
    // Fire and object have different display and localized names ("Fire" and "Fire Location"), so
    // these two rows would catch a mix-up of the two methods; the other rows could not.
    const Case cases[] = {
        {SarMarkerType::foundPerson, QStringLiteral("🧑"), QStringLiteral("Found Person"), QStringLiteral("Found Person"), QStringLiteral("foundPerson")},
        {SarMarkerType::fire, QStringLiteral("🔥"), QStringLiteral("Fire"), QStringLiteral("Fire Location"), QStringLiteral("fire")},
        {SarMarkerType::stagingArea, QStringLiteral("\U0001F3D5\uFE0F"), QStringLiteral("Staging Area"), QStringLiteral("Staging Area"), QStringLiteral("stagingArea")},
        {SarMarkerType::object, QStringLiteral("📦"), QStringLiteral("Object"), QStringLiteral("Object Found"), QStringLiteral("object")},
        {SarMarkerType::unknown, QStringLiteral("❓"), QStringLiteral("Unknown"), QStringLiteral("Unknown"), QStringLiteral("unknown")},
    };
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    for (const Case &c : cases) {
        EXPECT_EQ(c.type.emoji(), c.emoji) << c.memberName.toStdString();
        EXPECT_EQ(c.type.displayName(), c.displayName) << c.memberName.toStdString();
        EXPECT_EQ(c.type.getLocalizedName(*en), c.localizedName) << c.memberName.toStdString();
        EXPECT_EQ(c.type.name(), c.memberName);
    }
    const auto de = lookupAppLocalizations(QStringLiteral("de"));
    // The unknown type reads "Unknown" in German as well, while fire takes its name from the
    // catalogue.
    EXPECT_EQ(SarMarkerType(SarMarkerType::unknown).getLocalizedName(*de), QStringLiteral("Unknown"));
    EXPECT_EQ(SarMarkerType(SarMarkerType::fire).getLocalizedName(*de), de->sarMarkerFire());
}

TEST(SarMarkerType, FromEmojiIsExact)
{
    // Two emojis can lead to one type, so the way back may change the emoji: 👤 gives foundPerson,
    // whose own emoji is 🧑. The text must match as a whole, with no trimming; other text, the
    // empty one too, gives unknown rather than an error.
    const std::pair<QString, SarMarkerType> cases[] = {
        {QStringLiteral("🧑"), SarMarkerType::foundPerson},
        {QStringLiteral("👤"), SarMarkerType::foundPerson},
        {QStringLiteral("🔥"), SarMarkerType::fire},
        {QStringLiteral("\U0001F3D5\uFE0F"), SarMarkerType::stagingArea},
        {QStringLiteral("⛺"), SarMarkerType::stagingArea},
        {QStringLiteral("📦"), SarMarkerType::object},
        {QStringLiteral("\U0001F3D5"), SarMarkerType::unknown}, // without the variation selector
        {QStringLiteral(" 🔥"), SarMarkerType::unknown},
        {QStringLiteral("🔥🔥"), SarMarkerType::unknown},
        {QStringLiteral("❓"), SarMarkerType::unknown},
        {QString(), SarMarkerType::unknown},
    };
    for (const auto &[text, type] : cases)
        EXPECT_EQ(SarMarkerType::fromEmoji(text), type) << text.toStdString();
}

TEST(SarMarker, DisplayNamePrefersNotes)
{
    ResolverGuard guard([](const QString &) { return std::optional<QString>(QStringLiteral("Template")); });
    SarMarker marker = tentMarker;
    marker.notes = QStringLiteral("Base camp north");
    EXPECT_EQ(marker.displayName(), QStringLiteral("Base camp north"));
    // Empty notes count as no notes, so the choice falls through to the template.
    marker.notes = QString();
    EXPECT_EQ(marker.displayName(), QStringLiteral("Template"));
}

TEST(SarMarker, DisplayNameWithoutTemplatesUsesTheTypeName)
{
    EXPECT_EQ(tentMarker.displayName(), QStringLiteral("Staging Area"));
    // Still loading: the service answers nothing.
    ResolverGuard guard([](const QString &) { return std::optional<QString>(); });
    EXPECT_EQ(tentMarker.displayName(), QStringLiteral("Staging Area"));
}

TEST(SarMarker, DisplayNameFromTheMatchingTemplate)
{
    QString asked;
    ResolverGuard guard([&asked](const QString &emoji) {
        asked = emoji;
        return emoji == QStringLiteral("⛺") ? std::optional<QString>(QStringLiteral("Command Post")) : std::nullopt;
    });
    EXPECT_EQ(tentMarker.displayName(), QStringLiteral("Command Post"));
    EXPECT_EQ(asked, QStringLiteral("⛺"));

    SarMarker noEmoji = tentMarker;
    noEmoji.customEmoji.reset();
    // Emptied first, so the check below shows that no emoji is looked up for a marker without a
    // custom one.
    asked.clear();
    EXPECT_EQ(noEmoji.displayName(), QStringLiteral("Staging Area"));
    EXPECT_TRUE(asked.isEmpty());
}

TEST(SarMarker, FailingTemplateLookupCountsAsNoMatch)
{
    // The exception must stay inside displayName, which then falls back to the type name as it
    // does for an empty answer.
    ResolverGuard guard([](const QString &) -> std::optional<QString> { throw std::runtime_error("store unreadable"); });
    EXPECT_EQ(tentMarker.displayName(), QStringLiteral("Staging Area"));
}

TEST(SarMarker, EqualByIdAlone)
{
    // Differing type and notes leave the two equal; the new id then tells them apart.
    SarMarker other = tentMarker;
    other.type = SarMarkerType::fire;
    other.notes = QStringLiteral("x");
    EXPECT_EQ(other, tentMarker);
    other.id = QStringLiteral("n");
    EXPECT_NE(other, tentMarker);
}
