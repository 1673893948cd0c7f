/*
 * Draws the zoom and the visible bounds as five lines of text on a dark rounded card. refresh()
 * runs once at construction and again on each ready or mapEvent signal; it rebuilds the lines from
 * the camera and, if they differ, resizes and repaints the widget. sizeHint() and paintEvent()
 * measure the lines with the same fixed font, so the card fits its text.
 */
#include "widgets/map_debug_info.h"

#include "core/text_format.h"
#include "mapview/map_controller.h"
#include "mapview/map_view.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kZoomGap = 2;
} // namespace

MapDebugInfo::MapDebugInfo(bw::map::MapController *mapController, QWidget *parent)
    : QWidget(parent), m_controller(mapController)
{
    setObjectName(QStringLiteral("mapDebugInfo"));
    // Clicks and drags pass through the card to the map below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One subscription, for the controller given here; it ends with this widget.
    if (m_controller) {
        connect(m_controller, &bw::map::MapController::mapEvent, this, [this] { refresh(); });
        connect(m_controller, &bw::map::MapController::ready, this, [this] { refresh(); });
    }
    refresh();
}

QFont MapDebugInfo::monospaceFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    return font;
}

void MapDebugInfo::refresh()
{
    QStringList lines;
    try {
        if (m_controller && m_controller->isReady()) {
            const bw::map::MapCamera camera = m_controller->camera();
            const bw::LatLngBounds bounds = camera.visibleBounds();
            lines = {QStringLiteral("Z: ") + bw::formatFixed(camera.zoom, 2),
                     QStringLiteral("N: ") + bw::formatFixed(bounds.north(), 5),
                     QStringLiteral("S: ") + bw::formatFixed(bounds.south(), 5),
                     QStringLiteral("E: ") + bw::formatFixed(bounds.east(), 5),
                     QStringLiteral("W: ") + bw::formatFixed(bounds.west(), 5)};
        }
    } catch (const std::exception &) {
        // Values read before the failure are dropped too, so the card does not keep showing an old
        // position.
        lines.clear();
    }
    // Compared after rounding: zooms of 13.001 and 13.002 both give "Z: 13.00", and if the edges
    // match as well, no layout or paint is asked for.
    if (lines == m_lines)
        return;
    m_lines = lines;
    updateGeometry();
    adjustSize();
    update();
}

QSize MapDebugInfo::sizeHint() const
{
    if (m_lines.isEmpty())
        return QSize(0, 0);
    const QFontMetricsF metrics(monospaceFont());
    double width = 0;
    for (const QString &line : m_lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const double height = metrics.height() * m_lines.size() + kZoomGap;
    return QSize(int(std::ceil(width)) + 2 * kPadX, int(std::ceil(height)) + 2 * kPadY);
}

void MapDebugInfo::paintEvent(QPaintEvent *)
{
    if (m_lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 179));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    const QFont font = monospaceFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);
    double y = kPadY;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        painter.drawText(QRectF(kPadX, y, width() - 2 * kPadX, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m_lines[i]);
        y += metrics.height() + (i == 0 ? kZoomGap : 0);
    }
}
