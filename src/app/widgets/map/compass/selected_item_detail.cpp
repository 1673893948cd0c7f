/*
 * Shows one selected contact or marker as a card with its name, a status line, and its distance,
 * bearing and position as seen from the own position. setTarget() is the entry point and may be
 * called again for each new position: it builds a new card through build() when the target's
 * identity changes and otherwise refreshes the values in place. The widget stays hidden until it
 * has both an own position and a target. The path button follows the map provider, whose change
 * signal and each setTarget() call lead to refreshPathButton(). Closing is left to the owner's
 * callback; the card does not hide itself.
 */
#include "widgets/map/compass/selected_item_detail.h"

#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "providers/map_provider.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/divider.h"
#include "ui/icon_view.h"
#include "ui/surface.h"
#include "ui/typography.h"
#include "widgets/map/compass/compass_filters.h"
#include "widgets/map/compass/compass_geometry.h"
#include "widgets/map/compass/compass_value_card.h"
#include "widgets/map/compass/location_display.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace bw::ui;

// The voltage leads and the percentage follows in brackets if known: 3872 mV with 64 % gives
// "Voltage: 3.872V (64%)". Without a finite voltage the percentage stands alone, and with neither
// there is no subtitle. A reading of 0 counts as known, because the test is for presence and not
// for size.
std::optional<QString> SelectedItemDetail::contactSubtitle(const Contact &contact)
{
    if (!contact.telemetry)
        return std::nullopt;
    const ContactTelemetry &telemetry = *contact.telemetry;
    const auto percent = [](double value) { return CompassGeometry::rounded(value) + QLatin1Char('%'); };
    if (telemetry.batteryMilliVolts && std::isfinite(*telemetry.batteryMilliVolts)) {
        QString text = QStringLiteral("Voltage: ") + bw::formatFixed(*telemetry.batteryMilliVolts / 1000, 3) +
                       QLatin1Char('V');
        if (telemetry.batteryPercentage && std::isfinite(*telemetry.batteryPercentage))
            text += QStringLiteral(" (") + percent(*telemetry.batteryPercentage) + QLatin1Char(')');
        return text;
    }
    if (telemetry.batteryPercentage && std::isfinite(*telemetry.batteryPercentage))
        return QStringLiteral("Battery: ") + percent(*telemetry.batteryPercentage);
    return std::nullopt;
}

SelectedItemDetail::SelectedItemDetail(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("selectedItemDetail"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(16, 0, 16, 0);
    m_outer->setSpacing(0);
    // The provider may be null; the path button then shows the hidden state and a click on it does
    // nothing.
    m_map = compassMapProvider(parent ? parent : this);
    if (m_map)
        connect(m_map, &MapProvider::changed, this, [this] { refreshPathButton(); });
    setVisible(false);
}

// Empty until the first card is built, since the label does not exist before that.
QString SelectedItemDetail::title() const { return m_title ? m_title->text() : QString(); }

// Asks isHidden() rather than isVisible(), so the answer depends on whether the label itself was
// hidden and not on whether the window is on screen.
QString SelectedItemDetail::subtitle() const
{
    return m_subtitle && !m_subtitle->isHidden() ? m_subtitle->text() : QString();
}

// Needs m_contact and m_avatarIcon to be set beforehand. It leaves title, subtitle and values
// blank for setTarget() to fill, and replaces the member pointers into the old card.
void SelectedItemDetail::build(const QColor &color)
{
    // The old card is hidden at once so that it takes no room beside the new one, and deleted
    // later because a signal from one of its own buttons may still be running.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("selectedItemCard"));
    m_card->setElevation(3);
    // Read after setElevation(), so that whatever margins the card has by then are kept and the 12
    // px padding is added to them instead of replacing them.
    const QMargins shadow = m_card->contentsMargins();
    m_card->setContentsMargins(shadow + QMargins(12, 12, 12, 12));
    m_outer->addWidget(m_card);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *first = new QHBoxLayout;
    first->setSpacing(0);
    auto *avatar = new Surface(m_card);
    avatar->setObjectName(QStringLiteral("detailAvatar"));
    avatar->setFill(withOpacity(color, 0.2));
    avatar->setCornerRadius(20);
    avatar->setFixedSize(40, 40);
    auto *avatarLayout = new QVBoxLayout(avatar);
    avatarLayout->setContentsMargins(8, 8, 8, 8);
    std::optional<QString> emoji = m_contact ? m_contact->roleEmoji() : std::nullopt;
    // An emoji takes the place of the icon. The 8 px margins would leave it exactly 24 px of the
    // 40 px circle, so they are removed to keep the glyph from being clipped.
    if (emoji) {
        auto *label = new PlainLabel(*emoji, avatar);
        QFont font = label->font();
        font.setPixelSize(24);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        avatarLayout->setContentsMargins(0, 0, 0, 0);
        avatarLayout->addWidget(label);
    } else {
        avatarLayout->addWidget(new IconView(m_avatarIcon, 24, color, avatar), 0, Qt::AlignCenter);
    }
    first->addWidget(avatar);
    first->addSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = makeLabel(QString(), TextStyle::titleMedium, m_card, true);
    m_title->setElided(true);
    m_subtitle = makeLabel(QString(), TextStyle::bodySmall, m_card);
    m_subtitle->setElided(true);
    m_subtitle->setTextColor(greyText());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    first->addLayout(texts, 1);
    // Cleared first because the new card may have no such button; otherwise the pointer would
    // still lead to the one in the deleted card.
    m_pathButton = nullptr;
    // A path needs at least two points to be drawn.
    if (m_contact && m_contact->advertHistory.size() >= 2) {
        m_pathButton = new IconButton(QStringLiteral("route"), QString(), m_card);
        m_pathButton->setObjectName(QStringLiteral("pathButton"));
        m_pathButton->setIconSizePx(20);
        first->addWidget(m_pathButton);
        // The key is copied, so the click names the contact this card was built for.
        const QString key = m_contact->publicKeyHex();
        connect(m_pathButton, &IconButton::clicked, this, [this, key] {
            if (m_map)
                m_map->toggleContactPath(key);
        });
        refreshPathButton();
    }
    m_closeButton = new IconButton(QStringLiteral("close"), l10n.close(), m_card);
    m_closeButton->setObjectName(QStringLiteral("closeDetail"));
    m_closeButton->setIconSizePx(20);
    first->addWidget(m_closeButton);
    connect(m_closeButton, &IconButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    column->addLayout(first);

    // One container for the divider, the three value cards and the location, so that setTarget()
    // can hide them together when there is nothing to measure.
    m_values = new QWidget(m_card);
    auto *values = new QVBoxLayout(m_values);
    values->setContentsMargins(0, 12, 0, 0);
    values->setSpacing(0);
    values->addWidget(new Divider(m_values));
    values->addSpacing(12);
    auto *cards = new QHBoxLayout;
    const CompassValueCard::Look look{.valueStyle = TextStyle::titleLarge,
                                      .labelStyle = TextStyle::labelSmall,
                                      .color = color,
                                      .colourValue = true};
    m_distance = new CompassValueCard(QStringLiteral("straighten"), l10n.distance(), look, m_values);
    m_bearing = new CompassValueCard(QStringLiteral("navigation"), l10n.bearing(), look, m_values);
    m_direction = new CompassValueCard(QStringLiteral("explore"), l10n.direction(), look, m_values);
    for (CompassValueCard *card : {m_distance, m_bearing, m_direction})
        cards->addWidget(card, 1);
    values->addLayout(cards);
    values->addSpacing(8);
    // The default location is a placeholder until setTarget() sets the real one.
    m_location = new LocationDisplay({}, m_values);
    values->addWidget(m_location);
    column->addWidget(m_values);
}

// Runs on map changes as well, which can come before the first card or while a marker is shown;
// hence the early return.
void SelectedItemDetail::refreshPathButton()
{
    if (!m_pathButton || !m_contact)
        return;
    const bool visible = m_map && m_map->isContactPathVisible(m_contact->publicKeyHex());
    m_pathButton->setIconColor(visible ? scheme().primary : QColor());
    // When the path is hidden the tooltip gives its size, for example "Show path (5 points)".
    m_pathButton->setToolTip(visible ? QStringLiteral("Hide path")
                                     : QStringLiteral("Show path (") + QString::number(m_contact->advertHistory.size()) +
                                           QStringLiteral(" points)"));
    m_pathButton->setProperty("pathVisible", visible);
}

// A contact wins if both a contact and a marker are given. The heading is not an input, so the
// bearing shown runs from the own position to the target however the device is turned.
void SelectedItemDetail::setTarget(const std::optional<bw::Position> &position, const std::optional<Contact> &contact,
                                   const std::optional<SarMarker> &marker)
{
    if (!position || (!contact && !marker)) {
        // m_key is left as it is, so the same target coming back reuses its card.
        setVisible(false);
        return;
    }
    // The prefix keeps a contact and a marker apart even if their identifiers have the same text.
    const QString key = contact ? QStringLiteral("contact:") + contact->publicKeyHex() : QStringLiteral("marker:") + marker->id;
    std::optional<LatLng> target;
    QString title;
    std::optional<QString> subtitle;
    if (contact) {
        target = contact->displayLocation();
        title = contact->displayName();
        subtitle = contactSubtitle(*contact);
    } else {
        target = marker->location;
        title = marker->displayName();
        subtitle = marker->timeAgo();
    }
    // Rebuilding for a new identity alone keeps the buttons alive while positions stream in;
    // replacing them on each update could break off a click halfway.
    if (key != m_key) {
        m_key = key;
        // Set before build(), which reads it to choose the avatar and to decide on the path
        // button.
        m_contact = contact;
        QColor color = scheme().primary;
        m_avatarIcon = QStringLiteral("person");
        if (!contact) {
            const SarTypeStyle style = CompassGeometry::sarTypeStyle(marker->type);
            color = style.color;
            m_avatarIcon = style.icon;
        }
        build(color);
    }
    // Stored on every call, also when the card is reused, so that the path tooltip counts the
    // latest advert history.
    m_contact = contact;
    setPlainText(m_title, title);
    m_subtitle->setVisible(subtitle.has_value());
    setPlainText(m_subtitle, subtitle.value_or(QString()));
    refreshPathButton();
    // Both ends must be usable. If one is not, the card still shows name and subtitle but drops
    // the whole value block.
    const bool placed = target && CompassGeometry::isUsable(*target) &&
                        CompassGeometry::isUsable({position->latitude, position->longitude});
    m_values->setVisible(placed);
    if (placed) {
        const LatLng own{position->latitude, position->longitude};
        const double distance = CompassGeometry::calculateDistance(own, *target);
        const double bearing = CompassGeometry::calculateBearing(own, *target);
        m_distance->setValue(CompassGeometry::formatDistance(distance));
        m_bearing->setValue(CompassGeometry::rounded(bearing) + QStringLiteral("°"));
        // Takes the unrounded bearing, so rounding for display cannot push the direction into the
        // neighbouring sector.
        m_direction->setValue(CompassGeometry::compassDirection(bearing));
        m_location->setLocation(*target);
    }
    setVisible(true);
}
