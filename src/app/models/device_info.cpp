#include "models/device_info.h"

namespace {

bool isEmptyValue(const QString &value) { return value.isEmpty(); }
bool isEmptyValue(const QByteArray &value) { return value.isEmpty(); }
bool isEmptyValue(const QDateTime &value) { return !value.isValid(); }
template <typename T>
bool isEmptyValue(const T &)
{
    return false;
}

template <typename T>
void apply(std::optional<T> &field, const std::optional<T> &given)
{
    if (given && !isEmptyValue(*given))
        field = given;
}

} // namespace

DeviceInfo DeviceInfo::copyWith(const DeviceInfoPatch &patch) const
{
    DeviceInfo copy = *this;
    if (patch.connectionState)
        copy.connectionState = *patch.connectionState;
    apply(copy.batteryMilliVolts, patch.batteryMilliVolts);
    apply(copy.storageUsedKb, patch.storageUsedKb);
    apply(copy.storageTotalKb, patch.storageTotalKb);
    apply(copy.signalRssi, patch.signalRssi);
    apply(copy.lastUpdate, patch.lastUpdate);
    apply(copy.deviceType, patch.deviceType);
    apply(copy.txPower, patch.txPower);
    apply(copy.maxTxPower, patch.maxTxPower);
    apply(copy.publicKey, patch.publicKey);
    apply(copy.advLat, patch.advLat);
    apply(copy.advLon, patch.advLon);
    apply(copy.manualAddContacts, patch.manualAddContacts);
    apply(copy.radioFreq, patch.radioFreq);
    apply(copy.radioBw, patch.radioBw);
    apply(copy.radioSf, patch.radioSf);
    apply(copy.radioCr, patch.radioCr);
    apply(copy.selfName, patch.selfName);
    apply(copy.maxContacts, patch.maxContacts);
    apply(copy.maxChannels, patch.maxChannels);
    apply(copy.blePin, patch.blePin);
    apply(copy.firmwareVersion, patch.firmwareVersion);
    apply(copy.firmwareBuildDate, patch.firmwareBuildDate);
    apply(copy.manufacturerModel, patch.manufacturerModel);
    apply(copy.semanticVersion, patch.semanticVersion);
    return copy;
}

std::optional<double> DeviceInfo::batteryPercentage() const
{
    if (!batteryMilliVolts)
        return std::nullopt;
    const double volts = *batteryMilliVolts / 1000.0;
    if (volts <= 3.0)
        return 0.0;
    if (volts >= 4.2)
        return 100.0;
    return (volts - 3.0) / 1.2 * 100;
}
