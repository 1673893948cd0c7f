/*
 * Checks the marker template in its outer forms: the text line that starts with "S:", the stored
 * JSON and the localized name. A written line carries an index after the emoji, while reading a
 * line disregards that index and picks the colour by the emoji, so a template need not survive the
 * trip through a line unchanged. Bad colours and bad lines end in SarTemplateFormatError. The id
 * of an imported template is the emoji, an underscore and a number of milliseconds close to the
 * clock's time.
 */
#include "models/sar_template.h"

#include "core/clock.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace {

SarTemplate withColor(const QString &colorHex)
{
    // The id "t" is not a built-in one and isDefault is not set, so the same helper also serves as
    // the custom template in the name test.
    return SarTemplate{.id = QStringLiteral("t"), .emoji = QStringLiteral("🚁"), .name = QStringLiteral("Heli"), .colorHex = colorHex};
}

} // namespace

TEST(SarTemplate, BuiltInTemplatesAndTheirMarkerLines)
{
    const QList<SarTemplate> defaults = SarTemplate::defaults();
    // Stops here on a wrong count, since the loop below reads indices 0 to 3 of the list.
    ASSERT_EQ(defaults.size(), 4);
    const QString lines[] = {QStringLiteral("S:🧑:2:0,0"), QStringLiteral("S:🔥:0:0,0"),
                             QStringLiteral("S:\U0001F3D5\uFE0F:4:0,0"), QStringLiteral("S:📦:5:0,0")};
    const QString ids[] = {QStringLiteral("default_found_person"), QStringLiteral("default_fire"),
                           QStringLiteral("default_staging_area"), QStringLiteral("default_object")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(defaults[i].id, ids[i]);
        EXPECT_EQ(defaults[i].toSarMessage(), lines[i]);
        EXPECT_TRUE(defaults[i].isDefault);
        EXPECT_TRUE(defaults[i].description.isEmpty());
    }
    // The description is appended after the coordinates with its own colon left unescaped, so a
    // reader must take the rest of the line as one piece.
    SarTemplate described = defaults[1];
    described.description = QStringLiteral("Smoke: north ridge");
    EXPECT_EQ(described.toSarMessage(), QStringLiteral("S:🔥:0:0,0:Smoke: north ridge"));
}

TEST(SarTemplate, ColorIndexAndColor)
{
    // Index 2 stands for several colours, among them grey and black, so a colour cannot be
    // recovered from its index.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("#4caf50"), 2}, {QStringLiteral("#E91E63"), 6}, {QStringLiteral("#00BCD4"), 7},
        {QStringLiteral("#795548"), 2}, {QStringLiteral("#9E9E9E"), 2}, {QStringLiteral("#000000"), 2},
        {QStringLiteral("#FFFFFF"), 1},
        // Every "#" dropped, the first six hex digits are the colour.
        {QStringLiteral("4CAF50"), 2}, {QStringLiteral("##e91e63"), 6}, {QStringLiteral("#00BCD4FF"), 7},
    };
    for (const auto &[hex, index] : cases)
        EXPECT_EQ(withColor(hex).getColorIndex(), index) << hex.toStdString();
    EXPECT_EQ(withColor(QStringLiteral("#4caf50")).color(), QColor(0x4C, 0xAF, 0x50));
    EXPECT_EQ(withColor(QStringLiteral("#4caf50")).color().alpha(), 255);

    EXPECT_EQ(withColor(QStringLiteral("4CAF50")).color(), QColor(0x4C, 0xAF, 0x50));
    // These fail once the "#" signs are gone: "#4C#AF5" leaves five digits, and "# 4CAF50" leaves
    // a space as the first of the six characters read. hasValidColor lets a caller find out
    // without an exception, while the two getters throw.
    for (const QString &bad : {QStringLiteral("#4CAF5"), QStringLiteral("#4CAF5G"), QStringLiteral("#4C#AF5"),
                              QStringLiteral("# 4CAF50"), QString()}) {
        const SarTemplate t = withColor(bad);
        EXPECT_FALSE(t.hasValidColor()) << bad.toStdString();
        EXPECT_THROW(t.getColorIndex(), SarTemplateFormatError) << bad.toStdString();
        EXPECT_THROW(t.color(), SarTemplateFormatError) << bad.toStdString();
    }
}

TEST(SarTemplate, StoredFormInKeyOrder)
{
    const SarTemplate t{.id = QStringLiteral("custom_1"), .emoji = QStringLiteral("🚁"), .name = QStringLiteral("Heli \"LZ\""),
                        .description = QStringLiteral("Landing"), .colorHex = QStringLiteral("#2196F3")};
    // Compared as text, so the key order and the escaped quotes are fixed along with the values.
    EXPECT_EQ(t.toJson().dump(),
              R"({"id":"custom_1","emoji":"🚁","name":"Heli \"LZ\"","description":"Landing","colorHex":"#2196F3","isDefault":false})");
    const SarTemplate back = SarTemplate::fromJson(t.toJson());
    EXPECT_EQ(back.toJson(), t.toJson());

    const auto minimal = SarTemplate::fromJson(nlohmann::ordered_json::parse(
        R"({"id":"a","emoji":"⛺","name":"Tent","colorHex":"#FF9800","description":null})"));
    EXPECT_EQ(minimal.description, QString());
    EXPECT_FALSE(minimal.isDefault);

    // In order: no colour, a colour that is not hex, a numeric id, a flag given as a string, and
    // an array in place of an object. The check accepts an exception of whatever type.
    for (const char *bad : {R"({"id":"a","emoji":"⛺","name":"Tent"})", R"({"id":"a","emoji":"⛺","name":"Tent","colorHex":"orange"})",
                            R"({"id":1,"emoji":"⛺","name":"Tent","colorHex":"#FF9800"})",
                            R"({"id":"a","emoji":"⛺","name":"Tent","colorHex":"#FF9800","isDefault":"yes"})", R"([])"}) {
        EXPECT_ANY_THROW(SarTemplate::fromJson(nlohmann::ordered_json::parse(bad))) << bad;
    }
}

TEST(SarTemplate, FromMarkerLine)
{
    struct Case {
        QString line;
        QString emoji;
        QString name;
        QString description;
        QString colorHex;
    };
    // Index 3 occurs with three different colours here, because the colour follows the emoji: 🔥
    // gives #F44336, the warning sign with its variation selector #FFC107, and without it #9E9E9E.
    // The index may also be left out, as in the second row. The name is the description when there
    // is one and the emoji otherwise; spaces round the line and round the emoji are dropped.
    const Case cases[] = {
        {QStringLiteral("S:🔥:3:46.1,14.5:Smoke seen"), QStringLiteral("🔥"), QStringLiteral("Smoke seen"), QStringLiteral("Smoke seen"), QStringLiteral("#F44336")},
        {QStringLiteral("  S:🚁:46.1,14.5  "), QStringLiteral("🚁"), QStringLiteral("🚁"), QString(), QStringLiteral("#2196F3")},
        {QStringLiteral("S:🚁:46.1,14.5:LZ: north"), QStringLiteral("🚁"), QStringLiteral("LZ: north"), QStringLiteral("LZ: north"), QStringLiteral("#2196F3")},
        {QStringLiteral("S: ⛺ :0:0,0"), QStringLiteral("⛺"), QStringLiteral("⛺"), QString(), QStringLiteral("#FF9800")},
        {QStringLiteral("S:\u26A0\uFE0F:3:0,0:Rockfall"), QStringLiteral("\u26A0\uFE0F"), QStringLiteral("Rockfall"), QStringLiteral("Rockfall"), QStringLiteral("#FFC107")},
        {QStringLiteral("S:\u26A0:3:0,0"), QStringLiteral("\u26A0"), QStringLiteral("\u26A0"), QString(), QStringLiteral("#9E9E9E")},
        {QStringLiteral("S:\U0001F3D5:3:0,0"), QStringLiteral("\U0001F3D5"), QStringLiteral("\U0001F3D5"), QString(), QStringLiteral("#9E9E9E")},
        {QStringLiteral("S:🌲:1:0,0"), QStringLiteral("🌲"), QStringLiteral("🌲"), QString(), QStringLiteral("#4CAF50")},
    };
    for (const Case &c : cases) {
        const SarTemplate t = SarTemplate::fromSarMessage(c.line);
        EXPECT_EQ(t.emoji, c.emoji) << c.line.toStdString();
        EXPECT_EQ(t.name, c.name) << c.line.toStdString();
        EXPECT_EQ(t.description, c.description) << c.line.toStdString();
        EXPECT_EQ(t.colorHex, c.colorHex) << c.line.toStdString();
        EXPECT_FALSE(t.isDefault);
        EXPECT_TRUE(t.id.startsWith(c.emoji + QLatin1Char('_'))) << c.line.toStdString();
    }
    const std::pair<QString, QString> errors[] = {
        {QStringLiteral("X:🔥:1:0,0"), QStringLiteral("SAR message must start with \"S:\"")},
        {QStringLiteral("S:🔥"), QStringLiteral("Invalid SAR message format")},
        {QStringLiteral("S: :1:0,0"), QStringLiteral("Emoji cannot be empty")},
    };
    for (const auto &[line, error] : errors) {
        try {
            SarTemplate::fromSarMessage(line);
            // Reached when no exception came; without it a line that is wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << line.toStdString();
        } catch (const SarTemplateFormatError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), error);
        }
    }
}

TEST(SarTemplate, ImportedIdsNeverCollide)
{
    // The clock stands still, so both imports see the same millisecond and the same emoji; the ids
    // must differ all the same.
    bw::ManualClock clock(1'700'000'000'000);
    bw::ScopedClock scoped(clock);
    const SarTemplate first = SarTemplate::fromSarMessage(QStringLiteral("S:🔥:1:0,0"));
    const SarTemplate second = SarTemplate::fromSarMessage(QStringLiteral("S:🔥:1:0,0"));
    EXPECT_NE(first.id, second.id);
    for (const QString &id : {first.id, second.id}) {
        ASSERT_TRUE(id.startsWith(QStringLiteral("🔥_")));
        const auto ms = id.mid(QStringLiteral("🔥_").size()).toLongLong();
        // The number may run slightly ahead of the clock to stay unique, but has to stay within
        // ten milliseconds of it.
        EXPECT_GE(ms, 1'700'000'000'000);
        EXPECT_LT(ms, 1'700'000'000'010);
    }
}

TEST(SarTemplate, LocalizedNameOfBuiltInsFollowsTheCatalogue)
{
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    const auto de = lookupAppLocalizations(QStringLiteral("de"));
    SarTemplate fire = SarTemplate::defaults()[1];
    // A built-in template's own name counts when no catalogue is given; with one, the changed name
    // is ignored.
    fire.name = QStringLiteral("Brush fire");
    EXPECT_EQ(fire.getLocalizedName(en.get()), QStringLiteral("Fire Location"));
    EXPECT_EQ(fire.getLocalizedName(de.get()), de->sarMarkerFire());
    EXPECT_EQ(fire.getLocalizedName(nullptr), QStringLiteral("Brush fire"));
    EXPECT_EQ(SarTemplate::defaults()[3].getLocalizedName(en.get()), QStringLiteral("Object Found"));
    EXPECT_EQ(withColor(QStringLiteral("#2196F3")).getLocalizedName(en.get()), QStringLiteral("Heli"));
    EXPECT_EQ(fire.toString(), QStringLiteral("SarTemplate(id: default_fire, emoji: 🔥, name: Brush fire, description: )"));
}
