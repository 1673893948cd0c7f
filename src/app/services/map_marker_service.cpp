/*
 * Builds the map's markers for contacts, SAR entries and the own position, and works out a centre
 * and a distance for the map. The contact and SAR methods turn each input into a StackedLook of
 * texts, colours and a callback for the circle's picture, and stackedMarker wraps it in a paint
 * function. What that function needs is captured by value, so a marker does not depend on the list
 * it came from. A marker also carries a key for its object and a cacheKey spelling out what its
 * picture shows; anything visible added to a look belongs in the cacheKey too.
 */
#include "services/map_marker_service.h"

#include "core/clock.h"
#include "mapview/web_mercator.h"
#include "ui/icons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

MapMarkerService *MapMarkerService::_instance = nullptr;

namespace {

// Material Design 500 shades.
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kLightBlue(0x03, 0xA9, 0xF4);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kDeepPurple(0x67, 0x3A, 0xB7);
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kPurple(0x9C, 0x27, 0xB0);

constexpr double kGap = 2;
constexpr double kCircleBorder = 2;
constexpr double kCirclePadding = 6;
constexpr double kCircleContent = 18;
// 18 of content with 6 of padding and 2 of border on both sides: 18 + 2 * (6 + 2) = 34.
constexpr double kCircleDiameter = kCircleContent + 2 * (kCirclePadding + kCircleBorder);

QFont boldFont(double pixelSize)
{
    QFont font;
    font.setPixelSize(int(pixelSize));
    font.setBold(true);
    return font;
}

// A soft round shadow: `color` fading out over `blur` beyond the circle.
void paintCircleShadow(QPainter &painter, const QPointF &center, double radius, double blur, const QColor &color)
{
    QRadialGradient gradient(center, radius + blur);
    // Gradient stops run from 0 at the centre to 1 at the end of the blur, so the circle's own
    // edge lies at this fraction. A radius of 17 with a blur of 4 gives 17 / 21, about 0.81: full
    // colour up to there, then the fade.
    const double inner = radius / (radius + blur);
    gradient.setColorAt(0, color);
    gradient.setColorAt(inner, color);
    QColor clear = color;
    clear.setAlpha(0);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(center, radius + blur, radius + blur);
}

// A one-line plain text on a rounded box, centred at `centerX` with its top at `top`; the text is
// cut with an ellipsis to fit `maxWidth`. Returns the box's height.
double paintPill(QPainter &painter, double centerX, double top, const QString &text, const QFont &font,
                 const QColor &fill, double maxWidth, double radius, double padX, double padY)
{
    const QFontMetricsF metrics(font);
    // The padding comes off first: a maxWidth of 80 with padX 4 leaves 72 for the text. The floor
    // of 0 keeps a very narrow box from asking for a negative width.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth - 2 * padX));
    const double width = std::min(maxWidth, metrics.horizontalAdvance(shown) + 2 * padX);
    const double height = metrics.height() + 2 * padY;
    const QRectF box(centerX - width / 2, top, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
    return height;
}

// Must stay the same formula as the height in paintPill: paintStacked adds these heights up to
// centre the stack before it paints, so a difference would shift everything.
double pillHeight(const QFont &font, double padY) { return QFontMetricsF(font).height() + 2 * padY; }

struct StackedLook {
    QString badgeText;
    QFont badgeFont;
    QColor badgeColor;
    QColor circleColor;
    // Receives the square content area inside the circle. paintStacked calls it without a check,
    // so it must be set, and it has to choose its own pen because the white border pen is still
    // active.
    std::function<void(QPainter &, const QRectF &)> paintInCircle;
    QString label;
    double labelMaxWidth = 80;
};

// Age badge, circle and name label, top to bottom, centred in the marker's box.
void paintStacked(QPainter &painter, const QSizeF &size, const StackedLook &look)
{
    constexpr double badgePadY = 2;
    constexpr double labelPadY = 2;
    const QFont labelFont = boldFont(9);
    const double total = pillHeight(look.badgeFont, badgePadY) + kGap + kCircleDiameter + kGap
        + pillHeight(labelFont, labelPadY);
    const double centerX = size.width() / 2;
    // Spare height is split evenly: a stack of 80 in a box of 100 starts at 10. A stack taller
    // than the box starts at 0 and runs over the bottom, which keeps the badge in view.
    double y = std::max(0.0, (size.height() - total) / 2);
    y += paintPill(painter, centerX, y, look.badgeText, look.badgeFont, look.badgeColor, size.width(), 3, 4, badgePadY);
    y += kGap;
    const double radius = kCircleDiameter / 2;
    const QPointF center(centerX, y + radius);
    // Goes before the circle, which then covers its middle. Shifted down by 2 and ending 21 from
    // its own centre, it reaches 2 above the circle and 6 below, where the label is painted over
    // it.
    paintCircleShadow(painter, center + QPointF(0, 2), radius, 4, QColor(0, 0, 0, 77));
    painter.setPen(QPen(Qt::white, kCircleBorder));
    painter.setBrush(look.circleColor);
    // A stroke is centred on its outline, so the outline is pulled in by half the border: at 17 -
    // 1 = 16 the stroke of 2 ends exactly at 17.
    painter.drawEllipse(center, radius - kCircleBorder / 2, radius - kCircleBorder / 2);
    const QRectF content(center.x() - kCircleContent / 2, center.y() - kCircleContent / 2, kCircleContent,
                         kCircleContent);
    look.paintInCircle(painter, content);
    y += kCircleDiameter + kGap;
    paintPill(painter, centerX, y, look.label, labelFont, QColor(0, 0, 0, 179), look.labelMaxWidth, 3, 4, labelPadY);
}

// Turns with the map, counter-turned by `turn` as built, so that it stands upright then.
bw::map::Marker stackedMarker(const LatLng &point, const QSizeF &size, StackedLook look, QString key, QString cacheKey,
                              double turn, std::function<void()> onTap)
{
    return bw::map::Marker{.point = point,
                           .size = size,
                           .paint = [look = std::move(look)](QPainter &painter, const QSizeF &box) { paintStacked(painter, box, look); },
                           .key = std::move(key),
                           .cacheKey = std::move(cacheKey),
                           .rotate = false,
                           .contentRotation = turn,
                           .onTap = std::move(onTap)};
}

void paintIcon(QPainter &painter, const QRectF &rect, const QString &name)
{
    bw::ui::IconSet::instance().paint(&painter, rect, name, Qt::white);
}

void paintEmoji(QPainter &painter, const QRectF &rect, const QString &emoji)
{
    // A fresh font, because the bold badge font set by paintPill is still active on the painter.
    QFont font;
    font.setPixelSize(int(kCircleContent));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Room around the glyph: colour emoji fonts draw a little wider than their size.
    painter.drawText(rect.adjusted(-4, -4, 4, 4), Qt::AlignCenter | Qt::TextSingleLine, emoji);
}

// Decides whether a contact counts as placed on the map. generateContactMarkers and
// calculateCenter both ask it, so the centre rests on the same contacts that get a marker.
std::optional<LatLng> shownPosition(const Contact &contact)
{
    const std::optional<LatLng> position = contact.displayLocation();
    if (!position || !bw::map::isValidPosition(*position))
        return std::nullopt;
    return position;
}

} // namespace

MapMarkerService &MapMarkerService::instance()
{
    if (!_instance)
        _instance = new MapMarkerService;
    return *_instance;
}

QString MapMarkerService::contactTypeIcon(ContactType type)
{
    switch (type) {
    case ContactType::chat:
        return QStringLiteral("person");
    case ContactType::repeater:
        return QStringLiteral("router");
    case ContactType::room:
        return QStringLiteral("forum");
    case ContactType::channel:
        return QStringLiteral("public");
    case ContactType::none:
        break;
    }
    return QStringLiteral("help_outline");
}

QColor MapMarkerService::getContactMarkerColor(const Contact &contact, const QColor &primaryColor) const
{
    switch (contact.type) {
    case ContactType::chat:
        return primaryColor;
    case ContactType::repeater:
        return kDeepPurple;
    case ContactType::room:
        return kTeal;
    case ContactType::channel:
        return kOrange;
    case ContactType::none:
        break;
    }
    return kGrey;
}

// Grey means that there is no usable time. Each limit belongs to the next colour: 299 seconds are
// 4 whole minutes and green, 300 are 5 and light blue, 7199 are 1 whole hour and orange, 7200 are
// 2 and red.
QColor MapMarkerService::getLocationAgeColor(const Contact &contact) const
{
    const std::optional<QDateTime> updated = contact.locationUpdateTime();
    if (!updated || !updated->isValid())
        return kGrey;
    // Counts from the update to now, so past updates give positive numbers; swapped round, old
    // positions would pass as fresh.
    const qint64 seconds = updated->secsTo(bw::Clock::instance().now());
    // Whole minutes and hours, truncated towards zero: a time in the future counts as fresh.
    const qint64 minutes = seconds / 60;
    const qint64 hours = seconds / 3600;
    if (minutes < 5)
        return kGreen;
    if (minutes < 30)
        return kLightBlue;
    if (hours < 2)
        return kOrange;
    return kRed;
}

QColor MapMarkerService::sarMarkerColor(SarMarkerType type)
{
    switch (type) {
    case SarMarkerType::foundPerson:
        return kGreen;
    case SarMarkerType::fire:
        return kRed;
    case SarMarkerType::stagingArea:
        return kOrange;
    case SarMarkerType::object:
        return kPurple;
    case SarMarkerType::unknown:
        break;
    }
    return kGrey;
}

QList<bw::map::Marker> MapMarkerService::generateContactMarkers(const QList<Contact> &contacts,
                                                                const QColor &primaryColor,
                                                                std::function<void(const Contact &)> onTap,
                                                                double mapRotation) const
{
    QList<bw::map::Marker> markers;
    // A rotation that is NaN or infinite counts as 0 and so cannot spread into the markers.
    // Otherwise the sign flips: a map turned by 30 gives -30.
    const double turn = std::isfinite(mapRotation) ? -mapRotation : 0;
    for (const Contact &contact : contacts) {
        const std::optional<LatLng> position = shownPosition(contact);
        if (!position)
            continue;
        StackedLook look{.badgeText = contact.timeSinceLocationUpdate(),
                         .badgeFont = boldFont(9),
                         .badgeColor = getLocationAgeColor(contact),
                         .circleColor = getContactMarkerColor(contact, primaryColor),
                         .paintInCircle = [icon = contactTypeIcon(contact.type)](QPainter &painter, const QRectF &rect) {
                             paintIcon(painter, rect, icon);
                         },
                         .label = contact.displayName(),
                         .labelMaxWidth = contactMarkerSize.width()};
        // Covers what the picture depends on: badge text, both colours, the type that picks the
        // icon, and the label. name() yields seven characters, such as #4caf50, so the two colours
        // need no separator.
        const QString cacheKey = QStringLiteral("contact|") + look.badgeText + QLatin1Char('|')
            + look.badgeColor.name() + look.circleColor.name() + QLatin1Char('|') + QString::number(contact.type.value())
            + QLatin1Char('|') + look.label;
        // Stays empty without an onTap, since a wrapper round an empty function would throw when
        // called. The contact is copied in because the handler can outlive the list.
        std::function<void()> tap;
        if (onTap)
            tap = [onTap, contact] { onTap(contact); };
        markers.append(stackedMarker(*position, contactMarkerSize, look, QStringLiteral("contact:") + contact.publicKeyHex(),
                                     cacheKey, turn, std::move(tap)));
    }
    return markers;
}

QList<bw::map::Marker> MapMarkerService::generateSarMarkers(const QList<SarMarker> &sarMarkers,
                                                            std::function<void(const SarMarker &)> onTap,
                                                            double mapRotation) const
{
    QList<bw::map::Marker> markers;
    const double turn = std::isfinite(mapRotation) ? -mapRotation : 0;
    for (const SarMarker &sar : sarMarkers) {
        const QColor color = sarMarkerColor(sar.type);
        // A custom emoji wins over the one of the type. It goes into the cache key as well, since
        // the type alone would not tell two such pictures apart.
        const QString emoji = sar.customEmoji.value_or(sar.type.emoji());
        StackedLook look{.badgeText = sar.timeAgo(),
                         .badgeFont = boldFont(8),
                         .badgeColor = color,
                         .circleColor = color,
                         .paintInCircle = [emoji](QPainter &painter, const QRectF &rect) { paintEmoji(painter, rect, emoji); },
                         .label = sar.displayName(),
                         .labelMaxWidth = sarMarkerSize.width()};
        const QString cacheKey = QStringLiteral("sar|") + look.badgeText + QLatin1Char('|') + color.name()
            + QLatin1Char('|') + emoji + QLatin1Char('|') + look.label;
        std::function<void()> tap;
        if (onTap)
            tap = [onTap, sar] { onTap(sar); };
        markers.append(stackedMarker(sar.location, sarMarkerSize, look, QStringLiteral("sar:") + sar.id, cacheKey, turn,
                                     std::move(tap)));
    }
    return markers;
}

std::optional<bw::map::Marker> MapMarkerService::generateUserLocationMarker(const QColor &primaryColor,
                                                                          const std::optional<bw::Position> &fix) const
{
    if (!fix)
        return std::nullopt;
    const QColor primary = primaryColor;
    return bw::map::Marker{
        .point = LatLng{fix->latitude, fix->longitude},
        .size = userLocationMarkerSize,
        .paint =
            [primary](QPainter &painter, const QSizeF &size) {
                const QRectF outer(QPointF(0, 0), size);
                QColor halo = primary;
                // Replaces any alpha the primary colour had. The disc below keeps that alpha, so
                // the cache key uses the HexArgb form of the name, which includes it.
                halo.setAlphaF(0.3);
                painter.setPen(Qt::NoPen);
                painter.setBrush(halo);
                painter.drawEllipse(outer);
                // Taking 8 off each side of the box of 40 leaves a disc of 24. Its shadow is solid
                // up to 12 - 2 = 10 and gone at 14, so a rim of 2 shows round the disc.
                const QRectF inner = outer.adjusted(8, 8, -8, -8);
                paintCircleShadow(painter, inner.center(), inner.width() / 2 - 2, 4, QColor(0, 0, 0, 66));
                painter.setPen(Qt::NoPen);
                painter.setBrush(primary);
                painter.drawEllipse(inner);
                const QRectF icon(inner.center().x() - 8, inner.center().y() - 8, 16, 16);
                bw::ui::IconSet::instance().paint(&painter, icon, QStringLiteral("my_location"), Qt::white);
            },
        .key = QStringLiteral("me"),
        .cacheKey = QStringLiteral("me|") + primary.name(QColor::HexArgb),
        .rotate = false};
}

// Contacts and SAR markers weigh the same in a plain average of degrees: (46, 14) and (48, 16)
// give (47, 15).
LatLng MapMarkerService::calculateCenter(const QList<Contact> &contacts, const QList<SarMarker> &sarMarkers) const
{
    double latitudes = 0;
    double longitudes = 0;
    int count = 0;
    const auto add = [&](const LatLng &position) {
        latitudes += position.latitude;
        longitudes += position.longitude;
        ++count;
    };
    for (const Contact &contact : contacts) {
        if (const std::optional<LatLng> position = shownPosition(contact))
            add(*position);
    }
    for (const SarMarker &marker : sarMarkers) {
        if (bw::map::isValidPosition(marker.location))
            add(marker.location);
    }
    // Dividing the empty sums by a count of zero would give NaN coordinates.
    if (count == 0)
        return LatLng{defaultCenterLatitude, defaultCenterLongitude};
    return LatLng{latitudes / count, longitudes / count};
}

// Regroups the arguments into points: calculateDistance(46, 47, 14, 15) measures from (46, 14) to
// (47, 15).
double MapMarkerService::calculateDistance(double lat1, double lat2, double lon1, double lon2) const
{
    return bw::geo::haversineDistance(LatLng{lat1, lon1}, LatLng{lat2, lon2});
}
