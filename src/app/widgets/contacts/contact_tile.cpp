/*
 * Draws one contact as a card and turns input on it into actions. Everything visible is created by
 * rebuild(), which throws away the old content and records the display mode and room login state
 * it used; provider signals and setContact() call it again only when something it shows has
 * changed. ContactAvatar paints the round picture from values copied at construction, so a rebuild
 * replaces it rather than updating it. A tap or key press goes through tap(), which picks a sheet
 * or the map by mode and contact type, while a long press or context menu runs ping(), a coroutine
 * that may outlive the tile.
 */
#include "widgets/contacts/contact_tile.h"

#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/app_provider.h"
#include "providers/connection_provider.h"
#include "providers/map_provider.h"
#include "ui/bottom_sheet.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/icons.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "utils/toast_logger.h"
#include "widgets/contacts/contact_details_sheet.h"
#include "widgets/contacts/direct_message_sheet.h"
#include "widgets/contacts/room_login_sheet.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace bw::ui;

namespace {

// The card's own background, against which its coloured texts must stay readable: the low
// container in the light and dark themes, the highest one in the field themes.
QColor readableOnCard(const QColor &color)
{
    // Both containers are passed because this code does not know which theme is active; the
    // resulting colour has to be legible on either one.
    return readableText(color, {scheme().surfaceContainerLow, scheme().surfaceContainerHighest});
}

// An icon and a small text in one colour, on one line.
QWidget *iconText(const QString &iconName, const QColor &iconColor, const QString &text, const QColor &textColor,
                  QWidget *parent, const QString &objectName, bool elided = false)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new IconView(iconName, 14, iconColor, row));
    PlainLabel *label = makeLabel(text, TextStyle::bodySmall, row);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setTextColor(textColor);
    // An elided label gets all the spare width, so it shrinks only when the row is too narrow, and
    // its tooltip keeps the full text reachable. Otherwise the label keeps its natural width and a
    // stretch pushes it to the left.
    if (elided) {
        label->setElided(true);
        label->setToolTip(plainToolTip(text));
        layout->addWidget(label, 1);
    } else {
        layout->addWidget(label);
        layout->addStretch(1);
    }
    return row;
}

// A small outlined pill with an icon and a label in `color` on a light fill of it.
QWidget *badge(const QString &iconName, const QColor &color, const QString &text, QWidget *parent,
               const QString &objectName)
{
    auto *pill = new Surface(parent);
    pill->setObjectName(objectName);
    // The colour is captured by value because the pill keeps this function after badge() has
    // returned.
    pill->setFill([color] { return withOpacity(color, 0.12); });
    pill->setCornerRadius(8);
    // The "#name" selector confines the border and background to the pill. Its label is called
    // objectName plus "Text", so the rule does not match it and the text gets no border of its
    // own. HexArgb keeps the opacity in the colour string, which a plain "#RRGGBB" would lose.
    pill->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
                            .arg(objectName, withOpacity(color, 0.5).name(QColor::HexArgb),
                                 withOpacity(color, 0.12).name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(3);
    layout->addWidget(new IconView(iconName, 12, color, pill));
    PlainLabel *label = makeLabel(text, TextStyle::labelSmall, pill);
    label->setObjectName(objectName + QStringLiteral("Text"));
    // The opacity here has to equal that of the pill's fill, since the text colour is chosen for
    // legibility on exactly that tint.
    label->setTextColor(readableOnTint(color, 0.12));
    layout->addWidget(label);
    return pill;
}

// Lengths from 0 to 64 inclusive count as direct, so a path of length 0 is direct too. A negative
// length, or one such as 65, counts as flood. The route badge and ping() both rely on this test,
// so the card shows the same kind of route that a ping will request.
bool hasDirectRoute(const Contact &contact) { return contact.outPathLen >= 0 && contact.outPathLen <= 64; }

} // namespace

// Sends the same text to the log and to a visible bar over `context`, so a message that has left
// the screen can still be found in the log.
void reportError(QWidget *context, const QString &text)
{
    ToastLogger::error(context, text);
    showBar(context, text, BarKind::error);
}

void reportWarning(QWidget *context, const QString &text)
{
    ToastLogger::warning(context, text);
    showBar(context, text, BarKind::warning);
}

QString plainToolTip(const QString &text)
{
    // "<qt>" makes the tooltip rich text whatever the text holds; the escaped text then reads as written.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// --- Avatar --------------------------------------------------------------------------------------

ContactAvatar::ContactAvatar(const Contact &contact, std::optional<RoomLoginState> roomState, int diameter,
                             QWidget *parent)
    : QWidget(parent), m_color(ContactTile::_getTypeColor(contact.type)), m_isNew(contact.isNew),
      m_roomState(std::move(roomState)), m_diameter(diameter)
{
    setObjectName(QStringLiteral("contactAvatar"));
    // A role emoji takes precedence over the type icon. Only one of m_emoji and m_iconName is
    // filled, and paintEvent() tells them apart by whether m_emoji is empty.
    if (const std::optional<QString> emoji = contact.roleEmoji())
        m_emoji = *emoji;
    else
        m_iconName = ContactTile::_getTypeIcon(contact.type);
    // sizeHint() reads m_diameter, so this has to come after the initialiser list has set it.
    setFixedSize(sizeHint());
}

// Empty when there is no room state, in which case paintEvent() draws no badge. The login is
// tested before the admin flag, so an admin flag on a room that is not logged in still gives the
// lock.
QString ContactAvatar::badgeIconName() const
{
    if (!m_roomState)
        return {};
    if (m_roomState->isLoggedIn)
        return m_roomState->isAdmin ? QStringLiteral("admin_panel_settings") : QStringLiteral("check");
    return QStringLiteral("lock");
}

QSize ContactAvatar::sizeHint() const { return {m_diameter, m_diameter}; }

void ContactAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, m_diameter, m_diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(circle);
    if (!m_emoji.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(24);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, m_emoji);
    } else {
        // The icon is inset by 12 on each side, so a diameter of 48 would leave a 24 by 24 icon,
        // the same as the emoji's pixel size. The insets and the font size are fixed and do not
        // scale with the diameter.
        IconSet::instance().paint(&painter, circle.adjusted(12, 12, -12, -12), m_iconName, Qt::white);
    }
    // Paints a white disc and then the coloured one 2 smaller on every side, which leaves a white
    // ring that separates the badge from the avatar beneath. A box of 14 thus gives a coloured dot
    // 10 across, and a box of 20 gives 16.
    const auto ringed = [&](const QRectF &box, const QColor &fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(box);
        painter.setBrush(fill);
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
    };
    // The dot for a new contact sits in the top right corner and the room badge in the bottom
    // right, so a new room can show both.
    if (m_isNew)
        ringed(QRectF(m_diameter - 14, 0, 14, 14), QColor(0x21, 0x96, 0xF3));
    if (m_roomState) {
        // Grey for not logged in, red for admin, green for an ordinary login. The order matches
        // badgeIconName(), so colour and icon agree.
        const QColor fill = !m_roomState->isLoggedIn ? QColor(0x9E, 0x9E, 0x9E)
                            : m_roomState->isAdmin   ? QColor(0xF4, 0x43, 0x36)
                                                     : QColor(0x4C, 0xAF, 0x50);
        const QRectF box(m_diameter - 20, m_diameter - 20, 20, 20);
        ringed(box, fill);
        IconSet::instance().paint(&painter, box.adjusted(4, 4, -4, -4), badgeIconName(), Qt::white);
    }
}

// --- Tile ----------------------------------------------------------------------------------------

ContactTile::ContactTile(Contact contact, std::optional<bw::Position> currentPosition,
                         DistanceCalculator calculateDistance, DistanceFormatter formatDistance,
                         std::function<void()> onNavigateToMap, QWidget *parent)
    : Card(parent), m_contact(std::move(contact)), m_currentPosition(std::move(currentPosition)),
      m_calculateDistance(std::move(calculateDistance)), m_formatDistance(std::move(formatDistance)),
      m_onNavigateToMap(std::move(onNavigateToMap))
{
    setObjectName(QStringLiteral("contactTile"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The providers are looked up from this widget, so the tile needs its parent at construction.
    // Without a scope the tile still works: it uses the full layout, has no room state, and ping()
    // returns at once.
    if (bw::DependencyScope *scope = bw::findScope(this)) {
        m_appProvider = &scope->read<AppProvider>();
        m_connection = &scope->read<ConnectionProvider>();
        // The provider can notify for other settings as well, so the mode is compared with the one
        // last built and the widgets are left alone if it is the same.
        connect(m_appProvider, &bw::ChangeNotifier::changed, this, [this] {
            if (isSimpleMode() != m_builtSimpleMode)
                rebuild();
        });
        // The connection holder notifies on every packet; only a room's login state matters here.
        connect(m_connection, &bw::ChangeNotifier::changed, this, &ContactTile::refreshRoomState);
    }
    // rebuild() adds its content through layout(), so the layout must be installed before the
    // first call.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

bool ContactTile::isSimpleMode() const { return m_appProvider && m_appProvider->isSimpleMode(); }

// Empty for every contact that is not a room and whenever there is no connection holder. Rooms are
// looked up by the prefix of their public key, not the whole key.
std::optional<RoomLoginState> ContactTile::currentRoomState() const
{
    if (m_contact.type != ContactType::room || !m_connection)
        return std::nullopt;
    return m_connection->getRoomLoginState(m_contact.publicKeyPrefix());
}

// Compares against the state recorded by the last rebuild(), so frequent notifications cost one
// lookup and do not recreate the widgets.
void ContactTile::refreshRoomState()
{
    if (m_contact.type == ContactType::room && currentRoomState() != m_builtRoomState)
        rebuild();
}

void ContactTile::setContact(const Contact &contact, const std::optional<bw::Position> &currentPosition)
{
    // Two missing positions count as equal, and one missing against one present as different. The
    // coordinates are read only after has_value() has matched and currentPosition is known to be
    // set, so neither optional is dereferenced while empty.
    const bool samePosition = currentPosition.has_value() == m_currentPosition.has_value()
                              && (!currentPosition || (currentPosition->latitude == m_currentPosition->latitude
                                                       && currentPosition->longitude == m_currentPosition->longitude));
    // Contacts compare by key only: compare what the card shows.
    const auto shown = [](const Contact &c) {
        // A field newly shown on the card has to be added to this tuple, or a change in it alone
        // will not redraw the tile. Telemetry is compared through its text form, with an empty
        // string standing for none.
        return std::tuple(c.type.value(), c.advName, c.outPathLen, c.lastAdvert, c.advLat, c.advLon, c.isNew,
                          c.telemetry ? c.telemetry->toString() : QString());
    };
    // The key is not displayed, but the room login state is looked up by it, so a different
    // contact with identical visible values still needs a rebuild.
    const bool changed = !samePosition || shown(contact) != shown(m_contact) || m_contact.publicKey != contact.publicKey;
    // Stored even when nothing visible changed, because tap() and ping() pass this contact on and
    // should work with the latest data.
    m_contact = contact;
    m_currentPosition = currentPosition;
    if (changed)
        rebuild();
}

void ContactTile::rebuild()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    const bool simpleMode = isSimpleMode();
    const std::optional<RoomLoginState> roomState = currentRoomState();
    // These two are what the change handlers compare with later. They are stored from the same
    // values the widgets below are built from, so the record and the display cannot differ.
    m_builtSimpleMode = simpleMode;
    m_builtRoomState = roomState;

    const std::optional<double> battery =
        m_contact.telemetry ? m_contact.telemetry->batteryPercentage : std::optional<double>();
    const bool telemetryFresh = m_contact.telemetry && m_contact.telemetry->isRecent();
    const std::optional<LatLng> position = m_contact.displayLocation();
    // Cleared first because the text may no longer be available: it needs the contact's position,
    // the user's position and both callbacks, and if one is missing the distance line is left out.
    m_distanceText.reset();
    if (position && m_currentPosition && m_calculateDistance && m_formatDistance)
        m_distanceText = m_formatDistance(m_calculateDistance(m_currentPosition->latitude, m_currentPosition->longitude,
                                                              position->latitude, position->longitude));

    // Deleting the container also deletes every child in it and takes it out of the layout.
    // m_avatar points into the old container until it is reassigned a few lines below, so nothing
    // in between may use it.
    delete m_content;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    m_avatar = new ContactAvatar(m_contact, roomState, avatarDiameter, m_content);
    row->addWidget(m_avatar, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    row->addLayout(column, 1);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    PlainLabel *name = makeLabel(m_contact.displayName(), TextStyle::titleMedium, m_content, true);
    name->setObjectName(QStringLiteral("contactName"));
    name->setElided(true);
    name->setToolTip(plainToolTip(m_contact.displayName()));
    titleRow->addWidget(name, 1);
    if (!simpleMode && battery) {
        // Icon and colour follow the exact percentage while the text is rounded. At 80.3 the label
        // reads 80% but the icon is the full one, because 80.3 is above the limit of 80.
        const auto [iconName, color] = batteryIcon(*battery);
        auto *box = new QWidget(m_content);
        box->setObjectName(QStringLiteral("batteryBadge"));
        auto *boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(0, 0, 0, 0);
        boxRow->setSpacing(2);
        auto *icon = new IconView(iconName, 16, color, box);
        icon->setObjectName(QStringLiteral("batteryIcon"));
        boxRow->addWidget(icon);
        PlainLabel *text = makeLabel(QString::number(std::lround(*battery)) + QLatin1Char('%'), TextStyle::labelMedium, box);
        text->setObjectName(QStringLiteral("batteryText"));
        QFont font = text->font();
        font.setWeight(QFont::DemiBold);
        text->setFont(font);
        text->setTextColor(readableOnCard(color));
        boxRow->addWidget(text);
        titleRow->addWidget(box);
    }
    // Channels carry no route badge, and simple mode hides it for all contacts. Both variants
    // share one object name, so code that looks up the badge finds it whichever route applies.
    if (!simpleMode && m_contact.type != ContactType::channel) {
        if (hasDirectRoute(m_contact))
            titleRow->addWidget(badge(QStringLiteral("route"), material::green(), l10n.direct(), m_content,
                                      QStringLiteral("routeBadge")));
        else
            titleRow->addWidget(badge(QStringLiteral("waves"), material::orange(), l10n.flood(), m_content,
                                      QStringLiteral("routeBadge")));
    }
    column->addLayout(titleRow);

    const QColor grey = greyText();
    const QColor blue = readableOnCard(material::blue());
    if (simpleMode) {
        if (!position) {
            PlainLabel *none = makeLabel(l10n.noGpsData(), TextStyle::bodySmall, m_content);
            none->setObjectName(QStringLiteral("noGpsData"));
            none->setTextColor(grey);
            column->addWidget(none);
        } else {
            column->addWidget(iconText(QStringLiteral("location_on"), material::blue(), gpsText(*position), blue,
                                       m_content, QStringLiteral("gpsLine"), true));
        }
    } else {
        // Only a logged-in room gets this line. An admin sees two badges, admin followed by logged
        // in; the avatar shows the logged-out state by its lock instead.
        if (roomState && roomState->isLoggedIn) {
            auto *badges = new QHBoxLayout;
            badges->setSpacing(6);
            if (roomState->isAdmin)
                badges->addWidget(badge(QStringLiteral("admin_panel_settings"), material::red(), l10n.admin(), m_content,
                                        QStringLiteral("adminBadge")));
            badges->addWidget(badge(QStringLiteral("check_circle"), material::green(), l10n.loggedIn(), m_content,
                                    QStringLiteral("loggedInBadge")));
            badges->addStretch(1);
            column->addLayout(badges);
        }
        auto *seenRow = new QHBoxLayout;
        seenRow->setSpacing(4);
        const bool recent = m_contact.isRecentlySeen();
        auto *clock = new IconView(QStringLiteral("schedule"), 14, recent ? material::green() : material::grey(), m_content);
        clock->setObjectName(recent ? QStringLiteral("lastSeenRecent") : QStringLiteral("lastSeenOld"));
        seenRow->addWidget(clock);
        PlainLabel *seen = makeLabel(m_contact.timeSinceLastSeen(), TextStyle::bodySmall, m_content);
        seen->setObjectName(QStringLiteral("lastSeen"));
        seen->setTextColor(grey);
        seenRow->addWidget(seen);
        PlainLabel *bullet = makeLabel(QStringLiteral("•"), TextStyle::bodySmall, m_content);
        bullet->setTextColor(grey);
        seenRow->addWidget(bullet);
        // The live icon needs both a position and recent telemetry. Fresh telemetry without a
        // position still shows the "off" icon beside the text for missing GPS data.
        const bool live = position && telemetryFresh;
        seenRow->addWidget(iconText(live ? QStringLiteral("sensors") : QStringLiteral("sensors_off"),
                                    live ? material::green() : material::grey(),
                                    position ? gpsText(*position) : l10n.noGpsData(), grey, m_content,
                                    position ? QStringLiteral("gpsLine") : QStringLiteral("noGpsData"), position.has_value()),
                           1);
        column->addLayout(seenRow);
    }
    // Outside the mode branches, so the distance appears in simple and full mode alike.
    if (m_distanceText)
        column->addWidget(iconText(QStringLiteral("straighten"), material::blue(), l10n.distance() + QStringLiteral(": ") + *m_distanceText,
                                   blue, m_content, QStringLiteral("distance")));
    // A child created under a parent that is already visible starts out hidden, so content
    // replaced on a visible tile is shown explicitly.
    m_content->show();
}

// --- Input ---------------------------------------------------------------------------------------

void ContactTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        Card::mousePressEvent(event);
        return;
    }
    // Accepting the press makes this widget the receiver of the matching release, on which tap
    // detection depends.
    event->accept();
    m_pressed = true;
    QPointer<ContactTile> self(this);
    // When the timer fires, m_pressed is cleared before the ping, so the release that follows is
    // not taken for a tap. The guarded pointer covers a tile destroyed while the button is still
    // held.
    m_longPress.start(longPressMs, [self] {
        if (!self)
            return;
        self->m_pressed = false;
        self->ping();
    });
}

void ContactTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        Card::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // A tap has to begin on this tile, end before the long press fires and be released inside the
    // tile; dragging off it cancels the tap. isActive() must be read before cancel(), which would
    // stop the timer and make every release fail the test.
    const bool wasTap = m_pressed && m_longPress.isActive() && rect().contains(event->position().toPoint());
    m_longPress.cancel();
    m_pressed = false;
    if (wasTap)
        tap();
}

void ContactTile::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // Stops a long press that is still running, so that one gesture does not send a ping from here
    // and another from the timer.
    m_longPress.cancel();
    m_pressed = false;
    // The returned task is dropped on purpose-free terms: a QCoro task starts at once and runs on
    // without its Task object.
    ping();
}

void ContactTile::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        tap();
        return;
    default:
        Card::keyPressEvent(event);
    }
}

// --- Actions -------------------------------------------------------------------------------------

void ContactTile::tap()
{
    // The shortcuts exist only in simple mode. Everything else falls through to the details sheet:
    // all types in full mode, and in simple mode channels, contacts of type none and rooms that
    // are public channels.
    const bool simpleMode = isSimpleMode();
    if (simpleMode && m_contact.type == ContactType::chat)
        _showDirectMessageDialog(this, m_contact);
    else if (simpleMode && m_contact.type == ContactType::repeater)
        _jumpToMapForRepeater();
    else if (simpleMode && m_contact.type == ContactType::room && !m_contact.isPublicChannel())
        _showRoomLoginDialog(this, m_contact);
    else
        _showContactDetails(this, m_contact, m_onNavigateToMap);
}

void ContactTile::_jumpToMapForRepeater()
{
    const std::optional<LatLng> position = m_contact.displayLocation();
    bw::DependencyScope *scope = bw::findScope(this);
    // Without a position nothing happens at all, and the navigation callback is not called either,
    // so the user stays where they are.
    if (!position || !scope)
        return;
    // The target is handed to the map provider before the callback runs, so it is already set for
    // whatever the callback opens.
    scope->read<MapProvider>().navigateToLocation(*position, 15);
    if (m_onNavigateToMap)
        m_onNavigateToMap();
}

QCoro::Task<void> ContactTile::ping()
{
    QPointer<ContactTile> self(this);
    QPointer<ConnectionProvider> connection = m_connection;
    if (!connection)
        co_return;
    // Name, key and route are copied before the wait, because setContact() may replace m_contact
    // or the tile may be destroyed meanwhile. A late message therefore still names the contact
    // that was pinged.
    const QString name = m_contact.displayName();
    const QByteArray publicKey = m_contact.publicKey;
    const bool directPath = hasDirectRoute(m_contact);
    // Reports a direct attempt that timed out as a warning, separate from the final result below.
    // It can be called after the tile is gone, hence the check.
    std::function<void()> onDirectTimeout = [self, name] {
        if (self)
            reportWarning(self, LocalizationScope::catalogueOf(self).directPingTimeout(name));
    };
    QCoro::Task<PingResult> pinging = connection->smartPing(publicKey, directPath, std::move(onDirectTimeout));
    const PingResult result = co_await pinging;
    // The tile may have been deleted during the wait, so no member may be touched before this
    // check. A successful ping shows no message from here.
    if (!self)
        co_return;
    if (!result.success)
        reportError(self, LocalizationScope::catalogueOf(self).pingFailed(name));
}

// tap() passes its callback by copy and the copy is moved on into the sheet, so the tile keeps its
// own and can open the sheet again.
void ContactTile::_showContactDetails(QWidget *context, const Contact &contact, std::function<void()> onNavigateToMap)
{
    ContactDetailsSheet::open(context, contact, std::move(onNavigateToMap));
}

void ContactTile::_showDirectMessageDialog(QWidget *context, const Contact &contact)
{
    DirectMessageSheet::open(context, contact);
}

void ContactTile::_showRoomLoginDialog(QWidget *context, const Contact &contact) { RoomLoginSheet::open(context, contact); }

// --- Shared texts and colours --------------------------------------------------------------------

QColor ContactTile::_getTypeColor(ContactType type)
{
    // There is no default branch, so a compiler can warn when a new contact type is not handled
    // here. The return after the switch serves none, channel and any value outside the
    // enumeration. Only the chat colour follows the theme; the others are fixed.
    switch (ContactType::Member(type)) {
    case ContactType::chat:
        return scheme().primary;
    case ContactType::repeater:
        return QColor(0x4C, 0xAF, 0x50);
    case ContactType::room:
        return QColor(0xFF, 0x98, 0x00);
    case ContactType::none:
    case ContactType::channel:
        break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

QString ContactTile::_getTypeIcon(ContactType type)
{
    switch (ContactType::Member(type)) {
    case ContactType::chat:
        return QStringLiteral("person");
    case ContactType::repeater:
        return QStringLiteral("router");
    case ContactType::room:
        return QStringLiteral("tag");
    case ContactType::none:
    case ContactType::channel:
        break;
    }
    return QStringLiteral("question_mark");
}

// The limits are exclusive: exactly 80 gives the five-bar icon, exactly 50 the orange three-bar
// one and exactly 20 the red one. The tests run from high to low, so each needs only its lower
// bound.
std::pair<QString, QColor> ContactTile::batteryIcon(double percentage)
{
    if (percentage > 80)
        return {QStringLiteral("battery_full"), material::green()};
    if (percentage > 50)
        return {QStringLiteral("battery_5_bar"), material::green()};
    if (percentage > 20)
        return {QStringLiteral("battery_3_bar"), material::orange()};
    return {QStringLiteral("battery_1_bar"), material::red()};
}

// Both layouts take their coordinate text from here, with latitude first.
QString ContactTile::gpsText(const LatLng &position)
{
    return QStringLiteral("GPS: ") + bw::formatFixed(position.latitude, 5) + QStringLiteral(", ") +
           bw::formatFixed(position.longitude, 5);
}

QString ContactTile::_formatTimeAgo(const QDateTime &time)
{
    // Each unit is cut down, not rounded: 5400 seconds become 90 minutes and then "1h ago".
    const qint64 seconds = (bw::Clock::instance().nowMs() - time.toMSecsSinceEpoch()) / 1000;
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral("s ago");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 days = hours / 24;
    // "yesterday" goes by elapsed time and not by the calendar: it covers 24 hours up to just
    // under 48, so 47 hours still reads "yesterday" and 48 reads "2d ago".
    if (days == 1)
        return QStringLiteral("yesterday");
    return QString::number(days) + QStringLiteral("d ago");
}

QString ContactTile::_formatTimestamp(const QDateTime &time)
{
    // Format strings read in the C locale whatever the system's.
    const QDateTime local = time.toLocalTime();
    // Both dates are taken in local time, so the day changes at local midnight. A time of 23:50
    // viewed at 00:10 is shown with its full date although only 20 minutes have passed.
    if (local.date() == bw::Clock::instance().now().toLocalTime().date())
        return local.toString(QStringLiteral("HH:mm:ss"));
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
