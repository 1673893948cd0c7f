/*
 * Turns the radio's notification packets into link events and finished commands. A packet goes
 * through the frame decoder; a rejected stretch of bytes is logged and raised as an error, while a
 * decoded frame is logged, counted and dispatched by its sequence number: zero is a push, anything
 * else answers a waiting command. An answer is parsed by the radio readers, its event is raised,
 * and after that its command is finished or given more time. Decoder, stale timer and contact
 * buffer belong to one link, so resetStream() has to run between links; the generation it raises
 * stops loops and timers begun before it.
 */
#include "services/ble/ble_response_handler.h"

#include "core/logging.h"
#include "core/text_format.h"
#include "services/ble/ble_command_queue.h"

#include <climits>

using bw::logDebug;
namespace frame = bw::frame;

namespace {

// The switch has no default, so a compiler can warn when a kind is added; a value outside the
// three named ones ends up as malformedPayload.
int frameErrorCode(frame::FrameErrorKind kind)
{
    switch (kind) {
    case frame::FrameErrorKind::badLength:
        return radio::frame_error::badLength;
    case frame::FrameErrorKind::badChecksum:
        return radio::frame_error::badChecksum;
    case frame::FrameErrorKind::truncated:
        return radio::frame_error::truncated;
    }
    return radio::frame_error::malformedPayload;
}

} // namespace

// Both references are kept, so the events and the queue must outlive the handler. Callbacks are
// read when raised and may be set after construction.
BleResponseHandler::BleResponseHandler(const LinkEvents &events, BleCommandQueue &queue)
    : _events(events), _queue(queue)
{
}

void BleResponseHandler::resetStream()
{
    // Makes a handleResults() loop still on the call stack stop, and a stale-frame callback armed
    // earlier do nothing. The packet log, the frame counter and the remembered channel messages
    // survive the reset.
    ++_streamGeneration;
    _decoder.reset();
    _staleTimer.cancel();
    _contactBuffer.clear();
    _contactBufferOverflowed = false;
}

void BleResponseHandler::handlePacket(const QByteArray &packet)
{
    // Packet and frame boundaries need not match: one packet may complete several frames or none.
    handleResults(_decoder.feed(packet));
    // Comes after the results, because their events may have reset the stream and the timer must
    // follow the decoder's state as it is now.
    armStaleTimer();
}

void BleResponseHandler::armStaleTimer()
{
    if (!_decoder.hasPartialFrame()) {
        _staleTimer.cancel();
        return;
    }
    // Captured by value: if the stream is reset before the timer fires, the numbers differ and the
    // flush is skipped, so the new link's bytes stay untouched.
    const int generation = _streamGeneration;
    _staleTimer.start(staleFrameMs, [this, generation] {
        if (generation == _streamGeneration)
            handleResults(_decoder.flushStale());
    });
}

void BleResponseHandler::handleResults(const QList<frame::DecodeResult> &results)
{
    // An event may close the link (and reset the stream) while later frames of the packet wait.
    const int generation = _streamGeneration;
    for (const auto &result : results) {
        // Checked before each result. If the first of three frames makes a callback reset the
        // stream, the generation goes from 4 to 5, say, and the other two frames are dropped as
        // belonging to the old link.
        if (generation != _streamGeneration)
            return;
        if (const auto *decoded = std::get_if<frame::Frame>(&result))
            handleFrame(*decoded);
        else
            handleFrameError(std::get<frame::FrameError>(result));
    }
}

void BleResponseHandler::logFrame(const frame::Frame &decoded)
{
    // A masked copy goes to the log; the frame itself keeps its payload, since the command and the
    // event readers need the real bytes.
    const frame::Frame logged{.code = decoded.code, .sequence = decoded.sequence,
                              .payload = radio::payloadForLog(decoded, true)};
    // At the limit the oldest entry makes room, so the log holds the latest 10000 packets.
    if (_packetLog.size() >= maxPacketLogEntries)
        _packetLog.removeFirst();
    // The bytes are encoded again from the masked copy. If that fails, the entry is still written,
    // with empty data.
    _packetLog.append(BlePacketLog{.timestamp = bw::Clock::instance().now(),
                                   .direction = PacketDirection::rx,
                                   .data = frame::encode(logged).value_or(QByteArray()),
                                   .responseCode = decoded.code,
                                   .opcodeName = radio::codeName(decoded.code, true),
                                   .description = radio::describe(decoded, true)});
}

// Rejected bytes get a log entry but do not raise _counter, so frameCount() tells the number of
// decoded frames.
void BleResponseHandler::logRejected(const frame::FrameError &error)
{
    if (_packetLog.size() >= maxPacketLogEntries)
        _packetLog.removeFirst();
    // The rejected bytes may hold anything, the PIN of a damaged answer included: keep only the
    // header.
    _packetLog.append(BlePacketLog{.timestamp = bw::Clock::instance().now(),
                                   .direction = PacketDirection::rx,
                                   .data = error.bytes.left(frame::headerSize),
                                   .opcodeName = QStringLiteral("FRAME_ERROR"),
                                   .description = QString::fromLatin1(frame::errorKindName(error.kind)) +
                                                  QStringLiteral(", ") + QString::number(error.bytes.size()) +
                                                  QStringLiteral(" bytes skipped")});
}

void BleResponseHandler::handleFrameError(const frame::FrameError &error)
{
    // Logged before the error is raised, so a receiver of onError already finds the entry in
    // packetLogs().
    logRejected(error);
    const QString text = QStringLiteral("Frame error: ") + QString::fromLatin1(frame::errorKindName(error.kind));
    logDebug(QStringLiteral("⚠️ [BLE] ") + text + QStringLiteral(", resynchronising"));
    _events.raiseError(text, frameErrorCode(error.kind));
}

void BleResponseHandler::handleFrame(const frame::Frame &decoded)
{
    // Raised before the dispatch, because handleAnswer() builds message ids from it.
    ++_counter;
    logFrame(decoded);
    raiseLinkEvent(_events.onRxPacket);
    // The sequence number alone decides, not the code: zero means that no command is being
    // answered.
    if (decoded.sequence == 0) {
        handlePush(decoded);
        return;
    }
    handleAnswer(decoded);
}

// Reports only. Finishing the command is left to handleAnswer(), as a push has no command to
// finish.
bool BleResponseHandler::malformed(const frame::Frame &decoded)
{
    _events.raiseError(QStringLiteral("Frame error: malformed ") + radio::codeName(decoded.code, true) +
                            QStringLiteral(" payload"),
                        radio::frame_error::malformedPayload);
    return false;
}

// Pairs the frame with its command by sequence number, checks that the command expects this code,
// reads the payload and raises the event, then settles the command. An answer the command did not
// list ends it with an error at once, without reading the payload.
void BleResponseHandler::handleAnswer(const frame::Frame &decoded)
{
    const auto command = _queue.commandAwaiting(decoded.sequence);
    const QString name = radio::codeName(decoded.code, true);
    if (!command) {
        // Its command has timed out or the link was reset: pairing it now would pair it wrongly.
        logDebug(QStringLiteral("⚠️ [BLE] Dropping late answer ") + name + QStringLiteral(" (seq ") +
                 QString::number(decoded.sequence) + QStringLiteral("): no command waits for it"));
        return;
    }
    // An error ends a command even if the command does not list it among its final answers.
    const bool isFinal = decoded.code == radio::resp::err || command->finalAnswers.contains(decoded.code);
    const bool isIntermediate = command->intermediateAnswers.contains(decoded.code);
    if (!isFinal && !isIntermediate) {
        const QString text = QStringLiteral("Unexpected answer ") + name + QStringLiteral(" to ") +
                             radio::codeName(command->code, false);
        _events.raiseError(QStringLiteral("Frame error: ") + text, radio::frame_error::malformedPayload);
        _queue.finish(command, CommandResult{.error = radio::RadioError(radio::RadioError::Kind::malformedAnswer, text)});
        return;
    }

    // Cleared by a case whose payload does not read, so that the failed command is finished in one
    // place after the switch.
    bool readable = true;
    switch (decoded.code) {
    case radio::resp::err: {
        const auto error = radio::readError(decoded.payload);
        if (!error) {
            readable = malformed(decoded);
            break;
        }
        // The key is passed on as an optional: the radio may send the error code without it.
        if (error->code == radio::err::notFound && radio::namesContact(command->code))
            raiseLinkEvent(_events.onContactNotFound, error->publicKey);
        break;
    }
    case radio::resp::contactsStart:
        // The count is read as a check of the payload; its value is not used for the buffer.
        readable = radio::readCount(decoded.payload) ? true : malformed(decoded);
        // Contacts left over from a sync that broke off must not appear in this one.
        _contactBuffer.clear();
        _contactBufferOverflowed = false;
        break;
    case radio::resp::contact: {
        const auto contact = radio::readContact(decoded.payload);
        if (!contact) {
            // One unreadable contact does not end the sync.
            malformed(decoded);
            // The radio is still sending, so the command gets more time. Returning here skips the
            // check below, which would finish it as malformed.
            _queue.extendTimeout(command);
            return;
        }
        // Contact 2001 raises the error once and is dropped; later ones are dropped silently. The
        // sync itself goes on to its end.
        if (_contactBuffer.size() < maxContactsPerSync) {
            _contactBuffer.append(*contact);
        } else if (!_contactBufferOverflowed) {
            _contactBufferOverflowed = true;
            _events.raiseError(QStringLiteral("Contact list cut at ") + QString::number(maxContactsPerSync) +
                                QStringLiteral(" contacts"));
        }
        break;
    }
    case radio::resp::endOfContacts: {
        if (!radio::readCount(decoded.payload)) {
            readable = malformed(decoded);
            break;
        }
        // The buffer is emptied before the callback runs, so a callback that resets the stream
        // cannot change the list it was given.
        const QList<Contact> contacts = std::exchange(_contactBuffer, {});
        _contactBufferOverflowed = false;
        raiseLinkEvent(_events.onContactsComplete, contacts);
        break;
    }
    case radio::resp::selfInfo:
        if (const auto info = radio::readSelfInfo(decoded.payload))
            raiseLinkEvent(_events.onSelfInfoReceived, *info);
        else
            readable = malformed(decoded);
        break;
    case radio::resp::deviceInfo:
        if (const auto info = radio::readDeviceInfo(decoded.payload))
            raiseLinkEvent(_events.onDeviceInfoReceived, *info);
        else
            readable = malformed(decoded);
        break;
    case radio::resp::batteryAndStorage:
        if (const auto battery = radio::readBatteryAndStorage(decoded.payload))
            raiseLinkEvent(_events.onBatteryAndStorage, battery->milliVolts, battery->usedKb, battery->totalKb);
        else
            readable = malformed(decoded);
        break;
    case radio::resp::channelInfo:
        if (const auto channel = radio::readChannelInfo(decoded.payload))
            raiseLinkEvent(_events.onChannelInfoReceived, channel->index, channel->name);
        else
            readable = malformed(decoded);
        break;
    case radio::resp::contactMessage:
    case radio::resp::channelMessage: {
        // One clock reading serves both the id and the time of receipt.
        const QDateTime now = bw::Clock::instance().nowUtc();
        // At 1700000000000 ms and frame 42 the id is "1700000000000_received_42". The counter
        // keeps two messages of the same millisecond apart.
        const QString id = QString::number(now.toMSecsSinceEpoch()) + QStringLiteral("_received_") + QString::number(_counter);
        if (const auto message = radio::readMessage(decoded.code, decoded.payload, id, now))
            raiseLinkEvent(_events.onMessageReceived, *message);
        else
            readable = malformed(decoded);
        break;
    }
    case radio::resp::noMoreMessages:
        raiseLinkEvent(_events.onNoMoreMessages);
        break;
    case radio::resp::sent: {
        const auto sent = radio::readSent(decoded.payload);
        if (!sent) {
            readable = malformed(decoded);
            break;
        }
        // Other commands may get the same answer code; for them it just settles the command. The
        // time-out is an unsigned 32-bit number, so 4294967295 is held at INT_MAX instead of
        // turning negative.
        if (command->handsOverMessage)
            raiseLinkEvent(_events.onMessageSent, sent->ackTag, static_cast<int>(std::min<qint64>(sent->suggestedTimeoutMs, INT_MAX)),
                           sent->flood ? 1 : 0);
        break;
    }
    case radio::resp::currentTime:
        // Checked here but not raised as an event; the value reaches the caller inside the
        // finished command's answer.
        readable = radio::readCount(decoded.payload) ? true : malformed(decoded);
        break;
    default:
        break;
    }

    // An unreadable intermediate answer ends the command too; a single unreadable contact is the
    // exception and has returned above.
    if (!readable) {
        _queue.finish(command, CommandResult{.error = radio::RadioError(radio::RadioError::Kind::malformedAnswer,
                                                                        QStringLiteral("Malformed answer ") + name)});
        return;
    }
    // Done after the events, so whoever waits for the command finds their effects in place. A code
    // listed as both final and intermediate counts as final.
    if (isFinal)
        _queue.finish(command, CommandResult{.answer = decoded});
    else
        _queue.extendTimeout(command);
}

QString BleResponseHandler::echoKey(int channelIdx, qint64 timestamp, const QString &text)
{
    // Channel 3, time 1700000000 and "a:b" give "3:1700000000:a:b". The text comes last, so colons
    // in it cannot be mistaken for separators.
    return QString::number(channelIdx) + QLatin1Char(':') + QString::number(timestamp) + QLatin1Char(':') + text;
}

void BleResponseHandler::rememberChannelMessage(const QString &messageId, int channelIdx, qint64 timestamp,
                                                const QString &text)
{
    // Remembering an id again replaces its tracker: the echo count restarts at zero and the entry
    // becomes the newest.
    forgetChannelMessage(messageId);
    _sentChannelMessages.push_back(ChannelEchoTracker{.key = echoKey(channelIdx, timestamp, text), .messageId = messageId});
    // The 65th message pushes out the oldest, whose later echoes then match nothing.
    while (_sentChannelMessages.size() > maxRememberedChannelMessages)
        _sentChannelMessages.pop_front();
}

void BleResponseHandler::forgetChannelMessage(const QString &messageId)
{
    std::erase_if(_sentChannelMessages, [&](const ChannelEchoTracker &tracker) { return tracker.messageId == messageId; });
}

// Pushes have no command behind them: a payload that does not read raises the link error and
// nothing else, and an unknown code is merely logged.
void BleResponseHandler::handlePush(const frame::Frame &decoded)
{
    switch (decoded.code) {
    case radio::push::advert:
        if (const auto key = radio::readPublicKey(decoded.payload))
            raiseLinkEvent(_events.onAdvertReceived, *key);
        else
            malformed(decoded);
        return;
    case radio::push::pathUpdated:
        if (const auto key = radio::readPublicKey(decoded.payload))
            raiseLinkEvent(_events.onPathUpdated, *key);
        else
            malformed(decoded);
        return;
    case radio::push::sendConfirmed:
        if (const auto confirmed = radio::readSendConfirmed(decoded.payload))
            raiseLinkEvent(_events.onMessageDelivered, confirmed->ackCode,
                           static_cast<int>(std::min<qint64>(confirmed->roundTripMs, INT_MAX)));
        else
            malformed(decoded);
        return;
    case radio::push::messageWaiting:
        // Raises the handler's own callback, not the link event of similar name, so the owner can
        // hold the event back.
        raiseLinkEvent(onMessagesWaiting);
        return;
    case radio::push::channelEcho: {
        const auto echo = radio::readChannelEcho(decoded.payload);
        if (!echo) {
            malformed(decoded);
            return;
        }
        const QString key = echoKey(echo->channelIdx, echo->timestamp, echo->text);
        // The first match takes the echo. Two messages with equal channel, timestamp and text
        // share a key, and their echoes are counted for the older one.
        for (ChannelEchoTracker &tracker : _sentChannelMessages) {
            if (tracker.key != key)
                continue;
            ++tracker.echoCount;
            // Copied out because the callback may forget or remember a message, which can destroy
            // the tracker that the reference points to.
            const QString messageId = tracker.messageId;
            const int count = tracker.echoCount;
            raiseLinkEvent(_events.onMessageEcho, messageId, count, echo->snr, echo->rssi);
            return;
        }
        return;
    }
    case radio::push::loginSuccess:
        if (const auto login = radio::readLoginSuccess(decoded.payload))
            raiseLinkEvent(_events.onLoginSuccess, login->keyPrefix, login->permissions, login->isAdmin, login->tag);
        else
            malformed(decoded);
        return;
    case radio::push::loginFail:
        if (const auto prefix = radio::readKeyPrefix(decoded.payload))
            raiseLinkEvent(_events.onLoginFail, *prefix);
        else
            malformed(decoded);
        return;
    case radio::push::statusResponse:
        if (const auto status = radio::readNodeData(decoded.payload))
            raiseLinkEvent(_events.onStatusResponse, status->keyPrefix, status->data);
        else
            malformed(decoded);
        return;
    case radio::push::newAdvert:
        if (const auto contact = radio::readContact(decoded.payload))
            raiseLinkEvent(_events.onContactReceived, *contact);
        else
            malformed(decoded);
        return;
    case radio::push::telemetryResponse:
        if (const auto telemetry = radio::readNodeData(decoded.payload))
            raiseLinkEvent(_events.onTelemetryReceived, telemetry->keyPrefix, telemetry->data);
        else
            malformed(decoded);
        return;
    case radio::push::binaryResponse:
        if (const auto response = radio::readBinaryResponse(decoded.payload))
            raiseLinkEvent(_events.onBinaryResponse, response->keyPrefix, response->tag, response->data);
        else
            malformed(decoded);
        return;
    default:
        logDebug(QStringLiteral("ℹ️ [BLE] Ignoring frame with unknown code ") + radio::codeName(decoded.code, true));
        return;
    }
}

// Contains no suspension point, and a QCoro task starts at the call, so the work is done when the
// call returns, awaited or not.
QCoro::Task<void> BleResponseHandler::dispose()
{
    _contactBuffer.clear();
    _packetLog.clear();
    _staleTimer.cancel();
    _sentChannelMessages.clear();
    co_return;
}
