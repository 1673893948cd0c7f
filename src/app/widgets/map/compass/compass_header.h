#pragma once

#include "location/location_service.h"
#include "models/contact.h"
#include "models/sar_marker.h"
#include "ui/surface.h"
#include "widgets/map/compass/large_compass.h"

#include <QList>
#include <QWidget>

#include <optional>

class CompassValueCard;
namespace bw::ui {
class PlainLabel;
}

// The own position as text that switches between decimal degrees and degrees-minutes-seconds
// with a tap; nothing without a position.
class LocationFormatToggle : public bw::ui::Surface {
    Q_OBJECT
public:
    explicit LocationFormatToggle(QWidget *parent = nullptr);

    void setPosition(const std::optional<bw::Position> &position);
    bool showsDms() const { return _showDms; }
    QString text() const;

    // "46°03'24.84\"N": minutes filled to 2 digits, seconds to 5 characters (unlike the DMS row of
    // the location formats sheet).
    static QString _formatDMS(bool isLatitude, double value);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();

    std::optional<bw::Position> m_position;
    bool _showDms = false;
    bw::ui::PlainLabel *m_text;
};

// What the dialog hands the header at each rebuild.
struct CompassHeaderData {
    std::optional<double> heading;
    std::optional<bw::Position> position;
    bool hasHeading = false;
    std::optional<bw::Position> compassPosition;
    QList<Contact> contacts;
    QList<SarMarker> sarMarkers;
    double scale = 1.0;
};

// The upper block of the detailed compass: heading, elevation and accuracy, the coordinate toggle
// and the large compass. It keeps nothing but the toggle's choice; the dialog sets it anew on
// every change.
class CompassHeader : public QWidget {
    Q_OBJECT
public:
    explicit CompassHeader(LargeCompassView::PinchCallbacks callbacks, QWidget *parent = nullptr);

    void setData(const CompassHeaderData &data);

    static QString headingValue(std::optional<double> heading);
    static QString elevationValue(const std::optional<bw::Position> &position);
    static QString accuracyValue(const std::optional<bw::Position> &position);

    CompassValueCard *headingCard() const { return m_heading; }
    CompassValueCard *elevationCard() const { return m_elevation; }
    CompassValueCard *accuracyCard() const { return m_accuracy; }
    LocationFormatToggle *toggle() const { return m_toggle; }
    LargeCompassView *compass() const { return m_compass; }

private:
    CompassValueCard *m_heading;
    CompassValueCard *m_elevation;
    CompassValueCard *m_accuracy;
    LocationFormatToggle *m_toggle;
    LargeCompassView *m_compass;
};
