/*
 * Serialises commands with an awaitable lock and matches answers to them by sequence number. A
 * command goes through acquire(), expectAnswer() and extendTimeout(), ends in finish() or clear(),
 * and its sender then calls release() to pass the turn on. The command's one timer first limits
 * the wait for a turn and later the wait for an answer.
 */
#include "services/ble/ble_command_queue.h"

#include "core/logging.h"

BleCommandQueue::BleCommandQueue() : _lock(bw::Completion<bool>::completed(true)) {}

BleCommandQueue::~BleCommandQueue()
{
    if (!_disposed)
        dispose();
}

QCoro::Task<bool> BleCommandQueue::acquire(CommandPtr command)
{
    if (_disposed)
        co_return false;
    if (_lock.isCompleted() && _waiting.isEmpty()) {
        _lock = bw::Completion<bool>();
        co_return true;
    }
    _waiting.append(command);
    // The timer lives inside the command, so its callback holds a weak pointer; a shared one would
    // be a cycle that keeps the command alive.
    std::weak_ptr<QueuedCommand> weak = command;
    command->timer.start(maxTurnWaitMs, [this, weak] {
        const CommandPtr expired = weak.lock();
        // A command no longer in the list has already been granted its turn or cleared, and a late
        // expiry must not change that.
        if (!expired || !_waiting.removeOne(expired))
            return;
        expired->turnExpired = true;
        expired->turn.complete(false);
    });
    // The queue may be gone when this resumes; the caller checks its own owner.
    co_return co_await command->turn;
}

void BleCommandQueue::release()
{
    // _lock stays uncompleted during this handover, so a command that calls acquire() meanwhile
    // joins the list and cannot overtake.
    if (!_waiting.isEmpty()) {
        // The lock passes straight to the next command.
        const CommandPtr next = _waiting.takeFirst();
        next->timer.cancel();
        next->turn.complete(true);
        return;
    }
    _lock.complete(true);
}

void BleCommandQueue::expectAnswer(const CommandPtr &command) { _pendingResponses[command->sequence] = command; }

BleCommandQueue::CommandPtr BleCommandQueue::commandAwaiting(int sequence) const
{
    const auto it = _pendingResponses.find(sequence);
    return it == _pendingResponses.end() ? nullptr : it->second;
}

void BleCommandQueue::extendTimeout(const CommandPtr &command)
{
    if (command->result.isCompleted())
        return;
    std::weak_ptr<QueuedCommand> weak = command;
    command->timer.start(command->timeoutMs, [this, weak] {
        const CommandPtr expired = weak.lock();
        if (!expired)
            return;
        finish(expired, CommandResult{
                            .error = radio::RadioError(radio::RadioError::Kind::timeout,
                                                       QStringLiteral("No answer to ") + radio::codeName(expired->code, false) +
                                                           QStringLiteral(" within ") + QString::number(expired->timeoutMs) +
                                                           QStringLiteral(" ms"))});
    });
}

void BleCommandQueue::finish(const CommandPtr &command, CommandResult result)
{
    // Sequence numbers come round again, so the entry is erased only if it still belongs to this
    // very command.
    const auto it = _pendingResponses.find(command->sequence);
    if (it != _pendingResponses.end() && it->second == command)
        _pendingResponses.erase(it);
    command->timer.cancel();
    command->result.complete(std::move(result));
}

void BleCommandQueue::clear()
{
    bw::logDebug(QStringLiteral("🗑️ [CommandQueue] Clearing queue (") + QString::number(_waiting.size()) +
                 QStringLiteral(" commands, ") + QString::number(_pendingResponses.size()) +
                 QStringLiteral(" pending responses)"));
    // Take both lists first: a waiter resumed below may already start the next command.
    auto pending = std::exchange(_pendingResponses, {});
    // With the list already empty, a release() from a command ended below frees the lock and does
    // not grant a turn to a command about to be cleared.
    const auto waiting = std::exchange(_waiting, {});
    for (auto &[sequence, command] : pending) {
        command->timer.cancel();
        command->result.complete(CommandResult{
            .error = radio::RadioError(radio::RadioError::Kind::linkClosed, QStringLiteral("Radio link closed"))});
    }
    for (const CommandPtr &command : waiting) {
        command->timer.cancel();
        command->turn.complete(false);
    }
}

void BleCommandQueue::dispose()
{
    clear();
    _disposed = true;
    if (!_lock.isCompleted())
        _lock.complete(true);
}
