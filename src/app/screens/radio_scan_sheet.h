#pragma once

#include "providers/connection_provider.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QStackedLayout;
class QVBoxLayout;

namespace bw::ui {
class BottomSheet;
class ListTile;
class PlainLabel;
} // namespace bw::ui

// The sheet that lists the radios of the connection holder's scan and connects to the one
// tapped: a header with back and refresh and the scan's state (running, done, or failed and why),
// the pairing-PIN advice, and below it a spinner while the
// scan runs with nothing found, the radios found, or "no devices found" with a scan-again button.
// The scan belongs to ConnectionProvider; the sheet follows its notifications. Build it with the
// page that opens it as its parent, so that it finds the catalogue.
class RadioScanSheet : public QWidget {
    Q_OBJECT
public:
    enum class View { scanning, devices, empty };

    RadioScanSheet(ConnectionProvider &connection, QWidget *parent);

    // Opens the sheet (90 % of the height, no drag handle) over the page of `context`.
    static bw::ui::BottomSheet *open(QWidget *context, ConnectionProvider &connection);

    View view() const { return m_view; }
    QList<bw::ui::ListTile *> deviceTiles() const { return m_tiles; }
    // The radio being connected to from this sheet, if any.
    const QString &connectingDeviceId() const { return m_connecting; }

private:
    void build();
    void showScanState();
    void close();
    void restartScan();
    QCoro::Task<void> connectTo(ScannedDevice device);

    QPointer<ConnectionProvider> m_connection;
    bw::ui::PlainLabel *m_subtitle = nullptr;
    QStackedLayout *m_states = nullptr;
    QWidget *m_scanning = nullptr;
    QWidget *m_devices = nullptr;
    QVBoxLayout *m_deviceList = nullptr;
    QWidget *m_empty = nullptr;
    QList<bw::ui::ListTile *> m_tiles;
    QList<ScannedDevice> m_shownDevices;
    View m_view = View::scanning;
    QString m_connecting;
};
