#pragma once

#include "location/location_service.h"
#include "models/contact.h"
#include "models/sar_marker.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// The large compass drawing: the dial with its marks and letters turned against the heading, the
// targets at their bearing relative to the heading and at a distance from the centre that grows
// with their distance on the ground, and a fixed centre arrow.
class LargeCompassPainter {
public:
    double heading = 0; // 0 when no heading is shown
    bool hasHeading = false;
    std::optional<bw::Position> position;
    QList<Contact> contacts;
    QList<SarMarker> sarMarkers;
    double scale = 1.0;

    // One target as it is drawn.
    struct Target {
        bool isSarMarker = false;
        double bearing = 0;
        double distance = 0;
        QPointF point;
        double dotRadius = 0;
        QColor fill;
        QColor ring;
        QColor line;
        double lineWidth = 0;
        std::optional<QString> label; // shown from scale 0.75 up
        QPointF labelCentre;
    };

    // Contacts first (in list order), then SAR markers, so markers lie on top. Nothing without an
    // own position; targets without a usable position are left out.
    std::vector<Target> targets(const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;

    // A ground direction (degrees clockwise from north) as a screen angle (degrees clockwise from
    // the positive x axis) on a dial turned against `heading`.
    static double screenAngle(double groundDirection, double heading) { return groundDirection - heading - 90.0; }
    static QPointF pointAt(const QPointF &centre, double radius, double screenAngleDegrees);
    static double contactDotRadius(double scale);
    static double sarDotRadius(double scale);
    static bool showsLabels(double scale) { return scale >= 0.75; }
};

// The 300 x 300 box that shows the drawing and turns pinches into the dialog's zoom: a touch
// pinch, a touchpad's zoom gesture, or (for a mouse) Ctrl and the wheel, one notch being one small
// pinch.
class LargeCompassView : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxSize = 300;
    // Distance labels of targets at the rim may stand outside the box: room for them.
    static constexpr int overhang = 16;

    struct PinchCallbacks {
        std::function<void(double)> onZoomUpdate; // the gesture's scale, 1 at its start
        std::function<void()> onScaleStart;
        std::function<void()> onScaleEnd;
    };

    explicit LargeCompassView(PinchCallbacks callbacks, QWidget *parent = nullptr);

    void setPainter(LargeCompassPainter painter);
    const LargeCompassPainter &compassPainter() const { return m_painter; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void pinchStart();
    void pinchUpdate(double scale);
    void pinchEnd();

    PinchCallbacks m_callbacks;
    LargeCompassPainter m_painter;
    double m_nativeScale = 1.0;
    bool m_pinching = false;
};
