#pragma once

#include "models/device_info.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;
class QTimer;

namespace bw::ui {
class Button;
class IconButton;
class IconView;
class PlainLabel;
} // namespace bw::ui

// What the home screen's status bar shows; it reads it from the connection holder, the
// coordinator's simple mode and the RX/TX lamp switch.
struct StatusBarState {
    DeviceInfo deviceInfo;
    bool rxActive = false;
    bool txActive = false;
    int rxPacketCount = 0;
    int txPacketCount = 0;
    bool isSimpleMode = false;
    bool rxTxIndicatorsVisible = true;
};

// The home screen's app-bar title. While a radio is connected: its name, signal and battery, the
// gear (tap: device configuration; long press: packet log), the advertise button and the RX/TX
// lamps (long press: packet log). Otherwise the application's name and the connect button. A long
// press is a press held for half a second, or a right click.
class CompactStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;

    explicit CompactStatusBar(QWidget *parent = nullptr);

    void setState(const StatusBarState &state);
    const StatusBarState &state() const { return m_state; }
    bool showsConnectedForm() const;

    // The colour of the signal reading; grey when there is none.
    static QColor signalColor(std::optional<int> rssi);
    // Battery icon and colour by percentage (unrounded).
    static QString batteryIconName(double percentage);
    static QColor batteryColor(double percentage);

    // Parts (tests, page renderer); those of the connected form are null until it is first shown.
    bw::ui::Button *connectButton() const { return m_connect; }
    bw::ui::IconButton *advertiseButton() const { return m_advertise; }
    bw::ui::IconButton *gearButton() const { return m_gear; }
    QWidget *lamps() const { return m_lamps; }
    QString nameText() const;
    QString signalText() const;
    QString batteryText() const;
    QString batteryIcon() const;
    QString rxText() const;
    QString txText() const;

signals:
    void connectPressed();
    void advertisePressed();
    void gearPressed();
    void packetLogRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildConnected();
    QWidget *buildDisconnected();
    void watchLongPress(QWidget *widget);

    StatusBarState m_state;
    QStackedLayout *m_forms = nullptr;
    QWidget *m_connectedForm = nullptr;
    QWidget *m_disconnectedForm = nullptr;
    bw::ui::Button *m_connect = nullptr;
    bw::ui::PlainLabel *m_name = nullptr;
    bw::ui::IconView *m_signalIcon = nullptr;
    bw::ui::PlainLabel *m_signal = nullptr;
    bw::ui::IconView *m_batteryIcon = nullptr;
    bw::ui::PlainLabel *m_battery = nullptr;
    bw::ui::IconButton *m_gear = nullptr;
    bw::ui::IconButton *m_advertise = nullptr;
    QWidget *m_lamps = nullptr;
    QWidget *m_lampsSpace = nullptr;
    QWidget *m_rxLamp = nullptr;
    QWidget *m_txLamp = nullptr;
    bw::ui::PlainLabel *m_rx = nullptr;
    bw::ui::PlainLabel *m_tx = nullptr;
    QTimer *m_longPressTimer = nullptr;
    QPointer<QWidget> m_pressed;
    bool m_longPressFired = false;
};
