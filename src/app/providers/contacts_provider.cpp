/*
 * Keeps the contact list in memory and answers lookups by key and by type. The contacts stand in
 * one list in first-seen order, and a hash gives each one's position by its key hex, so the code
 * that adds, removes or clears contacts has to keep both in step. Radio reports are merged with
 * what is already listed, put in place, and followed by a save request and a notification. Stored
 * contacts are loaded once through a coroutine, which must allow for the provider being destroyed
 * while it waits. The public channel is created here and kept out of both loading and saving.
 */
#include "providers/contacts_provider.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "services/cayenne_lpp_parser.h"
#include "core/stored_json.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

constexpr qsizetype keyLength = 32;
constexpr qsizetype prefixBytes = 6;
// Two hex digits per key byte, so 32 bytes give 64 characters. It has to equal what publicKeyHex()
// returns for the contact built by _publicChannel(), because loading, saving and the existence
// check all recognise the channel by this text.
const QString publicChannelKeyHex = QString(keyLength * 2, QLatin1Char('0'));

void logIgnoredOwnKey(const Contact &contact)
{
    bw::logDebug(QStringLiteral("ℹ️ [ContactsProvider] Ignoring contact with device's own public key: ")
                 + contact.advName);
}

// Saves run to completion in the order they are started; each writes the list it was given.
QCoro::Task<> persist(ContactStorageService storage, QList<Contact> contacts)
{
    // _saveNow() does not await this task, so an exception has no caller to reach and is logged
    // here. Storage and contacts are taken by value, so the coroutine does not depend on the
    // provider staying alive.
    try {
        co_await storage.saveContacts(std::move(contacts));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [ContactsProvider] Error persisting contacts: ")
                     + bw::errorText(error));
    }
}

} // namespace

const QString ContactsProvider::publicChannelName = QStringLiteral("Public Channel");

ContactsProvider::ContactsProvider(QObject *parent) : bw::ChangeNotifier(parent) { _ensurePublicChannelExists(); }

QCoro::Task<> ContactsProvider::initializeEarly()
{
    if (_isInitialized || _loadStarted)
        co_return;
    // Set before the first suspension: a second call made while the load is still waiting returns
    // at once instead of reading the store again.
    _loadStarted = true;
    QPointer<ContactsProvider> self(this);
    try {
        bw::logDebug(QStringLiteral("📦 [ContactsProvider] Early loading persisted contacts (no filtering)..."));
        const QList<Contact> loaded = co_await _storage.loadContacts();
        // The provider may have been destroyed during the wait. The guard lives in the coroutine,
        // so it can be tested before any member is touched; the catch block needs the same test.
        if (!self)
            co_return;
        qsizetype count = 0;
        for (const Contact &contact : loaded) {
            // The channel made by the constructor stays; a stored record under its key does not
            // replace it.
            if (contact.publicKeyHex() == publicChannelKeyHex)
                continue;
            _put(contact);
            ++count;
        }
        _isInitialized = true;
        bw::logDebug(QStringLiteral("✅ [ContactsProvider] Early loaded ") + QString::number(count)
                     + QStringLiteral(" persisted contacts"));
        _ensurePublicChannelExists();
        notifyListeners();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        bw::logDebug(QStringLiteral("❌ [ContactsProvider] Error in early initialization: ")
                     + bw::errorText(error));
        // A failed load counts as initialised too: the flag says that the attempt has ended, not
        // that contacts were read.
        _isInitialized = true;
        _ensurePublicChannelExists();
    }
}

void ContactsProvider::addOrUpdateContact(const Contact &contact, const std::optional<QByteArray> &devicePublicKey)
{
    if (devicePublicKey && _publicKeysMatch(contact.publicKey, *devicePublicKey)) {
        logIgnoredOwnKey(contact);
        return;
    }
    const Contact *listed = _find(contact.publicKeyHex());
    // A listed contact keeps its isNew, so a repeated report does not turn a viewed contact new
    // again; only a key not yet listed starts as new. The result is a copy, because the pointer
    // from _find() is good only until the list changes.
    Contact merged = listed ? _withKeptDetails(contact, *listed).copyWith({.isNew = listed->isNew})
                            : contact.copyWith({.isNew = true});
    // Runs after the merge, so the reported position is added to the history kept from the listed
    // contact rather than to the report's empty one.
    if (const auto position = contact.advertLocation())
        merged = merged.addAdvertLocation(*position, contact.lastSeenTime());
    _put(merged);
    _persistContacts();
    notifyListeners();
}

// Contacts absent from the given list stay listed. A record with an unlisted key is stored as it
// came, isNew included, and the whole list ends in one save request and one notification.
void ContactsProvider::addContacts(const QList<Contact> &contacts, const std::optional<QByteArray> &devicePublicKey)
{
    int excluded = 0;
    for (const Contact &contact : contacts) {
        if (devicePublicKey && _publicKeysMatch(contact.publicKey, *devicePublicKey)) {
            logIgnoredOwnKey(contact);
            ++excluded;
            continue;
        }
        const Contact *listed = _find(contact.publicKeyHex());
        _put(listed ? _withKeptDetails(contact, *listed) : contact);
    }
    if (excluded > 0)
        bw::logDebug(QStringLiteral("ℹ️ [ContactsProvider] Excluded ") + QString::number(excluded)
                     + QStringLiteral(" contact(s) matching device public key"));
    _persistContacts();
    notifyListeners();
}

void ContactsProvider::updateTelemetry(const QByteArray &publicKeyPrefix, const QByteArray &lppData)
{
    bw::logDebug(QStringLiteral("📊 [ContactsProvider] updateTelemetry() called"));
    bw::logDebug(QStringLiteral("  Public key prefix (hex): ") + bw::toHex(publicKeyPrefix, u":"));
    bw::logDebug(QStringLiteral("  LPP data size: ") + QString::number(lppData.size()) + QStringLiteral(" bytes"));
    const auto index = _findContactByPrefix(publicKeyPrefix);
    if (!index) {
        bw::logDebug(QStringLiteral("  ❌ Contact not found for this prefix"));
        return;
    }
    const Contact &contact = _contacts.at(*index);
    bw::logDebug(QStringLiteral("  ✅ Found contact: ") + contact.advName);
    bw::logDebug(QStringLiteral("  Old telemetry timestamp: ")
                 + (contact.telemetry ? contact.telemetry->timestamp.toLocalTime().toString(Qt::ISODateWithMs)
                                      : QStringLiteral("none")));
    try {
        // Parsing comes before the list is touched, so a payload that cannot be decoded leaves the
        // earlier telemetry as it was, with no save and no notification.
        const ContactTelemetry telemetry = CayenneLppParser::parse(lppData);
        bw::logDebug(QStringLiteral("  ✅ Parsed telemetry: ") + telemetry.toString());
        _contacts[*index] = contact.copyWith({.telemetry = telemetry});
        _persistContacts();
        bw::logDebug(QStringLiteral("  ✅ Contact telemetry updated and saved"));
        notifyListeners();
    } catch (const std::exception &error) {
        const QString text = bw::errorText(error);
        bw::logDebug(QStringLiteral("  ❌ Failed to parse telemetry: ") + text);
        bw::logDebug(QStringLiteral("Failed to parse telemetry: ") + text);
    }
}

QCoro::Task<> ContactsProvider::removeContact(QString publicKeyHex, RemoveFromDevice onRemoveFromDevice)
{
    const Contact *listed = _find(publicKeyHex);
    if (!listed)
        co_return;
    // Copied before the wait, since the list may change meanwhile and leave the pointer dangling.
    const QByteArray publicKey = listed->publicKey;
    QPointer<ContactsProvider> self(this);
    if (onRemoveFromDevice)
        co_await onRemoveFromDevice(publicKey);
    if (!self)
        co_return;
    // Reports handled during the wait may have replaced the contact; it goes all the same.
    const auto index = _indexByKey.constFind(publicKeyHex);
    // The contact may also have gone during the wait, for instance through clearContacts(); then
    // nothing is left to remove, save or announce.
    if (index == _indexByKey.cend())
        co_return;
    _contacts.removeAt(*index);
    _rebuildIndex();
    _persistContacts();
    notifyListeners();
}

void ContactsProvider::markAllAsViewed()
{
    bool changed = false;
    for (Contact &contact : _contacts) {
        // Channels are passed over here just as in newContactsCount(), so after this call that
        // count is 0.
        if (contact.isNew && contact.type != ContactType::channel) {
            contact = contact.copyWith({.isNew = false});
            changed = true;
        }
    }
    if (!changed)
        return;
    _persistContacts();
    notifyListeners();
}

// Takes the public channel out as well; it returns with the next call of channels() or
// roomsAndChannels().
void ContactsProvider::clearContacts()
{
    _contacts.clear();
    _indexByKey.clear();
    _persistContacts();
    notifyListeners();
}

QList<Contact> ContactsProvider::contactsWithLocation() const
{
    QList<Contact> result;
    std::copy_if(_contacts.cbegin(), _contacts.cend(), std::back_inserter(result),
                 [](const Contact &contact) { return contact.displayLocation().has_value(); });
    return result;
}

QList<Contact> ContactsProvider::chatContacts() const { return _ofTypes({ContactType::chat}); }
QList<Contact> ContactsProvider::repeaters() const { return _ofTypes({ContactType::repeater}); }
QList<Contact> ContactsProvider::rooms() const { return _ofTypes({ContactType::room}); }

QList<Contact> ContactsProvider::channels()
{
    // May add to the list, hence not const, but does not notify, so a listener can call this
    // during a notification without setting off another round.
    _ensurePublicChannelExists();
    return _ofTypes({ContactType::channel});
}

QList<Contact> ContactsProvider::roomsAndChannels()
{
    _ensurePublicChannelExists();
    return _ofTypes({ContactType::room, ContactType::channel});
}

int ContactsProvider::newContactsCount() const
{
    return static_cast<int>(std::count_if(_contacts.cbegin(), _contacts.cend(), [](const Contact &contact) {
        return contact.isNew && contact.type != ContactType::channel;
    }));
}

// Fields left unset keep the report's own value, so only telemetry and position history can come
// from the listed contact; everything else, isNew included, is the report's.
Contact ContactsProvider::_withKeptDetails(const Contact &report, const Contact &listed)
{
    // The radio's contact records carry neither telemetry nor a position history: a report or a
    // list replacing a contact would otherwise drop a battery or GPS reading a ping fetched a moment
    // ago. What the report does carry wins.
    return report.copyWith({
        .telemetry = report.telemetry ? std::nullopt : listed.telemetry,
        .advertHistory = report.advertHistory.isEmpty() ? std::optional(listed.advertHistory) : std::nullopt,
    });
}

bool ContactsProvider::_publicKeysMatch(const QByteArray &a, const QByteArray &b) { return a == b; }

QList<Contact> ContactsProvider::_sortByLastSeen(QList<Contact> contacts)
{
    // Stable, so contacts with equal lastAdvert keep their first-seen order: 100, 300, 100 becomes
    // 300, then the two 100s as they stood.
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const Contact &a, const Contact &b) { return a.lastAdvert > b.lastAdvert; });
    return contacts;
}

Contact ContactsProvider::_publicChannel()
{
    // Stamped with the moment of creation, so in the lists sorted by last seen the channel ranks
    // by when it was put in, not by any traffic.
    const qint64 now = bw::Clock::instance().nowSecs();
    return Contact{
        .publicKey = QByteArray(keyLength, '\0'),
        .type = ContactType::channel,
        .flags = 0,
        .outPathLen = 0,
        .outPath = QByteArray(64, '\0'),
        .advName = publicChannelName,
        .lastAdvert = now,
        .advLat = 0,
        .advLon = 0,
        .lastMod = now,
    };
}

void ContactsProvider::_ensurePublicChannelExists()
{
    if (!_indexByKey.contains(publicChannelKeyHex))
        _put(_publicChannel());
}

// Needed after a removal, because each later contact moves down one place: taking out position 1
// of four turns positions 2 and 3 into 1 and 2, and the old index would point at the wrong
// contacts.
void ContactsProvider::_rebuildIndex()
{
    _indexByKey.clear();
    for (qsizetype i = 0; i < _contacts.size(); ++i)
        _indexByKey.insert(_contacts.at(i).publicKeyHex(), i);
}

// Neither saves nor notifies; callers do that once their whole change is made.
void ContactsProvider::_put(const Contact &contact)
{
    const QString keyHex = contact.publicKeyHex();
    const auto index = _indexByKey.constFind(keyHex);
    if (index != _indexByKey.cend()) {
        _contacts[*index] = contact;
        return;
    }
    // The size before the append is the new contact's position: with three listed it is 3.
    // Swapping these two lines would store a position one too high.
    _indexByKey.insert(keyHex, _contacts.size());
    _contacts.append(contact);
}

// The pointer leads into the list itself and must not be used after the list is changed; null when
// the key is not listed.
const Contact *ContactsProvider::_find(const QString &keyHex) const
{
    const auto index = _indexByKey.constFind(keyHex);
    return index == _indexByKey.cend() ? nullptr : &_contacts.at(*index);
}

std::optional<qsizetype> ContactsProvider::_findContactByPrefix(const QByteArray &prefix) const
{
    // A shorter prefix finds nothing, and a longer one is cut to 6 bytes: 8 bytes given are
    // compared as 12 hex digits. If several keys share those digits, the first-seen contact is
    // taken.
    if (prefix.size() < prefixBytes)
        return std::nullopt;
    const QString prefixHex = bw::toHex(prefix.first(prefixBytes));
    for (qsizetype i = 0; i < _contacts.size(); ++i) {
        if (_contacts.at(i).publicKeyHex().startsWith(prefixHex))
            return i;
    }
    return std::nullopt;
}

QList<Contact> ContactsProvider::_ofTypes(std::initializer_list<ContactType> types) const
{
    QList<Contact> result;
    std::copy_if(_contacts.cbegin(), _contacts.cend(), std::back_inserter(result), [&](const Contact &contact) {
        return std::find(types.begin(), types.end(), contact.type) != types.end();
    });
    return _sortByLastSeen(std::move(result));
}

// Covers destruction without dispose(). The flush runs in the destructor body, while the contact
// list that _saveNow() reads still exists.
ContactsProvider::~ContactsProvider() { _save.flush(); }

void ContactsProvider::dispose()
{
    _save.flush();
    bw::ChangeNotifier::dispose();
}

// A sync reports contacts one by one; the set is saved once per burst, as it stands then.
void ContactsProvider::_persistContacts() { _save.request(); }

void ContactsProvider::_saveNow()
{
    QList<Contact> toSave;
    toSave.reserve(_contacts.size());
    // The public channel is left out because it is created anew on every start. The filtered copy
    // belongs to the save, so later changes to the list do not affect it.
    std::copy_if(_contacts.cbegin(), _contacts.cend(), std::back_inserter(toSave),
                 [](const Contact &contact) { return contact.publicKeyHex() != publicChannelKeyHex; });
    persist(_storage, std::move(toSave));
}
