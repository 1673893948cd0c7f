#include "services/brimwave_ble_service.h"

#include "ble/qt_ble_central.h"
#include "core/logging.h"

#include <QCoreApplication>

#include <algorithm>

using radio::RadioError;

namespace {

bw::BleCentral *centralOrDefault(bw::BleCentral *central, QObject *owner)
{
    return central ? central : new bw::QtBleCentral(owner);
}

// Built outside the coroutines: g++ 12 miscompiles braced lists inside a co_await expression.
template <class... Codes>
QList<quint8> answers(Codes... codes)
{
    return QList<quint8>{static_cast<quint8>(codes)...};
}

} // namespace

BrimwaveBleService::BrimwaveBleService(bw::BleCentral *central, QObject *parent)
    : QObject(parent),
      _central(centralOrDefault(central, this)),
      _connectionManager(*_central),
      _commandSender([this] { raiseLinkEvent(onTxPacket); }),
      _responseHandler(*this, _commandSender.queue())
{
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
        _commandSender.setWriteCharacteristic(nullptr);
        _commandSender.queue().clear();
    };
    _connectionManager.onConnected = [this] { refreshAfterConnect(); };
    connect(_central, &bw::BleCentral::notificationReceived, this,
            [this](const QByteArray &packet) { _responseHandler.handlePacket(packet); });
}

BrimwaveBleService::~BrimwaveBleService()
{
    *_alive = false;
    _central->disconnect(this);
}

void BrimwaveBleService::raiseError(const QString &message, std::optional<int> errorCode)
{
    raiseLinkEvent(onError, message, errorCode);
}

// --- Scan and link ------------------------------------------------------------------------------

QCoro::AsyncGenerator<bw::BleScanResult> BrimwaveBleService::scanForDevices()
{
    return _connectionManager.scanForDevices();
}

QCoro::Task<void> BrimwaveBleService::stopScan() { return _connectionManager.stopScan(); }

QCoro::Task<void> BrimwaveBleService::connectToDevice(const QString &deviceId)
{
    auto alive = _alive;
    std::optional<QString> failure;
    try {
        co_await _connectionManager.connectToDevice(deviceId);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!*alive)
        throw RadioError(RadioError::Kind::linkClosed, QStringLiteral("Radio link closed"));
    if (failure) {
        raiseError(QStringLiteral("Connection error: ") + *failure);
        throw RadioError(RadioError::Kind::linkClosed, *failure);
    }
}

QCoro::Task<void> BrimwaveBleService::openConversation()
{
    auto alive = _alive;
    _responseHandler.resetStream();
    _commandSender.setWriteCharacteristic(_central);
    co_await requestSelfInfo();
    if (!*alive)
        co_return;
    const QVariantMap info = co_await requestDeviceInfo();
    if (!*alive)
        co_return;
    _maxChannels = std::clamp(info.value(QStringLiteral("maxChannels"), 8).toInt(), 0, 255);
}

QCoro::Task<void> BrimwaveBleService::refreshAfterConnect()
{
    auto alive = _alive;
    try {
        co_await requestBatteryAndStorage();
        if (!*alive)
            co_return;
        co_await getContacts();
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
    std::stable_sort(logs.begin(), logs.end(),
                     [](const BlePacketLog &a, const BlePacketLog &b) { return a.timestamp < b.timestamp; });
    return logs;
}

void BrimwaveBleService::clearPacketLogs()
{
    _commandSender.clearPacketLogs();
    _responseHandler.clearPacketLogs();
}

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

QCoro::Task<void> BrimwaveBleService::simpleCommand(quint8 code, QByteArray payload)
{
    co_await command({.code = code, .payload = std::move(payload), .finalAnswers = answers(radio::resp::ok)});
}

QCoro::Task<void> BrimwaveBleService::requestSelfInfo()
{
    co_await command({.code = radio::cmd::appStart,
                      .payload = radio::appStartPayload(QCoreApplication::applicationName()),
                      .finalAnswers = answers(radio::resp::selfInfo)});
}

QCoro::Task<QVariantMap> BrimwaveBleService::requestDeviceInfo()
{
    const auto answer = co_await command({.code = radio::cmd::deviceQuery,
                                          .payload = radio::deviceQueryPayload(),
                                          .finalAnswers = answers(radio::resp::deviceInfo)});
    co_return radio::readDeviceInfo(answer.payload).value_or(QVariantMap());
}

QCoro::Task<void> BrimwaveBleService::requestBatteryAndStorage()
{
    co_await command({.code = radio::cmd::getBatteryAndStorage, .finalAnswers = answers(radio::resp::batteryAndStorage)});
}

QCoro::Task<void> BrimwaveBleService::getContacts()
{
    co_await command({.code = radio::cmd::getContacts,
                      .finalAnswers = answers(radio::resp::endOfContacts),
                      .intermediateAnswers = answers(radio::resp::contactsStart, radio::resp::contact)});
}

QCoro::Task<bool> BrimwaveBleService::getChannel(int index)
{
    try {
        co_await command({.code = radio::cmd::getChannel,
                          .payload = radio::getChannelPayload(index),
                          .finalAnswers = answers(radio::resp::channelInfo)});
    } catch (const RadioError &error) {
        if (error.radioErrorCode() == radio::err::notFound)
            co_return false;
        throw;
    }
    co_return true;
}

QCoro::Task<bool> BrimwaveBleService::syncNextMessage()
{
    const auto answer = co_await command(
        {.code = radio::cmd::syncNextMessage,
         .finalAnswers = answers(radio::resp::contactMessage, radio::resp::channelMessage, radio::resp::noMoreMessages)});
    co_return answer.code != radio::resp::noMoreMessages;
}

QCoro::Task<radio::SentAnswer> BrimwaveBleService::sendTextMessage(const QByteArray &recipientKey, const QString &text,
                                                                   int attempt, qint64 timestamp)
{
    const auto answer = co_await command(
        {.code = radio::cmd::sendTextMessage,
         .payload = radio::sendTextPayload(MessageTextType::plain, attempt, timestamp, recipientKey, text),
         .finalAnswers = answers(radio::resp::sent),
         .handsOverMessage = true});
    co_return radio::readSent(answer.payload).value_or(radio::SentAnswer{});
}

QCoro::Task<void> BrimwaveBleService::sendChannelMessage(int channelIdx, const QString &text, const QString &messageId,
                                                         qint64 timestamp)
{
    auto alive = _alive;
    QByteArray payload = radio::sendChannelTextPayload(MessageTextType::plain, channelIdx, timestamp, text);
    if (!messageId.isEmpty())
        _responseHandler.rememberChannelMessage(messageId, channelIdx, timestamp, text);
    try {
        co_await command({.code = radio::cmd::sendChannelTextMessage,
                          .payload = std::move(payload),
                          .finalAnswers = answers(radio::resp::sent),
                          .handsOverMessage = !messageId.isEmpty()});
    } catch (const RadioError &) {
        if (*alive && !messageId.isEmpty())
            _responseHandler.forgetChannelMessage(messageId);
        throw;
    }
}

QCoro::Task<void> BrimwaveBleService::sendSelfAdvert(bool flood)
{
    co_await simpleCommand(radio::cmd::sendSelfAdvert, radio::sendSelfAdvertPayload(flood));
}

QCoro::Task<void> BrimwaveBleService::setAdvertName(const QString &name)
{
    co_await simpleCommand(radio::cmd::setAdvertName, radio::setAdvertNamePayload(name));
}

QCoro::Task<void> BrimwaveBleService::setAdvertLatLon(double latitude, double longitude)
{
    co_await simpleCommand(radio::cmd::setAdvertLatLon, radio::setAdvertLatLonPayload(latitude, longitude));
}

QCoro::Task<void> BrimwaveBleService::setRadioParams(int frequencyKhz, int bandwidthCode, int spreadingFactor, int codingRate)
{
    co_await simpleCommand(radio::cmd::setRadioParams,
                           radio::setRadioParamsPayload(frequencyKhz, bandwidthCode, spreadingFactor, codingRate));
}

QCoro::Task<void> BrimwaveBleService::setTxPower(int dbm)
{
    co_await simpleCommand(radio::cmd::setTxPower, radio::setTxPowerPayload(dbm));
}

QCoro::Task<void> BrimwaveBleService::setOtherParams(bool manualAddContacts)
{
    co_await simpleCommand(radio::cmd::setOtherParams, radio::setOtherParamsPayload(manualAddContacts));
}

QCoro::Task<qint64> BrimwaveBleService::getDeviceTime()
{
    const auto answer = co_await command({.code = radio::cmd::getDeviceTime, .finalAnswers = answers(radio::resp::currentTime)});
    co_return radio::readCount(answer.payload).value_or(0);
}

QCoro::Task<void> BrimwaveBleService::addOrUpdateContact(const Contact &contact)
{
    co_await simpleCommand(radio::cmd::addUpdateContact, radio::contactPayload(contact));
}

QCoro::Task<void> BrimwaveBleService::removeContact(const QByteArray &publicKey)
{
    co_await simpleCommand(radio::cmd::removeContact, radio::publicKeyPayload(publicKey));
}

QCoro::Task<void> BrimwaveBleService::resetPath(const QByteArray &publicKey)
{
    co_await simpleCommand(radio::cmd::resetPath, radio::publicKeyPayload(publicKey));
}

QCoro::Task<void> BrimwaveBleService::sendLogin(const QByteArray &roomKey, const QString &password)
{
    co_await command({.code = radio::cmd::sendLogin,
                      .payload = radio::sendLoginPayload(roomKey, password),
                      .finalAnswers = answers(radio::resp::sent)});
}

QCoro::Task<radio::SentAnswer> BrimwaveBleService::sendTelemetryRequest(const QByteArray &publicKey, bool flood)
{
    const auto answer = co_await command({.code = radio::cmd::sendTelemetryRequest,
                                          .payload = radio::sendTelemetryRequestPayload(publicKey, flood),
                                          .finalAnswers = answers(radio::resp::sent)});
    co_return radio::readSent(answer.payload).value_or(radio::SentAnswer{});
}
