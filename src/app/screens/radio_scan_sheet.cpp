/*
 * The constructor lays out a header, a PIN notice and three stacked views, then subscribes build()
 * to the connection holder's change signal. From there build() reads the scan state afresh, picks
 * the view, updates the subtitle and recreates the device tiles when the device list differs from
 * the copy shown last. A tapped tile starts connectTo(), which marks its radio in m_connecting;
 * that mark locks the tiles and chooses the one with the spinner. The holder is kept in a
 * QPointer, and build(), restartScan() and connectTo() test it before use.
 */
#include "screens/radio_scan_sheet.h"

#include "core/logging.h"
#include "l10n/localization_scope.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/list_tile.h"
#include "ui/scroll_body.h"
#include "ui/surface.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Advertised names come from whatever radio is nearby: shown plain, and not without end.
constexpr int kMaxNameLength = 64;

QString deviceTitle(const ScannedDevice &device, const AppLocalizations &l10n)
{
    // Trimming comes before the cut, so leading blanks do not use up the 64 characters, and a name
    // made only of blanks falls through to the "unknown" text.
    const QString name = device.name.trimmed().left(kMaxNameLength);
    return name.isEmpty() ? l10n.unknown() : name;
}

QString deviceSubtitle(const ScannedDevice &device)
{
    QString text = device.deviceId.left(kMaxNameLength);
    // The test is for a reading being present. With -70 the subtitle becomes the id followed by "
    // · -70 dBm"; without one it is the id alone.
    if (device.rssi)
        text += QStringLiteral(" · ") + QString::number(*device.rssi) + QStringLiteral(" dBm");
    return text;
}

// The sheet never waits for a stop, and a central that fails to stop has nothing to tell the user.
QCoro::Task<void> stopScan(QPointer<ConnectionProvider> connection)
{
    // Callers drop the returned task, so a failure has to be caught in here: nobody awaits it to
    // receive the exception.
    try {
        if (connection)
            co_await connection->stopScan();
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ Failed to stop scan: ") + bw::errorText(error));
    }
}

} // namespace

RadioScanSheet::RadioScanSheet(ConnectionProvider &connection, QWidget *parent)
    : QWidget(parent), m_connection(&connection)
{
    setObjectName(QStringLiteral("radioScanSheet"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *back = new bw::ui::IconButton(QStringLiteral("arrow_back"), QString(), this);
    back->setObjectName(QStringLiteral("scanBack"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        // The coroutine holds its own QPointer copy, so it does not depend on the sheet that
        // close() is about to dismiss.
        stopScan(m_connection);
        close();
    });
    header->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(bw::ui::makeLabel(l10n.appTitle(), bw::ui::TextStyle::titleLarge, this, true));
    m_subtitle = bw::ui::makeLabel(l10n.scanningForDevices(), bw::ui::TextStyle::bodyMedium, this);
    m_subtitle->setObjectName(QStringLiteral("scanSubtitle"));
    // A platform's reason can be long: one line, whole in the tool tip.
    m_subtitle->setElided(true);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *refresh = new bw::ui::IconButton(QStringLiteral("refresh"), QString(), this);
    refresh->setObjectName(QStringLiteral("scanRefresh"));
    connect(refresh, &QAbstractButton::clicked, this, &RadioScanSheet::restartScan);
    header->addWidget(refresh);
    column->addLayout(header);

    auto *info = new bw::ui::Surface(this);
    info->setObjectName(QStringLiteral("pinInfo"));
    info->setFill([] { return bw::ui::scheme().primaryContainer; });
    info->setCornerRadius(12);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 12, 12, 12);
    infoRow->setSpacing(12);
    infoRow->addWidget(new bw::ui::IconView(QStringLiteral("info_outline"), 20, bw::ui::scheme().onPrimaryContainer, info),
                       0, Qt::AlignTop);
    auto *pin = bw::ui::makeLabel(l10n.defaultPinInfo(), bw::ui::TextStyle::bodySmall, info, false, true);
    pin->setTextColor(bw::ui::scheme().onPrimaryContainer);
    infoRow->addWidget(pin, 1);
    column->addWidget(info);

    auto *states = new QWidget(this);
    m_states = new QStackedLayout(states);

    m_scanning = new QWidget(states);
    auto *spinnerBox = new QVBoxLayout(m_scanning);
    spinnerBox->addWidget(new bw::ui::CircularProgress(m_scanning), 0, Qt::AlignCenter);
    m_states->addWidget(m_scanning);

    auto *listBody = new bw::ui::ScrollBody;
    m_deviceList = new QVBoxLayout(listBody);
    m_deviceList->setContentsMargins(0, 0, 0, 0);
    m_deviceList->setSpacing(0);
    // This stretch has to remain the last item: it pushes the tiles to the top, and build()
    // computes its insert position from it.
    m_deviceList->addStretch(1);
    m_devices = bw::ui::makeScrollArea(listBody, states, QStringLiteral("scanDeviceList"));
    m_states->addWidget(m_devices);

    m_empty = new QWidget(states);
    auto *emptyBox = new QVBoxLayout(m_empty);
    emptyBox->addStretch(1);
    emptyBox->addWidget(new bw::ui::IconView(QStringLiteral("bluetooth_searching"), 64,
                                             bw::ui::withOpacity(bw::ui::material::grey(), 0.5), m_empty),
                        0, Qt::AlignHCenter);
    auto *none = bw::ui::makeLabel(l10n.noDevicesFound(), bw::ui::TextStyle::titleMedium, m_empty);
    none->setTextColor(bw::ui::greyText());
    none->setAlignment(Qt::AlignCenter);
    emptyBox->addWidget(none, 0, Qt::AlignHCenter);
    auto *again = new bw::ui::Button(l10n.scanAgain(), bw::ui::Button::Variant::text, m_empty);
    again->setObjectName(QStringLiteral("scanAgain"));
    again->setIconName(QStringLiteral("refresh"));
    connect(again, &QAbstractButton::clicked, this, &RadioScanSheet::restartScan);
    emptyBox->addWidget(again, 0, Qt::AlignHCenter);
    emptyBox->addStretch(1);
    m_states->addWidget(m_empty);
    column->addWidget(states, 1);

    connect(&connection, &bw::ChangeNotifier::changed, this, &RadioScanSheet::build);
    // The signal reports only later changes, so the state that already holds is drawn once by
    // hand.
    build();
}

bw::ui::BottomSheet *RadioScanSheet::open(QWidget *context, ConnectionProvider &connection)
{
    return bw::ui::BottomSheet::open(context, new RadioScanSheet(connection, context),
                                     bw::ui::SheetOptions{.showDragHandle = false, .heightFraction = 0.9});
}

void RadioScanSheet::close()
{
    // Outside a BottomSheet there is nothing to close and the call does nothing.
    if (bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::of(this))
        sheet->closeWith();
}

void RadioScanSheet::restartScan()
{
    if (!m_connection)
        return;
    // Neither is awaited: the new scan does not wait for the old one to stop.
    stopScan(m_connection);
    m_connection->startScan();
}

void RadioScanSheet::showScanState()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    const std::optional<QString> &failure = m_connection->scanError();
    QString text;
    // A running scan is tested first, so an error left from an earlier scan does not hide the new
    // one. simplified() folds line breaks in the reason into spaces, which suits the one-line
    // label.
    if (m_connection->isScanning())
        text = l10n.scanningForDevices();
    else if (failure)
        text = l10n.scanFailed(failure->simplified());
    else
        text = l10n.scanComplete();
    bw::ui::setPlainText(m_subtitle, text);
    m_subtitle->setToolTip(text);
    // Uses the same precedence as the text above: the error colour appears only when the failure
    // text does.
    m_subtitle->setTextColor(failure && !m_connection->isScanning() ? bw::ui::scheme().error
                                                                    : bw::ui::scheme().onSurfaceVariant);
}

void RadioScanSheet::build()
{
    if (!m_connection)
        return;
    // Found devices win over the running scan: with two radios found and the scan still going, the
    // list is shown and only the subtitle tells that scanning continues.
    const QList<ScannedDevice> devices = m_connection->scannedDevices();
    if (!devices.isEmpty())
        m_view = View::devices;
    else if (m_connection->isScanning())
        m_view = View::scanning;
    else
        m_view = View::empty;
    m_states->setCurrentWidget(m_view == View::devices ? m_devices : m_view == View::scanning ? m_scanning : m_empty);
    showScanState();

    // Notifications that leave the device list unchanged keep the existing tiles and refresh just
    // their enabled state. A spinner or its removal needs new tiles, which is why connectTo()
    // empties m_shownDevices before calling build().
    if (devices == m_shownDevices) {
        for (int i = 0; i < m_tiles.size(); ++i)
            m_tiles[i]->setEnabled(m_connecting.isEmpty());
        return;
    }
    m_shownDevices = devices;
    // A tile's own click can lead here through connectTo(), so deleting it at once would destroy
    // the sender in the middle of its signal. Hiding takes it out of view until the event loop
    // deletes it.
    for (bw::ui::ListTile *tile : std::as_const(m_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    for (const ScannedDevice &device : devices) {
        auto *tile = new bw::ui::ListTile(deviceTitle(device, l10n), deviceSubtitle(device));
        tile->setLeadingIcon(QStringLiteral("bluetooth"), bw::ui::scheme().primary);
        if (device.deviceId == m_connecting) {
            auto *spinner = new bw::ui::CircularProgress(tile);
            spinner->setDiameter(20);
            spinner->setStrokeWidth(2);
            tile->setTrailingWidget(spinner);
        } else {
            tile->setTrailingIcon(QStringLiteral("chevron_right"));
        }
        // While a connection attempt is under way the tiles are all disabled, not just the one
        // with the spinner.
        tile->setEnabled(m_connecting.isEmpty());
        // The lambda keeps its own copy of the device, because the local list is gone by the time
        // of the tap.
        connect(tile, &bw::ui::ListTile::clicked, this, [this, device] { connectTo(device); });
        // Inserts just before the stretch. With two tiles present count() is 3, so the new tile
        // goes to index 2 and the stretch moves to 3.
        m_deviceList->insertWidget(m_deviceList->count() - 1, tile);
        m_tiles.append(tile);
    }
}

// The device is taken by value because the clicked lambda's copy dies with its tile, which the
// first build() below already schedules for deletion, while this coroutine still needs the id.
QCoro::Task<void> RadioScanSheet::connectTo(ScannedDevice device)
{
    // One attempt at a time: a tap that arrives while m_connecting is set is ignored.
    if (!m_connection || !m_connecting.isEmpty())
        co_return;
    QPointer<RadioScanSheet> self(this);
    QPointer<ConnectionProvider> connection = m_connection;
    m_connecting = device.deviceId;
    // A non-empty device list no longer equals the emptied copy, so build() gets past its early
    // return.
    m_shownDevices.clear(); // the tiles show the spinner
    build();
    stopScan(connection);
    const bool connected = co_await connection->connectToDevice(device.deviceId);
    // The sheet may have been destroyed during the wait. Members are touched only after this
    // check, and the holder is reached through the local pointer.
    if (!self)
        co_return;
    // The mark has to go before build(), otherwise the new tiles would come out disabled and with
    // the spinner again.
    m_connecting.clear();
    m_shownDevices.clear();
    build();
    if (connected) {
        close();
        co_return;
    }
    // The holder keeps the reason; the sheet stays for another try.
    if (connection && connection->error())
        bw::ui::showBar(this, *connection->error(), bw::ui::BarKind::error);
}
