/*
 * Turns typed calls into radio commands and keeps the link's start-up sequence. A method builds a
 * CommandSpec from a payload and the answer codes that end it, the command sender transmits it,
 * and the response handler, fed by the central's notifications, shares the sender's queue to match
 * answers. The connection manager's callbacks open the conversation, start the first sync and
 * clear pending commands when the link closes. Coroutines copy _alive before they suspend and
 * check it before touching members again, because the service may be destroyed meanwhile.
 */
#include "services/brimwave_ble_service.h"

#include "ble/qt_ble_central.h"
#include "core/logging.h"

#include <QCoreApplication>

#include <algorithm>

using radio::RadioError;

namespace {

// A central passed in is used as it is; otherwise a QtBleCentral is made with the service as its
// owner.
bw::BleCentral *centralOrDefault(bw::BleCentral *central, QObject *owner)
{
    return central ? central : new bw::QtBleCentral(owner);
}

// Built outside the coroutines: g++ 12 mishandles braced lists inside them.
template <class... Codes>
QList<quint8> answers(Codes... codes)
{
    return QList<quint8>{static_cast<quint8>(codes)...};
}

} // namespace

// Members are initialised in the order of their declaration, so _central must be declared before
// _connectionManager, and _commandSender before _responseHandler, which takes a reference to its
// queue.
BrimwaveBleService::BrimwaveBleService(bw::BleCentral *central, QObject *parent)
    : QObject(parent),
      _central(centralOrDefault(central, this)),
      _connectionManager(*_central),
      _commandSender([this] { raiseLinkEvent(onTxPacket); }),
      _responseHandler(*this, _commandSender.queue())
{
    _responseHandler.onMessagesWaiting = [this] { announceMessagesWaiting(); };
    // Both look the facade's callback up when they run.
    _connectionManager.onConnectionStateChanged = [this](bool connected) {
        raiseLinkEvent(onConnectionStateChanged, connected);
    };
    _connectionManager.onError = [this](const QString &message) { raiseError(message); };
    _connectionManager.onReconnectionAttempt = [this](int attempt, int maxAttempts) {
        raiseLinkEvent(onReconnectionAttempt, attempt, maxAttempts);
    };
    _connectionManager.onRssiUpdate = [this](int rssi) { raiseLinkEvent(onRssiUpdate, rssi); };
    _connectionManager.onLinkOpened = [this] { return openConversation(); };
    _connectionManager.onLinkClosed = [this] {
        // The characteristic goes first, so that a command issued while the queue is being cleared
        // is refused, not queued for a closed link.
        _commandSender.setWriteCharacteristic(nullptr);
        _commandSender.queue().clear();
    };
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped. No caller sees its failures, so refreshAfterConnect logs a RadioError itself.
    _connectionManager.onConnected = [this] { refreshAfterConnect(); };
    connect(_central, &bw::BleCentral::notificationReceived, this,
            [this](const QByteArray &packet) { _responseHandler.handlePacket(packet); });
}

BrimwaveBleService::~BrimwaveBleService()
{
    *_alive = false;
    // Members are destroyed before the QObject base drops its connections. Without this, a
    // notification arriving in between would reach a destroyed _responseHandler.
    _central->disconnect(this);
}

void BrimwaveBleService::announceMessagesWaiting()
{
    // This state exists while openConversation waits for its answers: the characteristic is set,
    // but the link does not yet count as connected. The event is held back until
    // refreshAfterConnect raises it.
    if (!isConnected() && _commandSender.hasWriteCharacteristic()) {
        _messagesWaitingAtStart = true;
        return;
    }
    raiseLinkEvent(onMessageWaiting);
}

// --- Scan and link ------------------------------------------------------------------------------

QCoro::AsyncGenerator<bw::BleScanResult> BrimwaveBleService::scanForDevices()
{
    return _connectionManager.scanForDevices();
}

QCoro::Task<void> BrimwaveBleService::stopScan() { return _connectionManager.stopScan(); }

QCoro::Task<void> BrimwaveBleService::connectToDevice(QString deviceId)
{
    auto alive = _alive;
    // The error text is kept in a local so that _alive can be checked before raiseError uses the
    // service. A destroyed service gives the caller linkClosed even if the connection had
    // succeeded.
    std::optional<QString> failure;
    try {
        co_await _connectionManager.connectToDevice(deviceId);
    } catch (const std::exception &error) {
        failure = bw::errorText(error);
    }
    if (!*alive)
        throw RadioError(RadioError::Kind::linkClosed, QStringLiteral("Radio link closed"));
    // The error callback gets the text with a prefix, the awaiting caller the bare text. Whatever
    // was thrown inside, the caller sees kind linkClosed.
    if (failure) {
        raiseError(QStringLiteral("Connection error: ") + *failure);
        throw RadioError(RadioError::Kind::linkClosed, *failure);
    }
}

QCoro::Task<void> BrimwaveBleService::openConversation()
{
    auto alive = _alive;
    // Both resets must precede the characteristic: once it is set, announceMessagesWaiting may set
    // the flag for the new link, and a later reset would lose that event.
    _responseHandler.resetStream();
    _messagesWaitingAtStart = false;
    _commandSender.setWriteCharacteristic(_central);
    // Self-information is requested before device information, and a failure of either passes to
    // whoever awaits this task.
    co_await requestSelfInfo();
    if (!*alive)
        co_return;
    const QVariantMap info = co_await requestDeviceInfo();
    if (!*alive)
        co_return;
    // An unreadable answer gives an empty map and so 8 channels. Reported values are held to
    // 0..255: 300 becomes 255, and -1 becomes 0, which makes the start-up sync skip channels.
    _maxChannels = std::clamp(info.value(QStringLiteral("maxChannels"), 8).toInt(), 0, 255);
}

QCoro::Task<void> BrimwaveBleService::refreshAfterConnect()
{
    auto alive = _alive;
    // The flag is cleared before the event is raised, so one early push is announced once. The
    // callback may destroy the service, hence the check that follows.
    if (std::exchange(_messagesWaitingAtStart, false))
        raiseLinkEvent(onMessageWaiting);
    if (!*alive)
        co_return;
    try {
        co_await requestBatteryAndStorage();
        if (!*alive)
            co_return;
        co_await getContacts();
        // The alive test stands first because _maxChannels is a member; it also covers the wait
        // for the contacts. The first unknown index ends the loop: with 8 channels and NOT_FOUND
        // for index 3, indexes 0 to 3 are requested and 4 to 7 are not.
        for (int index = 0; *alive && index < _maxChannels; ++index) {
            if (!co_await getChannel(index))
                break;
        }
    } catch (const RadioError &error) {
        if (*alive)
            bw::logDebug(QStringLiteral("⚠️ [BLE] Start-up sync stopped: ") + error.message());
    }
}

QCoro::Task<void> BrimwaveBleService::disconnect() { co_await _connectionManager.disconnect(); }

QList<BlePacketLog> BrimwaveBleService::packetLogs() const
{
    QList<BlePacketLog> logs = _commandSender.packetLogs();
    logs.append(_responseHandler.packetLogs());
    // The sort is stable and sent packets were put in first, so a command stays ahead of an answer
    // logged with the same timestamp.
    std::stable_sort(logs.begin(), logs.end(),
                     [](const BlePacketLog &a, const BlePacketLog &b) { return a.timestamp < b.timestamp; });
    return logs;
}

void BrimwaveBleService::clearPacketLogs()
{
    _commandSender.clearPacketLogs();
    _responseHandler.clearPacketLogs();
}

// Leaves _alive true, as the object still exists; the destructor is what tells suspended
// coroutines to stop.
void BrimwaveBleService::dispose()
{
    _connectionManager.dispose();
    _commandSender.dispose();
    _responseHandler.dispose();
}

// --- Radio commands -----------------------------------------------------------------------------

QCoro::Task<bw::frame::Frame> BrimwaveBleService::command(CommandSpec spec)
{
    // Without a write characteristic (no link, or one being opened) the sender refuses with
    // "Not connected to device".
    co_return co_await _commandSender.send(std::move(spec));
}

// For commands that a plain OK completes; the answer's payload is not used.
QCoro::Task<void> BrimwaveBleService::simpleCommand(quint8 code, std::function<QByteArray()> payload)
{
    // The payload is built in here, so that a value the layout cannot carry fails the awaiting
    // caller like any other failure of the command.
    CommandSpec spec{.code = code, .payload = payload(), .finalAnswers = answers(radio::resp::ok)};
    co_await command(std::move(spec));
}

QCoro::Task<void> BrimwaveBleService::requestSelfInfo()
{
    CommandSpec spec{.code = radio::cmd::appStart,
                     .payload = radio::appStartPayload(QCoreApplication::applicationName()),
                     .finalAnswers = answers(radio::resp::selfInfo)};
    co_await command(std::move(spec));
}

// A device-information answer that cannot be read gives an empty map, not an error, so callers
// need defaults for missing keys.
QCoro::Task<QVariantMap> BrimwaveBleService::requestDeviceInfo()
{
    CommandSpec spec{.code = radio::cmd::deviceQuery,
                     .payload = radio::deviceQueryPayload(),
                     .finalAnswers = answers(radio::resp::deviceInfo)};
    const bw::frame::Frame answer = co_await command(std::move(spec));
    co_return radio::readDeviceInfo(answer.payload).value_or(QVariantMap());
}

QCoro::Task<void> BrimwaveBleService::requestBatteryAndStorage()
{
    CommandSpec spec{.code = radio::cmd::getBatteryAndStorage, .finalAnswers = answers(radio::resp::batteryAndStorage)};
    co_await command(std::move(spec));
}

// The intermediate codes keep the command open while the list arrives. Three contacts take five
// frames: a start, three contacts and the end, which completes the command.
QCoro::Task<void> BrimwaveBleService::getContacts()
{
    CommandSpec spec{.code = radio::cmd::getContacts,
                     .finalAnswers = answers(radio::resp::endOfContacts),
                     .intermediateAnswers = answers(radio::resp::contactsStart, radio::resp::contact)};
    co_await command(std::move(spec));
}

QCoro::Task<bool> BrimwaveBleService::getChannel(int index)
{
    CommandSpec spec{.code = radio::cmd::getChannel,
                     .payload = radio::getChannelPayload(index),
                     .finalAnswers = answers(radio::resp::channelInfo)};
    try {
        co_await command(std::move(spec));
    } catch (const RadioError &error) {
        // A RadioError without a radio code, such as a timeout, holds an empty optional and never
        // equals notFound. It is thrown on, so false means that the radio does not know the index.
        if (error.radioErrorCode() == radio::err::notFound)
            co_return false;
        throw;
    }
    co_return true;
}

// True means that a message arrived and another may be waiting; repeat the call until it gives
// false.
QCoro::Task<bool> BrimwaveBleService::syncNextMessage()
{
    CommandSpec spec{.code = radio::cmd::syncNextMessage,
                     .finalAnswers = answers(radio::resp::contactMessage, radio::resp::channelMessage,
                                             radio::resp::noMoreMessages)};
    const bw::frame::Frame answer = co_await command(std::move(spec));
    co_return answer.code != radio::resp::noMoreMessages;
}

QCoro::Task<radio::SentAnswer> BrimwaveBleService::sendTextMessage(QByteArray recipientKey, QString text, int attempt,
                                                                   qint64 timestamp)
{
    CommandSpec spec{.code = radio::cmd::sendTextMessage,
                     .payload = radio::sendTextPayload(MessageTextType::plain, attempt, timestamp, recipientKey, text),
                     .finalAnswers = answers(radio::resp::sent),
                     .handsOverMessage = true};
    const bw::frame::Frame answer = co_await command(std::move(spec));
    // The sent code has already arrived here, so an unreadable payload does not fail the call. It
    // gives a default answer with ackTag 0 and suggestedTimeoutMs 0.
    co_return radio::readSent(answer.payload).value_or(radio::SentAnswer{});
}

QCoro::Task<void> BrimwaveBleService::sendChannelMessage(int channelIdx, QString text, QString messageId, qint64 timestamp)
{
    auto alive = _alive;
    // Building the payload comes before remembering the message, so text or a channel that the
    // layout cannot carry throws without leaving an entry behind.
    CommandSpec spec{.code = radio::cmd::sendChannelTextMessage,
                     .payload = radio::sendChannelTextPayload(MessageTextType::plain, channelIdx, timestamp, text),
                     .finalAnswers = answers(radio::resp::sent),
                     .handsOverMessage = !messageId.isEmpty()};
    // Remembered before sending, so the entry is in place for whatever the radio reports while the
    // command still waits. An empty id leaves the message untracked.
    if (!messageId.isEmpty())
        _responseHandler.rememberChannelMessage(messageId, channelIdx, timestamp, text);
    try {
        co_await command(std::move(spec));
    } catch (const RadioError &) {
        // The entry is removed when the command fails, unless the service and its handler have
        // gone; the caller gets the error either way.
        if (*alive && !messageId.isEmpty())
            _responseHandler.forgetChannelMessage(messageId);
        throw;
    }
}

// Not a coroutine itself: it hands back simpleCommand's task. An invalid value therefore surfaces
// when that task is awaited, not from this call. The setters below work the same way.
QCoro::Task<void> BrimwaveBleService::sendSelfAdvert(bool flood)
{
    return simpleCommand(radio::cmd::sendSelfAdvert, [flood] { return radio::sendSelfAdvertPayload(flood); });
}

QCoro::Task<void> BrimwaveBleService::setAdvertName(QString name)
{
    return simpleCommand(radio::cmd::setAdvertName, [name] { return radio::setAdvertNamePayload(name); });
}

QCoro::Task<void> BrimwaveBleService::setAdvertLatLon(double latitude, double longitude)
{
    return simpleCommand(radio::cmd::setAdvertLatLon,
                         [latitude, longitude] { return radio::setAdvertLatLonPayload(latitude, longitude); });
}

QCoro::Task<void> BrimwaveBleService::setRadioParams(int frequencyKhz, int bandwidthCode, int spreadingFactor, int codingRate)
{
    return simpleCommand(radio::cmd::setRadioParams, [frequencyKhz, bandwidthCode, spreadingFactor, codingRate] {
        return radio::setRadioParamsPayload(frequencyKhz, bandwidthCode, spreadingFactor, codingRate);
    });
}

QCoro::Task<void> BrimwaveBleService::setTxPower(int dbm)
{
    return simpleCommand(radio::cmd::setTxPower, [dbm] { return radio::setTxPowerPayload(dbm); });
}

QCoro::Task<void> BrimwaveBleService::setOtherParams(bool manualAddContacts)
{
    return simpleCommand(radio::cmd::setOtherParams,
                         [manualAddContacts] { return radio::setOtherParamsPayload(manualAddContacts); });
}

QCoro::Task<qint64> BrimwaveBleService::getDeviceTime()
{
    CommandSpec spec{.code = radio::cmd::getDeviceTime, .finalAnswers = answers(radio::resp::currentTime)};
    const bw::frame::Frame answer = co_await command(std::move(spec));
    // The unsigned 32-bit time is widened, so 0xF0000000 stays 4026531840 and does not turn
    // negative. An unreadable answer gives 0.
    co_return radio::readCount(answer.payload).value_or(0);
}

QCoro::Task<void> BrimwaveBleService::addOrUpdateContact(Contact contact)
{
    return simpleCommand(radio::cmd::addUpdateContact, [contact] { return radio::contactPayload(contact); });
}

QCoro::Task<void> BrimwaveBleService::removeContact(QByteArray publicKey)
{
    return simpleCommand(radio::cmd::removeContact, [publicKey] { return radio::publicKeyPayload(publicKey); });
}

QCoro::Task<void> BrimwaveBleService::resetPath(QByteArray publicKey)
{
    return simpleCommand(radio::cmd::resetPath, [publicKey] { return radio::publicKeyPayload(publicKey); });
}

// Completes once the radio reports the request as sent. Whether the login succeeded comes later,
// as a loginSuccess or loginFail push.
QCoro::Task<void> BrimwaveBleService::sendLogin(QByteArray roomKey, QString password)
{
    CommandSpec spec{.code = radio::cmd::sendLogin,
                     .payload = radio::sendLoginPayload(roomKey, password),
                     .finalAnswers = answers(radio::resp::sent)};
    co_await command(std::move(spec));
}

// The result describes the sending of the request; the telemetry itself arrives later as a push.
// An unreadable answer gives zeros, as in sendTextMessage.
QCoro::Task<radio::SentAnswer> BrimwaveBleService::sendTelemetryRequest(QByteArray publicKey, bool flood)
{
    CommandSpec spec{.code = radio::cmd::sendTelemetryRequest,
                     .payload = radio::sendTelemetryRequestPayload(publicKey, flood),
                     .finalAnswers = answers(radio::resp::sent)};
    const bw::frame::Frame answer = co_await command(std::move(spec));
    co_return radio::readSent(answer.payload).value_or(radio::SentAnswer{});
}
