/*
 * Plays the radio's side of a Bluetooth link for tests, in process and on the application's Clock.
 * Bytes given to write() are decoded into frames and handed to handleFrame(), which answers from
 * `state` unless a test hook or a queued script steps in. Answers and pushes are encoded, held on
 * a timer and come out as notificationReceived packets. A client has to connect and then subscribe
 * before notifications reach it. Generation counters for the scan and the link tell old timers
 * that what they were started for is over.
 */
#include "support/simulated_radio.h"

#include "core/clock.h"

namespace bw::test {

namespace {

// Command, response and push codes as the protocol document gives them.
enum : quint8 {
    cmdAppStart = 0x01,
    cmdDeviceQuery = 0x02,
    cmdGetBattery = 0x03,
    cmdGetContacts = 0x04,
    cmdGetChannel = 0x05,
    cmdSyncNextMessage = 0x06,
    cmdSendText = 0x07,
    cmdSendChannelText = 0x08,
    cmdSendSelfAdvert = 0x09,
    cmdSetAdvertName = 0x0A,
    cmdSetAdvertLatLon = 0x0B,
    cmdSetRadioParams = 0x0C,
    cmdSetTxPower = 0x0D,
    cmdSetOtherParams = 0x0E,
    cmdGetDeviceTime = 0x0F,
    cmdAddUpdateContact = 0x10,
    cmdRemoveContact = 0x11,
    cmdResetPath = 0x12,
    cmdSendLogin = 0x13,
    cmdSendTelemetryRequest = 0x14,

    respOk = 0x00,
    respErr = 0x01,
    respContactsStart = 0x02,
    respContact = 0x03,
    respEndOfContacts = 0x04,
    respSelfInfo = 0x05,
    respSent = 0x06,
    respContactMsg = 0x07,
    respChannelMsg = 0x08,
    respNoMoreMessages = 0x09,
    respCurrTime = 0x0A,
    respBattery = 0x0B,
    respDeviceInfo = 0x0C,
    respChannelInfo = 0x0D,

    // Pushes are not tied to a command: push() sends them with sequence 0, while answers carry the
    // sequence of the command they belong to.
    pushAdvertCode = 0x80,
    pushPathUpdatedCode = 0x81,
    pushSendConfirmedCode = 0x82,
    pushMsgWaitingCode = 0x83,
    pushChannelEchoCode = 0x84,
    pushLoginSuccessCode = 0x85,
    pushLoginFailCode = 0x86,
    pushStatusResponseCode = 0x87,
    pushNewAdvertCode = 0x8A,
    pushTelemetryCode = 0x8B,
    pushBinaryResponseCode = 0x8C,

    // These go in the first payload byte of a respErr frame and are not frame codes, so
    // overlapping with the response values above does no harm.
    errUnsupported = 1,
    errNotFound = 2,
    errIllegalArg = 5,
};

void putU8(QByteArray &out, quint32 v) { out.append(static_cast<char>(v & 0xFF)); }
// Low byte first, as all the multi-byte numbers here: 0x1234 goes out as 34 12.
void putU16(QByteArray &out, quint32 v)
{
    putU8(out, v);
    putU8(out, v >> 8);
}
void putU32(QByteArray &out, quint32 v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}
void putI32(QByteArray &out, qint32 v) { putU32(out, static_cast<quint32>(v)); }
// The length takes one byte, so the text may have at most 255 bytes.
void putShortText(QByteArray &out, const QByteArray &text)
{
    putU8(out, static_cast<quint32>(text.size()));
    out.append(text);
}

// Bounded reads of a command payload; a read past the end leaves `ok` false and gives zeros.
struct Reader {
    QByteArray data;
    qsizetype pos = 0;
    // Once false it stays false, so a handler can read all its fields in a row and check once at
    // the end.
    bool ok = true;

    bool need(qsizetype n)
    {
        if (pos + n > data.size()) {
            ok = false;
            return false;
        }
        return true;
    }
    quint32 u8() { return need(1) ? static_cast<quint8>(data[pos++]) : 0; }
    quint32 u16()
    {
        // The low byte is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated, and each read moves `pos`.
        const quint32 low = u8();
        return low | (u8() << 8);
    }
    quint32 u32()
    {
        const quint32 low = u16();
        return low | (u16() << 16);
    }
    QByteArray bytes(qsizetype n)
    {
        // A failed read leaves `pos` where it was and gives an empty array. A count of 0 is valid
        // and leaves `ok` alone.
        if (n < 0 || !need(n))
            return {};
        const QByteArray out = data.mid(pos, n);
        pos += n;
        return out;
    }
    QByteArray rest()
    {
        const QByteArray out = data.mid(pos);
        pos = data.size();
        return out;
    }
};

// The sequence is left unset here; answer() fills it in from the command.
frame::Frame reply(quint8 code, const QByteArray &payload = {}) { return frame::Frame{.code = code, .payload = payload}; }

// The payload is the error code followed by the key the command was about, if one is given.
frame::Frame errorReply(quint8 errorCode, const QByteArray &key = {})
{
    QByteArray payload;
    putU8(payload, errorCode);
    payload.append(key);
    return reply(respErr, payload);
}

// Nine bytes: a flood flag, the tag and the timeout. Flood with tag 5 and timeout 1000 gives 01,
// 05 00 00 00, E8 03 00 00.
QByteArray sentPayload(bool flood, quint32 tag, quint32 timeout)
{
    QByteArray payload;
    putU8(payload, flood ? 1 : 0);
    putU32(payload, tag);
    putU32(payload, timeout);
    return payload;
}

} // namespace

SimulatedRadio::SimulatedRadio(QObject *parent) : BleCentral(parent) {}

SimulatedRadio::~SimulatedRadio() = default;

// The cmdAddUpdateContact handler reads this same field order, so the two must change together.
// The key has no length in front and must be exactly 32 bytes. A path length of -1 travels as FF.
// The whole record takes 53 bytes plus the path and the name.
QByteArray SimulatedRadio::contactRecord(const Contact &contact)
{
    QByteArray out = contact.publicKey;
    putU8(out, contact.type);
    putU8(out, contact.flags);
    putU8(out, static_cast<quint8>(contact.outPathLen));
    putShortText(out, contact.path);
    putShortText(out, contact.name);
    putU32(out, contact.lastAdvert);
    putI32(out, contact.advLat);
    putI32(out, contact.advLon);
    putU32(out, contact.lastMod);
    return out;
}

// Everything is derived from the seed, so equal arguments give equal contacts and different seeds
// give keys that differ from the first byte on. Seed 1 gives a key starting 01 08 0F and latitude
// 46001000. An outPathLen of 3 gives the path 10 11 12; zero or a negative length gives an empty
// path.
SimulatedRadio::Contact SimulatedRadio::makeContact(quint8 keySeed, const QByteArray &name, quint8 type, qint8 outPathLen)
{
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<char>(keySeed + i * 7);
    QByteArray path;
    for (int i = 0; i < std::max<int>(outPathLen, 0); ++i)
        path.append(static_cast<char>(0x10 + i));
    return Contact{.publicKey = key, .type = type, .flags = 0, .outPathLen = outPathLen, .path = path,
                   .name = name, .lastAdvert = 1700000000u + keySeed, .advLat = 46000000 + keySeed * 1000,
                   .advLon = 14500000 + keySeed * 1000, .lastMod = 1700000100u + keySeed};
}

QByteArray SimulatedRadio::writtenBytes() const
{
    QByteArray all;
    for (const QByteArray &packet : writtenPackets)
        all.append(packet);
    return all;
}

QList<quint8> SimulatedRadio::commandCodes() const
{
    QList<quint8> codes;
    for (const auto &command : commands)
        codes.append(command.code);
    return codes;
}

// --- Scan -------------------------------------------------------------------------------------

QCoro::Task<void> SimulatedRadio::startScan(QString serviceUuid, int timeoutMs)
{
    // Thrown before any state changes, so a scan already running goes on.
    if (scanStartError)
        throw BleError(*scanStartError);
    if (serviceUuid.compare(QString::fromLatin1(uartServiceUuid), Qt::CaseInsensitive) != 0)
        throw BleError(QStringLiteral("Unexpected service filter ") + serviceUuid);
    if (m_scanning) {
        // As QtBluetooth does: a new scan ends the running one.
        m_scanning = false;
        emit scanFinished();
    }
    // Timers of earlier scans hold an older number and do nothing when they fire, so an old
    // timeout cannot end this scan.
    const int generation = ++m_scanGeneration;
    m_scanning = true;
    scheduleScanBatch(0, generation);
    Clock::instance().startTimer(timeoutMs, this, [this, generation] {
        if (generation != m_scanGeneration || !m_scanning)
            return;
        // Cleared before the signal, so a slot that starts a new scan at once does not find this
        // one still running and finish it a second time.
        m_scanning = false;
        emit scanFinished();
    });
    co_return;
}

// Each tick emits one batch and starts the timer for the next: with an interval of 50 ms, batches
// 0 and 1 come at 50 and 100 ms. After the last batch the ticks end but the scan stays open until
// its timeout or stopScan().
void SimulatedRadio::scheduleScanBatch(int index, int generation)
{
    Clock::instance().startTimer(scanBatchIntervalMs, this, [this, index, generation] {
        if (generation != m_scanGeneration || !m_scanning)
            return;
        // Checked ahead of the index, so a failure is reported even when there are no batches, and
        // on the tick that follows the last one.
        if (scanFailure) {
            m_scanning = false;
            emit scanFailed(*scanFailure);
            return;
        }
        if (index >= scanBatches.size())
            return;
        emit scanResults(scanBatches[index]);
        // If a slot stopped the scan during the signal, this timer still starts, but finds the
        // scan over and returns.
        scheduleScanBatch(index + 1, generation);
    });
}

// Counts calls made with no scan running too, but emits scanFinished only when there was one to
// end.
QCoro::Task<void> SimulatedRadio::stopScan()
{
    ++stopScanCalls;
    if (m_scanning) {
        m_scanning = false;
        ++m_scanGeneration;
        emit scanFinished();
    }
    co_return;
}

// --- Link -------------------------------------------------------------------------------------

QCoro::Task<void> SimulatedRadio::connectToDevice(QString deviceId)
{
    ++connectAttempts;
    // connectFailures says how many attempts still fail: with 2, the first two throw and the third
    // connects. A negative value is not counted down, so the attempts keep failing; 0 lets them
    // through even with connectError set.
    if (connectError && connectFailures != 0) {
        if (connectFailures > 0)
            --connectFailures;
        throw BleError(*connectError);
    }
    // The link is up but passes no notifications until subscribeToNotifications(). The new
    // generation discards frames still on their way from an earlier link, and the decoder reset
    // keeps half a command left from it from being joined to the first bytes of this one.
    m_connected = true;
    m_linkReady = false;
    ++m_linkGeneration;
    m_decoder.reset();
    connectedDeviceId = deviceId;
    co_return;
}

// Only checks and throws; no state records that discovery was done, and subscribing does not
// depend on it.
QCoro::Task<void> SimulatedRadio::discoverUartService()
{
    if (!m_connected)
        throw BleError(QStringLiteral("No Bluetooth connection"));
    if (discoverError)
        throw BleError(*discoverError);
    co_return;
}

QCoro::Task<void> SimulatedRadio::subscribeToNotifications()
{
    if (!m_connected)
        throw BleError(QStringLiteral("No Bluetooth connection"));
    if (subscribeError)
        throw BleError(*subscribeError);
    // deliver() looks at this when its timer fires, not when the frame is queued, so an answer
    // that falls due before this point is lost.
    m_linkReady = true;
    co_return;
}

// Ends the link at the client's wish, without linkLost. With disconnectError set it throws first
// and the link stays up.
QCoro::Task<void> SimulatedRadio::disconnectFromDevice()
{
    if (disconnectError)
        throw BleError(*disconnectError);
    m_connected = false;
    m_linkReady = false;
    ++m_linkGeneration;
    co_return;
}

// Ends the link from the radio's side. The state is cleared before linkLost is emitted, so a slot
// that reconnects straight away does not have its new link wiped. Does nothing when not connected.
void SimulatedRadio::dropLink(const QString &reason)
{
    if (!m_connected)
        return;
    m_connected = false;
    m_linkReady = false;
    ++m_linkGeneration;
    emit linkLost(reason);
}

QCoro::Task<std::optional<int>> SimulatedRadio::readRssi()
{
    if (!m_connected)
        throw BleError(QStringLiteral("No Bluetooth connection"));
    co_return rssi;
}

// Commands are handled inside this call, as soon as their last packet is decoded; only the answers
// wait for a timer. With no packet delay the whole write is worked through without suspending.
QCoro::Task<void> SimulatedRadio::write(QByteArray data)
{
    if (!m_connected)
        throw BleError(QStringLiteral("No Bluetooth connection"));
    if (writeError)
        throw BleError(*writeError);
    const int generation = m_linkGeneration;
    for (const QByteArray &packet : frame::splitIntoPackets(data, writePacketSize)) {
        if (writePacketDelayMs > 0) {
            co_await delay(writePacketDelayMs);
            // The link may have dropped, or dropped and come back, during the wait. Checking
            // m_connected alone would miss the second case and send the remaining packets into the
            // new link.
            if (generation != m_linkGeneration || !m_connected)
                throw BleError(QStringLiteral("No Bluetooth connection"));
        }
        // Recorded before decoding, so writtenPackets also holds bytes that never become a valid
        // command.
        writtenPackets.append(packet);
        for (const auto &result : m_decoder.feed(packet)) {
            if (generation != m_linkGeneration)
                co_return; // the link went while handling a command
            if (const auto *command = std::get_if<frame::Frame>(&result))
                handleFrame(*command);
            else
                ++rejectedCommandFrames;
        }
    }
}

// --- Outgoing frames --------------------------------------------------------------------------

void SimulatedRadio::deliver(const QByteArray &bytes, int delayMs)
{
    const int generation = m_linkGeneration;
    Clock::instance().startTimer(delayMs < 0 ? latencyMs : delayMs, this, [this, bytes, generation] {
        if (generation != m_linkGeneration || !m_linkReady)
            return;
        for (const QByteArray &packet : frame::splitIntoPackets(bytes, notifyPacketSize))
            emit notificationReceived(packet);
    });
}

void SimulatedRadio::sendFrame(const frame::Frame &frame, int delayMs)
{
    // The result is used directly, so the frame must be one that encode() accepts.
    QByteArray bytes = *frame::encode(frame);
    if (m_corruptOffset) {
        // Spoils one byte of the encoded frame, once. An offset past the end falls on the last
        // byte, and it must not be negative. XOR with a non-zero value is sure to change the byte:
        // 3C becomes 66.
        const qsizetype at = std::min<qsizetype>(*m_corruptOffset, bytes.size() - 1);
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        m_corruptOffset.reset();
    }
    deliver(bytes, delayMs);
}

// Sends the bytes as given, with no encoding, and leaves a pending corruption for the next real
// frame.
void SimulatedRadio::sendRaw(const QByteArray &bytes, int delayMs) { deliver(bytes, delayMs); }

void SimulatedRadio::push(quint8 code, const QByteArray &payload, int delayMs)
{
    sendFrame(frame::Frame{.code = code, .sequence = 0, .payload = payload}, delayMs);
}

void SimulatedRadio::pushAdvert(const QByteArray &publicKey) { push(pushAdvertCode, publicKey); }
// Carries the whole contact record, where pushAdvert() sends the key alone.
void SimulatedRadio::pushNewAdvert(const Contact &contact) { push(pushNewAdvertCode, contactRecord(contact)); }
void SimulatedRadio::pushPathUpdated(const QByteArray &publicKey) { push(pushPathUpdatedCode, publicKey); }

void SimulatedRadio::pushSendConfirmed(quint32 ackCode, quint32 roundTripMs)
{
    QByteArray payload;
    putU32(payload, ackCode);
    putU32(payload, roundTripMs);
    push(pushSendConfirmedCode, payload);
}

void SimulatedRadio::pushMessageWaiting() { push(pushMsgWaitingCode, {}); }

// The text has no length and runs to the end of the payload, so it must stay last. The
// cmdSendChannelText handler builds its echoes in this same layout.
void SimulatedRadio::pushChannelEcho(qint8 snr, qint8 rssiValue, quint8 channelIdx, quint32 timestamp, const QByteArray &text)
{
    QByteArray payload;
    putU8(payload, static_cast<quint8>(snr));
    putU8(payload, static_cast<quint8>(rssiValue));
    putU8(payload, channelIdx);
    putU32(payload, timestamp);
    payload.append(text);
    push(pushChannelEchoCode, payload);
}

// Twelve bytes. The prefix may be a full key, as it is cut to six bytes, but a shorter one would
// shift the fields after it.
void SimulatedRadio::pushLoginSuccess(const QByteArray &prefix, quint8 permissions, bool admin, quint32 tag)
{
    QByteArray payload = prefix.left(6);
    putU8(payload, permissions);
    putU8(payload, admin ? 1 : 0);
    putU32(payload, tag);
    push(pushLoginSuccessCode, payload);
}

void SimulatedRadio::pushLoginFail(const QByteArray &prefix) { push(pushLoginFailCode, prefix.left(6)); }

void SimulatedRadio::pushStatusResponse(const QByteArray &prefix, const QByteArray &data)
{
    push(pushStatusResponseCode, prefix.left(6) + data);
}

void SimulatedRadio::pushTelemetry(const QByteArray &prefix, const QByteArray &data)
{
    push(pushTelemetryCode, prefix.left(6) + data);
}

// The tag stands between the prefix and the data; status and telemetry pushes have no such field.
void SimulatedRadio::pushBinaryResponse(const QByteArray &prefix, quint32 tag, const QByteArray &data)
{
    QByteArray payload = prefix.left(6);
    putU32(payload, tag);
    payload.append(data);
    push(pushBinaryResponseCode, payload);
}

// --- Scripting --------------------------------------------------------------------------------

void SimulatedRadio::refuseNext(quint8 command, quint8 errorCode, QByteArray key)
{
    m_scripts.insert(command, Script{.kind = Script::refuse, .errorCode = errorCode, .key = key});
}

// The command gets no answer and changes no state, but it is still listed in `commands`.
void SimulatedRadio::ignoreNext(quint8 command) { m_scripts.insert(command, Script{.kind = Script::ignore}); }

// The command is handled as usual; extraMs is added to its answer and to the pushes that follow
// from it.
void SimulatedRadio::delayNext(quint8 command, int extraMs)
{
    m_scripts.insert(command, Script{.kind = Script::delay, .extraMs = extraMs});
}

void SimulatedRadio::dropLinkOnNext(quint8 command) { m_scripts.insert(command, Script{.kind = Script::dropLink}); }

// The answers need no sequence of their own, since answer() overwrites it with the command's.
void SimulatedRadio::replaceNextAnswer(quint8 command, QList<frame::Frame> answers)
{
    m_scripts.insert(command, Script{.kind = Script::replace, .answers = std::move(answers)});
}

void SimulatedRadio::corruptNextFrame(int offset) { m_corruptOffset = offset; }

// Takes the replies by value because it stamps the command's sequence on each. They all get the
// same delay, so their order rests on the clock firing equal timers in the order they were
// started.
void SimulatedRadio::answer(const frame::Frame &command, QList<frame::Frame> replies)
{
    for (auto &r : replies) {
        r.sequence = command.sequence;
        sendFrame(r, latencyMs + m_extraDelayMs);
    }
}

// The pointer leads into state.contacts and must not be used after a contact is added or removed.
SimulatedRadio::Contact *SimulatedRadio::findContact(const QByteArray &key)
{
    for (auto &contact : state.contacts) {
        if (contact.publicKey == key)
            return &contact;
    }
    return nullptr;
}

// --- The radio's behaviour --------------------------------------------------------------------

void SimulatedRadio::handleFrame(const frame::Frame &command)
{
    // Recorded first, so `commands` also shows those that the hook, a script or an error reply
    // deals with.
    commands.append(command);
    // A hook that returns true takes the command over entirely; a script queued for it stays for
    // the next one.
    if (onCommand && onCommand(command))
        return;
    // Without this, the delay of an earlier delayNext() would carry over to later commands.
    m_extraDelayMs = 0;
    // QMultiMap keeps the most recent first among equal keys: take the oldest script.
    auto range = m_scripts.equal_range(command.code);
    if (range.first != range.second) {
        auto it = std::prev(range.second);
        // Copied because the erase below ends the life of the map's entry. Erasing before acting
        // also means the script is gone by the time dropLink() runs slots.
        const Script script = it.value();
        m_scripts.erase(it);
        switch (script.kind) {
        case Script::refuse:
            answer(command, {errorReply(script.errorCode, script.key)});
            return;
        case Script::ignore:
            return;
        case Script::dropLink:
            dropLink();
            return;
        case Script::replace:
            answer(command, script.answers);
            return;
        case Script::delay:
            m_extraDelayMs = script.extraMs;
            // Only a delay goes on to the normal handling below.
            break;
        }
    }

    // Reads must follow the wire order of the fields, as each one moves the reader on.
    Reader in{command.payload};
    switch (command.code) {
    case cmdAppStart: {
        QByteArray p;
        putU8(p, state.deviceType);
        putU8(p, static_cast<quint8>(state.txPower));
        putU8(p, static_cast<quint8>(state.maxTxPower));
        p.append(state.publicKey);
        putI32(p, state.advLat);
        putI32(p, state.advLon);
        putU8(p, state.manualAddContacts);
        putU32(p, state.radioFreq);
        putU8(p, state.radioBw);
        putU8(p, state.radioSf);
        putU8(p, state.radioCr);
        p.append(state.name);
        answer(command, {reply(respSelfInfo, p)});
        // Due one millisecond after the answer, so the client has the self info before it hears of
        // waiting messages.
        if (!state.inbox.empty())
            push(pushMsgWaitingCode, {}, latencyMs + m_extraDelayMs + 1);
        return;
    }
    case cmdDeviceQuery: {
        QByteArray p;
        putU8(p, state.firmwareVersion);
        putU16(p, state.maxContacts);
        putU8(p, state.maxChannels);
        putU32(p, state.blePin);
        putShortText(p, state.buildDate);
        putShortText(p, state.model);
        putShortText(p, state.version);
        answer(command, {reply(respDeviceInfo, p)});
        return;
    }
    case cmdGetBattery: {
        QByteArray p;
        putU16(p, state.batteryMilliVolts);
        // Storage is sent only when both figures are set, so the payload has either 2 or 10 bytes.
        if (state.storageUsedKb && state.storageTotalKb) {
            putU32(p, *state.storageUsedKb);
            putU32(p, *state.storageTotalKb);
        }
        answer(command, {reply(respBattery, p)});
        return;
    }
    // Sends the count, one frame per contact, then an end frame with the newest lastMod: three
    // contacts make five frames. With no contacts the count and the end value are both 0.
    case cmdGetContacts: {
        QList<frame::Frame> replies;
        QByteArray start;
        putU32(start, static_cast<quint32>(state.contacts.size()));
        replies.append(reply(respContactsStart, start));
        quint32 newest = 0;
        for (const Contact &contact : state.contacts) {
            replies.append(reply(respContact, contactRecord(contact)));
            newest = std::max(newest, contact.lastMod);
        }
        QByteArray end;
        putU32(end, newest);
        replies.append(reply(respEndOfContacts, end));
        answer(command, replies);
        return;
    }
    case cmdGetChannel: {
        const int index = static_cast<int>(in.u8());
        // A missing index byte is answered like an unknown channel.
        if (!in.ok || !state.channels.contains(index)) {
            answer(command, {errorReply(errNotFound)});
            return;
        }
        QByteArray p;
        putU8(p, static_cast<quint32>(index));
        p.append(state.channels.value(index));
        answer(command, {reply(respChannelInfo, p)});
        return;
    }
    case cmdSyncNextMessage: {
        if (state.inbox.empty()) {
            answer(command, {reply(respNoMoreMessages)});
            return;
        }
        // Copied before the pop destroys it. The message leaves the inbox when it is asked for, so
        // it is not offered again if the link goes before the answer arrives.
        const InboxMessage message = state.inbox.front();
        state.inbox.pop_front();
        QByteArray p;
        // A channel message starts with a one-byte index, a direct one with six bytes of the
        // sender's key; after that the layout is the same.
        if (message.channel)
            putU8(p, message.channelIdx);
        else
            p.append(message.senderPrefix.left(6));
        putU8(p, message.pathLen);
        putU8(p, message.textType);
        putU32(p, message.timestamp);
        putShortText(p, message.senderName);
        p.append(message.text);
        answer(command, {reply(message.channel ? respChannelMsg : respContactMsg, p)});
        return;
    }
    case cmdSendText: {
        SentText sent;
        sent.textType = static_cast<quint8>(in.u8());
        sent.attempt = static_cast<quint8>(in.u8());
        sent.timestamp = in.u32();
        sent.recipientKey = in.bytes(32);
        sent.text = in.rest();
        // The shortest valid payload is 39 bytes: 38 of fixed fields and one of text. Refused
        // texts are not put in sentTexts.
        if (!in.ok || sent.text.isEmpty()) {
            answer(command, {errorReply(errIllegalArg)});
            return;
        }
        const Contact *contact = findContact(sent.recipientKey);
        if (!contact) {
            answer(command, {errorReply(errNotFound, sent.recipientKey)});
            return;
        }
        // Logins and telemetry requests draw from the same counter, so a tag belongs to one
        // request only.
        sent.ackTag = state.nextAckTag++;
        sentTexts.append(sent);
        // A negative path length means no known route, so the text is reported as flooded.
        answer(command, {reply(respSent, sentPayload(contact->outPathLen < 0, sent.ackTag, state.suggestedTimeoutMs))});
        // The same figure serves as the wait and as the reported round trip. With a latency of 20
        // and confirmAfterMs of 300, the answer comes at 20 ms and the confirmation at 320. Left
        // unset, no confirmation follows.
        if (confirmAfterMs) {
            QByteArray p;
            putU32(p, sent.ackTag);
            putU32(p, static_cast<quint32>(*confirmAfterMs));
            push(pushSendConfirmedCode, p, latencyMs + m_extraDelayMs + *confirmAfterMs);
        }
        return;
    }
    case cmdSendChannelText: {
        SentText sent;
        sent.channel = true;
        sent.textType = static_cast<quint8>(in.u8());
        sent.channelIdx = static_cast<quint8>(in.u8());
        sent.timestamp = in.u32();
        sent.text = in.rest();
        if (!in.ok || sent.text.isEmpty()) {
            answer(command, {errorReply(errIllegalArg)});
            return;
        }
        sentTexts.append(sent);
        // Channel texts are reported as flooded, with tag and timeout 0, as no confirmation is
        // sent for them.
        answer(command, {reply(respSent, sentPayload(true, 0, 0))});
        for (int i = 0; i < echoesPerChannelMessage; ++i) {
            QByteArray p;
            putU8(p, 20);
            putU8(p, static_cast<quint8>(-70));
            putU8(p, sent.channelIdx);
            putU32(p, sent.timestamp);
            p.append(sent.text);
            // Echoes come 100 ms apart, the first 100 ms after the answer: with a latency of 20,
            // at 120, 220 and 320 ms.
            push(pushChannelEchoCode, p, latencyMs + m_extraDelayMs + 100 * (i + 1));
        }
        return;
    }
    case cmdSendSelfAdvert:
    case cmdSetOtherParams:
        // Both commands are answered with a plain OK; only this one changes state.
        if (command.code == cmdSetOtherParams)
            state.manualAddContacts = static_cast<quint8>(in.u8());
        answer(command, {reply(respOk)});
        return;
    case cmdSetAdvertName: {
        const QByteArray name = in.rest();
        // The limit of 32 counts bytes, so a name with non-ASCII letters in UTF-8 reaches it with
        // fewer characters.
        if (name.isEmpty() || name.size() > 32) {
            answer(command, {errorReply(errIllegalArg)});
            return;
        }
        state.name = name;
        answer(command, {reply(respOk)});
        return;
    }
    case cmdSetAdvertLatLon: {
        const auto lat = static_cast<qint32>(in.u32());
        const auto lon = static_cast<qint32>(in.u32());
        // Coordinates are in millionths of a degree: 46.05 is 46050000. Both are checked before
        // either is stored, so a refused command leaves the old position whole.
        if (!in.ok || lat < -90000000 || lat > 90000000 || lon < -180000000 || lon > 180000000) {
            answer(command, {errorReply(errIllegalArg)});
            return;
        }
        state.advLat = lat;
        state.advLon = lon;
        answer(command, {reply(respOk)});
        return;
    }
    case cmdSetRadioParams: {
        const quint32 freq = in.u32();
        const auto bw = static_cast<quint8>(in.u8());
        const auto sf = static_cast<quint8>(in.u8());
        const auto cr = static_cast<quint8>(in.u8());
        // All four values are read before the check and stored after it, so the settings change
        // together or not at all. The frequency is taken as given.
        if (!in.ok || bw > 9 || sf < 5 || sf > 12 || cr < 5 || cr > 8) {
            answer(command, {errorReply(errIllegalArg)});
            return;
        }
        state.radioFreq = freq;
        state.radioBw = bw;
        state.radioSf = sf;
        state.radioCr = cr;
        answer(command, {reply(respOk)});
        return;
    }
    case cmdSetTxPower: {
        // The byte is signed: FB means -5. Only the upper limit is checked.
        const auto power = static_cast<qint8>(in.u8());
        if (!in.ok || power > state.maxTxPower) {
            answer(command, {errorReply(errIllegalArg)});
            return;
        }
        state.txPower = power;
        answer(command, {reply(respOk)});
        return;
    }
    case cmdGetDeviceTime: {
        QByteArray p;
        // The stored time is sent as it stands; asking for it does not move it on.
        putU32(p, state.deviceTime);
        answer(command, {reply(respCurrTime, p)});
        return;
    }
    case cmdAddUpdateContact: {
        Contact contact;
        contact.publicKey = in.bytes(32);
        contact.type = static_cast<quint8>(in.u8());
        contact.flags = static_cast<quint8>(in.u8());
        contact.outPathLen = static_cast<qint8>(in.u8());
        // The inner read takes the length byte and the outer one that many bytes. If the length is
        // missing it reads as 0 and `ok` is already false.
        contact.path = in.bytes(in.u8());
        contact.name = in.bytes(in.u8());
        contact.lastAdvert = in.u32();
        contact.advLat = static_cast<qint32>(in.u32());
        contact.advLon = static_cast<qint32>(in.u32());
        contact.lastMod = in.u32();
        if (!in.ok || contact.path.size() > 64 || contact.name.size() > 32) {
            answer(command, {errorReply(errIllegalArg)});
            return;
        }
        // A known key has its whole record replaced, lastMod included, and keeps its place in the
        // list.
        if (Contact *known = findContact(contact.publicKey))
            *known = contact;
        else
            state.contacts.append(contact);
        answer(command, {reply(respOk)});
        return;
    }
    case cmdRemoveContact:
    case cmdResetPath: {
        const QByteArray key = in.bytes(32);
        // A key that is too short is treated as an unknown contact, and the error then carries no
        // key.
        Contact *contact = in.ok ? findContact(key) : nullptr;
        if (!contact) {
            answer(command, {errorReply(errNotFound, key)});
            return;
        }
        if (command.code == cmdResetPath) {
            // Texts sent to this contact from now on are reported as flooded.
            contact->outPathLen = -1;
            contact->path.clear();
        } else {
            // Compares with the local copy of the key, not through `contact`, which points into
            // the list being changed.
            state.contacts.removeIf([&](const Contact &c) { return c.publicKey == key; });
        }
        answer(command, {reply(respOk)});
        return;
    }
    case cmdSendLogin: {
        const QByteArray key = in.bytes(32);
        const QByteArray password = in.rest();
        if (!in.ok || !findContact(key)) {
            answer(command, {errorReply(errNotFound, key)});
            return;
        }
        // Wrong passwords are recorded too; only unknown contacts are left out.
        logins.append(password);
        answer(command, {reply(respSent, sentPayload(false, state.nextAckTag++, state.suggestedTimeoutMs))});
        // The contains() check matters because value() gives an empty array for a missing key,
        // which would match an empty password.
        const bool accepted = state.roomPasswords.contains(key) && state.roomPasswords.value(key) == password;
        const int delay = latencyMs + m_extraDelayMs + loginResultDelayMs;
        if (accepted) {
            QByteArray p = key.left(6);
            putU8(p, 3);
            putU8(p, 0);
            // A fixed tag, not the one given out in the respSent answer above.
            putU32(p, 0x2A);
            push(pushLoginSuccessCode, p, delay);
        } else {
            push(pushLoginFailCode, key.left(6), delay);
        }
        return;
    }
    case cmdSendTelemetryRequest: {
        const auto flags = static_cast<quint8>(in.u8());
        const QByteArray key = in.bytes(32);
        if (!in.ok || !findContact(key)) {
            answer(command, {errorReply(errNotFound, key)});
            return;
        }
        telemetryFlags.append(flags);
        // Bit 0 of the flags asks for flood, so 1 and 3 are reported as flooded and 2 is not.
        answer(command, {reply(respSent, sentPayload(flags & 1, state.nextAckTag++, state.suggestedTimeoutMs))});
        const QByteArray prefix = key.left(6);
        // telemetryAnswers is looked up by the six-byte prefix, not the full key. With no entry,
        // or with telemetryOnlyByFlood set and bit 0 clear, the request is accepted but no
        // telemetry follows, as from a node that does not reply.
        if (telemetryAnswers.contains(prefix) && (!telemetryOnlyByFlood || (flags & 1)))
            push(pushTelemetryCode, prefix + telemetryAnswers.value(prefix), latencyMs + m_extraDelayMs + telemetryDelayMs);
        return;
    }
    default:
        answer(command, {errorReply(errUnsupported)});
        return;
    }
}

} // namespace bw::test
