#pragma once

#include "ble/ble_central.h"
#include "models/ble_packet_log.h"
#include "services/ble/ble_command_queue.h"

#include <QList>

#include <functional>
#include <memory>

// What a command asks of the link.
struct CommandSpec {
    quint8 code = 0;
    QByteArray payload;
    QList<quint8> finalAnswers;
    QList<quint8> intermediateAnswers = {};
    qint64 timeoutMs = 5000;
    bool handsOverMessage = false;
};

// Writes command frames to the radio one at a time through its queue, numbers them, and keeps the
// outgoing packet log (secrets masked).
class BleCommandSender {
public:
    static constexpr int maxPacketLogEntries = 10000;

    explicit BleCommandSender(std::function<void()> onFrameWritten = {});
    ~BleCommandSender();
    BleCommandSender(const BleCommandSender &) = delete;
    BleCommandSender &operator=(const BleCommandSender &) = delete;

    // The radio's write characteristic: the central once the link is open, none otherwise.
    void setWriteCharacteristic(bw::BleCentral *central) { _writeCharacteristic = central; }
    bool hasWriteCharacteristic() const { return _writeCharacteristic != nullptr; }

    // Sends the command and gives its final answer. Throws radio::RadioError when there is no
    // link, the write fails, no answer comes in time, the link closes first, or the radio refuses
    // (RESP_CODE_ERR, with the radio's error code).
    QCoro::Task<bw::frame::Frame> send(CommandSpec spec);

    QList<BlePacketLog> packetLogs() const { return _packetLog; }
    void clearPacketLogs() { _packetLog.clear(); }
    int frameCount() const { return _counter; }
    BleCommandQueue &queue() { return _queue; }

    void dispose();

private:
    quint8 nextSequence();
    void logFrame(const bw::frame::Frame &frame);

    bw::BleCentral *_writeCharacteristic = nullptr;
    int _counter = 0;
    QList<BlePacketLog> _packetLog;
    BleCommandQueue _queue;
    quint8 _lastSequence = 0;
    std::function<void()> _onFrameWritten;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
