#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// There is no connecting state: the link goes from disconnected straight to connected or error.
enum class ConnectionState { disconnected, disconnecting, connected, error };

// The fields a link event brings; a field left empty keeps the record's old value.
struct DeviceInfoPatch {
    std::optional<ConnectionState> connectionState;
    std::optional<int> batteryMilliVolts;
    std::optional<int> storageUsedKb;
    std::optional<int> storageTotalKb;
    std::optional<int> signalRssi;
    std::optional<QDateTime> lastUpdate;
    std::optional<int> deviceType;
    std::optional<int> txPower;
    std::optional<int> maxTxPower;
    std::optional<QByteArray> publicKey;
    std::optional<int> advLat;
    std::optional<int> advLon;
    std::optional<bool> manualAddContacts;
    std::optional<int> radioFreq;
    std::optional<int> radioBw;
    std::optional<int> radioSf;
    std::optional<int> radioCr;
    std::optional<QString> selfName;
    std::optional<int> maxContacts;
    std::optional<int> maxChannels;
    std::optional<int> blePin;
    std::optional<int> firmwareVersion;
    std::optional<QString> firmwareBuildDate;
    std::optional<QString> manufacturerModel;
    std::optional<QString> semanticVersion;
};

// Everything known about the connected companion radio. A default-built record is the initial
// one: disconnected, every other field empty until a link event sets it.
//
// The record has deliberately no text form: `blePin` is a secret and must never reach a log line.
struct DeviceInfo {
    ConnectionState connectionState = ConnectionState::disconnected;
    std::optional<int> batteryMilliVolts;
    std::optional<int> storageUsedKb;
    std::optional<int> storageTotalKb;
    std::optional<int> signalRssi;         // dBm
    std::optional<QDateTime> lastUpdate;   // last connection, RSSI or battery event
    std::optional<int> deviceType;
    std::optional<int> txPower;            // dBm
    std::optional<int> maxTxPower;         // dBm
    std::optional<QByteArray> publicKey;   // the radio's own 32-byte key
    std::optional<int> advLat;             // millionths of a degree
    std::optional<int> advLon;             // millionths of a degree
    std::optional<bool> manualAddContacts;
    std::optional<int> radioFreq;          // kHz
    std::optional<int> radioBw;            // bandwidth code as the radio reports it
    std::optional<int> radioSf;
    std::optional<int> radioCr;
    std::optional<QString> selfName;
    std::optional<int> maxContacts;
    std::optional<int> maxChannels;
    std::optional<int> blePin;             // pairing PIN: never log or show it
    std::optional<int> firmwareVersion;
    std::optional<QString> firmwareBuildDate;
    std::optional<QString> manufacturerModel;
    std::optional<QString> semanticVersion;

    // Replaces the fields the patch gives. An empty text, empty bytes or an invalid time counts as
    // not given, so a copy never clears a field; only a fresh record does.
    DeviceInfo copyWith(const DeviceInfoPatch &patch) const;

    // 0 at 3.0 V and below, 100 at 4.2 V and above, linear in between; empty without a voltage.
    std::optional<double> batteryPercentage() const;

    friend bool operator==(const DeviceInfo &, const DeviceInfo &) = default;
};
