/*
 * Shows the own position, heading and fix quality above the large compass.
 * CompassHeader::setData() is the way in for new data: it fills the card texts, passes the
 * position to the coordinate toggle and hands a freshly filled painter to the compass view. The
 * widgets are built once in the constructor and refilled after that. The format choice lives in
 * the toggle itself, so it survives each new position; a tap and a new position both end in
 * refresh(), which rewrites the text from the stored state.
 */
#include "widgets/map/compass/compass_header.h"

#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/colors.h"
#include "utils/coordinate_formats.h"
#include "widgets/common/coordinate_widgets.h"
#include "widgets/map/compass/compass_geometry.h"
#include "widgets/map/compass/compass_value_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace bw::ui;

LocationFormatToggle::LocationFormatToggle(QWidget *parent) : Surface(parent)
{
    setObjectName(QStringLiteral("locationFormatToggle"));
    // The fill is a function rather than a fixed colour, and falls back to plain surface when the
    // scheme has no valid highest container.
    setFill([] {
        const QColor highest = scheme().surfaceContainerHighest;
        return highest.isValid() ? highest : scheme().surface;
    });
    setCornerRadius(8);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    m_text = new PlainLabel(QString(), this);
    m_text->setFont(coordinateFont(TextStyle::titleMedium, 600));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    refresh();
}

QString LocationFormatToggle::_formatDMS(bool isLatitude, double value)
{
    if (!std::isfinite(value))
        return {};
    // The parts are taken from the absolute value, so the sign survives only through
    // hemisphereLetter(), which gets the signed value. For 46.0569 the fraction gives 3.414
    // minutes, then 24.84 seconds: 46°03'24.84"N.
    const CoordinateFormats::DmsParts parts = CoordinateFormats::dmsParts(std::fabs(value));
    return bw::formatFixed(parts.degrees, 0) + QStringLiteral("°") +
           QString::number(parts.minutes).rightJustified(2, QLatin1Char('0')) + QLatin1Char('\'') +
           parts.seconds.rightJustified(5, QLatin1Char('0')) + QLatin1Char('"') +
           CoordinateFormats::hemisphereLetter(isLatitude, value);
}

void LocationFormatToggle::setPosition(const std::optional<bw::Position> &position)
{
    // An absent position hides the toggle and empties its text, but leaves the chosen format
    // alone.
    m_position = position;
    setVisible(position.has_value());
    refresh();
}

QString LocationFormatToggle::text() const { return m_text->text(); }

void LocationFormatToggle::refresh()
{
    if (!m_position) {
        setPlainText(m_text, QString());
        return;
    }
    const double latitude = m_position->latitude;
    const double longitude = m_position->longitude;
    // Five decimals of a degree of latitude are about 1.1 m.
    const QString text = _showDms ? _formatDMS(true, latitude) + QLatin1Char(' ') + _formatDMS(false, longitude)
                                  : LocalizationScope::catalogueOf(this).latLonFormat(bw::formatFixed(latitude, 5),
                                                                                     bw::formatFixed(longitude, 5));
    setPlainText(m_text, text);
}

void LocationFormatToggle::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the widget before release does not switch the format.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        _showDms = !_showDms;
        refresh();
    }
    Surface::mouseReleaseEvent(event);
}

QString CompassHeader::headingValue(std::optional<double> heading)
{
    return heading ? CompassGeometry::rounded(*heading) + QStringLiteral("°") : QStringLiteral("--");
}

QString CompassHeader::elevationValue(const std::optional<bw::Position> &position)
{
    return position ? CompassGeometry::rounded(position->altitude) + QLatin1Char('m') : QStringLiteral("--");
}

QString CompassHeader::accuracyValue(const std::optional<bw::Position> &position)
{
    return position ? QStringLiteral("±") + CompassGeometry::rounded(position->accuracy) + QLatin1Char('m')
                    : QStringLiteral("--");
}

CompassHeader::CompassHeader(LargeCompassView::PinchCallbacks callbacks, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("compassHeader"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Has no parent yet; addLayout() below hands it to the column.
    auto *values = new QHBoxLayout;
    values->setSpacing(0);
    const CompassValueCard::Look look{.valueStyle = TextStyle::titleMedium, .labelStyle = TextStyle::bodySmall};
    m_heading = new CompassValueCard(QStringLiteral("explore"), l10n.heading(), look, this);
    m_elevation = new CompassValueCard(QStringLiteral("terrain"), l10n.elevation(), look, this);
    m_accuracy = new CompassValueCard(QStringLiteral("gps_fixed"), l10n.accuracy(), look, this);
    for (CompassValueCard *card : {m_heading, m_elevation, m_accuracy})
        values->addWidget(card, 1);
    column->addLayout(values);
    column->addSpacing(12);
    m_toggle = new LocationFormatToggle(this);
    column->addWidget(m_toggle);
    column->addSpacing(12 - LargeCompassView::overhang);
    m_compass = new LargeCompassView(std::move(callbacks), this);
    column->addWidget(m_compass, 0, Qt::AlignHCenter);
    // Empty data puts "--" on the three cards and hides the toggle until a position arrives.
    setData({});
}

void CompassHeader::setData(const CompassHeaderData &data)
{
    m_heading->setValue(headingValue(data.heading));
    m_elevation->setValue(elevationValue(data.position));
    m_accuracy->setValue(accuracyValue(data.position));
    m_toggle->setPosition(data.position);
    LargeCompassPainter painter;
    // 0 merely fills the painter's plain number when no heading exists; hasHeading is passed on
    // separately, as the caller set it.
    painter.heading = data.heading.value_or(0);
    painter.hasHeading = data.hasHeading;
    // The compass has its own position field, which may differ from the one the cards and the
    // toggle show.
    painter.position = data.compassPosition;
    painter.contacts = data.contacts;
    painter.sarMarkers = data.sarMarkers;
    painter.scale = data.scale;
    m_compass->setPainter(std::move(painter));
}
