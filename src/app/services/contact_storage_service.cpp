/*
 * Writes the contact list as JSON under one storage key and reads it back. Saving passes
 * _contactToJson to stored_list::writeLast; loading passes stored_list::read a callback that turns
 * each element into a Contact through _contactFromJson. Telemetry is nested in its contact and has
 * its own pair of functions. The key names of each writer and its reader must stay the same, or
 * stored data no longer loads. Exceptions from parsing and saving end in the log and do not reach
 * the caller.
 */
#include "services/contact_storage_service.h"

#include "core/logging.h"
#include "prefs/preference_store.h"
#include "core/stored_json.h"
#include "services/stored_list.h"

#include <cmath>

using namespace bw::stored_json;

// Renaming this key would leave the contacts already saved under it unread.
const QString ContactStorageService::storageKey = QStringLiteral("stored_contacts");

namespace {

// Searches nested arrays and objects depth first and stops at the first NaN or infinity. Integers,
// strings, booleans and null count as finite.
bool hasNonFinite(const Json &value)
{
    if (value.is_number_float())
        return !std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const Json &item : value) {
            if (hasNonFinite(item))
                return true;
        }
    }
    return false;
}

// JSON has no form for NaN or infinity; such a decoded value is stored as null rather than letting
// the writer turn it into something that no longer reads back as a number.
Json withoutNonFinite(const Json &value)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        return nullptr;
    if (!value.is_structured())
        return value;
    // Starts from a full copy, so object keys and array positions stay as they were and only the
    // values are replaced: an x of NaN beside a y of 1.5 becomes null beside 1.5.
    Json copy = value;
    for (auto &item : copy)
        item = withoutNonFinite(item);
    return copy;
}

} // namespace

void ContactStorageService::_telemetryToJson(TextWriter &out, const ContactTelemetry &telemetry)
{
    out.beginObject();
    // The key is written in both cases, with null standing for no position; _telemetryFromJson
    // reads it as an optional object.
    out.key("gpsLocation");
    if (telemetry.gpsLocation) {
        out.beginObject();
        out.key("latitude").floatOrNull(telemetry.gpsLocation->latitude);
        out.key("longitude").floatOrNull(telemetry.gpsLocation->longitude);
        out.endObject();
    } else {
        out.null();
    }
    out.key("batteryPercentage").floatOrNull(telemetry.batteryPercentage);
    out.key("batteryMilliVolts").floatOrNull(telemetry.batteryMilliVolts);
    out.key("temperature").floatOrNull(telemetry.temperature);
    out.key("humidity").floatOrNull(telemetry.humidity);
    out.key("pressure").floatOrNull(telemetry.pressure);
    // Stored as milliseconds since the epoch, which does not depend on the time zone.
    out.key("timestampMillis").integer(telemetry.timestamp.toMSecsSinceEpoch());
    const auto &extra = telemetry.extraSensorData;
    out.key("extraSensorData");
    if (!extra)
        out.null();
    else
        out.json(hasNonFinite(*extra) ? withoutNonFinite(*extra) : *extra);
    out.endObject();
}

void ContactStorageService::_contactToJson(TextWriter &out, const Contact &contact)
{
    out.beginObject();
    out.key("publicKey").base64(contact.publicKey);
    // Stored as the type's number, which ContactType::fromValue turns back on loading.
    out.key("type").integer(contact.type.value());
    out.key("flags").integer(contact.flags);
    out.key("outPathLen").integer(contact.outPathLen);
    out.key("outPath").base64(contact.outPath);
    out.key("advName").string(contact.advName);
    out.key("lastAdvert").integer(contact.lastAdvert);
    out.key("advLat").integer(contact.advLat);
    out.key("advLon").integer(contact.advLon);
    out.key("lastMod").integer(contact.lastMod);
    out.key("telemetry");
    if (contact.telemetry)
        _telemetryToJson(out, *contact.telemetry);
    else
        out.null();
    out.endObject();
}

// All or nothing: an exception from one field drops the whole telemetry, including the fields
// already read.
std::optional<ContactTelemetry> ContactStorageService::_telemetryFromJson(const Json &object)
{
    try {
        RecordReader fields(object);
        ContactTelemetry telemetry;
        if (const Json *gps = fields.optionalObject("gpsLocation")) {
            RecordReader position(*gps);
            telemetry.gpsLocation = LatLng{position.requireFloat("latitude"), position.requireFloat("longitude")};
        }
        telemetry.batteryPercentage = fields.optionalFloat("batteryPercentage");
        telemetry.batteryMilliVolts = fields.optionalFloat("batteryMilliVolts");
        telemetry.temperature = fields.optionalFloat("temperature");
        telemetry.humidity = fields.optionalFloat("humidity");
        telemetry.pressure = fields.optionalFloat("pressure");
        telemetry.timestamp = fields.requireTime("timestampMillis");
        if (const Json *extra = fields.optionalObject("extraSensorData"))
            telemetry.extraSensorData = *extra;
        return telemetry;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [ContactStorage] Error parsing telemetry from JSON: ") + bw::errorText(error));
        return std::nullopt;
    }
}

// Gives nothing when a field of the contact itself throws, so a Contact with only some of its
// required fields is never returned.
std::optional<Contact> ContactStorageService::_contactFromJson(const Json &element)
{
    try {
        RecordReader fields(element);
        Contact contact{
            .publicKey = fields.requireBase64("publicKey"),
            .type = ContactType::fromValue(fields.requireInt("type")),
            .flags = fields.requireInt("flags"),
            .outPathLen = fields.requireInt("outPathLen"),
            .outPath = fields.requireBase64("outPath"),
            .advName = fields.requireString("advName"),
            .lastAdvert = fields.requireInt64("lastAdvert"),
            .advLat = fields.requireInt("advLat"),
            .advLon = fields.requireInt("advLon"),
            .lastMod = fields.requireInt64("lastMod"),
        };
        // _telemetryFromJson catches its own errors, so damaged telemetry costs the contact only
        // its telemetry and not its place in the list.
        if (const Json *telemetry = fields.optionalObject("telemetry"))
            contact.telemetry = _telemetryFromJson(*telemetry);
        return contact;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [ContactStorage] Error parsing contact from JSON: ") + bw::errorText(error));
        return std::nullopt;
    }
}

QCoro::Task<QList<Contact>> ContactStorageService::loadContacts(LoadOptions options) const
{
    QList<Contact> contacts;
    qsizetype excluded = 0;
    // Not awaited: the callback captures the local list and counter by reference, and both are
    // used as soon as this call returns.
    const auto outcome = stored_list::read(
        storageKey,
        {.absentLine = QStringLiteral("ℹ️ [ContactStorage] No stored contacts found"),
         .errorPrefix = QStringLiteral("❌ [ContactStorage] Error loading contacts: ")},
        [&](const Json &element) {
            auto contact = _contactFromJson(element);
            // An unreadable element is skipped, already logged by _contactFromJson, and the other
            // contacts still load.
            if (!contact)
                return;
            if (options.excludePublicKey && contact->publicKey == *options.excludePublicKey) {
                bw::logDebug(QStringLiteral("ℹ️ [ContactStorage] Excluding contact with matching public key: ")
                             + contact->advName);
                // Counted apart from unreadable elements, so the number in the summary line covers
                // key matches only.
                ++excluded;
                return;
            }
            contacts.append(std::move(*contact));
        });
    // Drops whatever the callback has gathered: an absent or failed read yields an empty list, not
    // a partial one.
    if (outcome != stored_list::ReadOutcome::read)
        co_return QList<Contact>();
    QString line = QStringLiteral("✅ [ContactStorage] Loaded ") + QString::number(contacts.size())
                   + QStringLiteral(" contacts from storage");
    if (options.excludePublicKey)
        line += QStringLiteral(" (") + QString::number(excluded) + QStringLiteral(" excluded)");
    bw::logDebug(line);
    co_return contacts;
}

QCoro::Task<> ContactStorageService::saveContacts(QList<Contact> contacts) const
{
    // A failed save is only logged; the task completes normally either way, so a caller cannot
    // tell the two apart from the result.
    try {
        // The log line reports the count returned here and not contacts.size(), because the write
        // is also given maxStoredContacts.
        const qsizetype stored = stored_list::writeLast(storageKey, contacts, maxStoredContacts, &_contactToJson);
        bw::logDebug(QStringLiteral("✅ [ContactStorage] Saved ") + QString::number(stored)
                     + QStringLiteral(" contacts to storage"));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [ContactStorage] Error saving contacts: ") + bw::errorText(error));
    }
    // Nothing in the body is awaited, so this statement is what makes the function a coroutine and
    // gives the caller its Task.
    co_return;
}
