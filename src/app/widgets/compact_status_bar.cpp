/*
 * Shows one of two stacked forms, chosen by the connection state handed to setState, and fills the
 * connected one from that state. Buttons do no work themselves but become signals for the owner.
 * Long presses on the gear and the lamps are detected by an event filter together with a
 * single-shot timer: a press starts the timer, a release stops it, and a timeout requests the
 * packet log. The connected form is built on first use, so its widget pointers are null until
 * then.
 */
#include "widgets/compact_status_bar.h"

#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/typography.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kLampSize = 8;
// Shared by the lamp column and the empty widget that replaces it, which must be equally wide.
constexpr int kLampsWidth = 64;

// One activity lamp: a small filled circle.
class Lamp : public QWidget {
public:
    explicit Lamp(QWidget *parent) : QWidget(parent) { setFixedSize(kLampSize, kLampSize); }
    // Skips the repaint when nothing changed, as setState passes both colours on every update.
    void setColor(const QColor &color)
    {
        if (color == m_color)
            return;
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// The bar is the page's surface in the blue themes and the panel in the field themes.
QColor readableOnBar(const QColor &color)
{
    const bw::ColorScheme &s = bw::ui::scheme();
    return bw::ui::readableText(color, {s.surface, s.surfaceContainerHighest});
}

QColor faintGrey() { return bw::ui::withOpacity(bw::ui::material::grey(), 0.3); }

// Hands the new lamp and label back through the reference parameters. The leading stretch pushes
// both to the right edge, and the text stays empty until setState fills it.
QWidget *lampLine(QWidget *parent, Lamp *&lamp, bw::ui::PlainLabel *&label)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    lamp = new Lamp(line);
    row->addWidget(lamp, 0, Qt::AlignVCenter);
    label = bw::ui::makeLabel(QString(), bw::ui::TextStyle::labelSmall, line);
    row->addWidget(label);
    return line;
}

} // namespace

CompactStatusBar::CompactStatusBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("compactStatusBar"));
    m_longPressTimer = new QTimer(this);
    m_longPressTimer->setSingleShot(true);
    m_longPressTimer->setInterval(longPressMs);
    // The timer can only fire while the press is held, since a release stops it. m_pressed is a
    // QPointer, so a widget destroyed in the meantime reads as null here.
    connect(m_longPressTimer, &QTimer::timeout, this, [this] {
        if (!m_pressed)
            return;
        m_longPressFired = true;
        // Lifting the button stops the coming release from counting as a click. The lamps are a
        // plain widget, for which the cast gives null.
        if (auto *button = qobject_cast<QAbstractButton *>(m_pressed.data()))
            button->setDown(false);
        emit packetLogRequested();
    });

    // The app bar sets a widget title flush at its edge; a text title would stand 12 px in.
    setContentsMargins(12, 0, 0, 0);
    m_forms = new QStackedLayout(this);
    m_forms->setContentsMargins(0, 0, 0, 0);
    // The disconnected form has to be in the stack before setState runs, which may switch to it at
    // once.
    m_disconnectedForm = buildDisconnected();
    m_forms->addWidget(m_disconnectedForm);
    setState(StatusBarState{});
}

QWidget *CompactStatusBar::buildDisconnected()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *form = new QWidget(this);
    auto *row = new QHBoxLayout(form);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *title = bw::ui::makeLabel(l10n.appTitle(), bw::ui::TextStyle::titleLarge, form, true);
    title->setElided(true);
    row->addWidget(title, 1);
    m_connect = new bw::ui::Button(l10n.connect(), bw::ui::Button::Variant::elevated, form);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setIconName(QStringLiteral("bluetooth"));
    connect(m_connect, &QAbstractButton::clicked, this, &CompactStatusBar::connectPressed);
    row->addWidget(m_connect);
    return form;
}

// Creates the widgets without any readings; setState fills them right after the first call and on
// each later update while connected.
QWidget *CompactStatusBar::buildConnected()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *form = new QWidget(this);
    auto *row = new QHBoxLayout(form);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *block = new QWidget(form);
    auto *lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    m_name = bw::ui::makeLabel(QString(), bw::ui::TextStyle::titleMedium, block, true);
    m_name->setObjectName(QStringLiteral("radioName"));
    m_name->setElided(true);
    lines->addWidget(m_name);
    auto *readings = new QHBoxLayout;
    readings->setSpacing(4);
    m_signalIcon = new bw::ui::IconView(QStringLiteral("bluetooth_connected"), 16, {}, block);
    readings->addWidget(m_signalIcon);
    m_signal = bw::ui::makeLabel(QString(), bw::ui::TextStyle::labelMedium, block);
    readings->addWidget(m_signal);
    readings->addSpacing(4);
    m_batteryIcon = new bw::ui::IconView(QString(), 16, {}, block);
    readings->addWidget(m_batteryIcon);
    m_battery = bw::ui::makeLabel(QString(), bw::ui::TextStyle::labelMedium, block);
    readings->addWidget(m_battery);
    m_gear = new bw::ui::IconButton(QStringLiteral("settings"), l10n.settings(), block);
    m_gear->setObjectName(QStringLiteral("deviceSettingsButton"));
    // The kit's 40-px target: a finger finds it on a moving vehicle.
    m_gear->setIconSizePx(20);
    connect(m_gear, &QAbstractButton::clicked, this, [this] {
        // After a long press, moving the pointer over the held button can press it down again, and
        // the release then does produce a click. The flag swallows that click, so one press does
        // not open both the packet log and the settings.
        if (!m_longPressFired)
            emit gearPressed();
        m_longPressFired = false;
    });
    watchLongPress(m_gear);
    readings->addWidget(m_gear);
    readings->addStretch(1);
    lines->addLayout(readings);
    row->addWidget(block, 1);

    m_advertise = new bw::ui::IconButton(QStringLiteral("campaign"), QString(), form);
    m_advertise->setObjectName(QStringLiteral("advertiseButton"));
    m_advertise->setVariant(bw::ui::IconButton::Variant::filled);
    m_advertise->setIconColor(bw::ui::material::blue());
    connect(m_advertise, &QAbstractButton::clicked, this, &CompactStatusBar::advertisePressed);
    row->addWidget(m_advertise, 0, Qt::AlignVCenter);

    m_lamps = new QWidget(form);
    m_lamps->setObjectName(QStringLiteral("activityLamps"));
    m_lamps->setFixedWidth(kLampsWidth);
    auto *lampLines = new QVBoxLayout(m_lamps);
    lampLines->setContentsMargins(0, 0, 0, 0);
    lampLines->setSpacing(2);
    // lampLine hands back the concrete Lamp type, while the members are plain QWidget pointers
    // because Lamp is known only in this source file.
    Lamp *rx = nullptr;
    Lamp *tx = nullptr;
    lampLines->addStretch(1);
    lampLines->addWidget(lampLine(m_lamps, rx, m_rx));
    lampLines->addWidget(lampLine(m_lamps, tx, m_tx));
    lampLines->addStretch(1);
    m_rxLamp = rx;
    m_txLamp = tx;
    watchLongPress(m_lamps);
    row->addWidget(m_lamps);
    m_lampsSpace = new QWidget(form);
    m_lampsSpace->setFixedWidth(kLampsWidth);
    row->addWidget(m_lampsSpace);
    return form;
}

// The default policy makes Qt deliver a right click as a ContextMenu event, which eventFilter
// waits for. Call it after the member pointer is set, because the filter recognises the widget by
// comparing with m_gear and m_lamps.
void CompactStatusBar::watchLongPress(QWidget *widget)
{
    widget->installEventFilter(this);
    widget->setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Presses and releases are only observed and go on to the widget, so the gear still works as a
// button. The context menu event is consumed by returning true.
bool CompactStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget == m_gear || widget == m_lamps) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Only the left button starts the timer; a right click is handled by the ContextMenu
            // case, and starting here too would request the log twice. The flag is cleared so that
            // an earlier long press does not swallow this click.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                m_pressed = widget;
                m_longPressFired = false;
                m_longPressTimer->start();
            }
            break;
        case QEvent::MouseButtonRelease:
            m_longPressTimer->stop();
            m_pressed = nullptr;
            break;
        case QEvent::ContextMenu:
            // The desktop's long press: a right click.
            m_longPressTimer->stop();
            emit packetLogRequested();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The limits belong to the weaker class: -59 is green, -60 is orange and -70 is red.
QColor CompactStatusBar::signalColor(std::optional<int> rssi)
{
    if (!rssi)
        return bw::ui::material::grey();
    if (*rssi > -60)
        return bw::ui::material::green();
    if (*rssi > -70)
        return bw::ui::material::orange();
    return bw::ui::material::red();
}

// The limits fall to the lower icon: 80 gives battery_5_bar, 50 gives battery_3_bar and 20 gives
// battery_1_bar.
QString CompactStatusBar::batteryIconName(double percentage)
{
    if (percentage > 80)
        return QStringLiteral("battery_full");
    if (percentage > 50)
        return QStringLiteral("battery_5_bar");
    if (percentage > 20)
        return QStringLiteral("battery_3_bar");
    return QStringLiteral("battery_1_bar");
}

// Shares the limits 50 and 20 with batteryIconName, so colour and icon change together there; the
// step at 80 changes the icon only.
QColor CompactStatusBar::batteryColor(double percentage)
{
    if (percentage > 50)
        return bw::ui::material::green();
    if (percentage > 20)
        return bw::ui::material::orange();
    return bw::ui::material::red();
}

bool CompactStatusBar::showsConnectedForm() const
{
    return m_connectedForm && m_forms->currentWidget() == m_connectedForm;
}

// Brings the whole bar in line with `state`. Without a connection it returns after switching the
// form, so the hidden connected form keeps its last readings.
void CompactStatusBar::setState(const StatusBarState &state)
{
    m_state = state;
    const DeviceInfo &info = state.deviceInfo;
    if (info.connectionState != ConnectionState::connected) {
        m_forms->setCurrentWidget(m_disconnectedForm);
        return;
    }
    // Made at the first connection: a start without a radio does not pay for it.
    if (!m_connectedForm) {
        m_connectedForm = buildConnected();
        // The form must join the stack before it can be made the current widget below.
        m_forms->addWidget(m_connectedForm);
    }
    m_forms->setCurrentWidget(m_connectedForm);
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // A radio with no name, or an empty one, is shown under the application's name.
    m_name->setText(info.selfName && !info.selfName->isEmpty() ? *info.selfName : l10n.appTitle());

    const QColor signal = signalColor(info.signalRssi);
    m_signalIcon->setColor(signal);
    // Without a reading the number is hidden, but the icon stays, in grey.
    m_signal->setVisible(info.signalRssi.has_value());
    m_signal->setText(info.signalRssi ? QString::number(*info.signalRssi) : QString());
    m_signal->setTextColor(readableOnBar(signal));

    const std::optional<double> battery = info.batteryPercentage();
    m_batteryIcon->setVisible(battery.has_value());
    m_battery->setVisible(battery.has_value());
    if (battery) {
        const QColor color = batteryColor(*battery);
        // Icon and colour use the exact percentage and only the text is rounded: 80.4 shows the
        // full battery beside "80%".
        m_batteryIcon->setIconName(batteryIconName(*battery));
        m_batteryIcon->setColor(color);
        m_battery->setText(QString::number(std::lround(*battery)) + u'%');
        m_battery->setTextColor(readableOnBar(color));
    }

    m_gear->setVisible(!state.isSimpleMode);
    m_lamps->setVisible(state.rxTxIndicatorsVisible);
    m_lampsSpace->setVisible(!state.rxTxIndicatorsVisible);
    // The casts hold because buildConnected, which has run by now, stores nothing but Lamp objects
    // in these two members.
    static_cast<Lamp *>(m_rxLamp)->setColor(state.rxActive ? bw::ui::material::green() : faintGrey());
    static_cast<Lamp *>(m_txLamp)->setColor(state.txActive ? bw::ui::material::blue() : faintGrey());
    // Grey text of the theme in force (a theme change rebuilds the shell, but the bar may outlive it).
    m_rx->setTextColor(bw::ui::greyText());
    m_tx->setTextColor(bw::ui::greyText());
    m_rx->setText(QStringLiteral("RX:") + QString::number(state.rxPacketCount));
    m_tx->setText(QStringLiteral("TX:") + QString::number(state.txPacketCount));
}

QString CompactStatusBar::nameText() const { return m_name ? m_name->text() : QString(); }
// Asks isHidden rather than isVisible: it reports only an explicit hide, so the text is returned
// even while the bar or its window is not on screen.
QString CompactStatusBar::signalText() const
{
    return m_signal && !m_signal->isHidden() ? m_signal->text() : QString();
}
QString CompactStatusBar::batteryText() const
{
    return m_battery && !m_battery->isHidden() ? m_battery->text() : QString();
}
QString CompactStatusBar::batteryIcon() const
{
    return m_batteryIcon && !m_batteryIcon->isHidden() ? m_batteryIcon->iconName() : QString();
}
QString CompactStatusBar::rxText() const { return m_rx ? m_rx->text() : QString(); }
QString CompactStatusBar::txText() const { return m_tx ? m_tx->text() : QString(); }
