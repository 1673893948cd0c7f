#pragma once

#include "ble/frame_codec.h"
#include "core/clock.h"
#include "models/ble_packet_log.h"
#include "models/contact.h"
#include "services/ble/link_events.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>

class BleCommandQueue;

// Reads the radio's notification stream: reassembles frames, keeps the incoming packet log (the
// PIN masked), pairs answers with the commands that wait for them, collects the contacts of a
// contact sync, recognises echoes of the application's own channel messages, and raises the link
// events it is given (the facade's).
class BleResponseHandler {
public:
    static constexpr int maxPacketLogEntries = 10000;
    static constexpr int maxContactsPerSync = 2000;
    static constexpr int maxRememberedChannelMessages = 64;
    // Silence after which a started frame is given up.
    static constexpr qint64 staleFrameMs = 1000;

    BleResponseHandler(const LinkEvents &events, BleCommandQueue &queue);
    BleResponseHandler(const BleResponseHandler &) = delete;
    BleResponseHandler &operator=(const BleResponseHandler &) = delete;

    // The radio announced waiting messages (its push); the owner decides when to raise the event.
    std::function<void()> onMessagesWaiting;

    // One notification packet from the radio.
    void handlePacket(const QByteArray &packet);
    // A new link starts with an empty stream and no contact sync under way.
    void resetStream();

    // A channel message handed to the radio, so that its echoes can be told by their text.
    void rememberChannelMessage(const QString &messageId, int channelIdx, qint64 timestamp, const QString &text);
    void forgetChannelMessage(const QString &messageId);

    QList<BlePacketLog> packetLogs() const { return _packetLog; }
    void clearPacketLogs() { _packetLog.clear(); }
    int frameCount() const { return _counter; }

    QCoro::Task<void> dispose();

private:
    struct ChannelEchoTracker {
        QString key;
        QString messageId;
        int echoCount = 0;
    };

    void handleResults(const QList<bw::frame::DecodeResult> &results);
    void handleFrame(const bw::frame::Frame &frame);
    void handleFrameError(const bw::frame::FrameError &error);
    void handleAnswer(const bw::frame::Frame &frame);
    void handlePush(const bw::frame::Frame &frame);
    // Raises the link error of a payload that does not read; false, so callers can return it.
    bool malformed(const bw::frame::Frame &frame);
    void logFrame(const bw::frame::Frame &frame);
    void logRejected(const bw::frame::FrameError &error);
    void armStaleTimer();
    static QString echoKey(int channelIdx, qint64 timestamp, const QString &text);

    const LinkEvents &_events;
    BleCommandQueue &_queue;
    QList<Contact> _contactBuffer;
    bool _contactBufferOverflowed = false;
    int _counter = 0;
    QList<BlePacketLog> _packetLog;
    bw::frame::FrameDecoder _decoder;
    bw::OneShotTimer _staleTimer;
    int _streamGeneration = 0;
    std::deque<ChannelEchoTracker> _sentChannelMessages;
};
