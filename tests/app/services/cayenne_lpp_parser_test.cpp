/*
 * Checks how a sensor payload, a run of records made of a channel byte, a type byte and a value,
 * becomes one ContactTelemetry. A table of hex payloads covers the scaling of each record type,
 * repeated records, and payloads that are cut short or hold an unknown type. Two further tests pin
 * the log lines written during parsing. Parsing does not fail as a whole: it stops at the first
 * record it cannot read and keeps what came before.
 */
#include "services/cayenne_lpp_parser.h"

#include "core/clock.h"
#include "core/logging.h"

#include <gtest/gtest.h>

namespace {

// What a payload decodes to; unset fields must stay empty.
struct Expected {
    std::optional<LatLng> gps;
    std::optional<double> batteryPercentage;
    std::optional<double> batteryMilliVolts;
    std::optional<double> temperature;
    std::optional<double> humidity;
    std::optional<double> pressure;
    std::optional<nlohmann::ordered_json> extras;
};

// Exact: the scalings are fixed divisions, so every value has one right double.
void expectValue(const std::optional<double> &actual, const std::optional<double> &expected, const char *what)
{
    EXPECT_EQ(actual, expected) << what;
}

} // namespace

TEST(CayenneLppParser, DecodesPublishedAndOwnVectors)
{
    using J = nlohmann::ordered_json;
    // Apart from the GPS record, multi-byte values are big-endian and signed where negatives
    // occur: 0110 is 272, so 27.2 degrees, and ff38 is -200, so -20.0. Voltage comes in
    // hundredths: 019a is 410, so 4.1 V. The percentage spans 3.0 to 4.2 V and is clamped to 0 and
    // 100, so 4.1 V gives 1.1 / 1.2 * 100. Its last digits are double rounding, and reordering the
    // formula can break the exact comparison.
    const std::pair<const char *, Expected> cases[] = {
        {"", {}},
        // Two temperature records: 27.2 °C then 25.5 °C, the later one wins.
        {"03670110056700ff", {.temperature = 25.5}},
        {"0167ffd7067104d2fb2e0000", {.temperature = -4.1, .extras = J{{"accelerometer_6", {{"x", 1.234}, {"y", -1.234}, {"z", 0.0}}}}}},
        {"016700d7", {.temperature = 21.5}},
        {"0167ff38", {.temperature = -20.0}},
        {"026850", {.humidity = 40.0}},
        {"03732764", {.pressure = 1008.4}},
        {"0074019a", {.batteryPercentage = 91.66666666666664, .batteryMilliVolts = 4100}},
        {"0074012c", {.batteryPercentage = 0.0, .batteryMilliVolts = 3000}},
        {"007401b8", {.batteryPercentage = 100.0, .batteryMilliVolts = 4400}},
        {"09740000", {.batteryPercentage = 0.0, .batteryMilliVolts = 0}},
        // Analog input: the battery only on channel 0 or 1.
        {"0102019a", {.batteryPercentage = 91.66666666666664, .batteryMilliVolts = 4100, .extras = J{{"analog_input_1", 4.1}}}},
        {"0002fed4", {.batteryPercentage = 0.0, .batteryMilliVolts = -3000, .extras = J{{"analog_input_0", -3.0}}}},
        {"0502019a", {.extras = J{{"analog_input_5", 4.1}}}},
        {"0303ff9c", {.extras = J{{"analog_output_3", -1.0}}}},
        // Own GPS record: three little-endian signed 32-bit values.
        {"0188c4c5be024857dd0010270000", {.gps = LatLng{46.0569, 14.5058}, .extras = J{{"altitude_1", 100.0}}}},
        {"02883c3a41fdb8a822fff0d8ffff", {.gps = LatLng{-46.0569, -14.5058}, .extras = J{{"altitude_2", -100.0}}}},
        // Digital, illuminance, presence, gyrometer.
        {"0700010801ff", {.extras = J{{"digital_input_7", 1}, {"digital_output_8", 255}}}},
        {"0465ffff0a6601", {.extras = J{{"illuminance_4", 65535}, {"presence_10", 1}}}},
        {"ff86007bff850000", {.extras = J{{"gyrometer_255", {{"x", 1.23}, {"y", -1.23}, {"z", 0.0}}}}}},
        // Same key twice: the later value replaces the earlier one in place.
        {"0102019a0174012c0102012c", {.batteryPercentage = 0.0, .batteryMilliVolts = 3000, .extras = J{{"analog_input_1", 3.0}}}},
        // Two voltage records: the second one's battery values win.
        {"0074019a017401a4", {.batteryPercentage = 1.2 / 1.2 * 100, .batteryMilliVolts = 4200}},
        // Unknown type: decoding stops there.
        {"016700d709990102", {.temperature = 21.5}},
        {"0999026850", {}},
        // Cut short: the values before stay, the cut record adds nothing.
        {"016700d70268", {.temperature = 21.5}},
        {"016700d701", {.temperature = 21.5}},
        {"016700d70188c4c5be024857dd001027", {.temperature = 21.5}},
        {"0171000100020003016700d7", {.temperature = 21.5, .extras = J{{"accelerometer_1", {{"x", 0.001}, {"y", 0.002}, {"z", 0.003}}}}}},
        {"01710001000200", {}},
        {"0167", {}},
    };
    // The clock is frozen because the payload holds no time of its own: the timestamp is the
    // moment of parsing, even for an empty payload.
    const QDateTime decodedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    bw::ManualClock clock(decodedAt.toMSecsSinceEpoch());
    bw::ScopedClock scoped(clock);
    for (const auto &[hex, expected] : cases) {
        // Adds the payload to each failure message, since all the cases share the checks below.
        SCOPED_TRACE(hex);
        QByteArray bytes = QByteArray::fromHex(hex);
        const ContactTelemetry t = CayenneLppParser::parse(bytes);
        EXPECT_EQ(t.gpsLocation, expected.gps);
        expectValue(t.batteryPercentage, expected.batteryPercentage, "battery %");
        expectValue(t.batteryMilliVolts, expected.batteryMilliVolts, "battery mV");
        expectValue(t.temperature, expected.temperature, "temperature");
        expectValue(t.humidity, expected.humidity, "humidity");
        expectValue(t.pressure, expected.pressure, "pressure");
        // ordered_json compares objects in key order, so extras must also appear in the order in
        // which their records were first read.
        EXPECT_EQ(t.extraSensorData, expected.extras) << (t.extraSensorData ? t.extraSensorData->dump() : "none");
        EXPECT_EQ(t.timestamp, decodedAt);
    }
}

TEST(CayenneLppParser, LogsEveryStep)
{
    // Built from local time, and the log is expected to print the same local time, so the last
    // line below does not depend on the time zone of the machine.
    bw::ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)).toMSecsSinceEpoch());
    bw::ScopedClock scoped(clock);
    bw::LogCapture log;
    // Three records: 00 74 019a is a voltage at position 0, 01 67 00d7 a temperature at position
    // 4, and 02 68 at position 8 lacks its value byte.
    CayenneLppParser::parse(QByteArray::fromHex("0074019a016700d70268"));
    // The whole log is compared, so line order and indentation count. The cut third record is
    // still numbered and counted, and the summary follows the error with the values read before
    // it.
    const QStringList expected = {
        QStringLiteral("  [CayenneLPP] Parsing LPP data..."),
        QStringLiteral("    Data length: 10 bytes"),
        QStringLiteral("    Data (hex): 00 74 01 9a 01 67 00 d7 02 68"),
        QStringLiteral("    [Field 1] Position: 0"),
        QStringLiteral("      Channel: 0"),
        QStringLiteral("      Type: 116 (0x74)"),
        QStringLiteral("      Voltage (raw): 410"),
        QStringLiteral("      Voltage: 4.1V"),
        QStringLiteral("      → Battery: 91.7% (4100mV)"),
        QStringLiteral("    [Field 2] Position: 4"),
        QStringLiteral("      Channel: 1"),
        QStringLiteral("      Type: 103 (0x67)"),
        QStringLiteral("      Temperature (raw): 215"),
        QStringLiteral("      Temperature: 21.5°C"),
        QStringLiteral("    [Field 3] Position: 8"),
        QStringLiteral("      Channel: 2"),
        QStringLiteral("      Type: 104 (0x68)"),
        QStringLiteral("      ❌ Parsing error: Exception: Buffer overflow: attempting to read beyond buffer length"),
        QStringLiteral("    Parsed 3 fields"),
        QStringLiteral("  ✅ [CayenneLPP] Parsing complete"),
        QStringLiteral("    GPS: none"),
        QStringLiteral("    Battery: 91.7%"),
        QStringLiteral("    Temperature: 21.5°C"),
        QStringLiteral("    Timestamp: 2024-03-05T14:07:09.123 (parse time, NOT device collection time)"),
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(CayenneLppParser, LogsValueLinesOfEachKind)
{
    bw::LogCapture log;
    // The records are 4.1 V analog input, 0190 for 400 lux, presence 1, 50 for 80 / 2 = 40.0 % and
    // a gyrometer in hundredths. Only selected lines are checked, in no particular order.
    CayenneLppParser::parse(QByteArray::fromHex("0102019a03650190016601026850" "0186000100020003"));
    for (const char *line : {"      Analog Input (raw): 410", "      Analog Input (volts): 4.1V",
                             "      Illuminance: 400 lux", "      Presence: 1", "      Humidity (raw): 80",
                             "      Humidity: 40.0%", "      Type: 134 (0x86)", "      Gyrometer: x=0.01, y=0.02, z=0.03"}) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.lines().join('\n').toStdString();
    }

    // Without clearing, lines from the previous payload could satisfy the checks of the next one.
    log.clear();
    CayenneLppParser::parse(QByteArray::fromHex("0188c4c5be024857dd0010270000"));
    EXPECT_TRUE(log.contains(QStringLiteral("      GPS Location (raw): lat=46056900, lon=14505800, alt=10000")));
    EXPECT_TRUE(log.contains(QStringLiteral("      GPS Location: 46.0569°, 14.5058°, altitude=100.0m")));
    EXPECT_TRUE(log.contains(QStringLiteral("    GPS: 46.0569°, 14.5058°")));

    log.clear();
    // The unknown record counts as the second field, and the two bytes after its type are skipped
    // because its length is not known.
    CayenneLppParser::parse(QByteArray::fromHex("016700d709990102"));
    EXPECT_TRUE(log.contains(QStringLiteral("      ⚠️ Unknown type, skipping remaining 2 bytes")));
    EXPECT_TRUE(log.contains(QStringLiteral("    Parsed 2 fields")));

    log.clear();
    // A lone channel byte with no type behind it also counts as a field.
    CayenneLppParser::parse(QByteArray::fromHex("016700d701"));
    EXPECT_TRUE(log.contains(QStringLiteral("      ❌ Parsing error: Exception: Buffer overflow: attempting to read beyond buffer length")));
    EXPECT_TRUE(log.contains(QStringLiteral("    Parsed 2 fields")));

    log.clear();
    // An empty payload still logs the header and the summary, with none for the missing values.
    CayenneLppParser::parse(QByteArray());
    EXPECT_TRUE(log.contains(QStringLiteral("    Parsed 0 fields")));
    EXPECT_TRUE(log.contains(QStringLiteral("    Data (hex): ")));
    EXPECT_TRUE(log.contains(QStringLiteral("    Battery: none")));
    EXPECT_TRUE(log.contains(QStringLiteral("    Temperature: none")));
}
