#pragma once

#include "core/stored_json.h"
#include "models/contact.h"

#include <QByteArray>
#include <QList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

// Keeps the contacts heard on the mesh between runs: one JSON text under "stored_contacts" in the
// preference store, the last maxStoredContacts of the list. Holds nothing; neither operation ever
// fails to its caller.
class ContactStorageService {
public:
    static constexpr qsizetype maxStoredContacts = 500;
    static const QString storageKey; // "stored_contacts"

    struct LoadOptions {
        // Leaves out every stored contact whose key has exactly these bytes.
        std::optional<QByteArray> excludePublicKey;
    };

    ContactStorageService() = default;

    // The stored contacts in stored order; an empty list when nothing is stored or the stored text
    // cannot be read (that text is then kept aside first, see stored_list::keepUnreadable). An object
    // that cannot be read drops only its own contact; a bad telemetry object only the telemetry.
    QCoro::Task<QList<Contact>> loadContacts(LoadOptions options = {}) const;
    // Stores the last maxStoredContacts of `contacts`; takes effect before it returns. A failure is
    // logged and leaves the stored value as it was.
    QCoro::Task<> saveContacts(QList<Contact> contacts) const;

private:
    // Write the stored objects of one contact and of its telemetry.
    static void _contactToJson(bw::stored_json::TextWriter &out, const Contact &contact);
    static void _telemetryToJson(bw::stored_json::TextWriter &out, const ContactTelemetry &telemetry);
    static std::optional<Contact> _contactFromJson(const nlohmann::ordered_json &object);
    static std::optional<ContactTelemetry> _telemetryFromJson(const nlohmann::ordered_json &object);
};
