#pragma once

#include "models/device_info.h"
#include "screens/scoped_page.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class ConnectionProvider;
class QComboBox;
class QVBoxLayout;

namespace bw::ui {
class Switch;
class TextField;
} // namespace bw::ui

// The companion radio's information and the settings the user may change: its advertised name and
// position, and its radio parameters. The fields are filled once, from the record the connection
// holder has when the page opens; the information card follows every change of the record.
//
// A save reports success only when every command reached a connected radio: without a radio the
// first command records the holder's "Not connected to device" as usual, and the save stops there
// with `deviceNotConnected`; a command the radio refuses ends it with `failedToSave`.
class DeviceConfigScreen : public ScopedPage {
    Q_OBJECT
public:
    // The bandwidth labels; a label's position is the radio's bandwidth code.
    static const QStringList bandwidthOptions;
    static constexpr int defaultSpreadingFactor = 8;
    static constexpr int defaultCodingRate = 8;

    explicit DeviceConfigScreen(QWidget *parent = nullptr);
    ~DeviceConfigScreen() override;

    bool locationEnabled() const { return m_locationEnabled; }
    const QString &selectedBandwidth() const { return m_selectedBandwidth; }
    int selectedSpreadingFactor() const { return m_selectedSpreadingFactor; }
    int selectedCodingRate() const { return m_selectedCodingRate; }

    // "N/A" for none or no bytes, else the lower-case hex digits without separators.
    static QString _getPublicKeyHex(const std::optional<QByteArray> &publicKey);
    static QString _getDeviceTypeString(const std::optional<int> &deviceType, const AppLocalizations &l10n);
    // The label's position in bandwidthOptions (-1 when it is none of them).
    static int _bandwidthToValue(const QString &label);

    QCoro::Task<> _saveRadioSettings();
    QCoro::Task<> _savePublicInfo();
    QCoro::Task<> _useCurrentLocation();

protected:
    void buildPage() override;

private:
    // A radio command was about to go to a radio that is not connected.
    struct NotConnected {};
    // Input that the save refuses, with the validation's text.
    struct InvalidInput {
        QString text;
    };

    void fillFields(const DeviceInfo &info);
    void refreshInformation();
    void setLocationEnabled(bool enabled);
    // A command sent without a radio records "Not connected to device" in the holder and returns
    // normally; the save then stops here instead of going on to report success.
    static void requireHolder(const QPointer<ConnectionProvider> &connection);
    // Throws NotConnected unless the holder (still) has a connected radio.
    static void requireRadio(const QPointer<ConnectionProvider> &connection);
    // Runs a save's steps and ends it with its bar: `save` in green when every command reached the
    // radio; otherwise, in red, `deviceNotConnected`, the validation's text or `failedToSave`.
    QCoro::Task<> runSave(PageGuard guard, std::function<QCoro::Task<>()> commands);
    void copyValue(const QString &label, const QString &value);

    QPointer<ConnectionProvider> m_connection;
    bw::ui::TextField *_nameController = nullptr;
    bw::ui::TextField *_latController = nullptr;
    bw::ui::TextField *_lonController = nullptr;
    bw::ui::TextField *_freqController = nullptr;
    bw::ui::TextField *_txPowerController = nullptr;
    bool m_locationEnabled = false;
    QString m_selectedBandwidth = QStringLiteral("62.5 kHz");
    int m_selectedSpreadingFactor = defaultSpreadingFactor;
    int m_selectedCodingRate = defaultCodingRate;

    QVBoxLayout *m_infoRows = nullptr;
    bw::ui::Switch *m_locationSwitch = nullptr;
    QWidget *m_positionRow = nullptr;
    QComboBox *m_bandwidthBox = nullptr;
    QComboBox *m_spreadingFactorBox = nullptr;
    QComboBox *m_codingRateBox = nullptr;
};
