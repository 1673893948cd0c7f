/*
 * Remembers one message destination as two separate entries in the preference store, where the
 * type entry alone decides whether a destination exists.
 */
#include "services/message_destination_preferences.h"

#include "prefs/preference_store.h"

const QString MessageDestinationPreferences::typeKey = QStringLiteral("message_destination_type");
const QString MessageDestinationPreferences::publicKeyKey = QStringLiteral("message_recipient_public_key");

QCoro::Task<> MessageDestinationPreferences::setDestination(QString type, std::optional<QString> publicKey)
{
    auto &store = bw::PreferenceStore::instance();
    store.setString(typeKey, type);
    // Without the removal, switching from a contact to the public channel would leave the
    // contact's key stored, and getDestination() would return it together with the new type.
    if (publicKey)
        store.setString(publicKeyKey, *publicKey);
    else
        store.remove(publicKeyKey);
    co_return;
}

QCoro::Task<std::optional<QMap<QString, QString>>> MessageDestinationPreferences::getDestination()
{
    auto &store = bw::PreferenceStore::instance();
    const auto type = store.getString(typeKey);
    // A stored key without a type is not looked at.
    if (!type)
        co_return std::nullopt;
    QMap<QString, QString> destination{{QStringLiteral("type"), *type}};
    if (const auto key = store.getString(publicKeyKey))
        destination.insert(QStringLiteral("publicKey"), *key);
    co_return destination;
}

QCoro::Task<> MessageDestinationPreferences::clearDestination()
{
    auto &store = bw::PreferenceStore::instance();
    store.remove(typeKey);
    store.remove(publicKeyKey);
    co_return;
}
