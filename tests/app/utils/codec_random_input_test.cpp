// Random and mutated inputs for the three decoders of mesh data ("S:", "D:", Cayenne LPP): none
// may crash, hang or hand back a value outside what its format allows. Each decoder gets a fixed
// seed and a time budget, so a run is repeatable up to how far it gets in the budget.
#include "services/cayenne_lpp_parser.h"
#include "utils/drawing_message_parser.h"
#include "utils/sar_message_parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>

namespace {

// Applies to one runFor call, so the three tests together take about 7.5 seconds at most. The
// iteration cap ends a run sooner on a fast machine.
constexpr auto budget = std::chrono::milliseconds(2500);
constexpr int maxIterations = 2'000'000;

// Runs `step` with a shared generator until the budget or the iteration cap is used up.
int runFor(std::uint64_t seed, const std::function<void(std::mt19937_64 &)> &step)
{
    // The engine's sequence is fixed by the seed, but the standard leaves the distributions'
    // algorithm open, so a failing input repeats with the same standard library and not
    // necessarily with another.
    std::mt19937_64 random(seed);
    const auto end = std::chrono::steady_clock::now() + budget;
    int iterations = 0;
    // An ASSERT inside `step` only returns from that lambda, so the loop has to look for the fatal
    // failure itself, or it would carry on after it. The clock is read at every 64th iteration to
    // keep it cheap: a budget that runs out at iteration 65 is noticed at 128.
    while (iterations < maxIterations && !::testing::Test::HasFatalFailure()
           && (iterations % 64 != 0 || std::chrono::steady_clock::now() < end)) {
        step(random);
        ++iterations;
    }
    return iterations;
}

// Gives a value from 0 to bound - 1. The bound must be at least 1, because 0 - 1 wraps round to
// the largest size_t.
std::size_t below(std::mt19937_64 &random, std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); }

template <typename T, std::size_t N>
const T &pick(std::mt19937_64 &random, const T (&items)[N])
{
    return items[below(random, N)];
}

// Inserts, deletes, replaces or repeats pieces of `text`, drawing new pieces from `tokens`.
template <std::size_t N>
QString mutate(std::mt19937_64 &random, QString text, const QString (&tokens)[N])
{
    const std::size_t edits = 1 + below(random, 4);
    for (std::size_t e = 0; e < edits; ++e) {
        // The position may equal the size, so text can also be inserted at the very end. In that
        // case `length` is 0 and the cases that need an existing character do nothing.
        const qsizetype at = text.isEmpty() ? 0 : static_cast<qsizetype>(below(random, static_cast<std::size_t>(text.size()) + 1));
        const qsizetype length = text.size() - at;
        switch (below(random, 5)) {
        case 0:
            text.insert(at, pick(random, tokens));
            break;
        case 1:
            // Removes one to four UTF-16 units, limited to what is left after `at`, and may split
            // a surrogate pair.
            if (length > 0)
                text.remove(at, 1 + static_cast<qsizetype>(below(random, static_cast<std::size_t>(std::min<qsizetype>(length, 4)))));
            break;
        case 2:
            // Any 16-bit value may be written, including NUL and lone surrogates, which valid text
            // would not contain.
            if (length > 0)
                text[at] = QChar(static_cast<char16_t>(below(random, 0x10000)));
            break;
        case 3:
            // Doubles a piece in place: for "abcd" with `at` 1 and two units taken, "bc" is
            // inserted before itself, giving "abcbcd". This produces repeated fields and
            // separators.
            if (length > 0)
                text.insert(at, text.mid(at, 1 + static_cast<qsizetype>(below(random, static_cast<std::size_t>(length)))));
            break;
        default:
            text.truncate(at);
            break;
        }
    }
    return text;
}

// Joins up to `maxTokens` random tokens, possibly none, behind a fixed head. Keeping the prefix
// intact gets the text past the first check, so the effort goes into the parsing behind it.
template <std::size_t N>
QString tokenSoup(std::mt19937_64 &random, const QString &head, const QString (&tokens)[N], std::size_t maxTokens)
{
    QString text = head;
    const std::size_t count = below(random, maxTokens + 1);
    for (std::size_t i = 0; i < count; ++i)
        text += pick(random, tokens);
    return text;
}

bool finite(const LatLng &p) { return std::isfinite(p.latitude) && std::isfinite(p.longitude); }

} // namespace

TEST(CodecRandomInput, SarTexts)
{
    // Mixes separators, digits and line breaks with awkward values: 90.00001 lies just beyond the
    // latitude limit, and there are joined emoji, a lone surrogate, a NUL and an overlong number.
    const QString tokens[] = {
        QStringLiteral("S:"), QStringLiteral(":"), QStringLiteral(","), QStringLiteral("-"), QStringLiteral("."),
        QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("9"), QStringLiteral("46.0569"), QStringLiteral("180"),
        QStringLiteral("90.00001"), QStringLiteral("🔥"), QStringLiteral("\U0001F3D5\uFE0F"), QStringLiteral("\u200D"),
        QStringLiteral("👨‍👩‍👧"), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\u2028"),
        QStringLiteral("\u2029"), QStringLiteral("+"), QStringLiteral("e"), QStringLiteral("Smoke"), QString(QChar(0xD800)),
        QString(QChar(0)), QStringLiteral("99999999999999999999999999999999999999"),
    };
    // Valid starting points with and without a colour index, with notes over several lines, and
    // with leading spaces and coordinates exactly on the limits.
    const QString seeds[] = {
        QStringLiteral("S:🔥:2:46.05690,14.50580:Smoke seen"), QStringLiteral("S:🔥:46.0569,14.5058:Smoke"),
        QStringLiteral("S:📦:3:46.1,14.5:Box\nRed lid\nNear tree"), QStringLiteral("  S:\U0001F3D5\uFE0F:4:-90,180"),
    };
    const int iterations = runFor(0x5A12'0001, [&](std::mt19937_64 &random) {
        const QString text = below(random, 2) ? mutate(random, pick(random, seeds), tokens)
                                              : tokenSoup(random, QStringLiteral("S:"), tokens, 24);
        const auto info = SarMessageParser::parse(text);
        // The results of these two calls are not examined; they only have to return for any text,
        // including text that parse rejects.
        SarMessageParser::getFormatError(text);
        SarMessageParser::extractNotes(text);
        const Message message{.id = QStringLiteral("m"), .text = text};
        ASSERT_EQ(SarMessageParser::enhanceMessage(message).isSarMarker, info.has_value()) << text.toStdString();
        // Rejection is a correct outcome for most random text. Such inputs still count as
        // iterations, so the final count says nothing about how many were decoded.
        if (!info)
            return;
        ASSERT_TRUE(SarMessageParser::isSarMessage(text));
        ASSERT_TRUE(finite(info->location));
        ASSERT_LE(std::fabs(info->location.latitude), 90.0);
        ASSERT_LE(std::fabs(info->location.longitude), 180.0);
        ASSERT_FALSE(info->emoji.isEmpty());
        // The colon separates the fields, so an emoji containing one could not survive being
        // written and parsed again below.
        ASSERT_FALSE(info->emoji.contains(QLatin1Char(':'))) << text.toStdString() << " | " << info->emoji.toStdString();
        ASSERT_FALSE(info->emoji.contains(QLatin1Char('\n')));
        if (info->colorIndex) {
            ASSERT_GE(*info->colorIndex, 0);
            ASSERT_LE(*info->colorIndex, 7);
        }
        if (info->notes) {
            // Blank notes must be reported as absent, not as an empty string.
            ASSERT_FALSE(info->notes->isEmpty());
            ASSERT_EQ(*info->notes, info->notes->trimmed());
        }
        // What we decoded, written again, decodes to the same marker.
        const QString rewritten = SarMessageParser::createSarMessage(info->emoji, info->colorIndex.value_or(0), info->location);
        const auto again = SarMessageParser::parse(rewritten);
        ASSERT_TRUE(again) << rewritten.toStdString();
        ASSERT_EQ(again->emoji, info->emoji);
        // The writer needs an index, so a marker that came without one is written with 0 and reads
        // back as 0, not as absent.
        ASSERT_EQ(again->colorIndex, info->colorIndex.value_or(0));
        // Rounding to five decimals moves a value by at most 5e-6; the limit of 6e-6 leaves room
        // for floating-point error.
        ASSERT_NEAR(again->location.latitude, info->location.latitude, 6e-6); // rounding to 5 decimals
        ASSERT_NEAR(again->location.longitude, info->location.longitude, 6e-6);
    });
    RecordProperty("iterations", iterations);
    // Guards against a run that tests almost nothing: within the budget this fails once an
    // iteration averages about 2.5 ms.
    EXPECT_GT(iterations, 1000);
}

TEST(CodecRandomInput, DrawingTexts)
{
    // JSON pieces in no particular order, with numbers at the edges: 1e400 overflows a double, and
    // 18446744073709551616 is one more than an unsigned 64-bit integer holds.
    const QString tokens[] = {
        QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("\"t\""),
        QStringLiteral("\"c\""), QStringLiteral("\"p\""), QStringLiteral("\"b\""), QStringLiteral(":"), QStringLiteral(","),
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("-1"), QStringLiteral("46.0"),
        QStringLiteral("-14.5"), QStringLiteral("0.00001"), QStringLiteral("1e400"), QStringLiteral("4.6e1"),
        QStringLiteral("1.7976931348623157e308"), QStringLiteral("18446744073709551616"), QStringLiteral("-0.0"),
        QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("\"🏕️\""), QStringLiteral("\"\\ud800\""),
        QStringLiteral(" "), QStringLiteral("\""), QStringLiteral("\\"), QString(QChar(0xDC00)),
    };
    const QString seeds[] = {
        QStringLiteral(R"(D:{"t":0,"c":1,"p":[46.05693,14.50581,46.06,14.51]})"),
        QStringLiteral(R"(D:{"t":1,"c":2,"b":[46.1,14.4,46.0,14.6]})"),
        QStringLiteral(R"(D:{"t":0,"c":9,"p":[]})"),
    };
    const int iterations = runFor(0xD4A3'0002, [&](std::mt19937_64 &random) {
        QString text;
        // Of eight equal chances, one gives deep nesting, three give token soup and four give a
        // mutated seed.
        switch (below(random, 8)) {
        case 0: // deep nesting
            // Up to 19999 open brackets: a decoder that recursed once per bracket could run out of
            // stack.
            text = QStringLiteral("D:") + QString(static_cast<qsizetype>(below(random, 20000)), QLatin1Char('['));
            break;
        case 1:
        case 2:
        case 3:
            text = tokenSoup(random, QStringLiteral("D:"), tokens, 40);
            break;
        default:
            text = mutate(random, pick(random, seeds), tokens);
            break;
        }
        const auto drawing = DrawingMessageParser::parseDrawingMessage(text, QStringLiteral("m"), QStringLiteral("Alpha"));
        if (!drawing)
            return;
        ASSERT_TRUE(DrawingMessageParser::isDrawingMessage(text));
        ASSERT_TRUE(drawing->isReceived);
        ASSERT_FALSE(drawing->isShared);
        // Holds for odd colour numbers in the text as well: whatever was read, the resulting
        // colour must be one of the named ones.
        ASSERT_NE(DrawingColors::colorToName(drawing->color), QStringLiteral("Unknown"));
        ASSERT_FALSE(drawing->id.isEmpty());
        // A drawing is either a line or a rectangle, so a null line() is what makes it valid to
        // dereference rectangle() in the other branch.
        if (const LineDrawing *line = drawing->line()) {
            ASSERT_LE(line->points.size(), MapDrawing::maxNetworkPoints);
            for (const LatLng &p : line->points)
                ASSERT_TRUE(finite(p));
        } else {
            ASSERT_TRUE(finite(drawing->rectangle()->topLeft));
            ASSERT_TRUE(finite(drawing->rectangle()->bottomRight));
        }
        // Finite points alone do not ensure this: adding two coordinates near 1.79e308 while
        // averaging would overflow to infinity.
        ASSERT_TRUE(finite(drawing->getCenter()));
        // Written again it decodes to the same network form, and the stored form reads back.
        const QString rewritten = DrawingMessageParser::createDrawingMessage(*drawing);
        const auto again = DrawingMessageParser::parseDrawingMessage(rewritten, std::nullopt, std::nullopt);
        ASSERT_TRUE(again) << rewritten.toStdString();
        // The network forms are compared, not the shapes, because writing rounds the coordinates.
        // The stored form below must keep the shape exactly.
        ASSERT_EQ(again->toNetworkJson(), drawing->toNetworkJson()) << rewritten.toStdString();
        const auto stored = MapDrawing::fromJson(nlohmann::json::parse(drawing->toJson().dump()));
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->shape, drawing->shape);
    });
    RecordProperty("iterations", iterations);
    EXPECT_GT(iterations, 1000);
}

TEST(CodecRandomInput, LppPayloads)
{
    const quint8 knownTypes[] = {0, 1, 2, 3, 101, 102, 103, 104, 113, 115, 116, 134, 136};
    const QByteArray seeds[] = {
        QByteArray::fromHex("03670110056700ff"),
        QByteArray::fromHex("0167ffd7067104d2fb2e0000"),
        QByteArray::fromHex("0188c4c5be024857dd0010270000" "0074019a" "026850" "03732764"),
        QByteArray::fromHex("0102019a03650190016601" "0186000100020003"),
    };
    const int iterations = runFor(0x1770'0003, [&](std::mt19937_64 &random) {
        QByteArray bytes;
        if (below(random, 2)) {
            bytes = pick(random, seeds);
            const std::size_t edits = 1 + below(random, 4);
            // Truncation can empty the payload partway through the edits; the loop must then stop,
            // as below() cannot take a bound of 0.
            for (std::size_t e = 0; e < edits && !bytes.isEmpty(); ++e) {
                // Unlike in mutate, the position is always an existing byte, since the first case
                // overwrites it.
                const auto at = static_cast<qsizetype>(below(random, static_cast<std::size_t>(bytes.size())));
                switch (below(random, 3)) {
                case 0:
                    bytes[at] = static_cast<char>(below(random, 256));
                    break;
                case 1:
                    bytes.truncate(at);
                    break;
                default:
                    // An inserted byte shifts all that follow, so old value bytes are read as
                    // channels and types.
                    bytes.insert(at, static_cast<char>(pick(random, knownTypes)));
                    break;
                }
            }
        } else {
            // Records of known types with random values, often cut short.
            const std::size_t records = below(random, 8);
            for (std::size_t r = 0; r < records; ++r) {
                bytes.append(static_cast<char>(below(random, 256)));
                // About nine records in ten get a known type; the rest get any byte, which
                // exercises the handling of unknown types.
                bytes.append(static_cast<char>(below(random, 10) ? pick(random, knownTypes) : below(random, 256)));
                // Between 0 and 12 value bytes whatever the type needs, so a record may be too
                // short or too long and the next one is read out of step.
                const std::size_t valueBytes = below(random, 13);
                for (std::size_t b = 0; b < valueBytes; ++b)
                    bytes.append(static_cast<char>(below(random, 256)));
            }
        }
        const ContactTelemetry t = CayenneLppParser::parse(bytes);
        // Required for every payload, including an empty one, as nothing here is rejected as a
        // whole.
        ASSERT_TRUE(t.timestamp.isValid());
        if (t.batteryPercentage) {
            ASSERT_GE(*t.batteryPercentage, 0.0);
            ASSERT_LE(*t.batteryPercentage, 100.0);
        }
        for (const auto &value : {t.batteryMilliVolts, t.temperature, t.humidity, t.pressure}) {
            if (value) {
                ASSERT_TRUE(std::isfinite(*value));
            }
        }
        if (t.gpsLocation) {
            ASSERT_TRUE(finite(*t.gpsLocation));
        }
        // Extra data is either absent or an object with content; an empty object would make
        // readers treat nothing as something.
        if (t.extraSensorData) {
            ASSERT_TRUE(t.extraSensorData->is_object());
            ASSERT_FALSE(t.extraSensorData->empty());
        }
    });
    RecordProperty("iterations", iterations);
    EXPECT_GT(iterations, 1000);
}
