/*
 * Builds a BrimwaveBleService on a SimulatedRadio and gives tests a connected link whose behaviour
 * can be read back as text. The constructor fills the radio and hooks the service's callbacks;
 * connectRadio then brings the link up by moving the manual clock. From there data runs from radio
 * to service to callback, and add turns most callbacks into one string in events. Messages and the
 * two info maps are also kept whole, while packet callbacks only raise counters.
 */
#pragma once

#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "services/brimwave_ble_service.h"
#include "support/simulated_radio.h"
#include "support/qt_printers.h"
#include "support/task_probe.h"

#include <QStringList>

#include <gtest/gtest.h>

// The real link facade against the simulated radio, on virtual time, with every link event
// written down as "name(values)".
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture()
    {
        // The device id must stay the same as the one connectRadio asks for. The contacts set next
        // are also used by tests, which may take the first one as a sample record.
        radio.scanBatches = {{bw::BleScanResult{.deviceId = "C0:FF:EE:00:00:01", .name = "Brimwave 01", .rssi = -55}}};
        radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x10, "Ana"),
                                bw::test::SimulatedRadio::makeContact(0x20, "🏠 Base Room", 3, -1)};
        record();
    }

    // Must run before connectRadio, or events raised while connecting would be missed. A test that
    // assigns one of these callbacks itself replaces the recorder, and that event no longer
    // reaches events.
    void record()
    {
        // The callbacks outlive this function, so they capture hex and opt by value; a reference
        // would dangle once record returns.
        auto hex = [](const QByteArray &bytes) { return bw::toHex(bytes); };
        // Keeps an absent value apart from a real zero: an empty optional becomes "none", 0
        // becomes "0".
        auto opt = [](const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("none"); };
        service.onConnectionStateChanged = [this](bool c) { add("connection", {c ? "true" : "false"}); };
        service.onReconnectionAttempt = [this](int a, int m) { add("reconnect", {QString::number(a), QString::number(m)}); };
        service.onRssiUpdate = [this](int r) { add("rssi", {QString::number(r)}); };
        service.onContactReceived = [this](const Contact &c) { add("contact", {c.advName}); };
        service.onContactsComplete = [this](const QList<Contact> &list) {
            QStringList names;
            for (const Contact &c : list)
                names << c.advName;
            // Names are joined with "|" because add puts commas between values, so the whole list
            // stays one value: contacts(Ana|Bob).
            add("contacts", {names.join("|")});
        };
        service.onMessageReceived = [this](const Message &m) {
            messages.append(m);
            add("message", {m.text});
        };
        service.onTelemetryReceived = [this, hex](const QByteArray &p, const QByteArray &d) { add("telemetry", {hex(p), hex(d)}); };
        service.onSelfInfoReceived = [this](const QVariantMap &m) {
            selfInfo = m;
            add("selfInfo", {m.value("selfName").toString()});
        };
        service.onDeviceInfoReceived = [this](const QVariantMap &m) {
            deviceInfo = m;
            add("deviceInfo", {m.value("manufacturerModel").toString()});
        };
        service.onNoMoreMessages = [this] { add("noMoreMessages", {}); };
        service.onMessageWaiting = [this] { add("messageWaiting", {}); };
        service.onLoginSuccess = [this, hex](const QByteArray &p, int perm, bool admin, qint64 tag) {
            add("loginSuccess", {hex(p), QString::number(perm), admin ? "admin" : "user", QString::number(tag)});
        };
        service.onLoginFail = [this, hex](const QByteArray &p) { add("loginFail", {hex(p)}); };
        // Six leading bytes are enough to tell test keys apart and keep the expected strings
        // short; left returns a shorter key whole.
        service.onAdvertReceived = [this, hex](const QByteArray &k) { add("advert", {hex(k.left(6))}); };
        service.onPathUpdated = [this, hex](const QByteArray &k) { add("pathUpdated", {hex(k.left(6))}); };
        service.onMessageSent = [this](qint64 tag, int timeout, int flood) {
            add("sent", {QString::number(tag), QString::number(timeout), QString::number(flood)});
        };
        service.onMessageDelivered = [this](qint64 ack, int rtt) { add("delivered", {QString::number(ack), QString::number(rtt)}); };
        service.onMessageEcho = [this](const QString &id, int count, int snr, int rssi) {
            add("echo", {id, QString::number(count), QString::number(snr), QString::number(rssi)});
        };
        service.onStatusResponse = [this, hex](const QByteArray &p, const QByteArray &d) { add("status", {hex(p), hex(d)}); };
        service.onBinaryResponse = [this, hex](const QByteArray &p, qint64 tag, const QByteArray &d) {
            add("binary", {hex(p), QString::number(tag), hex(d)});
        };
        service.onBatteryAndStorage = [this, opt](int mv, std::optional<int> used, std::optional<int> total) {
            add("battery", {QString::number(mv), opt(used), opt(total)});
        };
        service.onError = [this, opt](const QString &message, std::optional<int> code) { add("error", {message, opt(code)}); };
        service.onContactNotFound = [this, hex](const std::optional<QByteArray> &k) {
            add("contactNotFound", {k ? hex(k->left(6)) : QStringLiteral("none")});
        };
        service.onChannelInfoReceived = [this](int index, const QString &name) { add("channel", {QString::number(index), name}); };
        // Packets are counted and not added to events, so a test comparing the event list need not
        // know how many packets were exchanged.
        service.onRxPacket = [this] { ++rxEvents; };
        service.onTxPacket = [this] { ++txEvents; };
    }

    void add(const QString &name, const QStringList &values)
    {
        // With name "delivered" and values "7" and "120" this gives "delivered(7,120)"; an empty
        // list gives "noMoreMessages()". Values are not escaped, so a comma in a message text
        // looks like a separator.
        events.append(name + "(" + values.join(",") + ")");
    }

    // Events whose name starts with `prefix`, in order.
    QStringList eventsNamed(const QString &name) const
    {
        QStringList out;
        for (const QString &e : events) {
            // The "(" makes the match exact: asking for "contact" must not also return
            // "contacts(...)" or "contactNotFound(...)".
            if (e.startsWith(name + "("))
                out << e;
        }
        return out;
    }

    void connectRadio()
    {
        // The probe holds the outcome of the connect task, which finishes as the clock is advanced
        // and not by real waiting. A failed ASSERT leaves only this function, not the test that
        // called it.
        auto connected = bw::test::probe(service.connectToDevice("C0:FF:EE:00:00:01"));
        clock.advance(300);
        ASSERT_TRUE(connected->done);
        // The error is dereferenced only when the assertion fails, which is when it holds a value.
        ASSERT_FALSE(connected->error) << connected->error->toStdString();
        ASSERT_TRUE(service.isConnected());
    }

    bw::ManualClock clock;
    // Declaration order matters here: the clock exists before scopedClock refers to it, and the
    // radio before the service takes its address. Destruction runs in reverse, so the service goes
    // before both.
    bw::ScopedClock scopedClock{clock};
    bw::LogCapture logs;
    bw::test::SimulatedRadio radio;
    BrimwaveBleService service{&radio};
    QStringList events;
    QList<Message> messages;
    QVariantMap selfInfo;
    QVariantMap deviceInfo;
    int rxEvents = 0;
    int txEvents = 0;
};
