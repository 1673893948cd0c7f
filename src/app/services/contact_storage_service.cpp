#include "services/contact_storage_service.h"

#include "core/logging.h"
#include "prefs/preference_store.h"
#include "core/stored_json.h"
#include "services/stored_list.h"

#include <cmath>

using namespace bw::stored_json;

const QString ContactStorageService::storageKey = QStringLiteral("stored_contacts");

namespace {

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
    Json copy = value;
    for (auto &item : copy)
        item = withoutNonFinite(item);
    return copy;
}

} // namespace

Json ContactStorageService::_telemetryToJson(const ContactTelemetry &telemetry)
{
    Json object = newRecord(8);
    if (telemetry.gpsLocation) {
        Json gps = newRecord(2);
        append(gps, "latitude", floatOrNull(telemetry.gpsLocation->latitude));
        append(gps, "longitude", floatOrNull(telemetry.gpsLocation->longitude));
        append(object, "gpsLocation", std::move(gps));
    } else {
        append(object, "gpsLocation", nullptr);
    }
    append(object, "batteryPercentage", floatOrNull(telemetry.batteryPercentage));
    append(object, "batteryMilliVolts", floatOrNull(telemetry.batteryMilliVolts));
    append(object, "temperature", floatOrNull(telemetry.temperature));
    append(object, "humidity", floatOrNull(telemetry.humidity));
    append(object, "pressure", floatOrNull(telemetry.pressure));
    append(object, "timestampMillis", telemetry.timestamp.toMSecsSinceEpoch());
    const auto &extra = telemetry.extraSensorData;
    append(object, "extraSensorData",
           !extra ? Json(nullptr) : hasNonFinite(*extra) ? withoutNonFinite(*extra) : *extra);
    return object;
}

Json ContactStorageService::_contactToJson(const Contact &contact)
{
    Json object = newRecord(11);
    append(object, "publicKey", base64(contact.publicKey));
    append(object, "type", contact.type.value());
    append(object, "flags", contact.flags);
    append(object, "outPathLen", contact.outPathLen);
    append(object, "outPath", base64(contact.outPath));
    append(object, "advName", utf8(contact.advName));
    append(object, "lastAdvert", contact.lastAdvert);
    append(object, "advLat", contact.advLat);
    append(object, "advLon", contact.advLon);
    append(object, "lastMod", contact.lastMod);
    append(object, "telemetry", contact.telemetry ? _telemetryToJson(*contact.telemetry) : Json(nullptr));
    return object;
}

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
    const auto outcome = stored_list::read(
        storageKey,
        {.absentLine = QStringLiteral("ℹ️ [ContactStorage] No stored contacts found"),
         .errorPrefix = QStringLiteral("❌ [ContactStorage] Error loading contacts: ")},
        [&](const Json &element) {
            auto contact = _contactFromJson(element);
            if (!contact)
                return;
            if (options.excludePublicKey && contact->publicKey == *options.excludePublicKey) {
                bw::logDebug(QStringLiteral("ℹ️ [ContactStorage] Excluding contact with matching public key: ")
                             + contact->advName);
                ++excluded;
                return;
            }
            contacts.append(std::move(*contact));
        });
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
    try {
        const qsizetype stored = stored_list::writeLast(storageKey, contacts, maxStoredContacts, &_contactToJson);
        bw::logDebug(QStringLiteral("✅ [ContactStorage] Saved ") + QString::number(stored)
                     + QStringLiteral(" contacts to storage"));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [ContactStorage] Error saving contacts: ") + bw::errorText(error));
    }
    co_return;
}
