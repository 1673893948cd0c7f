/*
 * Turns a telemetry payload into a ContactTelemetry. parse() walks the bytes record by record: a
 * channel byte, a type byte, then a value whose size follows from the type alone.
 * Decoder::decode() reads that value and gathers it either in a field of the telemetry or in a
 * JSON object of extras keyed by kind and channel. Its RecordResult tells the loop whether to go
 * on. Once the loop is over, finish() stamps the time and moves the result out, so it comes last.
 */
#include "services/cayenne_lpp_parser.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "services/byte_reader.h"

#include <string>

namespace {

// The second byte of a record. The code decides both how many value bytes decode() consumes and
// how they are scaled, so a new type needs its exact size there or the records after it are read
// out of step.
enum LppType : quint8 {
    digitalInput = 0,
    digitalOutput = 1,
    analogInput = 2,
    analogOutput = 3,
    illuminance = 101,
    presence = 102,
    temperature = 103,
    humidity = 104,
    accelerometer = 113,
    barometer = 115,
    voltage = 116,
    gyrometer = 134,
    gpsLocation = 136,
};

// The ends of the linear scale that setBattery() maps to 0 and 100 percent.
constexpr double emptyBatteryVolts = 3.0;
constexpr double fullBatteryVolts = 4.2;
// Written out rather than fullBatteryVolts - emptyBatteryVolts, which is 1.2000000000000002 in
// doubles and shifts every percentage in its last digits.
constexpr double batteryVoltsSpan = 1.2;

void logValue(const QString &text) { bw::logDebug(QStringLiteral("      ") + text); }

QString number(double value) { return bw::formatDouble(value); }
QString oneDecimal(double value) { return bw::formatFixed(value, 1); }

std::optional<qint16> readInt16BE(BufferReader &reader)
{
    const auto value = reader.readUInt16BE();
    if (!value)
        return std::nullopt;
    // Reinterprets the bits as two's complement: 0xFF9C is read as 65436 and becomes -100.
    return static_cast<qint16>(*value);
}

std::optional<qint32> readInt32LE(BufferReader &reader)
{
    const auto value = reader.readUInt32LE();
    if (!value)
        return std::nullopt;
    // The same reinterpretation for 32 bits: 0xFFFFFFFF becomes -1.
    return static_cast<qint32>(*value);
}

struct Axes {
    double x;
    double y;
    double z;
};

// Three signed 16-bit values, 6 bytes in all, each divided by the divisor. If one is missing the
// whole set is dropped.
std::optional<Axes> readAxes(BufferReader &reader, double divisor)
{
    // Separate statements fix the order x, y, z; as arguments of one function call the reads could
    // run in a different order.
    const auto x = readInt16BE(reader);
    const auto y = readInt16BE(reader);
    const auto z = readInt16BE(reader);
    if (!x || !y || !z)
        return std::nullopt;
    return Axes{*x / divisor, *y / divisor, *z / divisor};
}

// Only decoded lets parse() continue. The other two end its loop and differ in the line that is
// logged.
enum class RecordResult { decoded, truncated, unknownType };

// Collects the decoded values of one payload.
class Decoder {
public:
    // Expects the reader to stand just after the type byte. A value is stored only after the whole
    // record has been read, so a truncated one leaves nothing half written.
    RecordResult decode(quint8 channel, quint8 type, BufferReader &reader);

    // Moves the members out, so the decoder and the reference from telemetry() are not to be read
    // for values afterwards.
    ContactTelemetry finish()
    {
        m_telemetry.timestamp = bw::Clock::instance().nowUtc();
        // Without extras the optional stays unset instead of holding an empty object.
        if (!m_extras.empty())
            m_telemetry.extraSensorData = std::move(m_extras);
        return std::move(m_telemetry);
    }
    const ContactTelemetry &telemetry() const { return m_telemetry; }

private:
    template <typename Value>
    void setExtra(const char *kind, quint8 channel, const Value &value)
    {
        // Kind "presence_" on channel 3 gives the key "presence_3". A second record of the same
        // kind and channel replaces the first.
        m_extras[kind + std::to_string(channel)] = value;
    }

    // Fills both battery fields from one voltage. The percentage is held within 0 to 100, while
    // the millivolts keep the measured value: 4.5 V gives 100 percent and 4500 mV.
    void setBattery(double volts)
    {
        // For 3.6 V this is 0.6 / 1.2 * 100, about 50 percent.
        double percent = (volts - emptyBatteryVolts) / batteryVoltsSpan * 100;
        if (volts <= emptyBatteryVolts)
            percent = 0;
        else if (volts >= fullBatteryVolts)
            percent = 100;
        m_telemetry.batteryPercentage = percent;
        m_telemetry.batteryMilliVolts = volts * 1000;
        logValue(QStringLiteral("→ Battery: ") + oneDecimal(percent) + QStringLiteral("% (")
                 + bw::formatFixed(volts * 1000, 0) + QStringLiteral("mV)"));
    }

    // A scaled reading of one of the record's own fields, logged raw and with 1 decimal.
    template <typename Raw>
    static RecordResult setMeasurement(const std::optional<Raw> &raw, double divisor, std::optional<double> &field,
                                       const QString &name, const QString &unit)
    {
        if (!raw)
            return RecordResult::truncated;
        // The field has no channel, so when a payload holds several records of this type the last
        // one stays. A raw temperature of 235 with divisor 10 gives 23.5.
        field = *raw / divisor;
        logValue(name + QStringLiteral(" (raw): ") + QString::number(*raw));
        logValue(name + QStringLiteral(": ") + oneDecimal(*field) + unit);
        return RecordResult::decoded;
    }

    void setAxes(const char *kind, quint8 channel, const QString &logName, const Axes &axes)
    {
        // The three axes are stored as one nested object under a single key, such as
        // "accelerometer_2".
        setExtra(kind, channel, nlohmann::ordered_json{{"x", axes.x}, {"y", axes.y}, {"z", axes.z}});
        logValue(logName + QStringLiteral(": x=") + number(axes.x) + QStringLiteral(", y=") + number(axes.y)
                 + QStringLiteral(", z=") + number(axes.z));
    }

    ContactTelemetry m_telemetry;
    nlohmann::ordered_json m_extras = nlohmann::ordered_json::object();
};

RecordResult Decoder::decode(quint8 channel, quint8 type, BufferReader &reader)
{
    switch (type) {
    // These three types share one layout, a single unsigned byte, and differ only in key and log
    // text.
    case digitalInput:
    case digitalOutput:
    case presence: {
        const auto value = reader.readUInt8();
        if (!value)
            return RecordResult::truncated;
        const bool input = type == digitalInput;
        const bool output = type == digitalOutput;
        setExtra(input ? "digital_input_" : output ? "digital_output_" : "presence_", channel, *value);
        logValue((input ? QStringLiteral("Digital Input: ") : output ? QStringLiteral("Digital Output: ") : QStringLiteral("Presence: "))
                 + QString::number(*value));
        return RecordResult::decoded;
    }
    case analogInput:
    case analogOutput: {
        const auto raw = readInt16BE(reader);
        if (!raw)
            return RecordResult::truncated;
        // Signed hundredths: a raw 370 is 3.7 and a raw -50 is -0.5.
        const double volts = *raw / 100.0;
        const bool input = type == analogInput;
        const QString name = input ? QStringLiteral("Analog Input") : QStringLiteral("Analog Output");
        setExtra(input ? "analog_input_" : "analog_output_", channel, volts);
        logValue(name + QStringLiteral(" (raw): ") + QString::number(*raw));
        logValue(name + QStringLiteral(" (volts): ") + number(volts) + QLatin1Char('V'));
        // An analog input on channel 0 or 1 also counts as the battery voltage, in addition to its
        // entry in the extras. On higher channels, and for analog outputs, only the extra is kept.
        if (input && channel <= 1)
            setBattery(volts);
        return RecordResult::decoded;
    }
    case illuminance: {
        const auto lux = reader.readUInt16BE();
        if (!lux)
            return RecordResult::truncated;
        setExtra("illuminance_", channel, *lux);
        logValue(QStringLiteral("Illuminance: ") + QString::number(*lux) + QStringLiteral(" lux"));
        return RecordResult::decoded;
    }
    case temperature:
        return setMeasurement(readInt16BE(reader), 10.0, m_telemetry.temperature, QStringLiteral("Temperature"),
                              QStringLiteral("°C"));
    case humidity:
        // One byte in half percent steps: a raw 101 is 50.5.
        return setMeasurement(reader.readUInt8(), 2.0, m_telemetry.humidity, QStringLiteral("Humidity"),
                              QStringLiteral("%"));
    case accelerometer:
    case gyrometer: {
        const bool accel = type == accelerometer;
        // The two types share the layout but not the scale: a raw 1500 is 1.5 for the
        // accelerometer and 15 for the gyrometer.
        const auto axes = readAxes(reader, accel ? 1000.0 : 100.0);
        if (!axes)
            return RecordResult::truncated;
        setAxes(accel ? "accelerometer_" : "gyrometer_", channel,
                accel ? QStringLiteral("Accelerometer") : QStringLiteral("Gyrometer"), *axes);
        return RecordResult::decoded;
    }
    case barometer:
        return setMeasurement(reader.readUInt16BE(), 10.0, m_telemetry.pressure, QStringLiteral("Barometer"),
                              QStringLiteral(" hPa"));
    // Unlike an analog input, this sets the battery on every channel and leaves no extra. It
    // writes the same fields, so whichever of the two comes later in the payload wins.
    case voltage: {
        const auto raw = reader.readUInt16BE();
        if (!raw)
            return RecordResult::truncated;
        const double volts = *raw / 100.0;
        logValue(QStringLiteral("Voltage (raw): ") + QString::number(*raw));
        logValue(QStringLiteral("Voltage: ") + number(volts) + QLatin1Char('V'));
        setBattery(volts);
        return RecordResult::decoded;
    }
    case gpsLocation: {
        // Three reads in payload order, 12 bytes together. They are checked as a group, so a
        // position is not stored without its altitude.
        const auto lat = readInt32LE(reader);
        const auto lon = readInt32LE(reader);
        const auto alt = readInt32LE(reader);
        if (!lat || !lon || !alt)
            return RecordResult::truncated;
        // A raw latitude of 12500000 becomes 12.5 degrees.
        const LatLng position{*lat / 1'000'000.0, *lon / 1'000'000.0};
        const double metres = *alt / 100.0;
        m_telemetry.gpsLocation = position;
        // The position is built from latitude and longitude alone, so the altitude goes to the
        // extras, in metres: a raw 12345 is 123.45.
        setExtra("altitude_", channel, metres);
        logValue(QStringLiteral("GPS Location (raw): lat=") + QString::number(*lat) + QStringLiteral(", lon=")
                 + QString::number(*lon) + QStringLiteral(", alt=") + QString::number(*alt));
        logValue(QStringLiteral("GPS Location: ") + number(position.latitude) + QStringLiteral("°, ")
                 + number(position.longitude) + QStringLiteral("°, altitude=") + number(metres) + QLatin1Char('m'));
        return RecordResult::decoded;
    }
    default:
        // The value's size is unknown here and the record carries no length, so the next record
        // cannot be found.
        return RecordResult::unknownType;
    }
}

} // namespace

ContactTelemetry CayenneLppParser::parse(const QByteArray &bytes)
{
    bw::logDebug(QStringLiteral("  [CayenneLPP] Parsing LPP data..."));
    bw::logDebug(QStringLiteral("    Data length: ") + QString::number(bytes.size()) + QStringLiteral(" bytes"));
    bw::logDebug(QStringLiteral("    Data (hex): ") + bw::toHex(bytes, u" "));

    BufferReader reader(bytes);
    Decoder decoder;
    int count = 0;
    // Each pass consumes at least the channel byte, so the loop ends. The payload 01 67 00 EB is
    // one record: channel 1, type 103 (temperature), raw 235, hence 23.5 °C.
    while (reader.remaining() > 0) {
        ++count;
        bw::logDebug(QStringLiteral("    [Field ") + QString::number(count) + QStringLiteral("] Position: ")
                     + QString::number(reader.offset()));
        const quint8 channel = reader.readUInt8().value_or(0); // cannot fail: a byte remains
        bw::logDebug(QStringLiteral("      Channel: ") + QString::number(channel));
        const auto type = reader.readUInt8();
        // A single byte was left at the end: a channel without a type.
        if (!type) {
            logValue(QStringLiteral("❌ Parsing error: ") + BufferReader::overflowErrorText());
            break;
        }
        bw::logDebug(QStringLiteral("      Type: ") + QString::number(*type) + QStringLiteral(" (0x")
                     + bw::toHex(QByteArray(1, static_cast<char>(*type))) + QLatin1Char(')'));
        const RecordResult result = decoder.decode(channel, *type, reader);
        if (result == RecordResult::unknownType) {
            logValue(QStringLiteral("⚠️ Unknown type, skipping remaining ") + QString::number(reader.remaining())
                     + QStringLiteral(" bytes"));
            break;
        }
        if (result == RecordResult::truncated) {
            logValue(QStringLiteral("❌ Parsing error: ") + BufferReader::overflowErrorText());
            break;
        }
    }

    // A reference into the decoder, used for the summary lines below; it has to be read before
    // finish() moves the telemetry away.
    const ContactTelemetry &decoded = decoder.telemetry();
    bw::logDebug(QStringLiteral("    Parsed ") + QString::number(count) + QStringLiteral(" fields"));
    bw::logDebug(QStringLiteral("  ✅ [CayenneLPP] Parsing complete"));
    bw::logDebug(QStringLiteral("    GPS: ")
                 + (decoded.gpsLocation ? number(decoded.gpsLocation->latitude) + QStringLiteral("°, ")
                            + number(decoded.gpsLocation->longitude) + QStringLiteral("°")
                                        : QStringLiteral("none")));
    bw::logDebug(QStringLiteral("    Battery: ")
                 + (decoded.batteryPercentage ? oneDecimal(*decoded.batteryPercentage) + QLatin1Char('%')
                                              : QStringLiteral("none")));
    bw::logDebug(QStringLiteral("    Temperature: ")
                 + (decoded.temperature ? oneDecimal(*decoded.temperature) + QStringLiteral("°C") : QStringLiteral("none")));
    ContactTelemetry telemetry = decoder.finish();
    bw::logDebug(QStringLiteral("    Timestamp: ") + telemetry.timestamp.toLocalTime().toString(Qt::ISODateWithMs)
                 + QStringLiteral(" (parse time, NOT device collection time)"));
    return telemetry;
}
