#pragma once

#include "ble/frame_codec.h"
#include "core/clock.h"
#include "core/completion.h"
#include "services/ble/radio_protocol.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

// How a command ended: the answer that finished it, or why none came.
struct CommandResult {
    std::optional<bw::frame::Frame> answer;
    std::optional<radio::RadioError> error;
};

// One command on its way to the radio and back.
struct QueuedCommand {
    quint8 code = 0;
    QByteArray payload;
    qint64 timeoutMs = 5000;
    // Answers that end the command (RESP_CODE_ERR always does) and answers that only extend its
    // wait (the contacts of a contact list).
    QList<quint8> finalAnswers;
    QList<quint8> intermediateAnswers;
    // Its RESP_CODE_SENT is a message handed to the radio: the message-sent event follows.
    bool handsOverMessage = false;
    int sequence = 0; // the frame's sequence number, set when it is written

    bw::Completion<bool> turn; // true: it may go; false: cleared, or no turn in time, before its turn
    bool turnExpired = false;  // its wait in the queue ran out (the radio is busy with another command)
    bw::Completion<CommandResult> result;
    bw::OneShotTimer timer;    // first the wait for its turn, then the wait for its answer
};

// Lets one command at a time reach the radio and keeps the commands that wait for an answer,
// keyed by sequence number. Every waiter ends: at its turn, at the end of its wait for a turn, at
// its answer's time-out, or when the queue is cleared (link lost, disconnect) or disposed.
class BleCommandQueue {
public:
    using CommandPtr = std::shared_ptr<QueuedCommand>;

    // The longest wait for a turn. Generous: the command ahead may be a contact list of
    // hundreds of entries, each of which extends its own wait; but one that never ends must not
    // hold every later command for ever.
    static constexpr qint64 maxTurnWaitMs = 60'000;

    BleCommandQueue();
    ~BleCommandQueue();
    BleCommandQueue(const BleCommandQueue &) = delete;
    BleCommandQueue &operator=(const BleCommandQueue &) = delete;

    // Waits until `command` may go to the radio, for at most maxTurnWaitMs; false when the queue
    // was cleared first or the wait ran out (then `turnExpired` is set). A true result holds the
    // queue until release().
    QCoro::Task<bool> acquire(CommandPtr command);
    // The command holding the queue is done: the next one waiting gets its turn.
    void release();

    // Answers with the command's sequence number go to it from now on (a radio may answer before
    // the write has completed); its time-out starts with extendTimeout() once it is written.
    void expectAnswer(const CommandPtr &command);
    CommandPtr commandAwaiting(int sequence) const;
    // (Re)starts the wait for the command's answer; nothing for a command that has ended.
    void extendTimeout(const CommandPtr &command);
    void finish(const CommandPtr &command, CommandResult result);

    // Ends every waiting command and every command that waits for an answer.
    void clear();
    // Clears the queue and frees the lock, so that nothing waits on it.
    void dispose();

    int waitingCount() const { return static_cast<int>(_waiting.size()); }
    int pendingResponseCount() const { return static_cast<int>(_pendingResponses.size()); }
    bool isFree() const { return _lock.isCompleted(); }

private:
    QList<CommandPtr> _waiting;
    // Completed while no command holds the queue; created completed, so the first command finds
    // the queue free.
    bw::Completion<bool> _lock;
    std::map<int, CommandPtr> _pendingResponses;
    bool _disposed = false;
};
