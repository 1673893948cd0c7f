/*
 * Sends one command through the queue and turns its outcome into a returned frame or a thrown
 * RadioError. send() waits for a turn, numbers and writes the frame, then waits for the result
 * that the queue completes on an answer, a time-out or a closed link. Once granted, a turn has to
 * be given back with release() on the paths where the sender still exists. Each resumption checks
 * a shared flag before touching members.
 */
#include "services/ble/ble_command_sender.h"

#include "core/clock.h"

using radio::RadioError;

namespace {

RadioError linkClosed() { return RadioError(RadioError::Kind::linkClosed, QStringLiteral("Radio link closed")); }

} // namespace

BleCommandSender::BleCommandSender(std::function<void()> onFrameWritten) : _onFrameWritten(std::move(onFrameWritten)) {}

// The flag must fall before _queue is destroyed, because the queue's destructor ends waiting
// commands and so resumes send() calls that belong to this object.
BleCommandSender::~BleCommandSender() { *_alive = false; }

quint8 BleCommandSender::nextSequence()
{
    // Numbers run from 1 to 255 and then start at 1 again, so 0 is not given to a command.
    _lastSequence = _lastSequence == 255 ? 1 : static_cast<quint8>(_lastSequence + 1);
    return _lastSequence;
}

void BleCommandSender::logFrame(const bw::frame::Frame &frame)
{
    // The log gets a copy with the payload from payloadForLog(); the frame that was written stays
    // untouched.
    const bw::frame::Frame logged{.code = frame.code, .sequence = frame.sequence,
                                  .payload = radio::payloadForLog(frame, false)};
    // At 10000 entries the oldest one makes room for the new one.
    if (_packetLog.size() >= maxPacketLogEntries)
        _packetLog.removeFirst();
    _packetLog.append(BlePacketLog{.timestamp = bw::Clock::instance().now(),
                                   .direction = PacketDirection::tx,
                                   .data = bw::frame::encode(logged).value_or(QByteArray()),
                                   .responseCode = frame.code,
                                   .opcodeName = radio::codeName(frame.code, false),
                                   .description = radio::describe(frame, false)});
}

QCoro::Task<bw::frame::Frame> BleCommandSender::send(CommandSpec spec)
{
    // The coroutine's own share of the flag stays readable after the sender is gone.
    auto alive = _alive;
    if (!_writeCharacteristic)
        throw RadioError(RadioError::Kind::notConnected, QStringLiteral("Not connected to device"));
    // An oversize payload is turned away before it takes a place in the queue; the encode() result
    // below is dereferenced without a further test.
    if (spec.payload.size() > bw::frame::maxPayload)
        throw RadioError(RadioError::Kind::invalidArgument, QStringLiteral("Command too long for one frame"));

    auto command = std::make_shared<QueuedCommand>();
    command->code = spec.code;
    command->payload = std::move(spec.payload);
    command->timeoutMs = spec.timeoutMs;
    command->finalAnswers = std::move(spec.finalAnswers);
    command->intermediateAnswers = std::move(spec.intermediateAnswers);
    command->handsOverMessage = spec.handsOverMessage;

    const bool granted = co_await _queue.acquire(command);
    if (!*alive)
        throw linkClosed();
    // A refused turn has two causes: turnExpired marks a wait that ran out, otherwise the queue
    // was cleared or disposed.
    if (!granted && command->turnExpired)
        throw RadioError(RadioError::Kind::timeout,
                         QStringLiteral("No turn for ") + radio::codeName(command->code, false) + QStringLiteral(" within ") +
                             QString::number(BleCommandQueue::maxTurnWaitMs) +
                             QStringLiteral(" ms: the radio is still busy with an earlier command"));
    if (!granted)
        throw linkClosed();
    // From here the command holds the queue until it is released below.
    bw::BleCentral *central = _writeCharacteristic;
    // The link may have gone during the wait for a turn, so the pointer is read again. The turn is
    // already held here and must be released before throwing, or later commands would wait behind
    // it.
    if (!central) {
        _queue.release();
        throw RadioError(RadioError::Kind::notConnected, QStringLiteral("Not connected to device"));
    }
    command->sequence = nextSequence();
    const bw::frame::Frame frame{.code = command->code, .sequence = static_cast<quint8>(command->sequence),
                                 .payload = command->payload};
    const QByteArray bytes = *bw::frame::encode(frame);
    // Listen for the answer before writing: a radio may answer before the write completes.
    _queue.expectAnswer(command);
    std::optional<QString> writeError;
    try {
        co_await central->write(bytes);
    } catch (const bw::BleError &error) {
        writeError = error.message();
    }
    if (!*alive)
        throw linkClosed();
    if (writeError) {
        // Finishing the command completes its result, so the await below returns at once and a
        // failed write shares the release and throw path with other errors.
        _queue.finish(command, CommandResult{.error = RadioError(RadioError::Kind::writeFailed,
                                                                 QStringLiteral("Write failed: ") + *writeError)});
    } else {
        // The answer's time-out counts from the last packet written: a long command over a slow
        // link must not time out while it is still being written.
        _queue.extendTimeout(command);
        logFrame(frame);
        ++_counter;
        if (const auto callback = _onFrameWritten)
            callback();
    }
    const CommandResult result = co_await command->result;
    if (!*alive)
        throw linkClosed();
    // Released before the outcome is examined, so a timed-out or refused command frees the queue
    // just as a successful one does.
    _queue.release();
    if (result.error)
        throw *result.error;
    const bw::frame::Frame &answer = *result.answer;
    if (answer.code == radio::resp::err) {
        const int code = radio::readError(answer.payload).value_or(radio::ErrorAnswer{}).code;
        throw RadioError(RadioError::Kind::refused,
                         QStringLiteral("Radio refused ") + radio::codeName(frame.code, false) + QStringLiteral(": ") +
                             radio::errorCodeName(code),
                         code);
    }
    co_return answer;
}

void BleCommandSender::dispose()
{
    _queue.dispose();
    _writeCharacteristic = nullptr;
    _packetLog.clear();
}
