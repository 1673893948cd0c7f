/*
 * Builds the pictures and the layer list a map view needs to be drawn without real data. One half
 * paints tiles from nothing but their z/x/y address and encodes them as PNG; the other fills
 * marker, line and polygon layers around a given centre. Nothing is random, so the same arguments
 * give the same scene. Markers carry closures that paint them later, so no marker is drawn while
 * the layers are built.
 */
#pragma once

// A sample scene for looking at the map view and for measuring it: tiles drawn here, markers of
// the sizes the map tab uses (contacts about 40 × 50 with a circle, an emoji and a name label; SAR
// markers), lines, dashed lines and rectangles. Header-only so the benchmark can share it.

#include "mapview/map_layers.h"
#include "mapview/tile_provider.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace bw::map::demo {

// A plain map-like tile: land colour, a faint grid, its address in the middle.
inline QImage tileImage(const TileCoord &tile)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // The hue moves 23 degrees per zoom level, so neighbouring levels can be told apart: zoom 13
    // gives (90 + 299) % 360 = 29.
    image.fill(QColor::fromHsv((90 + tile.z * 23) % 360, 40, 235));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    // Lines fall at 0, 64, 128 and 192. The right and bottom edges stay empty because the next
    // tile draws its own line at 0.
    for (int i = 0; i < 256; i += 64) {
        painter.drawLine(i, 0, i, 255);
        painter.drawLine(0, i, 255, i);
    }
    painter.setPen(QPen(QColor(70, 110, 200, 150), 6));
    painter.drawLine(0, 200 - tile.x % 5 * 20, 255, 60 + tile.y % 5 * 25); // a "river"
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter,
                     QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y));
    return image;
}

inline QByteArray tilePng(const TileCoord &tile)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tileImage(tile).save(&buffer, "PNG");
    return bytes;
}

// A contact-like marker: a filled circle with a white ring and an emoji, a name label below.
inline void paintBadgeMarker(QPainter &painter, const QSizeF &size, const QColor &color, const QString &emoji,
                             const QString &name)
{
    // The painter's origin must be the marker's top left corner. A 40 × 50 marker gives min(40,
    // 30) - 4 = 26, so the circle starts at x 7 and ends at y 28, which leaves 20 for the label.
    const double diameter = std::min(size.width(), size.height() * 0.6) - 4;
    const QRectF circle((size.width() - diameter) / 2, 2, diameter, diameter);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(color);
    painter.drawEllipse(circle);
    QFont font = painter.font();
    font.setPixelSize(int(diameter * 0.5));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, emoji);
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    const QRectF label(0, circle.bottom() + 2, size.width(), size.height() - circle.bottom() - 2);
    const QString shown = QFontMetricsF(font).elidedText(name, Qt::ElideRight, label.width() - 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 180));
    painter.drawRoundedRect(label, 3, 3);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, shown);
}

// render_map fills this by position from its --counts option, so the order of the fields is part
// of that option's meaning.
struct SceneCounts {
    int contacts = 500;
    int sarMarkers = 200;
    int shapes = 100;      // short lines and rectangles, half each
    int longLinePoints = 5000;
};

// Everything scattered over the view of a camera at `center` and about zoom 13 (±0.05°).
// `cached`: markers carry cache keys (the app gives its markers one).
inline QList<Layer> sceneLayers(const LatLng &center, const SceneCounts &counts, bool cached,
                                std::shared_ptr<TileProvider> tiles = {}, const QString &urlTemplate = {})
{
    const auto spread = [&](int i, int n, double radius) {
        const double angle = i * 2.399963; // golden angle: an even scatter
        // The square root keeps the density even, as area grows with the square of the radius.
        // With n = 500 and radius 0.05, r runs from about 0.0016 to just under 0.05. The factor
        // 0.7 on latitude is close to the cosine of 46°, so near that latitude the scatter looks
        // round.
        const double r = radius * std::sqrt((i + 0.5) / n);
        return LatLng{center.latitude + r * std::sin(angle) * 0.7, center.longitude + r * std::cos(angle)};
    };
    static const QColor palette[] = {QColor(0x21, 0x96, 0xF3), QColor(0x67, 0x3A, 0xB7), QColor(0x00, 0x96, 0x88),
                                     QColor(0xFF, 0x98, 0x00), QColor(0x9E, 0x9E, 0x9E)};
    static const QString emojis[] = {QStringLiteral("🧑"), QStringLiteral("📡"), QStringLiteral("💬"),
                                     QStringLiteral("🔥"), QStringLiteral("⛺")};
    MarkerLayer markers;
    for (int i = 0; i < counts.contacts; ++i) {
        const QColor color = palette[i % 5];
        const QString emoji = emojis[i % 3];
        const QString name = QStringLiteral("Team %1").arg(i);
        // The closure copies its values because it runs after this loop has ended. A cache key
        // must stand for one picture: i alone fixes the name, colour and emoji, so markers with
        // the same key look the same.
        markers.markers.append(Marker{.point = spread(i, counts.contacts, 0.05),
                                      .size = QSizeF(40, 50),
                                      .paint = [=](QPainter &p, const QSizeF &s) { paintBadgeMarker(p, s, color, emoji, name); },
                                      .cacheKey = cached ? QStringLiteral("contact|") + name : QString()});
    }
    for (int i = 0; i < counts.sarMarkers; ++i) {
        const QColor color = i % 2 ? QColor(0xF4, 0x43, 0x36) : QColor(0x4C, 0xAF, 0x50);
        const QString emoji = emojis[3 + i % 2];
        const QString name = QStringLiteral("SAR %1").arg(i);
        // The shift by 7 keeps these markers off the very centre: with 200 of them r starts near
        // 0.0077, and the last seven land slightly outside 0.04.
        markers.markers.append(Marker{.point = spread(i + 7, counts.sarMarkers, 0.04),
                                      .size = QSizeF(45, 50),
                                      .paint = [=](QPainter &p, const QSizeF &s) { paintBadgeMarker(p, s, color, emoji, name); },
                                      .cacheKey = cached ? QStringLiteral("sar|") + name : QString()});
    }
    PolylineLayer lines;
    PolygonLayer rectangles;
    for (int i = 0; i < counts.shapes; ++i) {
        const LatLng a = spread(i, counts.shapes, 0.05);
        const LatLng b{a.latitude + 0.004, a.longitude + 0.006};
        const QColor color = palette[i % 4];
        // i % 4 picks both colour and pattern: 0 is a solid line, 1 a rectangle with a solid edge,
        // 2 a dotted line, 3 a rectangle with a dashed edge. The middle point of a line lies off
        // the straight way from a to b, which gives it a bend.
        if (i % 2 == 0) {
            lines.polylines.append(Polyline{.points = {a, LatLng{a.latitude + 0.002, a.longitude + 0.004}, b},
                                            .color = color,
                                            .strokeWidth = 4,
                                            .borderColor = QColor(255, 255, 255, 204),
                                            .borderStrokeWidth = 1,
                                            .pattern = i % 4 == 0 ? StrokePattern::solid() : StrokePattern::dotted(2.0)});
        } else {
            // The corners go round the edge in order; swapping two neighbours would make the
            // outline cross itself.
            rectangles.polygons.append(Polygon{.points = {a, LatLng{a.latitude, b.longitude}, b, LatLng{b.latitude, a.longitude}},
                                               .color = QColor(color.red(), color.green(), color.blue(), 50),
                                               .borderColor = color,
                                               .borderStrokeWidth = 3,
                                               .borderPattern = i % 4 == 1 ? StrokePattern::solid()
                                                                           : StrokePattern::dashed({8, 6})});
        }
    }
    Polyline trail{.color = QColor(33, 150, 243, 178), .strokeWidth = 4, .borderColor = QColor(255, 255, 255, 128),
                   .borderStrokeWidth = 2};
    for (int i = 0; i < counts.longLinePoints; ++i) {
        // t runs from 0 to 1 inclusive. The max keeps a one-point trail from dividing by zero and
        // leaves its t at 0.
        const double t = double(i) / std::max(1, counts.longLinePoints - 1);
        trail.points.append({center.latitude - 0.03 + 0.06 * t + 0.004 * std::sin(t * 60),
                             center.longitude - 0.05 + 0.1 * t + 0.006 * std::cos(t * 45)});
    }
    lines.polylines.append(trail);
    QList<Layer> layers;
    if (tiles || !urlTemplate.isEmpty())
        layers.append(TileLayer{.urlTemplate = urlTemplate, .userAgent = "brimwave-render-map", .maxZoom = 19, .provider = tiles});
    // The list goes from ground to top: opaque tiles, then rectangles, lines and markers.
    layers.append(rectangles);
    layers.append(lines);
    layers.append(markers);
    return layers;
}

} // namespace bw::map::demo
