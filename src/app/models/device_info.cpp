/*
 * Merges the fields of a link event into a copy of the radio's record, and estimates the battery
 * charge from its voltage. The original stays unchanged, so the caller has to keep the returned
 * record.
 */
#include "models/device_info.h"

#include "models/record_patch.h"

DeviceInfo DeviceInfo::copyWith(const DeviceInfoPatch &patch) const
{
    DeviceInfo copy = *this;
    if (patch.connectionState)
        copy.connectionState = *patch.connectionState;
    // The connection state above is a plain value and is assigned directly; the optional fields go
    // through patchField. A field added to DeviceInfoPatch also needs its line here, or its
    // updates are silently dropped.
    patchField(copy.batteryMilliVolts, patch.batteryMilliVolts);
    patchField(copy.storageUsedKb, patch.storageUsedKb);
    patchField(copy.storageTotalKb, patch.storageTotalKb);
    patchField(copy.signalRssi, patch.signalRssi);
    patchField(copy.lastUpdate, patch.lastUpdate);
    patchField(copy.deviceType, patch.deviceType);
    patchField(copy.txPower, patch.txPower);
    patchField(copy.maxTxPower, patch.maxTxPower);
    patchField(copy.publicKey, patch.publicKey);
    patchField(copy.advLat, patch.advLat);
    patchField(copy.advLon, patch.advLon);
    patchField(copy.manualAddContacts, patch.manualAddContacts);
    patchField(copy.radioFreq, patch.radioFreq);
    patchField(copy.radioBw, patch.radioBw);
    patchField(copy.radioSf, patch.radioSf);
    patchField(copy.radioCr, patch.radioCr);
    patchField(copy.selfName, patch.selfName);
    patchField(copy.maxContacts, patch.maxContacts);
    patchField(copy.maxChannels, patch.maxChannels);
    patchField(copy.blePin, patch.blePin);
    patchField(copy.firmwareVersion, patch.firmwareVersion);
    patchField(copy.firmwareBuildDate, patch.firmwareBuildDate);
    patchField(copy.manufacturerModel, patch.manufacturerModel);
    patchField(copy.semanticVersion, patch.semanticVersion);
    return copy;
}

std::optional<double> DeviceInfo::batteryPercentage() const
{
    if (!batteryMilliVolts)
        return std::nullopt;
    // Dividing by 1000.0 keeps the fraction: 3600 mV is 3.6 V, and 0.6 / 1.2 * 100 gives about 50.
    const double volts = *batteryMilliVolts / 1000.0;
    if (volts <= 3.0)
        return 0.0;
    if (volts >= 4.2)
        return 100.0;
    return (volts - 3.0) / 1.2 * 100;
}
