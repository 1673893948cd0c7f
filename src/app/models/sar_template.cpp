/*
 * Converts SAR templates between their record, their stored JSON and the "S:" marker line, and
 * works out their colours. Colour text stays a string in the record and is parsed when needed:
 * parseColor reports bad text as nothing, and requireColor turns that into an exception for
 * callers that cannot go on without a colour. A marker line carries only a palette index, so
 * writing one reduces the colour to the nearest palette entry, while reading one picks the colour
 * from the emoji.
 */
#include "models/sar_template.h"

#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "core/stored_json.h"
#include "core/unique_epoch_ms.h"

#include <limits>
#include <optional>

using bw::stored_json::Json;

// The position of an entry is the number written into marker lines, so reordering or inserting
// entries changes the colour that existing lines stand for. Entries must be upper case, since
// getColorIndex compares them with upper-cased text.
const QList<QString> SarTemplate::palette = {
    QStringLiteral("#F44336"), QStringLiteral("#2196F3"), QStringLiteral("#4CAF50"), QStringLiteral("#FFC107"),
    QStringLiteral("#FF9800"), QStringLiteral("#9C27B0"), QStringLiteral("#E91E63"), QStringLiteral("#00BCD4"),
};

namespace {

struct Rgb {
    int red;
    int green;
    int blue;
};

// Every "#" dropped, red, green and blue are the first three hex digit pairs; anything after
// them is not read. So "4CAF50" is green as well as "#4CAF50".
std::optional<Rgb> parseColor(const QString &colorHex)
{
    QString digits = colorHex;
    digits.remove(QLatin1Char('#'));
    // first(6) below needs at least six characters, so shorter text has to be turned away first.
    if (digits.size() < 6)
        return std::nullopt;
    const auto bytes = bw::fromHex(QStringView(digits).first(6));
    if (!bytes)
        return std::nullopt;
    // Plain char may be signed; without the step through unsigned char, F4 would come out as -12
    // instead of 244.
    auto channel = [&](int i) { return static_cast<int>(static_cast<unsigned char>(bytes->at(i))); };
    return Rgb{channel(0), channel(1), channel(2)};
}

Rgb requireColor(const QString &colorHex)
{
    const auto rgb = parseColor(colorHex);
    if (!rgb)
        throw SarTemplateFormatError(QStringLiteral("Invalid color: ") + colorHex);
    return *rgb;
}

bool isDigitText(const QString &text)
{
    // Compares with ASCII digits directly, so digits of other scripts do not count. Two-character
    // text such as "12" is not an index either.
    return text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}

} // namespace

// The ids are the ones getLocalizedName looks for, so a change here must be made there too. The
// colours are exact palette entries: 2, 0, 4 and 5 in this order.
QList<SarTemplate> SarTemplate::defaults()
{
    auto builtIn = [](const char *id, const QString &emoji, const char *name, const char *color) {
        return SarTemplate{.id = QString::fromLatin1(id),
                           .emoji = emoji,
                           .name = QString::fromLatin1(name),
                           .description = QString(),
                           .colorHex = QString::fromLatin1(color),
                           .isDefault = true};
    };
    return {
        builtIn("default_found_person", QStringLiteral("🧑"), "Found Person", "#4CAF50"),
        builtIn("default_fire", QStringLiteral("🔥"), "Fire", "#F44336"),
        builtIn("default_staging_area", QStringLiteral("\U0001F3D5\uFE0F"), "Staging Area", "#FF9800"),
        builtIn("default_object", QStringLiteral("📦"), "Object", "#9C27B0"),
    };
}

Json SarTemplate::toJson() const
{
    using bw::stored_json::append;
    using bw::stored_json::utf8;
    Json object = bw::stored_json::newRecord(6);
    append(object, "id", utf8(id));
    append(object, "emoji", utf8(emoji));
    append(object, "name", utf8(name));
    append(object, "description", utf8(description));
    append(object, "colorHex", utf8(colorHex));
    append(object, "isDefault", isDefault);
    return object;
}

SarTemplate SarTemplate::fromJson(const Json &element)
{
    bw::stored_json::RecordReader fields(element);
    SarTemplate result{
        .id = fields.requireString("id"),
        .emoji = fields.requireString("emoji"),
        .name = fields.requireString("name"),
        .description = fields.optionalString("description").value_or(QString()),
        .colorHex = fields.requireString("colorHex"),
        .isDefault = fields.optionalBool("isDefault"),
    };
    // Checked here so that a bad stored colour is an unreadable record, not a failure while painting.
    if (!result.hasValidColor())
        throw bw::stored_json::ReadError("\"colorHex\" is not a colour: " + result.colorHex.toStdString());
    return result;
}

QString SarTemplate::toSarMessage() const
{
    QString text = QStringLiteral("S:") + emoji + QLatin1Char(':') + QString::number(getColorIndex())
                   + QStringLiteral(":0,0");
    if (!description.isEmpty())
        text += QLatin1Char(':') + description;
    return text;
}

int SarTemplate::getColorIndex() const
{
    // Only the spelling with "#" can match here. "4CAF50" misses, goes through the distance search
    // and still gets index 2, at distance 0.
    const QString upper = colorHex.toUpper();
    for (int i = 0; i < palette.size(); ++i) {
        if (upper == palette[i])
            return i;
    }
    const Rgb rgb = requireColor(colorHex);
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < palette.size(); ++i) {
        // Dereferenced without a test, so each palette entry must be a colour parseColor accepts.
        const Rgb entry = *parseColor(palette[i]);
        const int dr = rgb.red - entry.red;
        const int dg = rgb.green - entry.green;
        const int db = rgb.blue - entry.blue;
        // At most 3 * 255 * 255 = 195075, which fits an int. The grey #9E9E9E is 13097 from green
        // and 14489 from purple, its two nearest entries, so it is sent as index 2.
        const int distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier entry when two are equally near.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QColor SarTemplate::color() const
{
    const Rgb rgb = requireColor(colorHex);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

bool SarTemplate::hasValidColor() const { return parseColor(colorHex).has_value(); }

QString SarTemplate::getLocalizedName(const AppLocalizations *l10n) const
{
    if (!l10n)
        return name;
    if (id == QLatin1StringView("default_found_person"))
        return l10n->sarMarkerFoundPerson();
    if (id == QLatin1StringView("default_fire"))
        return l10n->sarMarkerFire();
    if (id == QLatin1StringView("default_staging_area"))
        return l10n->sarMarkerStagingArea();
    if (id == QLatin1StringView("default_object"))
        return l10n->sarMarkerObject();
    return name;
}

SarTemplate SarTemplate::fromSarMessage(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QStringLiteral("S:")))
        throw SarTemplateFormatError(QStringLiteral("SAR message must start with \"S:\""));
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    // "S:🔥" gives two parts and is refused; at least one part must follow the emoji.
    if (parts.size() < 3)
        throw SarTemplateFormatError(QStringLiteral("Invalid SAR message format"));
    const QString emoji = parts[1].trimmed();
    if (emoji.isEmpty())
        throw SarTemplateFormatError(QStringLiteral("Emoji cannot be empty"));
    // The current layout carries a one-digit colour index before the coordinates.
    const qsizetype firstDescriptionPart = isDigitText(parts[2]) ? 4 : 3;
    // Joining with ":" restores colons the split took out of the description. "S:🔥:0:0,0:Camp
    // 12:30" starts at part 4 and gives "Camp 12:30"; "S:🔥:46.1,14.5:Camp" starts at part 3. When
    // the line ends before that part, the list is empty and so is the description.
    const QString description = parts.mid(firstDescriptionPart).join(QLatin1Char(':')).trimmed();
    // Equality looks at the id alone, so the number after the emoji is what tells two imports of
    // the same emoji apart.
    return SarTemplate{
        .id = emoji + QLatin1Char('_') + QString::number(bw::uniqueEpochMs()),
        .emoji = emoji,
        .name = description.isEmpty() ? emoji : description,
        .description = description,
        .colorHex = colorForEmoji(emoji),
        .isDefault = false,
    };
}

QString SarTemplate::colorForEmoji(const QString &emoji)
{
    static const std::pair<const char16_t *, const char *> table[] = {
        {u"🧑", "#4CAF50"}, {u"👤", "#4CAF50"}, {u"✅", "#4CAF50"}, {u"🌲", "#4CAF50"},
        {u"🔥", "#F44336"}, {u"🚒", "#F44336"}, {u"🚑", "#F44336"}, {u"❌", "#F44336"}, {u"🏥", "#F44336"},
        {u"\U0001F3D5\uFE0F", "#FF9800"}, {u"⛺", "#FF9800"},
        {u"📦", "#9C27B0"},
        {u"🚁", "#2196F3"}, {u"💧", "#2196F3"},
        {u"\u26A0\uFE0F", "#FFC107"},
    };
    for (const auto &[candidate, color] : table) {
        // The whole string must match, variation selector included, so a bare U+26A0 falls through
        // to grey.
        if (emoji == QStringView(candidate))
            return QString::fromLatin1(color);
    }
    return QStringLiteral("#9E9E9E");
}

QString SarTemplate::toString() const
{
    return QStringLiteral("SarTemplate(id: ") + id + QStringLiteral(", emoji: ") + emoji + QStringLiteral(", name: ")
           + name + QStringLiteral(", description: ") + description + QLatin1Char(')');
}
