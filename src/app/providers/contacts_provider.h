#pragma once

#include "core/change_notifier.h"
#include "models/contact.h"
#include "services/contact_storage_service.h"
#include "utils/coalesced_save.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The contacts heard on the mesh, with the public channel pseudo-contact that always exists. Keeps
// first-seen order; every change is saved (the last 500 through ContactStorageService) and
// notified.
class ContactsProvider : public bw::ChangeNotifier {
    Q_OBJECT
public:
    // Removes a contact from the radio; receives the contact's 32-byte public key. An error it
    // throws leaves the contact in place.
    using RemoveFromDevice = std::function<QCoro::Task<>(QByteArray publicKey)>;

    static const QString publicChannelName; // "Public Channel"

    explicit ContactsProvider(QObject *parent = nullptr);
    ~ContactsProvider() override;

    // Writes a save still waiting, then ends the holder.
    void dispose() override;

    bool isInitialized() const { return _isInitialized; }
    // Why the latest save of the contacts did not reach the file, or nothing. The store keeps them
    // and writes them with the next change; the user is told through the store's writeFailed().
    std::optional<QString> saveError() const { return _saveError; }

    // Loads the stored contacts once; later calls do nothing.
    QCoro::Task<> initializeEarly();

    // One contact the radio reported. With the radio's own key given, a contact with that key is
    // ignored.
    void addOrUpdateContact(const Contact &contact, const std::optional<QByteArray> &devicePublicKey = std::nullopt);
    // A whole contact list; each replaces a listed contact of the same key, keeping its telemetry
    // and position history where the new record has none.
    void addContacts(const QList<Contact> &contacts, const std::optional<QByteArray> &devicePublicKey = std::nullopt);
    // Decodes a Cayenne LPP payload into the contact whose key starts with the first 6 prefix bytes.
    void updateTelemetry(const QByteArray &publicKeyPrefix, const QByteArray &lppData);
    // Awaits `onRemoveFromDevice` with the contact's key, then removes the contact. A key that is
    // not listed does nothing; an error of the callback is passed on and the contact stays.
    QCoro::Task<> removeContact(QString publicKeyHex, RemoveFromDevice onRemoveFromDevice);
    void markAllAsViewed();
    void clearContacts();

    // All contacts in first-seen order.
    QList<Contact> contacts() const { return _contacts; }
    QList<Contact> contactsWithLocation() const;
    // By type, the most recently seen first.
    QList<Contact> chatContacts() const;
    QList<Contact> repeaters() const;
    QList<Contact> rooms() const;
    // These two first put the public channel back when it is missing.
    QList<Contact> channels();
    QList<Contact> roomsAndChannels();
    int newContactsCount() const;

private:
    static bool _publicKeysMatch(const QByteArray &a, const QByteArray &b);
    // `report` with the telemetry and position history of the listed contact of the same key where
    // the report has none.
    static Contact _withKeptDetails(const Contact &report, const Contact &listed);
    static QList<Contact> _sortByLastSeen(QList<Contact> contacts);
    static Contact _publicChannel();

    void _ensurePublicChannelExists();
    // Puts the contact under its key hex: in place of a listed one, else at the end.
    void _put(const Contact &contact);
    void _rebuildIndex();
    const Contact *_find(const QString &keyHex) const;
    std::optional<qsizetype> _findContactByPrefix(const QByteArray &prefix) const;
    QList<Contact> _ofTypes(std::initializer_list<ContactType> types) const;
    void _persistContacts();
    void _saveNow();

    // contactsByKey: the values in insertion order with an index of their key hex.
    QList<Contact> _contacts;
    QHash<QString, qsizetype> _indexByKey;
    ContactStorageService _storage;
    bool _isInitialized = false;
    bool _loadStarted = false;
    std::optional<QString> _saveError;
    CoalescedSave _save{[this] { _saveNow(); }, [this](const std::optional<QString> &failure) { _saveError = failure; }};
};
