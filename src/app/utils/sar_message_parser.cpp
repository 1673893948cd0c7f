/*
 * Reads and writes the "S:" marker texts carried in messages. matchFirstLine() trims the text,
 * cuts off its first line and tries both layouts by shape alone; parse() then converts the
 * coordinates, checks their ranges and gathers the notes, and enhanceMessage() copies the outcome
 * into a message. isSarMessage() stops at the shape, so it accepts a latitude of 95 that parse()
 * rejects. getFormatError() does not use the matcher but splits the text at its colons, with rules
 * of its own.
 */
#include "utils/sar_message_parser.h"

#include "core/text_format.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// Constant-initialised: callers may run before this file's dynamic initialisers have.
constexpr QLatin1StringView prefix("S:");
constexpr int paletteSize = 8;
constexpr double maxLatitude = 90;
constexpr double maxLongitude = 180;

// QChar::isDigit() would also accept digits of other scripts, which std::from_chars cannot read.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The inline notes stop at the line terminators that a regular-expression "." never crosses.
bool endsInlineNotes(QChar c) { return c == u'\r' || c == u'\u2028' || c == u'\u2029'; }

// The fields of one layout, matched from the start of the first line.
struct LayoutMatch {
    QStringView emoji;
    // Set only for the current layout, as the digit 0 to 9; parse() drops 8 and 9.
    std::optional<int> colourDigit;
    QStringView latitude;
    QStringView longitude;
    QStringView notes;
};

// "-"? digit+ ("." digit*)?, as long as it goes; advances `at` past it.
std::optional<QStringView> matchCoordinate(QStringView line, qsizetype &at)
{
    const qsizetype start = at;
    qsizetype i = at;
    if (i < line.size() && line[i] == u'-')
        ++i;
    const qsizetype digitsStart = i;
    while (i < line.size() && isAsciiDigit(line[i]))
        ++i;
    // ".5" and "+5" end here, with `at` not moved.
    if (i == digitsStart)
        return std::nullopt;
    // A point without digits after it still belongs to the number, so "46." is read as 46.
    if (i < line.size() && line[i] == u'.') {
        ++i;
        while (i < line.size() && isAsciiDigit(line[i]))
            ++i;
    }
    at = i;
    return line.sliced(start, i - start);
}

// Walks the line once, each field starting where the one before ended. "S:🔥:3:46.05,14.5:smoke"
// gives the emoji, colour 3, the two coordinates and the notes "smoke".
std::optional<LayoutMatch> matchLayout(QStringView line, bool withColour)
{
    if (!line.startsWith(prefix))
        return std::nullopt;
    LayoutMatch match;
    qsizetype i = prefix.size();
    const qsizetype emojiStart = i;
    while (i < line.size() && line[i] != u':')
        ++i;
    // Rejects an empty emoji ("S::46,14") and a line with no second colon. Whatever else stands
    // before that colon is taken as the emoji, letters included.
    if (i == emojiStart || i == line.size())
        return std::nullopt;
    match.emoji = line.sliced(emojiStart, i - emojiStart);
    ++i;
    if (withColour) {
        // Exactly one digit and then a colon. In the older layout "46.05,14.5" follows the emoji
        // and fails at the 6. The size test covers both characters read here.
        if (i + 1 >= line.size() || !isAsciiDigit(line[i]) || line[i + 1] != u':')
            return std::nullopt;
        match.colourDigit = line[i].unicode() - u'0';
        i += 2;
    }
    // No blanks are allowed around the comma: "46.05, 14.5" fails at the longitude.
    const auto latitude = matchCoordinate(line, i);
    if (!latitude || i == line.size() || line[i] != u',')
        return std::nullopt;
    ++i;
    const auto longitude = matchCoordinate(line, i);
    if (!longitude)
        return std::nullopt;
    match.latitude = *latitude;
    match.longitude = *longitude;
    // The colon is optional, since older texts run straight on into the notes. From here on
    // nothing can fail: what follows the longitude becomes notes, so "14.5abc" leaves "abc".
    if (i < line.size() && line[i] == u':')
        ++i;
    qsizetype notesEnd = i;
    while (notesEnd < line.size() && !endsInlineNotes(line[notesEnd]))
        ++notesEnd;
    match.notes = line.sliced(i, notesEnd - i);
    return match;
}

// The first line of the trimmed text matched against the current layout, then the older one. The
// match views into `trimmed`, which must outlive it.
std::optional<LayoutMatch> matchFirstLine(const QString &text, QString &trimmed)
{
    // Tested before trimming, so blanks at the ends count towards the limit.
    if (text.size() > SarMessageParser::maxTextLength)
        return std::nullopt;
    trimmed = text.trimmed();
    if (!trimmed.startsWith(prefix))
        return std::nullopt;
    QStringView firstLine(trimmed);
    // With CRLF line ends the "\r" stays on this line, and endsInlineNotes() stops before it.
    const qsizetype lineFeed = firstLine.indexOf(u'\n');
    if (lineFeed >= 0)
        firstLine = firstLine.first(lineFeed);
    // No line fits both layouts: where the current one needs a single digit and a colon, the older
    // one needs a number and a comma.
    if (auto current = matchLayout(firstLine, true))
        return current;
    return matchLayout(firstLine, false);
}

// Decimal conversion of a matched coordinate (ASCII digits, "-" and "." only).
std::optional<double> coordinateValue(QStringView digits)
{
    const std::string ascii = digits.toLatin1().toStdString();
    double value = 0;
    const char *end = ascii.data() + ascii.size();
    // std::from_chars ignores the locale, so the point is the decimal sign everywhere.
    const auto result = std::from_chars(ascii.data(), end, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
        // Without an exponent only a zero integer part can underflow: the value is too small for
        // a double, and so zero, well inside the range. Anything else overflowed.
        const bool negative = ascii.front() == '-';
        const auto integerPart = std::string_view(ascii).substr(negative ? 1 : 0);
        // "-0." followed by 400 zeros and a 1 has only zeros before the point and gives -0.0; a 1
        // followed by 400 zeros gives nothing.
        if (integerPart.substr(0, integerPart.find('.')).find_first_not_of('0') == std::string_view::npos)
            return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The limits themselves are valid. A NaN fails both comparisons and so counts as out of range.
bool latitudeInRange(double value) { return value >= -maxLatitude && value <= maxLatitude; }
bool longitudeInRange(double value) { return value >= -maxLongitude && value <= maxLongitude; }

} // namespace

QString SarMarkerInfo::toString() const
{
    return QStringLiteral("SarMarkerInfo(type: ") + type.displayName() + QStringLiteral(", location: ")
        + location.toString() + QStringLiteral(", colorIndex: ")
        + (colorIndex ? QString::number(*colorIndex) : QStringLiteral("null")) + QStringLiteral(", notes: ")
        + notes.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

std::optional<SarMarkerInfo> SarMessageParser::parse(const QString &text)
{
    QString trimmed;
    const auto match = matchFirstLine(text, trimmed);
    if (!match)
        return std::nullopt;
    const auto latitude = coordinateValue(match->latitude);
    const auto longitude = coordinateValue(match->longitude);
    if (!latitude || !longitude || !latitudeInRange(*latitude) || !longitudeInRange(*longitude))
        return std::nullopt;

    std::optional<int> colorIndex;
    // A digit of 8 or 9 costs only the colour; the text is still a marker.
    if (match->colourDigit && *match->colourDigit < paletteSize)
        colorIndex = match->colourDigit;

    std::optional<QString> inlineNotes;
    // Notes of blanks alone count as absent, so no empty first line is put before the further
    // lines.
    if (const QString inlineText = match->notes.trimmed().toString(); !inlineText.isEmpty())
        inlineNotes = inlineText;
    // Takes the untrimmed text and trims it itself, so it skips the same first line that was
    // matched above.
    const auto furtherLines = extractNotes(text);
    std::optional<QString> notes;
    if (inlineNotes && furtherLines)
        notes = *inlineNotes + QLatin1Char('\n') + *furtherLines;
    else
        notes = inlineNotes ? inlineNotes : furtherLines;

    const QString emoji = match->emoji.toString();
    return SarMarkerInfo{
        .type = SarMarkerType::fromEmoji(emoji),
        .location = {*latitude, *longitude},
        .emoji = emoji,
        .notes = notes,
        .colorIndex = colorIndex,
    };
}

Message SarMessageParser::enhanceMessage(const Message &message)
{
    const auto info = parse(message.text);
    if (!info)
        return message;
    // The text stays as it is, so running this again on the result gives the same fields.
    return message.copyWith({
        .isSarMarker = true,
        .sarGpsCoordinates = info->location,
        .sarNotes = info->notes,
        .sarCustomEmoji = info->emoji,
        .sarColorIndex = info->colorIndex,
    });
}

bool SarMessageParser::isSarMessage(const QString &text)
{
    // Needed only as storage for the views in the match.
    QString trimmed;
    return matchFirstLine(text, trimmed).has_value();
}

std::optional<QString> SarMessageParser::getFormatError(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(prefix))
        return QStringLiteral("SAR message must start with \"S:\"");
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return QStringLiteral("Invalid format. Use: S:<emoji>:<latitude>,<longitude>");
    if (parts.at(1).isEmpty())
        return QStringLiteral("Missing emoji marker (🧑, 🔥, or 🏕️)");
    // In the older layout, the one checked here, the coordinates come third: "S", emoji,
    // "46.05,14.5".
    const QString &coordinates = parts.at(2);
    if (!coordinates.contains(QLatin1Char(',')))
        return QStringLiteral("Coordinates must be separated by comma");
    // Notes that run on after the longitude fall into this part, so a comma in them makes more
    // than two pieces. parse() accepts such texts, which is why it has to be asked first.
    const QStringList pieces = coordinates.split(QLatin1Char(','));
    if (pieces.size() != 2)
        return QStringLiteral("Invalid coordinates format");
    // Blanks around the numbers are forgiven here but not by parse(), so a rejected text can still
    // get no reason.
    const auto latitude = bw::parseDouble(pieces.at(0).trimmed());
    const auto longitude = bw::parseDouble(pieces.at(1).trimmed());
    if (!latitude || !longitude)
        return QStringLiteral("Invalid coordinate values");
    if (!latitudeInRange(*latitude))
        return QStringLiteral("Latitude must be between -90 and 90");
    if (!longitudeInRange(*longitude))
        return QStringLiteral("Longitude must be between -180 and 180");
    return std::nullopt;
}

std::optional<QString> SarMessageParser::extractNotes(const QString &text)
{
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return std::nullopt;
    // Never empty: the trimmed text ends in a non-blank character, and that stands after the last
    // line feed.
    return lines.sliced(1).join(QLatin1Char('\n')).trimmed();
}

QString SarMessageParser::createSarMessage(const QString &emoji, int colorIndex, const LatLng &location,
                                           const QString &notes)
{
    const int index = colorIndex >= 0 && colorIndex < paletteSize ? colorIndex : 0;
    // Emoji and notes go in unchecked. For parse() to read the text back, the emoji must be
    // non-empty and free of colons and line feeds. Colour 3 at 46.05, 14.5 gives
    // "S:🔥:3:46.05000,14.50000:" and then the notes.
    return QString(prefix) + emoji + QLatin1Char(':') + QString::number(index) + QLatin1Char(':')
        + bw::formatFixed(location.latitude, 5) + QLatin1Char(',') + bw::formatFixed(location.longitude, 5)
        + QLatin1Char(':') + notes;
}
